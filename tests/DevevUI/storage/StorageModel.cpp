// The run of the storage model: the application's storage objects over a real temporary data
// folder, the steps of the user, of another program, of the file system and of the process, and
// the checks after each step.
#include "StorageModel.h"

#include "platform/DataFolderLock.h"
#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace devev::testing::model {

namespace {

using namespace std::chrono_literals;
using Kind = NoteStore::Status::Kind;

// Where the run's folders go: a file system in memory when there is one (the application syncs
// every write, which a disk makes slow), else the usual temporary folder.
QString scratchRoot()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isDir() && memory.isWritable())
        return memory.filePath() + QStringLiteral("/devev-model-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/devev-model-XXXXXX");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool isFile(const QString &path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// An identifier of a sheet or folder another program makes: fixed by the step, so that a replay
// lists the same files in the same order.
QString madeIdentifier(int kind, int number)
{
    return QStringLiteral("00000000-0000-4000-%1-%2")
        .arg(8000 + kind)
        .arg(number, 12, 10, QLatin1Char('0'));
}

// The text cut to a number of UTF-8 bytes (never inside a character) and filled up to it with
// letters: another program's version of the same size as the file it writes over.
QByteArray ofSize(const QByteArray &bytes, qsizetype size)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size() && out.size() < size;) {
        qsizetype length = 1;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        if (out.size() + length > size)
            break;
        out += bytes.mid(i, length);
        i += length;
    }
    while (out.size() < size)
        out += 'z';
    return out;
}

class ModelRun
{
public:
    ModelRun();
    ~ModelRun();
    ModelRun(const ModelRun &) = delete;
    ModelRun &operator=(const ModelRun &) = delete;

    Outcome run(const Steps &steps);

private:
    // A text some writer completed that must stay reachable: in the file of a listed sheet (or
    // of the deletion that can still be undone, the Trash, the folder of deleted files), or, once
    // another program destroyed it on the disk or the store wrote over it knowingly, as the
    // editor's text or an undo step of the open sheet.
    struct Obligation
    {
        QByteArray text;
        bool onDisk = true;
        QString origin; // "app <id>" for the latest text the application wrote of a sheet
    };

    // The process.
    void launch();
    std::vector<QByteArray> indexesTheNextStartMayRead() const;
    void die();
    void onChange(long change);
    // The user.
    void perform(const Step &step);
    void openSheet(QString id);
    void type(const QString &text);
    void undo();
    void redo();
    void handToStore();
    void keepTextOfUnreadableFile();
    void quit();
    void removeSheet(int which);
    // The window's watches.
    void watch();
    void follow();
    void keepLastSheet();
    // Another program.
    void performOther(const Step &step, bool inRace);
    void performOtherNow(const Step &step, bool inRace);
    QString otherTarget(int which);
    // Gives whether the file written stands at the path once written.
    bool writeTheirFile(const QString &path, const QByteArray &bytes, qsizetype cut = 0,
                        const std::function<void()> &between = {});
    void coarsen(int fd) const;
    std::optional<QJsonObject> theirIndex() const;
    void writeTheirIndex(const QJsonObject &index);
    void discard(const platform::Folder &folder, const QString &name);
    // The model.
    void collectSaves();
    void destroyedByOther(const QByteArray &text);
    void addObligation(const QByteArray &text, const QString &origin);
    void dropEditorOnly();
    std::set<QByteArray> listedTexts() const;
    std::set<QByteArray> editorTexts() const;
    std::set<QString> listedIds() const;
    void check();
    void traceStep(const Step &step) const;
    void traceFolder(const QString &when) const;
    void fail(const QString &check, const QString &what);
    void deleted(const QString &id)
    {
        deletedForGood_.insert(id);
        deletedThisLaunch_.insert(id);
    }

    QString sheetFile(const QString &id) const
    {
        return data_ + QStringLiteral("/pages/") + id + QStringLiteral(".txt");
    }

    QTemporaryDir root_{scratchRoot()};
    QString data_ = root_.filePath(QStringLiteral("data"));
    QString trash_ = root_.filePath(QStringLiteral("trash"));
    QString scratch_ = root_.filePath(QStringLiteral("elsewhere"));
    QString runtimeA_ = root_.filePath(QStringLiteral("runtime-a"));
    QString runtimeB_ = root_.filePath(QStringLiteral("runtime-b"));
    QString cache_ = root_.filePath(QStringLiteral("cache"));

    // The file system.
    bool refusesFlags_ = false;
    int timestampSeconds_ = 0;
    bool trashRefuses_ = false;
    // The process.
    std::unique_ptr<platform::FileSystemFaults> faults_;
    std::unique_ptr<platform::ScopedFileSystemFaults> installed_;
    std::shared_ptr<platform::ManualScheduler> timers_;
    std::unique_ptr<platform::DataFolderLock> lock_;
    std::unique_ptr<PageLibrary> library_;
    std::shared_ptr<NoteStore> store_;
    QString openId_;
    double clock_ = 1717581600.0;
    // The editor.
    QString text_;
    std::vector<QString> undo_;
    std::vector<QString> redo_;
    // Texts handed to stores and not yet seen written.
    std::map<QString, std::pair<std::shared_ptr<NoteStore>, QString>> handed_;
    // What the editor held when each of them was handed: what their write takes over knowingly.
    std::map<QString, std::set<QByteArray>> handedWhileEditorHeld_;
    std::optional<QString> pendingId_;
    // Texts the stores held unwritten when the process ended, by sheet.
    std::map<QString, QByteArray> unsavedAtEnd_;
    std::set<QByteArray> editorAtEnd_;
    // A step of another program that happens at one of the application's changes.
    std::optional<Step> racing_;
    long raceAt_ = 0;
    std::size_t racingSince_ = 0;
    bool inRace_ = false;

