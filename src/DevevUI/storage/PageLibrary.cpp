#include "storage/PageLibrary.h"

#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/OpenWithin.h"
#include "platform/Trash.h"
#include "storage/PageIndexFile.h"
#include "storage/SheetFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QUuid>

namespace devev {

namespace {

// The sheets' identifiers, put in order before they make the set: a hundred thousand of them go in
// at its end, one after the other, rather than each looked up from its root.
std::set<QString> identifiersOf(const std::vector<PageLibrary::Page> &pages)
{
    std::vector<QString> ids;
    ids.reserve(pages.size());
    for (const PageLibrary::Page &page : pages)
        ids.push_back(page.id);
    std::sort(ids.begin(), ids.end());
    return std::set<QString>(ids.begin(), ids.end());
}

} // namespace

const std::array<PageLibrary::ColorLabel, 11> PageLibrary::colors = {{
    {"None", nullptr},
    {"Lime", "DFFF57"},
    {"Red", "FF6B6B"},
    {"Orange", "FFA94D"},
    {"Yellow", "FFD43B"},
    {"Green", "69DB7C"},
    {"Teal", "38D9A9"},
    {"Blue", "4DABF7"},
    {"Purple", "B197FC"},
    {"Pink", "F783AC"},
    {"Grey", "ADB5BD"},
}};

PageLibrary::PageLibrary(QString directory, Clock now, Discard discard,
                         std::shared_ptr<platform::Scheduler> scheduler,
                         FirstRunIndex firstRunIndex, std::optional<qint64> largestIndexSize)
    : directory_(std::move(directory))
    , data_(std::make_shared<DataFolder>(directory_))
    , discard_(std::move(discard))
    , now_(std::move(now))
    , scheduler_(std::move(scheduler))
    , firstRunIndex_(firstRunIndex)
    , largestIndexSize_(largestIndexSize.value_or(Index::largestFileSize))
{
    load();
}

PageLibrary::~PageLibrary()
{
    // A store may outlive the library in the hands of the window; it must not call back into it.
    auto release = [](NoteStore &store) {
        store.keepChangedFile = nullptr;
        store.keepUnwritableText = nullptr;
        store.folderRecreated = nullptr;
        store.fileRecreated = nullptr;
        store.firstFileWritten = nullptr;
        store.movedTextWritten = nullptr;
    };
    for (const auto &[id, store] : stores_)
        release(*store);
    if (closedStore_)
        release(*closedStore_);
}

QString PageLibrary::newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void PageLibrary::trash(const platform::Folder &folder, const QString &name)
{
    platform::moveToTrash(folder.descriptor(), name);
}

QString PageLibrary::pagesFolder() const
{
    return directory_ + QStringLiteral("/pages");
}

QString PageLibrary::sheetFileName(const QString &id)
{
    return id + QStringLiteral(".txt");
}

QString PageLibrary::pageFile(const QString &id) const
{
    return pagesFolder() + QLatin1Char('/') + sheetFileName(id);
}

const QString &PageLibrary::unreadableIndexProblem()
{
    static const QString text
        = QStringLiteral("Couldn't read pages.json, so the list of sheets won't be saved");
    return text;
}

const QString &PageLibrary::indexNotKeptAsideProblem()
{
    static const QString text = QStringLiteral(
        "Couldn't keep the unreadable pages.json aside, so the list of sheets won't be saved");
    return text;
}

const QString &PageLibrary::indexLeadsOutProblem()
{
    static const QString text = QStringLiteral(
        "pages.json leads out of the data folder, so the list of sheets won't be saved");
    return text;
}

const QString &PageLibrary::pagesLeadOutProblem()
{
    static const QString text
        = QStringLiteral("The pages folder leads out of the data folder, so sheets open read-only");
    return text;
}

const QString &PageLibrary::indexTooLargeProblem()
{
    static const QString text
        = QStringLiteral("Sheet list not saved: it would be too large to read back");
    return text;
}

QString PageLibrary::indexFile() const
{
    return directory_ + QLatin1Char('/') + indexName();
}

const QString &PageLibrary::indexName()
{
    static const QString name = QStringLiteral("pages.json");
    return name;
}

std::int64_t PageLibrary::nanosecondsNow() const
{
    return KnownVersion::nanosecondsSince1970(fileClock_ ? fileClock_()
                                                         : std::chrono::system_clock::now());
}

Expected<platform::Folder, platform::FolderError> PageLibrary::sheetsFolder(bool make) const
{
    if (pagesLeadOut_)
        return fail(ELOOP);
    return data_->folder(QStringLiteral("pages"), make);
}

Expected<platform::Folder, platform::FolderError> PageLibrary::readingFolder() const
{
    auto root = data_->root();
    if (!root || !pagesLeadOut_)
        return root;
    return root->subFollowingLinks(QStringLiteral("pages"));
}

QString PageLibrary::readingPath(const QString &id) const
{
    return pagesLeadOut_ ? sheetFileName(id) : QStringLiteral("pages/") + sheetFileName(id);
}

void PageLibrary::load()
{
    // A "pages" that leads elsewhere (a link another account or a sync tool put there) holds files
    // that are not the library's: they may be read, as the user's own, but nothing is written,
    // moved or removed there, and no list of them is written where others may read it.
    pagesLeadOut_
        = platform::reachWithin(pagesFolder(), directory_) == platform::PathReach::outside;
    if (pagesLeadOut_)
        indexWritable_ = false;
    putLeftoverIndexInPlace();
    loadIndex();
    removeTakenInLeftoverIndexes();
    if (pagesLeadOut_)
        setIndexProblem(pagesLeadOutProblem());
}

void PageLibrary::loadIndex()
{
    auto root = data_->root(true);
    // Noted before reading: a change that slips in between is merged at the next save.
    knownIndex_.lookingAt(root ? root->identity(indexName()) : std::nullopt, nanosecondsNow());
    auto bytes = root ? root->read(indexName(), largestIndexSize_)
                      : Expected<QByteArray, platform::ReadFailure>(
                          fail(platform::ReadFailure{platform::ReadFailure::Kind::unreadable,
                                                     platform::describeFolderError(root.error())}));
    if (!bytes && bytes.error().kind == platform::ReadFailure::Kind::tooLarge) {
        // No list of sheets is that large: a damaged file, which is moved aside whole (it is too
        // large to copy) so that a new index can take its place.
        if (!pagesLeadOut_
            && platform::moveUnreadableAside(*root, indexName(), indexName(), now_())) {
            indexWritable_ = false;
            setIndexProblem(indexNotKeptAsideProblem());
        }
        startFreshRecovering();
        return;
    }
    if (!bytes) {
        // A missing index is a first run. One that exists but cannot be read (permissions, I/O)
        // holds the user's organisation all the same, so this run must not replace it.
        if (bytes.error().kind == platform::ReadFailure::Kind::missing) {
            // Sheet files without their index (the index removed, or the whole folder while the
            // application ran) are the user's all the same.
            startFreshRecovering();
            return;
        }
        // So does one that leads out of the data folder, which is never read (its target is not
        // the library's to copy aside) nor replaced.
        indexWritable_ = false;
        setIndexProblem(bytes.error().kind == platform::ReadFailure::Kind::outside
                            ? indexLeadsOutProblem()
                            : unreadableIndexProblem());
        // The sheets written while the index stays unreadable are found again at every start, and
        // the one written last opens, so each session goes on where the last one ended. Once the
        // index reads again, its names and folders win over the ones found here.
        recoverUnlistedSheets();
        if (pages_.empty()) {
            startFresh();
            return;
        }
        selectedID_ = pages_.back().id;
        rememberAsWritten(std::set<QString>{});
        return;
    }
    knownIndex_.read(*bytes);
    auto index = Index::decode(*bytes);
    if (!index) {
        // Only a copy kept aside lets the new index replace one that cannot be decoded.
        if (!pagesLeadOut_ && platform::keepUnreadableCopy(*root, indexName(), *bytes, now_())) {
            indexWritable_ = false;
            setIndexProblem(indexNotKeptAsideProblem());
        }
        startFreshRecovering();
        return;
    }
    if (index->pages.empty()) {
        startFreshRecovering();
        return;
    }

    pages_ = std::move(index->pages);
    bool changed = false;
    if (cutShortListInPlace_) {
        // It may be older than deletions made since, while no list could be written: of its
        // sheets only those with a file stay (a sheet without one holds nothing), unless none has
        // one. (Its deletions waiting to be made final are made below, as any list's.)
        const auto folder = sheetsFolder();
        std::vector<Page> withFiles;
        for (const Page &page : pages_) {
            if (folder && folder->has(sheetFileName(page.id)))
                withFiles.push_back(page);
        }
        changed = !withFiles.empty() && withFiles.size() < pages_.size();
        if (changed)
            pages_ = std::move(withFiles);
    }
    groups_ = index->groups.value_or(std::vector<Group>{});
    for (Page &page : pages_) {
        if (!hasGroup(page.group))
            page.group.reset();
    }
    if (index->selected && indexOfPage(*index->selected))
        selectedID_ = index->selected;
    else
        selectedID_ = pages_.front().id;

    std::set<QString> madeFinal;
    if (index->pendingDelete && !index->pendingDelete->empty()) {
        const auto made = root->identity(indexName());
        for (const QString &id : *index->pendingDelete) {
            if (indexOfPage(id) || !Index::isUsableIdentifier(id))
                continue;
            // A file written after the index that records its deletion was made (an older index
            // a sync tool brought back) is no deleted sheet's: it is listed with the other files
            // no index names.
            if (const auto file = sheetIdentity(id);
                file && made && KnownVersion::surelyAfter(*file, *made))
                continue;
            // Deleted by this library now: no other index brings it back in this run.
            madeFinal.insert(id);
            removedPages_.insert(id);
            if (auto kept = discardFile(id))
                deletedFileKeptAtStart_ = std::move(kept);
        }
        changed = true;
    }
    std::set<QString> listed = identifiersOf(pages_);
    // A sheet file the index does not list (a version kept aside just before the end of a
    // process, or a sheet another program added without listing it) is the user's all the same.
    recoverUnlistedSheets(madeFinal);
    rememberAsWritten(std::move(listed));
    if (changed || recoveredCount_ > 0 || deletedAtStartFromLeftover_)
        save();
}

void PageLibrary::startFresh()
{
    // The older single sheet is taken in as it is; one too large to read whole is taken in by a
    // copy of the file, and opens read-only like any sheet that large.
    const QString legacyName = QStringLiteral("note.txt");
    auto root = data_->root(true);
    auto legacyBytes
        = root ? root->read(legacyName, sheetfile::largestEditableSize)
               : Expected<QByteArray, platform::ReadFailure>(
                   fail(platform::ReadFailure{platform::ReadFailure::Kind::missing, QString()}));
    auto legacy = legacyBytes ? platform::decodeUtf8(*legacyBytes)
                              : Expected<QString, platform::ReadFailure>(legacyBytes.failure());
    const QString legacyText = legacy ? std::move(*legacy) : QString();
    const bool legacyTooLarge
        = !legacy && legacy.error().kind == platform::ReadFailure::Kind::tooLarge;

    const Page first{
        newIdentifier(), QStringLiteral("Sheet 1"), std::nullopt, now_(), std::nullopt, false};
    pages_ = {first};
    groups_.clear();
    selectedID_ = first.id;

    // Nothing is written through a "pages" that leads out; the older sheet is taken over once it
    // is the library's.
    if (auto pages = sheetsFolder(true)) {
        if (!legacyText.isEmpty()) {
            if (auto staged
                = platform::StagedFile::write(*pages, sheetFileName(first.id), legacyText.toUtf8()))
                staged->moveTo(sheetFileName(first.id));
        } else if (legacyTooLarge && root) {
            root->linkOrCopy(legacyName, *pages, sheetFileName(first.id));
        }
    }
    // An empty first sheet of a folder without an index holds nothing to lose: its index,
    // written with its durable rename, may wait until the window is on screen. A sheet taken over
    // is listed at once, and so is one that replaces an index kept aside.
    if (legacyText.isEmpty() && !legacyTooLarge && firstRunIndex_ == FirstRunIndex::waits
        && indexWritable_ && !(root && root->has(indexName()))) {
        indexWaits_ = true;
        return;
    }
    save();
}

void PageLibrary::startFreshRecovering()
{
    startFresh();
    recoverUnlistedSheets();
    if (recoveredCount_ > 0 || deletedAtStartFromLeftover_)
        save();
}

void PageLibrary::save()
{
    // No list of a sheets folder that leads out of the data folder is written.
    if (pagesLeadOut_)
        return;
    // The sheets folder is made with the index; a failure is no reason not to write the list.
    [[maybe_unused]] const auto pages = sheetsFolder(true);
    finishDiscards();
    auto root = data_->root(true);
    if (!root) {
        setIndexProblem(QStringLiteral("Sheet list not saved: ")
                        + platform::describeFolderError(root.error()));
        return;
    }
    // An index that could not be read (or kept aside) is looked at again: once it reads, its
    // changes are taken in and the list is written again.
    if (auto problem = mergeIndexWrittenElsewhere(*root)) {
        indexWritable_ = false;
        setIndexProblem(std::move(*problem));
        return;
    }
    indexWritable_ = true;
    indexWaits_ = false;
    std::optional<QString> theirsAside;
    // Another program may rename its index into place while this one is written: it is swapped
    // out as this one goes in, put back at once, its changes are taken in, and the list is
    // written again over it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Index index = indexToWrite();
        const auto bytes = index.encode();
        if (!bytes)
            return;
        if (bytes->size() > largestIndexSize_) {
            // The next start would set it aside unread, and every name and folder with it; the
            // index as it stands is kept instead.
            setIndexProblem(indexTooLargeProblem());
            return;
        }
        const std::optional<platform::FileIdentity> expected = knownIndex_.identity();
        // The temporary file names the version it replaces, so that whatever an end of the
        // process leaves behind tells the next start whose it is.
        auto staged = platform::StagedFile::write(*root, indexName(), *bytes,
                                                  expected ? knownIndex_.tag() : std::nullopt);
        if (!staged) {
            setIndexProblem(QStringLiteral("Sheet list not saved: ") + staged.error());
            return;
        }
        const std::int64_t writtenBy = nanosecondsNow();
        if (beforeIndexPlaced)
            beforeIndexPlaced();
        auto placed = staged->putInPlace();
        if (!placed) {
            setIndexProblem(QStringLiteral("Sheet list not saved: ") + placed.error());
            return;
        }
        setIndexProblem(std::nullopt);
        const auto writtenIdentity = staged->identity();
        if (*placed) {
            const platform::StagedFile::Displaced displaced = **placed;
            // Whatever is not the list this library knows is another's, a link out of the folder
            // too: it goes back where it stood.
            const bool theirs
                = !(expected && displaced.identity
                    && knownIndex_.isSame(
                        displaced.identity,
                        [&](const QByteArray &known) { return root->holds(displaced.name, known); },
                        nanosecondsNow(), false));
            if (theirs) {
                if (auto problem = putBackIndexWrittenElsewhere(*root, displaced, theirsAside)) {
                    indexWritable_ = false;
                    setIndexProblem(std::move(*problem));
                    return;
                }
                continue;
            }
            root->remove(displaced.name);
        }
        knownIndex_.wrote(writtenIdentity, *bytes, writtenBy);
        rememberAsWritten();
        if (theirsAside)
            root->removeRegularFile(*theirsAside);
        return;
    }
}

