// The storage model's run: the process (its launches and ends) and the user (typing, opening,
// creating and deleting sheets, quitting), and the window's watches.
#include "StorageModelRun.h"
#include "platform/DataFolderLock.h"
#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "storage/KnownVersion.h"
#include "storage/PageIndexFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace devev::testing::model {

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

bool isLink(const QString &path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString madeIdentifier(int kind, int number)
{
    return QStringLiteral("00000000-0000-4000-%1-%2")
        .arg(8000 + kind)
        .arg(number, 12, 10, QLatin1Char('0'));
}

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

// What the files of the user's outside the data folder hold: nothing of it may ever be read into
// the data folder, and nothing there may change.
extern const QByteArray outsideSecret;
const QByteArray outsideSecret = "SECRET of the user's, outside the data folder\n";

ModelRun::ModelRun()
{
    for (const QString &folder : {data_, trash_, scratch_, runtimeA_, runtimeB_, cache_, outside_})
        QDir().mkpath(folder);
    QFile secret(outside_ + QStringLiteral("/secret.txt"));
    if (secret.open(QIODevice::WriteOnly))
        secret.write(outsideSecret);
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
    // Writes cut short in the sheets folder while another program held it away: no start saw
    // them, and the first start that finds the folder back takes them in.
    unfinishedUnseen_.clear();
    if (pagesAway_) {
        QDirIterator left(away_, {QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
        while (left.hasNext())
            unfinishedUnseen_.insert(QFileInfo(left.next()).fileName());
    }
    // The deletions the index records as pending are made final by this start: no list another
    // program brings back in this run lists them again.
    // (Of the index and of every list a write the end cut short left beside it.)
    keptOutThisRun_.clear();
    std::vector<QByteArray> lists{fileBytes(data_ + QStringLiteral("/pages.json"))};
    QDirIterator leftovers(data_, {QStringLiteral(".pages.json.*.tmp")},
                           QDir::Files | QDir::Hidden);
    while (leftovers.hasNext())
        lists.push_back(fileBytes(leftovers.next()));
    for (const QByteArray &bytes : lists) {
        if (const auto index = PageLibrary::Index::decode(bytes)) {
            for (const QString &id : index->pendingDelete.value_or(std::vector<QString>{}))
                keptOutThisRun_.insert(id);
        }
    }
    library_ = std::make_unique<PageLibrary>(
        data_, [this] { return Instant(clock_ += 1.0); },
        [this](const platform::Folder &folder, const QString &name) { discard(folder, name); },
        timers_);
    library_->onListChangedElsewhere = [this] { listChanged_ = true; };
    checkTextsInTheDataFolder();
    if (pagesAway_)
        mustStay_.clear();
    // What another program's index dropped before the end is gone unless the start found it.
    const std::set<QString> listed = listedIds();
    // (A deletion one of the lists records as pending that the start did not make final, as
    // where an undo's list went in before the end, keeps nothing out.)
    for (const QString &id : listed)
        keptOutThisRun_.erase(id);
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

bool ModelRun::fileSurelyNewerThanIndex(const QString &id) const
{
    struct stat file
    { };
    struct stat index
    { };
    if (::stat(QFile::encodeName(sheetFile(id)).constData(), &file) != 0
        || ::stat(QFile::encodeName(data_ + QStringLiteral("/pages.json")).constData(), &index)
               != 0)
        return false;
    platform::FileIdentity later;
    later.modifiedSeconds = file.st_mtim.tv_sec;
    later.modifiedNanoseconds = file.st_mtim.tv_nsec;
    platform::FileIdentity earlier;
    earlier.modifiedSeconds = index.st_mtim.tv_sec;
    earlier.modifiedNanoseconds = index.st_mtim.tv_nsec;
    return KnownVersion::surelyAfter(later, earlier);
}

void ModelRun::die()
{
    if (trace_)
        traceFolder(QStringLiteral("at the end of the process"));
    // Whatever the process held ends with it; a deletion it left pending becomes final at the
    // next start.
    if (pendingId_)
        deleted(*pendingId_);
    {
        // A deletion of this launch was made only when the disk has it (an end at one of the
        // process's changes, or an index that could not be written, keeps it from there): the
        // index records it as pending, or the file is gone and the index does not list the
        // sheet. Otherwise the next start lists the sheet again, from the index or as a sheet
        // file it does not list.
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
                // (A record of a deletion older than the sheet's file is no deletion of it.)
                if (pending && fileSurelyNewerThanIndex(id))
                    pending = false;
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
    textWentElsewhere_.clear();
    writtenThisProcess_.clear();
    // A start lists every sheet file no list names: what an older list hid comes back as such.
    mustStay_.clear();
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
    // Read where no file can be seen, the sheet's file is one the store no longer knows: what it
    // holds when the folder is back is kept, whoever wrote it.
    if (pagesAway_) {
        writtenThisProcess_.erase(id);
        replacedByApp_.erase(id);
    }
    text_ = store_->load();
    undo_.clear();
    redo_.clear();
    noteTextTakenBack();
    keptThroughUnreadableFile_ = false;
    dropEditorOnly();
}

void ModelRun::noteTextTakenBack()
{
    // A text the store took back to write to the sheet's file again is handed to it anew.
    if (store_->hasUnsavedText() && !handed_.count(openId_))
        noteHanded();
}

void ModelRun::noteHanded()
{
    handed_[openId_] = {store_, text_};
    // What the editor holds now, and what it held when a text of this sheet went elsewhere: the
    // text's write to the sheet's file takes over all of it.
    handedWhileEditorHeld_[openId_] = editorTexts();
    if (const auto moved = movedAwayWhileEditorHeld_.find(openId_);
        moved != movedAwayWhileEditorHeld_.end())
        handedWhileEditorHeld_[openId_].insert(moved->second.begin(), moved->second.end());
}

void ModelRun::handToStore()
{
    store_->textDidChange(text_);
    noteHanded();
}

void ModelRun::type(const QString &text)
{
    // A sheet that cannot be saved takes no typing.
    if (store_->status().kind == StoreStatus::readOnly || store_->isClosed())
        return;
    undo_.push_back(text_);
    redo_.clear();
    text_ += text;
    handToStore();
}

void ModelRun::undo()
{
    if (store_->status().kind == StoreStatus::readOnly || undo_.empty())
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
    if (store_->status().kind == StoreStatus::readOnly || redo_.empty())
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
    destroyedDuringAct_.clear();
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
    // Another program that removed the new sheet's file in the midst of it destroyed the text.
    if (!destroyedDuringAct_.count(kept))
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
    mustStay_.erase(id);
    if (id == openId_)
        openSheet(*library_->selectedID());
}

void ModelRun::renameSheet(const Step &step)
{
    const auto &pages = library_->pages();
    const QString id = pages[static_cast<std::size_t>(std::max(0, step.a)) % pages.size()].id;
    const long actsBefore = otherActs_;
    library_->rename(id, step.text);
    // Only a rename the index took holds: one the end of the process cut short may not, nor one
    // made while the index could not be kept. One that met another program's change at the same
    // time leaves a merge of both: nothing to hold to.
    const auto &now = library_->pages();
    const auto at
        = std::find_if(now.begin(), now.end(), [&](const auto &page) { return page.id == id; });
    if (faults_->ended || library_->indexProblem() || at == now.end()
        || at->name != step.text.trimmed() || otherActs_ != actsBefore)
        expectedNames_.erase(id);
    else
        expectedNames_[id] = at->name;
}

void ModelRun::fileSheet(const Step &step)
{
    // Into a folder of the user's own (a new one when there are fewer), or out of every folder.
    const auto &pages = library_->pages();
    const QString id = pages[static_cast<std::size_t>(std::max(0, step.a)) % pages.size()].id;
    std::optional<QString> group;
    if (step.b > 0) {
        const auto wanted = static_cast<std::size_t>(step.b - 1);
        if (wanted >= userGroups_.size())
            userGroups_.push_back(library_->createGroup().id);
        group = userGroups_[std::min(wanted, userGroups_.size() - 1)];
    }
    const long actsBefore = otherActs_;
    library_->place(id, group, std::nullopt);
    if (faults_->ended || library_->indexProblem() || otherActs_ != actsBefore) {
        expectedGroups_.erase(id);
        return;
    }
    const auto &now = library_->pages();
    const auto at
        = std::find_if(now.begin(), now.end(), [&](const auto &page) { return page.id == id; });
    // One that met another program's change at the same time leaves a merge: nothing to hold to.
    if (at != now.end() && at->group == group)
        expectedGroups_[id] = group;
    else
        expectedGroups_.erase(id);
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
    case StepKind::renameSheet:
        renameSheet(step);
        break;
    case StepKind::fileSheet:
        fileSheet(step);
        break;
    case StepKind::undoRemove:
        if (pendingId_) {
            // The user's undo brings the sheet back, whatever another program's index did to it
            // meanwhile.
            droppedElsewhere_.erase(*pendingId_);
            const long actsBefore = otherActs_;
            const auto page = library_->undoDeletion();
            pendingId_.reset();
            // The sheet comes back as it was: its name and folder (as the list now has them,
            // after another program's changes taken in with it) are the last word. (A deletion
            // this start made final comes back so too: the library keeps the sheet out no more.)
            if (page) {
                keptOutThisRun_.erase(page->id);
                const auto &now = library_->pages();
                const auto at = std::find_if(now.begin(), now.end(),
                                             [&](const auto &p) { return p.id == page->id; });
                if (at != now.end() && !faults_->ended && !library_->indexProblem()
                    && otherActs_ == actsBefore) {
                    expectedNames_[page->id] = at->name;
                    expectedGroups_[page->id] = at->group;
                } else {
                    expectedNames_.erase(page->id);
                    expectedGroups_.erase(page->id);
                }
            }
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
    const bool wasReadOnly = store_->status().kind == StoreStatus::readOnly;
    if (const auto changed = store_->takeChangedText()) {
        const bool readOnly = store_->status().kind == StoreStatus::readOnly;
        const bool editorHoldsLastText = !wasReadOnly || keptThroughUnreadableFile_;
        if (!readOnly && *changed == text_) {
            // The editor's own text back (it went elsewhere while the sheet's file could not
            // take it): its history stays, and the store writes it to the file again.
            keptThroughUnreadableFile_ = false;
            noteTextTakenBack();
        } else if (readOnly && store_->fileUnreadable() && editorHoldsLastText) {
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
    // Without the sheets folder no file tells which sheets an older list cannot have known of.
    if (pagesAway_)
        mustStay_.clear();
    // What another program does while the drawer takes the index in (a race) waits for the next.
    std::map<QString, bool> hadText;
    for (const auto &[id, waited] : droppedElsewhere_)
        hadText[id] = waited || (id == openId_ && store_->hasUnsavedText()) || isFile(sheetFile(id))
                      || textWentElsewhere_.count(id);
    const std::set<QString> addedBefore = addedElsewhere_;
    const std::set<QString> listedBefore = listedIds();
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
    for (const auto &[id, text] : hadText)
        droppedElsewhere_.erase(id);
    // What another program listed that the library did not take (a sheet it deleted itself),
    // but whose file stands, is a file no list names: the next start lists it.
    for (const QString &id : addedBefore) {
        addedElsewhere_.erase(id);
        if (!listed.count(id) && isFile(sheetFile(id)))
            unlistedElsewhere_.insert(id);
    }
    noteFilesOfSheetsDropped(listedBefore);
    follow();
}

void ModelRun::noteFilesOfSheetsDropped(const std::set<QString> &listedBefore)
{
    // The file of a sheet another program's list dropped (taken in by the drawer's look or by a
    // save) that stands in the sheets folder still is one no list names: the next start lists it.
    const std::set<QString> listed = listedIds();
    for (const QString &id : listedBefore) {
        if (!listed.count(id) && id != pendingId_ && !deletedThisLaunch_.count(id)
            && isFile(sheetFile(id)))
            unlistedElsewhere_.insert(id);
    }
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
        const std::set<QString> listedBefore = listedIds();
        perform(step);
        if (faults_->ended) {
            collectSaves();
            die();
            launch();
        } else {
            collectSaves();
            noteFilesOfSheetsDropped(listedBefore);
        }
        keepLastSheet();
        if (indexLinked_ && !isLink(data_ + QStringLiteral("/pages.json")))
            indexLinked_ = false; // the application wrote its list over the link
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
        // The end: another program puts back what it moved away or planted, the user quits,
        // launches again, and the window looks.
        stepIndex_ = steps.size();
        putPagesBack();
        if (indexLinked_) {
            // Only the link goes: a list the application has written over it since stays.
            const QString index = data_ + QStringLiteral("/pages.json");
            if (isLink(index))
                ::unlink(QFile::encodeName(index).constData());
            indexLinked_ = false;
        }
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

Outcome run(const Steps &steps)
{
    ModelRun modelRun;
    return modelRun.run(steps);
}

} // namespace devev::testing::model