    // The model.
    std::vector<Obligation> obligations_;
    std::set<QString> unlistedElsewhere_; // sheet files another program added without listing
    std::set<QString> addedElsewhere_;    // sheets another program listed, not yet looked at
    std::set<QString> deletedForGood_;
    std::set<QString> deletedThisLaunch_;
    std::map<QString, bool> droppedElsewhere_; // sheet → whether it held text waiting then
    std::map<QString, QString> expectedNames_;
    std::map<QString, QString> expectedGroups_;
    bool watchDue_ = false;
    // The editor kept its text and history through a file that could not be read.
    bool keptThroughUnreadableFile_ = false;
    // DEVEV_MODEL_TRACE=1: each step, the list and the open sheet on standard error.
    bool trace_ = qEnvironmentVariableIntValue("DEVEV_MODEL_TRACE") != 0;
    bool listChanged_ = false; // the drawer follows once the step's work is done
    std::size_t stepIndex_ = 0;
    int trashed_ = 0;
    int made_ = 0; // sheets another program made
    std::optional<std::pair<QString, QString>> failure_;
};

ModelRun::ModelRun()
{
    for (const QString &folder : {data_, trash_, scratch_, runtimeA_, runtimeB_, cache_})
        QDir().mkpath(folder);
    for (const QString &own : {runtimeA_, runtimeB_, cache_})
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner);
}

ModelRun::~ModelRun()
{
    store_.reset();
    handed_.clear();
    library_.reset();
    lock_.reset();
    installed_.reset();
}

void ModelRun::fail(const QString &check, const QString &what)
{
    if (!failure_)
        failure_ = std::make_pair(check, what);
}

// ---- The process -------------------------------------------------------------------------------

void ModelRun::launch()
{
    faults_ = std::make_unique<platform::FileSystemFaults>();
    faults_->refusesRenameFlags = refusesFlags_;
    faults_->timestampSeconds = timestampSeconds_;
    faults_->beforeChange = [this](long change) { onChange(change); };
    installed_ = std::make_unique<platform::ScopedFileSystemFaults>(*faults_);
    timers_ = std::make_shared<platform::ManualScheduler>();
    lock_ = std::make_unique<platform::DataFolderLock>(data_, QStringList{runtimeA_, cache_});
    if (lock_->tryTake() != platform::DataFolderLock::Attempt::taken)
        fail(QStringLiteral("writers"), QStringLiteral("a launch could not take the data folder"));
    library_ = std::make_unique<PageLibrary>(
        data_, [this] { return Instant(clock_ += 1.0); },
        [this](const platform::Folder &folder, const QString &name) { discard(folder, name); },
        timers_);
    library_->onListChangedElsewhere = [this] { listChanged_ = true; };
    // What another program's index dropped before the end is gone unless the start found it.
    const std::set<QString> listed = listedIds();
    for (const auto &[id, hadText] : droppedElsewhere_) {
        if (!listed.count(id))
            deleted(id);
    }
    droppedElsewhere_.clear();
    // The start finished a write the end of the process cut short: a sheet holds the user's newer
    // text, which supersedes what the application wrote of it before, as a save does.
    for (const auto &[id, text] : unsavedAtEnd_) {
        // In its own file, or in a sheet of its own beside another program's version.
        const auto listed = listedTexts();
        if (listed.count(text)) {
            const QString origin = QStringLiteral("app ") + id;
            std::erase_if(obligations_, [&](const Obligation &o) {
                return o.origin == origin || (editorAtEnd_.count(o.text) && !listed.count(o.text));
            });
            addObligation(text, origin);
        }
    }
    unsavedAtEnd_.clear();
    editorAtEnd_.clear();
    unlistedElsewhere_.clear();
    addedElsewhere_.clear();
    watchDue_ = false;
    pendingId_.reset();
    if (const auto &pending = library_->pendingDeletion())
        pendingId_ = pending->page.id;
    store_.reset();
    openSheet(*library_->selectedID());
}

// The indexes a start may read: pages.json, or where a write cut short left none, any of the
// index's leftovers that holds anything (the start puts one of them in its place).
std::vector<QByteArray> ModelRun::indexesTheNextStartMayRead() const
{
    const QString index = data_ + QStringLiteral("/pages.json");
    if (platform::somethingExistsAt(index))
        return {fileBytes(index)};
    std::vector<QByteArray> candidates;
    QDirIterator files(data_, {QStringLiteral(".pages.json.*.tmp")}, QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        const QByteArray bytes = fileBytes(files.next());
        if (!bytes.isEmpty())
            candidates.push_back(bytes);
    }
    return candidates;
}