PageLibrary::Index PageLibrary::indexToWrite() const
{
    Index index;
    index.pages = pages_;
    index.selected = selectedID_;
    index.groups = groups_;
    // The pending deletion, and any whose file the sheets folder could not give up yet.
    if (pendingDeletion_ || !undiscarded_.empty()) {
        index.pendingDelete.emplace();
        if (pendingDeletion_)
            index.pendingDelete->push_back(pendingDeletion_->page.id);
        index.pendingDelete->insert(index.pendingDelete->end(), undiscarded_.begin(),
                                    undiscarded_.end());
    }
    return index;
}

std::optional<QString>
PageLibrary::putBackIndexWrittenElsewhere(const platform::Folder &root,
                                          const platform::StagedFile::Displaced &displaced,
                                          std::optional<QString> &theirsAside)
{
    // Theirs goes back in place before anything else is done: an end of the process from here
    // on leaves their list where it was, and this library's own beside it under a temporary name,
    // which the next start takes in.
    const std::int64_t lookedAt = nanosecondsNow();
    auto bytes = root.read(displaced.name, largestIndexSize_);
    const std::optional<QString> ours
        = platform::swapInto(root, displaced.name, indexName(),
                             platform::temporaryNameLike(displaced.name, indexName()));
    // Back in place when swapped in one step, or moved where this list stood.
    const bool theirsBack = ours && (*ours == displaced.name || !root.has(displaced.name));
    if (!theirsBack)
        theirsAside = displaced.name;
    if (theirsAside) {
        // Theirs could not go back: this library's list stands in place, and theirs stays aside
        // until the list that takes it in is.
        knownIndex_.lookingAt(root.identity(indexName()), lookedAt);
    } else {
        knownIndex_.lookingAt(displaced.identity, lookedAt);
        if (bytes)
            knownIndex_.read(*bytes);
    }
    auto problem = mergeIndexBytes(root, theirsAside ? *theirsAside : indexName(), bytes,
                                   OtherIndex::current);
    // This library's list as it was written is in the lists now; it is written again with theirs.
    if (ours)
        root.removeRegularFile(*ours);
    return problem;
}

