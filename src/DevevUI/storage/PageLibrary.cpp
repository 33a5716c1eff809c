#include "storage/PageLibrary.h"

#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/OpenWithin.h"
#include "platform/Trash.h"
#include "storage/PageIndexFile.h"
#include "storage/SheetFile.h"

#include <algorithm>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QUuid>

namespace devev {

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
                         FirstRunIndex firstRunIndex)
    : directory_(std::move(directory))
    , discard_(std::move(discard))
    , now_(std::move(now))
    , scheduler_(std::move(scheduler))
    , firstRunIndex_(firstRunIndex)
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

void PageLibrary::trash(const QString &filePath)
{
    platform::moveToTrash(filePath);
}

QString PageLibrary::pagesFolder() const
{
    return directory_ + QStringLiteral("/pages");
}

QString PageLibrary::pageFile(const QString &id) const
{
    return pagesFolder() + QLatin1Char('/') + id + QStringLiteral(".txt");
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
    return directory_ + QStringLiteral("/pages.json");
}

QString PageLibrary::sheetsWithin() const
{
    return pagesLeadOut_ ? pagesFolder() : directory_;
}

bool PageLibrary::sheetsFolderInside() const
{
    return !pagesLeadOut_
           && platform::reachWithin(pagesFolder(), directory_) != platform::PathReach::outside;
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
    const QString indexPath = indexFile();
    // Noted before reading: a change that slips in between is merged at the next save.
    knownIndex_ = platform::fileIdentity(indexPath);
    auto bytes = platform::readWholeFile(indexPath, Index::largestFileSize, directory_);
    if (!bytes && bytes.error().kind == platform::ReadFailure::Kind::tooLarge) {
        // No list of sheets is that large: a damaged file, which is moved aside whole (it is too
        // large to copy) so that a new index can take its place.
        if (!pagesLeadOut_ && platform::moveUnreadableAside(indexPath, indexPath, now_())) {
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
    auto index = Index::decode(*bytes);
    if (!index) {
        // Only a copy kept aside lets the new index replace one that cannot be decoded.
        if (!pagesLeadOut_ && platform::keepUnreadableCopy(indexPath, *bytes, now_())) {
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
    groups_ = index->groups.value_or(std::vector<Group>{});
    for (Page &page : pages_) {
        if (!hasGroup(page.group))
            page.group.reset();
    }
    if (index->selected && indexOfPage(*index->selected))
        selectedID_ = index->selected;
    else
        selectedID_ = pages_.front().id;

    bool changed = false;
    std::set<QString> madeFinal;
    if (index->pendingDelete && !index->pendingDelete->empty()) {
        for (const QString &id : *index->pendingDelete) {
            if (indexOfPage(id) || !Index::isUsableIdentifier(id))
                continue;
            madeFinal.insert(id);
            if (auto kept = discardFile(id))
                deletedFileKeptAtStart_ = std::move(kept);
        }
        changed = true;
    }
    std::set<QString> listed;
    for (const Page &page : pages_)
        listed.insert(page.id);
    // A sheet file the index does not list (a version kept aside just before the end of a
    // process, or a sheet another program added without listing it) is the user's all the same.
    recoverUnlistedSheets(madeFinal);
    rememberAsWritten(std::move(listed));
    if (changed || recoveredCount_ > 0)
        save();
}

void PageLibrary::startFresh()
{
    // The older single sheet is taken in as it is; one too large to read whole is taken in by a
    // copy of the file, and opens read-only like any sheet that large.
    const QString legacyFile = directory_ + QStringLiteral("/note.txt");
    auto legacy = platform::readUtf8File(legacyFile, sheetfile::largestEditableSize, directory_);
    const QString legacyText = legacy ? std::move(*legacy) : QString();
    const bool legacyTooLarge
        = !legacy && legacy.error().kind == platform::ReadFailure::Kind::tooLarge;

    const Page first{
        newIdentifier(), QStringLiteral("Sheet 1"), std::nullopt, now_(), std::nullopt, false};
    pages_ = {first};
    groups_.clear();
    selectedID_ = first.id;

    platform::createFolderPath(pagesFolder());
    if (pagesLeadOut_) {
        // Nothing is written through it; the older sheet is taken over once it is the library's.
    } else if (!legacyText.isEmpty()) {
        platform::writeFileAtomically(pageFile(first.id), legacyText.toUtf8(), nullptr, directory_);
    } else if (legacyTooLarge) {
        platform::linkOrCopyFile(legacyFile, pageFile(first.id), directory_);
    }
    // An empty first sheet of a folder without an index holds nothing to lose: its index,
    // written with its durable rename, may wait until the window is on screen. A sheet taken over
    // is listed at once, and so is one that replaces an index kept aside.
    if (legacyText.isEmpty() && !legacyTooLarge && firstRunIndex_ == FirstRunIndex::waits
        && indexWritable_ && !QFileInfo::exists(directory_ + QStringLiteral("/pages.json"))) {
        indexWaits_ = true;
        return;
    }
    save();
}

void PageLibrary::startFreshRecovering()
{
    startFresh();
    recoverUnlistedSheets();
    if (recoveredCount_ > 0)
        save();
}

void PageLibrary::save()
{
    // No list of a sheets folder that leads out of the data folder is written.
    if (pagesLeadOut_)
        return;
    platform::createFolderPath(pagesFolder());
    // An index that could not be read (or kept aside) is looked at again: once it reads, its
    // changes are taken in and the list is written again.
    if (auto problem = mergeIndexWrittenElsewhere()) {
        indexWritable_ = false;
        setIndexProblem(std::move(*problem));
        return;
    }
    indexWritable_ = true;
    indexWaits_ = false;
    // Another program may rename its index into place while this one is written: it is swapped
    // out as this one goes in, its sheets are taken in, and the list is written again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Index index;
        index.pages = pages_;
        index.selected = selectedID_;
        index.groups = groups_;
        if (pendingDeletion_)
            index.pendingDelete = std::vector<QString>{pendingDeletion_->page.id};
        const auto bytes = index.encode();
        if (!bytes)
            return;
        if (bytes->size() > Index::largestFileSize) {
            // The next start would set it aside unread, and every name and folder with it; the
            // index as it stands is kept instead.
            setIndexProblem(indexTooLargeProblem());
            return;
        }
        auto staged = platform::StagedFile::write(indexFile(), *bytes, directory_);
        if (!staged) {
            setIndexProblem(QStringLiteral("Sheet list not saved: ") + staged.error());
            return;
        }
        std::optional<platform::FileIdentity> expected;
        if (knownIndex_ && *knownIndex_)
            expected = **knownIndex_;
        if (beforeIndexPlaced)
            beforeIndexPlaced();
        auto placed = staged->putInPlace();
        if (!placed) {
            setIndexProblem(QStringLiteral("Sheet list not saved: ") + placed.error());
            return;
        }
        knownIndex_ = staged->identity();
        setIndexProblem(std::nullopt);
        if (!*placed) {
            rememberAsWritten();
            return;
        }
        const QString displaced = (*placed)->path;
        const auto &swapped = (*placed)->identity;
        const bool outside = swapped && !(expected && *swapped == *expected);
        if (outside) {
            if (auto problem = mergeIndexBytes(
                    displaced,
                    platform::readWholeFile(displaced, Index::largestFileSize, directory_),
                    OtherIndex::current)) {
                // An index this library can neither read nor keep aside goes back in place, as
                // one at the start stays, and the list is no longer written.
                if (platform::exchangeFiles(displaced, indexFile()))
                    platform::renameEntry(QFile::encodeName(displaced).toStdString(),
                                          QFile::encodeName(indexFile()).toStdString());
                platform::removeEntry(QFile::encodeName(displaced).toStdString());
                knownIndex_ = platform::fileIdentity(indexFile());
                indexWritable_ = false;
                setIndexProblem(std::move(*problem));
                return;
            }
        }
        ::unlink(QFile::encodeName(displaced).constData());
        if (!outside) {
            rememberAsWritten();
            return;
        }
    }
}

void PageLibrary::rememberAsWritten(std::optional<std::set<QString>> listed)
{
    writtenPages_ = pages_;
    writtenGroups_ = groups_;
    if (!listed) {
        listed.emplace();
        for (const Page &page : pages_)
            listed->insert(page.id);
    }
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
    auto made = std::make_shared<NoteStore>(pageFile(id), scheduler_, sheetsWithin());
    if (pagesLeadOut_)
        made->takeNoEdits(pagesLeadOutProblem());
    made->keepChangedFile
        = [this, id](const QString &file) { return keepChangedVersion(id, file); };
    made->keepUnwritableText
        = [this, id](const QByteArray &text) { return keepUnwritableText(id, text); };
    // The data folder went while the application ran: the sheet's file alone would be unlisted.
    made->folderRecreated = [this] { save(); };
    made->fileRecreated = [this, id] { sheetFileRecreated(id); };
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
}

void PageLibrary::flushAllSilently()
{
    writeWaitingIndex();
    for (const auto &[id, store] : stores_) {
        const QSignalBlocker quiet(store.get());
        store->flush();
    }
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
    auto read = sheetfile::readText(pageFile(id), sheetsWithin());
    return read ? std::move(read->text) : QString();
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