void ModelRun::die()
{
    if (trace_)
        traceFolder(QStringLiteral("at the end of the process"));
    // Whatever the process held ends with it; a deletion it left pending becomes final at the
    // next start.
    if (pendingId_)
        deleted(*pendingId_);
    if (faults_ && faults_->ended) {
        // A deletion of this launch was made only when the disk has it: the index records it as
        // pending, or the file is gone and the index does not list the sheet. Otherwise the next
        // start lists the sheet again, from the index or as a sheet file it does not list.
        // Where the start may read one of several, the deletion was made when all of them have
        // it.
        std::vector<std::optional<PageLibrary::Index>> indexes;
        for (const QByteArray &bytes : indexesTheNextStartMayRead())
            indexes.push_back(PageLibrary::Index::decode(bytes));
        if (indexes.empty())
            indexes.emplace_back();
        for (const QString &id : deletedThisLaunch_) {
            const bool made = std::all_of(indexes.begin(), indexes.end(), [&](const auto &index) {
                bool listed = false;
                bool pending = false;
                if (index) {
                    listed = std::any_of(index->pages.begin(), index->pages.end(),
                                         [&](const auto &page) { return page.id == id; });
                    pending = index->pendingDelete
                              && std::count(index->pendingDelete->begin(),
                                            index->pendingDelete->end(), id);
                }
                return pending || (!listed && !isFile(sheetFile(id)));
            });
            if (!made)
                deletedForGood_.erase(id);
        }
    }
    deletedThisLaunch_.clear();
    store_.reset();
    // A text whose write the end cut short may be finished by the next start, as the save would
    // have: what the editor held then is written over knowingly.
    for (const auto &[id, handed] : handed_) {
        unsavedAtEnd_[id] = handed.second.toUtf8();
        const auto &held = handedWhileEditorHeld_[id];
        editorAtEnd_.insert(held.begin(), held.end());
    }
    handed_.clear();
    handedWhileEditorHeld_.clear();
    library_.reset();
    lock_.reset();
    installed_.reset();
    faults_.reset();
    timers_.reset();
    text_.clear();
    undo_.clear();
    redo_.clear();
    racing_.reset();
    dropEditorOnly();
}

void ModelRun::onChange(long change)
{
    // DEVEV_MODEL_TRACE=2: the folder before each of the application's changes.
    if (trace_ && qEnvironmentVariableIntValue("DEVEV_MODEL_TRACE") > 1 && !inRace_)
        traceFolder(QStringLiteral("before change %1").arg(change));
    if (!racing_ || inRace_ || change < raceAt_)
        return;
    const Step step = *racing_;
    racing_.reset();
    inRace_ = true;
    performOther(step, true);
    inRace_ = false;
}

void ModelRun::discard(const platform::Folder &folder, const QString &name)
{
    // The Trash: a folder beside the data folder, or one that refuses every file.
    if (trashRefuses_ || !platform::faults::changeGoesAhead())
        return;
    const QString target = trash_ + QStringLiteral("/%1-").arg(++trashed_) + name;
    ::renameat(folder.descriptor(), QFile::encodeName(name).constData(), AT_FDCWD,
               QFile::encodeName(target).constData());
}

// ---- The user ----------------------------------------------------------------------------------

void ModelRun::openSheet(QString id)
{
    // The notebook's switch: the sheet that goes is written, the one that comes is read, and the
    // undo history starts anew.
    if (store_) {
        store_->flush();
        collectSaves();
        keepTextOfUnreadableFile();
    }
    if (library_->selectedID() != id)
        library_->select(id);
    store_ = library_->store(id);
    openId_ = id;
    text_ = store_->load();
    undo_.clear();
    redo_.clear();
    keptThroughUnreadableFile_ = false;
    dropEditorOnly();
}

void ModelRun::handToStore()
{
    store_->textDidChange(text_);
    handed_[openId_] = {store_, text_};
    handedWhileEditorHeld_[openId_] = editorTexts();
}

void ModelRun::type(const QString &text)
{
    // A sheet that cannot be saved takes no typing.
    if (store_->status().kind == Kind::readOnly || store_->isClosed())
        return;
    undo_.push_back(text_);
    redo_.clear();
    text_ += text;
    handToStore();
}

void ModelRun::undo()
{
    if (store_->status().kind == Kind::readOnly || undo_.empty())
        return;
    // The user took this text back: it need not stay reachable.
    const QByteArray dropped = text_.toUtf8();
    std::erase_if(obligations_, [&](const Obligation &o) { return o.text == dropped; });
    redo_.push_back(text_);
    text_ = undo_.back();
    undo_.pop_back();
    handToStore();
}

void ModelRun::redo()
{
    if (store_->status().kind == Kind::readOnly || redo_.empty())
        return;
    undo_.push_back(text_);
    text_ = redo_.back();
    redo_.pop_back();
    handToStore();
}

void ModelRun::keepTextOfUnreadableFile()
{
    // The notebook letting go of text it kept through a file another program left unreadable
    // (NotebookController::keepTextOfUnreadableFile): it goes to a new sheet after the sheet,
    // unless the sheet is no longer listed, and must stay reachable there.
    if (!std::exchange(keptThroughUnreadableFile_, false) || text_.isEmpty())
        return;
    const std::set<QString> before = listedIds();
    const bool listed = before.count(openId_) > 0;
    const auto where = library_->keepTextOfUnreadableFile(openId_, text_);
    if (faults_->ended)
        return; // the process ended on the way; what the editor alone held goes with it
    if (!where) {
        if (listed)
            fail(QStringLiteral("kept"),
                 QStringLiteral("the text the editor kept through an unreadable file of sheet %1 "
                                "was written nowhere")
                     .arg(openId_));
        return;
    }
    QString copy;
    for (const QString &id : listedIds()) {
        if (!before.count(id))
            copy = id;
    }
    // The application wrote it, as the new sheet's text: an edit there supersedes it.
    const QByteArray kept = text_.toUtf8();
    std::erase_if(obligations_, [&](const Obligation &o) { return o.text == kept && !o.onDisk; });
    addObligation(kept, copy.isEmpty() ? QString() : QStringLiteral("app ") + copy);
}