void PageLibrary::rememberAsWritten(std::optional<std::set<QString>> listed)
{
    writtenPages_ = pages_;
    writtenGroups_ = groups_;
    if (!listed)
        listed = identifiersOf(pages_);
    writtenListed_ = std::move(*listed);
    writtenPendingDelete_.reset();
    if (pendingDeletion_)
        writtenPendingDelete_ = pendingDeletion_->page.id;
    recreatedSinceWritten_.clear();
}

void PageLibrary::setIndexProblem(std::optional<QString> problem)
{
    if (problem == indexProblem_)
        return;
    indexProblem_ = std::move(problem);
    if (onIndexProblem)
        onIndexProblem(indexProblem_);
}

std::shared_ptr<NoteStore> PageLibrary::store(const QString &id)
{
    if (const auto found = stores_.find(id); found != stores_.end())
        return found->second;
    // The deleted sheet's store stays the one store of its file until the deletion is final.
    if (closedStore_ && pendingDeletion_ && pendingDeletion_->page.id == id)
        return closedStore_;
    auto made = std::make_shared<NoteStore>(
        NoteStore::Place{data_, QStringLiteral("pages"), sheetFileName(id), pagesLeadOut_},
        scheduler_);
    if (pagesLeadOut_)
        made->takeNoEdits(pagesLeadOutProblem());
    made->keepChangedFile = [this, id](const platform::Folder &folder, const QString &name) {
        return keepChangedVersion(id, folder, name);
    };
    made->keepUnwritableText
        = [this, id](const QByteArray &text) { return keepUnwritableText(id, text); };
    // The data folder went while the application ran: the sheet's file alone would be unlisted.
    made->folderRecreated = [this] { save(); };
    made->fileRecreated = [this, id] { sheetFileRecreated(id); };
    made->movedTextWritten = [this, id](const QByteArray &text) { removeMovedTextCopy(id, text); };
    made->firstFileWritten = [this, id] { sheetFileFirstWritten(id); };
    stores_.emplace(id, made);
    return made;
}