void ModelRun::quit()
{
    // Quit writes every sheet, and the text the editor kept through an unreadable file, and makes
    // a pending deletion final.
    keepTextOfUnreadableFile();
    library_->flushAll();
    collectSaves();
    if (pendingId_) {
        library_->finalizeDeletion();
        deleted(*pendingId_);
        pendingId_.reset();
    }
    if (faults_->ended)
        return; // the process ended meanwhile; the run's death follows
    if (store_->hasUnsavedText())
        fail(QStringLiteral("quit"),
             QStringLiteral("the quit left the open sheet's text unwritten: ")
                 + store_->statusText());
    die();
    launch();
}

void ModelRun::removeSheet(int which)
{
    const auto &pages = library_->pages();
    if (pages.size() <= 1)
        return;
    const QString id = pages[static_cast<std::size_t>(which) % pages.size()].id;
    store_->flush();
    collectSaves();
    if (faults_->ended)
        return; // the process ended as it wrote the open sheet: the deletion never happened
    const std::optional<QString> earlier = pendingId_;
    const auto removed = library_->removeForUndo(id);
    if (!removed)
        return;
    if (removed->page.id != id)
        fail(QStringLiteral("removed"),
             QStringLiteral("asked to delete sheet %1, the library deleted %2")
                 .arg(id, removed->page.id));
    if (earlier)
        deleted(*earlier);
    pendingId_ = id;
    expectedNames_.erase(id);
    expectedGroups_.erase(id);
    if (id == openId_)
        openSheet(*library_->selectedID());
}

void ModelRun::perform(const Step &step)
{
    switch (step.kind) {
    case StepKind::type:
        type(step.text);
        break;
    case StepKind::undo:
        undo();
        break;
    case StepKind::redo:
        redo();
        break;
    case StepKind::wait:
        timers_->advance(std::chrono::milliseconds(std::max(0, step.a)));
        break;
    case StepKind::open: {
        const auto &pages = library_->pages();
        openSheet(pages[static_cast<std::size_t>(std::max(0, step.a)) % pages.size()].id);
        break;
    }
    case StepKind::create: {
        store_->flush();
        collectSaves();
        const auto page = library_->create(Instant(clock_ += 1.0), false);
        openSheet(page.id);
        break;
    }
    case StepKind::remove:
        removeSheet(std::max(0, step.a));
        break;
    case StepKind::undoRemove:
        if (pendingId_) {
            // The user's undo brings the sheet back, whatever another program's index did to it
            // meanwhile.
            droppedElsewhere_.erase(*pendingId_);
            const auto page = library_->undoDeletion();
            pendingId_.reset();
            if (page && library_->selectedID() == page->id)
                openSheet(page->id);
        }
        break;
    case StepKind::finalizeRemove:
        if (pendingId_) {
            library_->finalizeDeletion();
            deleted(*pendingId_);
            pendingId_.reset();
        }
        break;
    case StepKind::quit:
        quit();
        break;
    case StepKind::watch:
        watch();
        break;
    case StepKind::refuseFlags:
        refusesFlags_ = step.a != 0;
        faults_->refusesRenameFlags = refusesFlags_;
        break;
    case StepKind::coarseTimes:
        timestampSeconds_ = std::clamp(step.a, 0, 2);
        faults_->timestampSeconds = timestampSeconds_;
        break;
    case StepKind::trashRefuses:
        trashRefuses_ = step.a != 0;
        break;
    case StepKind::dieAt:
        faults_->endsBeforeChange = faults_->changesMade + std::max(1, step.a);
        break;
    case StepKind::kill:
        die();
        launch();
        break;
    case StepKind::secondLaunch: {
        // Another launch on the same folder: of this user with its own runtime folder, with
        // another one sharing only the cache, of another account sharing only the folder, or of
        // this user given folders of its own that the first does not share. Before it, another
        // program may have renamed a fresh lock file over the one the first holds (as a sync tool
        // writes), removed it, or put a folder or a link to nothing in its place. Only a launch
        // that finds the folder held steps aside; one that finds no lock at all runs too.
        QStringList folders;
        if (step.a == 0)
            folders = {runtimeA_, cache_};
        else if (step.a == 1)
            folders = {runtimeB_, cache_};
        else if (step.a == 3)
            folders = {runtimeB_};
        const QString lockFile = lock_->path();
        const QByteArray native = QFile::encodeName(lockFile);
        // A folder left there by an earlier step is removed first: no file is renamed over it.
        if ((step.b >= 2 || QFileInfo(lockFile).isDir()) && ::unlink(native.constData()) != 0)
            QDir(lockFile).removeRecursively();
        if (step.b == 1) {
            QFile fresh(lockFile + QStringLiteral(".sync"));
            if (fresh.open(QIODevice::WriteOnly))
                fresh.close();
            ::rename(QFile::encodeName(fresh.fileName()).constData(), native.constData());
        } else if (step.b == 3) {
            QDir().mkdir(lockFile);
        } else if (step.b == 4) {
            [[maybe_unused]] const int linked = ::symlink("nowhere", native.constData());
        }
        platform::DataFolderLock second(data_, folders);
        if (second.tryTake() != platform::DataFolderLock::Attempt::heldElsewhere)
            fail(QStringLiteral("writers"),
                 QStringLiteral("a second launch would run while the first held the folder"));
        break;
    }
    case StepKind::race:
        break; // armed by the run
    case StepKind::vanish:
        // Not another program's act the model knows of: a loss the checks must see.
        ::unlink(QFile::encodeName(sheetFile(openId_)).constData());
        break;
    default:
        performOther(step, false);
        break;
    }
}

// ---- The window's watches ----------------------------------------------------------------------

void ModelRun::watch()
{
    // Another program acting during the watch's own work (a race) is due for the next one.
    watchDue_ = false;
    // The notebook's take of the open sheet's file (NotebookController::takeChangesFromDisk): the
    // editor's text and history are the user's last word until the file reads as a sheet again,
    // so a file that cannot be read for a moment (written in pieces) takes nothing away; a text
    // the sheet can take edits of then becomes an undo step; otherwise the editor shows what the
    // file now is, and the undo history of the sheet goes.
    const bool wasReadOnly = store_->status().kind == Kind::readOnly;
    if (const auto changed = store_->takeChangedText()) {
        const bool readOnly = store_->status().kind == Kind::readOnly;
        const bool editorHoldsLastText = !wasReadOnly || keptThroughUnreadableFile_;
        if (readOnly && store_->fileUnreadable() && editorHoldsLastText) {
            keptThroughUnreadableFile_ = true;
        } else if (!readOnly && editorHoldsLastText) {
            keptThroughUnreadableFile_ = false;
            if (*changed != text_) {
                undo_.push_back(text_);
                redo_.clear();
                text_ = *changed;
            }
        } else {
            keptThroughUnreadableFile_ = false;
            undo_.clear();
            redo_.clear();
            text_ = *changed;
        }
    }
    // The drawer's take of the index, and the notebook staying on a listed sheet.
    std::map<QString, bool> hadText;
    for (const auto &[id, waited] : droppedElsewhere_)
        hadText[id]
            = waited || (id == openId_ && store_->hasUnsavedText()) || isFile(sheetFile(id));
    library_->takeInIndexWrittenElsewhere();
    collectSaves();
    keepLastSheet();
    const std::set<QString> listed = listedIds();
    for (const auto &[id, text] : hadText) {
        // A sheet the user deleted meanwhile is theirs to bring back; the last sheet stays.
        if (id == pendingId_ || !droppedElsewhere_.count(id))
            continue;
        if (!listed.count(id))
            deleted(id);
        else if (!text)
            fail(QStringLiteral("returned"),
                 QStringLiteral("sheet %1, deleted by another program with its file, is listed "
                                "again")
                     .arg(id));
    }
    droppedElsewhere_.clear();
    addedElsewhere_.clear();
    follow();
}

void ModelRun::keepLastSheet()
{
    // The library keeps one sheet at least: when another program's index dropped them all, the
    // one left stays, and the other program's next index may list it again.
    const std::set<QString> listed = listedIds();
    if (listed.size() == 1)
        droppedElsewhere_.erase(*listed.begin());
}

void ModelRun::follow()
{
    // The drawer's follow of a list changed elsewhere
    // (PagesController::followChangesMadeElsewhere), queued after the work that changed it: the
    // notebook stays on a listed sheet.
    listChanged_ = false;
    if (!listedIds().count(openId_))
        openSheet(*library_->selectedID());
    else if (library_->selectedID() != openId_)
        library_->select(openId_);
}

// ---- Another program ---------------------------------------------------------------------------

void ModelRun::coarsen(int fd) const
{
    if (timestampSeconds_ <= 0)
        return;
    struct stat info
    { };
    if (::fstat(fd, &info) != 0)
        return;
    timespec times[2] = {info.st_atim, info.st_mtim};
    for (timespec &time : times) {
        time.tv_sec -= time.tv_sec % timestampSeconds_;
        time.tv_nsec = 0;
    }
    ::futimens(fd, times);
}

QString ModelRun::otherTarget(int which)
{
    // The open sheet, or one the index on the disk lists.
    std::vector<QString> ids;
    if (const auto index = theirIndex()) {
        for (const auto &page : index->value(QStringLiteral("pages")).toArray())
            ids.push_back(page.toObject().value(QStringLiteral("id")).toString());
    }
    std::erase_if(ids,
                  [](const QString &id) { return !PageLibrary::Index::isUsableIdentifier(id); });
    const std::size_t at = static_cast<std::size_t>(std::max(0, which)) % (ids.size() + 1);
    const QString id = at == 0 ? openId_ : ids[at - 1];
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        // A file of a sheet the index on the disk does not list (one another program's index
        // dropped) is one more sheet file the index does not list: the next start lists it.
        unlistedElsewhere_.insert(id);
        deletedForGood_.erase(id);
        droppedElsewhere_.erase(id);
    }
    return id;
}