void PageLibrary::writeWaitingIndex()
{
    if (indexWaits_)
        save();
}

void PageLibrary::flushAll()
{
    for (const auto &[id, store] : stores_)
        store->flush();
    writeWaitingIndex();
    writeListNotKept();
}

void PageLibrary::flushAllSilently()
{
    writeWaitingIndex();
    writeListNotKept();
    for (const auto &[id, store] : stores_) {
        const QSignalBlocker quiet(store.get());
        store->flush();
    }
}

void PageLibrary::writeListNotKept()
{
    // A list whose last write failed (or met an index that could not be read) is tried once more:
    // what may stand in the way may be gone. So is one that still owes deletions their discard
    // (the sheets folder was away), which it makes or records as pending for the next start.
    if ((indexProblem_ || !undiscarded_.empty()) && !pagesLeadOut_)
        save();
}

std::vector<PageLibrary::Page> PageLibrary::unsavedPages() const
{
    std::vector<Page> unsaved;
    std::copy_if(pages_.begin(), pages_.end(), std::back_inserter(unsaved), [&](const Page &page) {
        const auto found = stores_.find(page.id);
        return found != stores_.end() && found->second->hasUnsavedText();
    });
    return unsaved;
}

QString PageLibrary::text(const QString &id) const
{
    auto bytes = sheetBytes(id);
    if (!bytes)
        return {};
    auto text = platform::decodeUtf8(bytes->bytes);
    return text ? std::move(*text) : QString();
}