bool ModelRun::writeTheirFile(const QString &path, const QByteArray &bytes, qsizetype cut,
                              const std::function<void()> &between)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    cut = std::clamp<qsizetype>(cut, 0, bytes.size());
    [[maybe_unused]] ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(cut));
    coarsen(fd);
    if (between)
        between();
    written = ::write(fd, bytes.constData() + cut, static_cast<size_t>(bytes.size() - cut));
    coarsen(fd);
    // Another program's own act between the pieces (a race) may have removed the file meanwhile:
    // what it wrote then went nowhere by its own doing.
    struct stat writtenFile
    { };
    struct stat atPath
    { };
    const bool stands = ::fstat(fd, &writtenFile) == 0 && writtenFile.st_nlink > 0
                        && ::stat(QFile::encodeName(path).constData(), &atPath) == 0
                        && atPath.st_ino == writtenFile.st_ino;
    ::close(fd);
    return stands;
}

std::optional<QJsonObject> ModelRun::theirIndex() const
{
    const QJsonDocument document
        = QJsonDocument::fromJson(fileBytes(data_ + QStringLiteral("/pages.json")));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void ModelRun::writeTheirIndex(const QJsonObject &index)
{
    // Written beside it and renamed into place, as a sync tool does.
    const QString staged = scratch_ + QStringLiteral("/pages.json");
    {
        const int fd = ::open(QFile::encodeName(staged).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const QByteArray bytes = QJsonDocument(index).toJson();
        [[maybe_unused]] const ssize_t written
            = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        coarsen(fd);
        ::close(fd);
    }
    ::rename(QFile::encodeName(staged).constData(),
             QFile::encodeName(data_ + QStringLiteral("/pages.json")).constData());
}

void ModelRun::performOther(const Step &step, bool inRace)
{
    performOtherNow(step, inRace);
    // Due also after a torn write the window looked at between its pieces.
    watchDue_ = true;
}

void ModelRun::performOtherNow(const Step &step, bool inRace)
{
    switch (step.kind) {
    case StepKind::renameIn: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        const QString staged = scratch_ + QStringLiteral("/sheet.txt");
        writeTheirFile(staged, step.text.toUtf8());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData());
        addObligation(step.text.toUtf8(), {});
        destroyedByOther(before);
        break;
    }
    case StepKind::writeInPlace:
    case StepKind::tornWrite: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        QByteArray bytes = step.text.toUtf8();
        const bool sameSize = (step.c & 2) && !before.isEmpty();
        if (sameSize)
            bytes = ofSize(bytes, before.size());
        // Of the same size and within the same second as the file's last change: on a file system
        // of whole-second times, its identity stays as it was.
        // The same time stamp only where the clock has not yet left the tick the file's last
        // change fell in: a write made later takes a later time on any file system.
        struct stat old
        { };
        const auto sameTick = [&] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return now.tv_sec - now.tv_sec % timestampSeconds_ == old.st_mtim.tv_sec;
        };
        const bool sameSecond = sameSize && timestampSeconds_ > 0
                                && ::stat(QFile::encodeName(target).constData(), &old) == 0
                                && sameTick();
        // The old text is gone as the file is cut to its first piece; the window may look then.
        const bool stands = writeTheirFile(target, bytes, step.b, [&] {
            destroyedByOther(before);
            if (step.kind == StepKind::tornWrite && !inRace)
                watch();
        });
        destroyedByOther(before); // a first piece may read as the old text still
        if (sameSecond) {
            const timespec times[2] = {old.st_atim, old.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
        // The same bytes written again in place are no new version: the file holds what it held.
        if (bytes != before && stands)
            addObligation(bytes, {});
        break;
    }
    case StepKind::truncate: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        if (isFile(target)) {
            writeTheirFile(target, {});
            destroyedByOther(before);
        }
        break;
    }
    case StepKind::removeFile: {
        const QString target = sheetFile(otherTarget(step.a));
        const QByteArray before = fileBytes(target);
        if (isFile(target)) {
            ::unlink(QFile::encodeName(target).constData());
            destroyedByOther(before);
        }
        break;
    }
    case StepKind::addFile: {
        const QString id = madeIdentifier(1, ++made_);
        writeTheirFile(sheetFile(id), step.text.toUtf8());
        unlistedElsewhere_.insert(id);
        addObligation(step.text.toUtf8(), {});
        break;
    }
    case StepKind::indexRename:
    case StepKind::indexMove:
    case StepKind::indexDelete: {
        auto index = theirIndex();
        if (!index)
            break;
        QJsonArray pages = index->value(QStringLiteral("pages")).toArray();
        if (pages.isEmpty())
            break;
        const qsizetype at = std::max(0, step.a) % pages.size();
        QJsonObject page = pages[at].toObject();
        const QString id = page.value(QStringLiteral("id")).toString();
        if (step.kind == StepKind::indexRename) {
            page.insert(QStringLiteral("name"), step.text);
            pages[at] = page;
            expectedNames_[id] = step.text;
        } else if (step.kind == StepKind::indexMove) {
            const QString group = madeIdentifier(9, std::max(0, step.b));
            QJsonArray groups = index->value(QStringLiteral("groups")).toArray();
            const bool known = std::any_of(groups.begin(), groups.end(), [&](const auto &g) {
                return g.toObject().value(QStringLiteral("id")).toString() == group;
            });
            if (!known) {
                groups.append(QJsonObject{
                    {QStringLiteral("id"), group},
                    {QStringLiteral("name"), QStringLiteral("Elsewhere %1").arg(step.b)},
                    {QStringLiteral("collapsed"), false}});
                index->insert(QStringLiteral("groups"), groups);
            }
            page.insert(QStringLiteral("group"), group);
            pages[at] = page;
            expectedGroups_[id] = group;
        } else {
            if (pages.size() <= 1)
                break;
            pages.removeAt(at);
            const QString file = sheetFile(id);
            const QByteArray before = fileBytes(file);
            ::unlink(QFile::encodeName(file).constData());
            destroyedByOther(before);
            droppedElsewhere_[id] = id == openId_ && store_ && store_->hasUnsavedText();
            expectedNames_.erase(id);
            expectedGroups_.erase(id);
        }
        index->insert(QStringLiteral("pages"), pages);
        writeTheirIndex(*index);
        break;
    }
    case StepKind::indexAdd: {
        auto index = theirIndex();
        if (!index)
            break;
        const QString id = madeIdentifier(2, ++made_);
        const QString name = QStringLiteral("Added elsewhere %1").arg(step.b);
        writeTheirFile(sheetFile(id), step.text.toUtf8());
        QJsonArray pages = index->value(QStringLiteral("pages")).toArray();
        pages.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("created"), clock_},
                                 {QStringLiteral("pinned"), false}});
        index->insert(QStringLiteral("pages"), pages);
        writeTheirIndex(*index);
        expectedNames_[id] = name;
        addedElsewhere_.insert(id);
        addObligation(step.text.toUtf8(), {});
        break;
    }
    default:
        break;
    }
}

// ---- The model ---------------------------------------------------------------------------------

void ModelRun::addObligation(const QByteArray &text, const QString &origin)
{
    if (!text.isEmpty())
        obligations_.push_back(Obligation{text, true, origin});
}

void ModelRun::collectSaves()
{
    bool wrote = false;
    for (auto it = handed_.begin(); it != handed_.end();) {
        const auto &[store, text] = it->second;
        if (store->hasUnsavedText()) {
            ++it;
            continue;
        }
        // Written (to its own file, or to a sheet of its own when the file could not take it):
        // the sheet's text the application wrote before is superseded by the user's own.
        const QString origin = QStringLiteral("app ") + it->first;
        std::erase_if(obligations_, [&](const Obligation &o) { return o.origin == origin; });
        addObligation(text.toUtf8(), origin);
        // Written after another program's index dropped the sheet: the user's text keeps it.
        if (const auto dropped = droppedElsewhere_.find(it->first);
            dropped != droppedElsewhere_.end())
            dropped->second = true;
        it = handed_.erase(it);
        wrote = true;
    }
    if (!wrote)
        return;
    // A version the store wrote over knowingly (the editor took it in) stays in the editor.
    const auto listed = listedTexts();
    const auto editor = editorTexts();
    for (Obligation &o : obligations_) {
        if (o.onDisk && !listed.count(o.text) && editor.count(o.text))
            o.onDisk = false;
    }
}

void ModelRun::destroyedByOther(const QByteArray &text)
{
    // Another program wrote over or removed a file: what it held is gone by that program's act,
    // unless the window holds it still, where it must stay reachable.
    if (text.isEmpty())
        return;
    const auto listed = listedTexts();
    const auto editor = editorTexts();
    std::erase_if(obligations_, [&](Obligation &o) {
        if (o.text != text || listed.count(text))
            return false;
        if (editor.count(text)) {
            o.onDisk = false;
            return false;
        }
        return true;
    });
}

void ModelRun::dropEditorOnly()
{
    // The undo history went (another sheet opened, the process ended): what only it held goes.
    std::erase_if(obligations_, [](const Obligation &o) { return !o.onDisk; });
}

std::set<QString> ModelRun::listedIds() const
{
    std::set<QString> ids;
    if (!library_)
        return ids;
    for (const auto &page : library_->pages())
        ids.insert(page.id);
    return ids;
}

std::set<QByteArray> ModelRun::listedTexts() const
{
    std::set<QByteArray> texts;
    // What another program added is reached as soon as the library has looked (or launched).
    std::set<QString> ids = listedIds();
    if (pendingId_)
        ids.insert(*pendingId_);
    ids.insert(unlistedElsewhere_.begin(), unlistedElsewhere_.end());
    ids.insert(addedElsewhere_.begin(), addedElsewhere_.end());
    for (const QString &id : ids) {
        if (isFile(sheetFile(id)))
            texts.insert(fileBytes(sheetFile(id)));
    }
    for (const QString &folder : {trash_, data_ + QStringLiteral("/deleted")}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden);
        while (files.hasNext())
            texts.insert(fileBytes(files.next()));
    }
    return texts;
}

std::set<QByteArray> ModelRun::editorTexts() const
{
    std::set<QByteArray> texts{text_.toUtf8()};
    for (const QString &state : undo_)
        texts.insert(state.toUtf8());
    return texts;
}