Expected<sheetfile::Bytes, platform::ReadFailure> PageLibrary::sheetBytes(const QString &id) const
{
    auto folder = readingFolder();
    if (!folder)
        return fail(platform::ReadFailure{platform::ReadFailure::Kind::missing,
                                          platform::describeFolderError(folder.error())});
    return sheetfile::readBytes(*folder, readingPath(id));
}

std::optional<platform::FileIdentity> PageLibrary::sheetIdentity(const QString &id) const
{
    auto folder = readingFolder();
    return folder ? folder->identity(readingPath(id)) : std::nullopt;
}

std::optional<PageLibrary::Page> PageLibrary::selected() const
{
    if (!selectedID_)
        return std::nullopt;
    if (const auto index = indexOfPage(*selectedID_))
        return pages_[*index];
    return std::nullopt;
}

std::vector<PageLibrary::Page> PageLibrary::pinnedPages() const
{
    std::vector<Page> pinned;
    std::copy_if(pages_.begin(), pages_.end(), std::back_inserter(pinned),
                 [](const Page &page) { return page.pinned; });
    return pinned;
}

std::vector<PageLibrary::Page> PageLibrary::pages(const std::optional<QString> &group) const
{
    std::vector<Page> members;
    std::copy_if(pages_.begin(), pages_.end(), std::back_inserter(members),
                 [&](const Page &page) { return page.group == group; });
    return members;
}

std::optional<std::size_t> PageLibrary::indexOfPage(const QString &id) const
{
    const auto found = std::find_if(pages_.begin(), pages_.end(),
                                    [&](const Page &page) { return page.id == id; });
    if (found == pages_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - pages_.begin());
}

std::optional<std::size_t> PageLibrary::indexOfGroup(const QString &id) const
{
    const auto found = std::find_if(groups_.begin(), groups_.end(),
                                    [&](const Group &group) { return group.id == id; });
    if (found == groups_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - groups_.begin());
}

bool PageLibrary::hasGroup(const std::optional<QString> &id) const
{
    return id && indexOfGroup(*id);
}

} // namespace devev