void ModelRun::check()
{
    const std::set<QString> listed = listedIds();
    // Every version a writer completed is reachable.
    const auto onDisk = listedTexts();
    const auto editor = editorTexts();
    for (const Obligation &o : obligations_) {
        if (onDisk.count(o.text) || (!o.onDisk && editor.count(o.text)))
            continue;
        fail(QStringLiteral("reachable"),
             QStringLiteral("a version %1 (%2) is nowhere: \"%3\"")
                 .arg(o.onDisk ? QStringLiteral("written") : QStringLiteral("held by the editor"),
                      o.origin.isEmpty() ? QStringLiteral("by another program") : o.origin,
                      QString::fromUtf8(o.text).left(80)));
        return;
    }
    // No deleted sheet returns.
    for (const QString &id : deletedForGood_) {
        if (listed.count(id)) {
            fail(QStringLiteral("returned"), QStringLiteral("deleted sheet %1 is listed").arg(id));
            return;
        }
    }
    if (watchDue_)
        return;
    // Once the library has looked: every sheet file is listed.
    QDirIterator files(data_ + QStringLiteral("/pages"), {QStringLiteral("*.txt")},
                       QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        const QString id = QFileInfo(files.next()).completeBaseName();
        if (!PageLibrary::Index::isUsableIdentifier(id) || listed.count(id)
            || unlistedElsewhere_.count(id) || id == pendingId_)
            continue;
        fail(QStringLiteral("unlisted"), QStringLiteral("sheet file %1 is not listed").arg(id));
        return;
    }
    // The other program's changes hold where the application changed nothing.
    for (const auto &page : library_->pages()) {
        if (const auto name = expectedNames_.find(page.id);
            name != expectedNames_.end() && name->second != page.name) {
            fail(QStringLiteral("theirs"),
                 QStringLiteral("sheet %1 is named \"%2\", not \"%3\" as another program named it")
                     .arg(page.id, page.name, name->second));
            return;
        }
        if (const auto group = expectedGroups_.find(page.id);
            group != expectedGroups_.end() && page.group != group->second) {
            fail(QStringLiteral("theirs"),
                 QStringLiteral("sheet %1 left the folder another program filed it in")
                     .arg(page.id));
            return;
        }
    }
    // The index on the disk lists what the library lists.
    if (library_->indexProblem())
        return;
    const auto index = PageLibrary::Index::decode(fileBytes(data_ + QStringLiteral("/pages.json")));
    std::set<QString> written;
    if (index) {
        for (const auto &page : index->pages)
            written.insert(page.id);
    }
    if (written != listed)
        fail(QStringLiteral("index"), QStringLiteral("pages.json lists %1 sheets, the library %2")
                                          .arg(written.size())
                                          .arg(listed.size()));
}

void ModelRun::traceStep(const Step &step) const
{
    QString list;
    for (const auto &page : library_->pages())
        list += QStringLiteral(" %1%2 \"%3\" [%4]")
                    .arg(page.id == openId_ ? QStringLiteral("*") : QString(), page.id.left(4),
                         page.name,
                         QString::fromUtf8(fileBytes(sheetFile(page.id)))
                             .replace(QLatin1Char('\n'), QLatin1Char('|')));
    qWarning().noquote() << stepIndex_ << QString::fromUtf8(format({step})).trimmed() << "->"
                         << list << "| editor:"
                         << QString(text_).replace(QLatin1Char('\n'), QLatin1Char('|')) << "undo"
                         << undo_.size();
}

void ModelRun::traceFolder(const QString &when) const
{
    // Every file of the data folder, with the start of what it holds.
    qWarning().noquote() << "  data folder" << when << ":";
    QDirIterator files(data_, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QString shown = QString::fromUtf8(fileBytes(path));
        if (path.endsWith(QLatin1String(".json")) || path.contains(QLatin1String(".json."))) {
            const auto index = PageLibrary::Index::decode(fileBytes(path));
            shown.clear();
            if (index) {
                for (const auto &page : index->pages)
                    shown += page.id.left(4) + QLatin1Char(' ') + page.name + QStringLiteral("; ");
                for (const QString &id : index->pendingDelete.value_or(std::vector<QString>{}))
                    shown += QStringLiteral("pending ") + id.left(4);
            }
        }
        qWarning().noquote() << "   " << QString(path).remove(data_ + QLatin1Char('/')) << ":"
                             << shown.replace(QLatin1Char('\n'), QLatin1Char('|')).left(200);
    }
}

Outcome ModelRun::run(const Steps &steps)
{
    launch();
    check();
    std::size_t i = 0;
    for (; i < steps.size() && !failure_; ++i) {
        stepIndex_ = i;
        const Step &step = steps[i];
        if (step.kind == StepKind::race) {
            // The next step of another program waits for one of the application's changes.
            if (i + 1 < steps.size() && isOtherProgram(steps[i + 1].kind) && !racing_) {
                racing_ = steps[i + 1];
                raceAt_ = faults_->changesMade + std::max(1, step.a);
                racingSince_ = i + 1;
                ++i;
            }
            continue;
        }
        perform(step);
        if (faults_->ended) {
            collectSaves();
            die();
            launch();
        } else {
            collectSaves();
        }
        keepLastSheet();
        if (listChanged_ && library_)
            follow();
        if (racing_ && racingSince_ < i) {
            const Step late = *racing_;
            racing_.reset();
            performOther(late, false);
        }
        check();
        if (trace_)
            traceStep(step);
    }
    if (!failure_) {
        // The end: the user quits, launches again, and the window looks.
        stepIndex_ = steps.size();
        quit();
        if (faults_->ended) {
            die();
            launch();
        }
        watch();
        check();
    }
    Outcome outcome;
    if (failure_) {
        outcome.passed = false;
        outcome.failedStep = std::min(stepIndex_, steps.empty() ? 0 : steps.size() - 1);
        outcome.check = failure_->first;
        outcome.failure = failure_->second;
    }
    return outcome;
}

} // namespace

Outcome run(const Steps &steps)
{
    ModelRun modelRun;
    return modelRun.run(steps);
}

} // namespace devev::testing::model
