// An index another program wrote while the library was open (a sync tool bringing a sheet from
// another computer, renaming or filing one, or removing one): its changes join the library before
// the library writes its own, so that the next save neither drops what it added nor undoes what it
// changed.
#include "platform/Files.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"

#include <QFile>

namespace devev {

namespace {

// Inserts `record` (the one at `at` in `theirs`, or what a merge made of it) into `ours` after the
// nearest record before it in `theirs` that `ours` holds, or first when there is none, so that the
// other list's order is kept where it can be.
template<class Record, class Find>
void insertAfterKnownNeighbour(std::vector<Record> &ours, const std::vector<Record> &theirs,
                               std::size_t at, const Record &record, Find indexIn)
{
    auto position = ours.begin();
    for (std::size_t k = at; k-- > 0;) {
        if (const auto found = indexIn(theirs[k].id)) {
            position = ours.begin() + static_cast<std::ptrdiff_t>(*found) + 1;
            break;
        }
    }
    ours.insert(position, record);
}

template<class Record>
const Record *findRecord(const std::vector<Record> &records, const QString &id)
{
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const Record &record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// The records by identifier (the first of two with one identifier, as lookups in list order find).
template<class Record>
class RecordsById
{
public:
    explicit RecordsById(const std::vector<Record> &records)
    {
        for (const Record &record : records)
            byId_.emplace(record.id, &record);
    }
    const Record *find(const QString &id) const
    {
        const auto found = byId_.find(id);
        return found == byId_.end() ? nullptr : found->second;
    }

private:
    std::map<QString, const Record *> byId_;
};

template<class Record>
std::optional<std::size_t> indexOfRecord(const std::vector<Record> &records, const QString &id)
{
    const Record *found = findRecord(records, id);
    if (!found)
        return std::nullopt;
    return static_cast<std::size_t>(found - records.data());
}

// The identifiers of `records` that `other` holds too, in the order of `records`.
template<class Record>
std::vector<QString> sharedOrder(const std::vector<Record> &records,
                                 const std::vector<Record> &other)
{
    std::set<QString> inOther;
    for (const Record &record : other)
        inOther.insert(record.id);
    std::vector<QString> order;
    for (const Record &record : records) {
        if (inOther.count(record.id))
            order.push_back(record.id);
    }
    return order;
}

// The merged records in order: when this side kept the order of the records it shares with the
// last written list, the other program's order, with the records only this side holds placed
// after their nearest predecessor here; otherwise this side's order, with the other's additions
// placed so.
template<class Record>
std::vector<Record> mergedOrder(const std::vector<Record> &written, const std::vector<Record> &ours,
                                const std::vector<Record> &theirs,
                                const std::map<QString, Record> &merged)
{
    const bool oursReordered = sharedOrder(written, ours) != sharedOrder(ours, written);
    const std::vector<Record> &leading = oursReordered ? ours : theirs;
    const std::vector<Record> &following = oursReordered ? theirs : ours;
    std::vector<Record> result;
    result.reserve(merged.size());
    std::set<QString> placed;
    for (const Record &record : leading) {
        const auto found = merged.find(record.id);
        if (found != merged.end() && placed.insert(record.id).second)
            result.push_back(found->second);
    }
    for (std::size_t i = 0; i < following.size(); ++i) {
        const auto found = merged.find(following[i].id);
        if (found == merged.end() || !placed.insert(following[i].id).second)
            continue;
        insertAfterKnownNeighbour(result, following, i, found->second,
                                  [&](const QString &id) { return indexOfRecord(result, id); });
    }
    return result;
}

// A record both sides hold, field by field: the other program's value unless this side changed it
// since the last written list. Listed by both, yet by neither when the index was last written:
// this side's.
template<auto... fields, class Record>
Record mergedRecord(const Record *written, const Record &ours, const Record &theirs)
{
    if (!written)
        return ours;
    Record record = ours;
    ((record.*fields = ours.*fields == written->*fields ? theirs.*fields : ours.*fields), ...);
    return record;
}

PageLibrary::Page mergedPage(const PageLibrary::Page *written, const PageLibrary::Page &ours,
                             const PageLibrary::Page &theirs)
{
    using Page = PageLibrary::Page;
    return mergedRecord<&Page::name, &Page::color, &Page::created, &Page::group, &Page::pinned>(
        written, ours, theirs);
}

PageLibrary::Group mergedGroup(const PageLibrary::Group *written, const PageLibrary::Group &ours,
                               const PageLibrary::Group &theirs)
{
    using Group = PageLibrary::Group;
    return mergedRecord<&Group::name, &Group::collapsed>(written, ours, theirs);
}

} // namespace

std::optional<QString> PageLibrary::mergeIndexWrittenElsewhere(const platform::Folder &root,
                                                               bool *lookedAgain)
{
    const auto current = root.identity(indexName());
    // The same identity is the same index, but where the time stamp cannot tell a change in place
    // of the same size (a file system of whole seconds), only the content can. Something that is
    // no file reached inside the folder (a link out of it, a pipe) is looked at, and refused; a
    // folder there refuses the write itself.
    const auto kind = root.kind(indexName());
    if (indexWritable_
        && ((!current && (kind == platform::EntryKind::none || kind == platform::EntryKind::folder))
            || knownIndex_.isSame(
                current, [&](const QByteArray &known) { return root.holds(indexName(), known); },
                nanosecondsNow())))
        return std::nullopt;
    const std::int64_t lookedAt = nanosecondsNow();
    knownIndex_.lookingAt(current, lookedAt);
    if (lookedAgain)
        *lookedAgain = true;
    auto bytes = root.read(indexName(), largestIndexSize_);
    if (bytes)
        knownIndex_.read(*bytes);
    return mergeIndexBytes(root, indexName(), bytes, OtherIndex::current);
}

std::optional<QString>
PageLibrary::mergeIndexBytes(const platform::Folder &root, const QString &name,
                             const Expected<QByteArray, platform::ReadFailure> &bytes,
                             OtherIndex kind)
{
    // An index in place that lists nothing usable (gone, or kept aside) leaves nothing the next
    // write must agree with.
    const auto listsNothing = [&] {
        if (kind == OtherIndex::current)
            takeInCurrentIndex(Index{});
        return std::nullopt;
    };
    if (!bytes) {
        switch (bytes.error().kind) {
        case platform::ReadFailure::Kind::missing:
        case platform::ReadFailure::Kind::notUtf8:
            return listsNothing(); // gone again: nothing to take in, nothing to keep
        case platform::ReadFailure::Kind::unreadable:
            // It holds the user's organisation all the same, as at the start.
            return unreadableIndexProblem();
        case platform::ReadFailure::Kind::outside:
            return indexLeadsOutProblem();
        case platform::ReadFailure::Kind::tooLarge:
            if (platform::moveUnreadableAside(root, name, indexName(), now_()))
                return indexNotKeptAsideProblem();
            return listsNothing();
        }
        return std::nullopt;
    }
    const auto other = Index::decode(*bytes);
    if (!other) {
        if (platform::keepUnreadableCopy(root, indexName(), *bytes, now_()))
            return indexNotKeptAsideProblem();
        return listsNothing();
    }
    if (kind == OtherIndex::current)
        takeInCurrentIndex(*other, root.identity(name));
    else
        mergeIndex(*other);
    return std::nullopt;
}

void PageLibrary::mergeIndex(const Index &other)
{
    // Folders first, so that the sheets filed in them stay there.
    if (other.groups) {
        const std::vector<Group> &theirs = *other.groups;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            if (indexOfGroup(theirs[i].id) || removedGroups_.count(theirs[i].id))
                continue;
            insertAfterKnownNeighbour(groups_, theirs, i, theirs[i],
                                      [this](const QString &id) { return indexOfGroup(id); });
        }
    }
    const std::vector<Page> &theirs = other.pages;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const QString &id = theirs[i].id;
        if (indexOfPage(id) || removedPages_.count(id))
            continue;
        insertAfterKnownNeighbour(pages_, theirs, i, theirs[i],
                                  [this](const QString &id) { return indexOfPage(id); });
        Page &added = pages_[*indexOfPage(id)];
        if (!hasGroup(added.group))
            added.group.reset();
    }
}

void PageLibrary::takeInCurrentIndex(const Index &theirs,
                                     const std::optional<platform::FileIdentity> &made)
{
    // An index without sheets is no list of them (a start takes it for a first run): there is
    // nothing to take from it, and the library's own list replaces it.
    if (theirs.pages.empty()) {
        writtenPages_.clear();
        writtenGroups_.clear();
        writtenListed_.clear();
        writtenPendingDelete_.reset();
        return;
    }
    const std::vector<Group> theirGroups = theirs.groups.value_or(std::vector<Group>{});

    // Folders: one the other program removed goes; one it added comes, unless this library
    // removed it itself.
    const RecordsById writtenGroups(writtenGroups_);
    const RecordsById otherGroups(theirGroups);
    std::map<QString, Group> groups;
    for (const Group &our : groups_) {
        const Group *written = writtenGroups.find(our.id);
        if (const Group *their = otherGroups.find(our.id))
            groups.emplace(our.id, mergedGroup(written, our, *their));
        else if (!written)
            groups.emplace(our.id, our);
    }
    for (const Group &their : theirGroups) {
        if (!groups.count(their.id) && !writtenGroups.find(their.id)
            && !removedGroups_.count(their.id))
            groups.emplace(their.id, their);
    }

    // Sheets alike; a sheet the other program dropped stays while its text waits to be written
    // (or to come back from where it went when the file could not take it), or once its own store
    // wrote its file again (the user typed in it since).
    const RecordsById writtenPages(writtenPages_);
    const RecordsById otherPages(theirs.pages);
    std::map<QString, Page> pages;
    std::map<QString, Page> dropped;
    for (const Page &our : pages_) {
        const Page *written = writtenPages.find(our.id);
        if (const Page *their = otherPages.find(our.id)) {
            pages.emplace(our.id, mergedPage(written, our, *their));
            continue;
        }
        // A file made again is newer than the removal it undid, but not than one that came after
        // it: gone again, the other program removed the sheet knowing of it.
        const auto store = stores_.find(our.id);
        const auto file = sheetIdentity(our.id);
        // A file written after the other index was made is one it cannot have known of: a sync
        // tool's copy of an older list drops the newest sheets without meaning to (where a coarse
        // clock cannot tell, it counts as after: keeping the sheet loses nothing).
        const bool writtenAfter = file && made && KnownVersion::possiblyAfter(*file, *made);
        const bool textWaits
            = (store != stores_.end()
               && (store->second->hasUnsavedText() || store->second->waitsToTakeBackText()))
              || (recreatedSinceWritten_.count(our.id) && file) || writtenAfter;
        if (writtenListed_.count(our.id) && !textWaits)
            dropped.emplace(our.id, our);
        else
            pages.emplace(our.id, our);
    }
    for (const Page &their : theirs.pages) {
        if (!pages.count(their.id) && !writtenPages.find(their.id)
            && !removedPages_.count(their.id))
            pages.emplace(their.id, their);
    }
    // The library always keeps a sheet: an index that drops all of them does not empty it. The
    // first of them in the list stays; the others go as that index says.
    if (pages.empty()) {
        for (const Page &our : pages_) {
            if (const auto kept = dropped.find(our.id); kept != dropped.end()) {
                pages.insert(*kept);
                dropped.erase(kept);
                break;
            }
        }
    }

    const std::vector<Page> before = pages_;
    const std::vector<Group> groupsBefore = groups_;
    const std::optional<QString> selectedBefore = selectedID_;
    groups_ = mergedOrder(writtenGroups_, groups_, theirGroups, groups);
    pages_ = mergedOrder(writtenPages_, pages_, theirs.pages, pages);
    for (Page &page : pages_) {
        if (!hasGroup(page.group))
            page.group.reset();
        droppedElsewhere_.erase(page.id);
    }
    for (const auto &[id, page] : dropped) {
        if (stores_.count(id))
            droppedElsewhere_[id] = page;
    }
    // The selection moves as for a deletion: to the sheet now where the selected one was.
    if (selectedID_ && !indexOfPage(*selectedID_)) {
        const std::size_t at = indexOfRecord(before, *selectedID_).value_or(0);
        selectedID_ = pages_[std::min(at, pages_.size() - 1)].id;
    }

    writtenPages_ = theirs.pages;
    writtenGroups_ = theirGroups;
    writtenListed_.clear();
    for (const Page &page : theirs.pages)
        writtenListed_.insert(page.id);
    writtenPendingDelete_.reset();
    if (theirs.pendingDelete && !theirs.pendingDelete->empty())
        writtenPendingDelete_ = theirs.pendingDelete->front();
    recreatedSinceWritten_.clear();

    if ((pages_ != before || groups_ != groupsBefore || selectedID_ != selectedBefore)
        && onListChangedElsewhere)
        onListChangedElsewhere();
}

void PageLibrary::takeInIndexWrittenElsewhere()
{
    if (pagesLeadOut_)
        return;
    auto root = data_->root();
    if (!root)
        return;
    // Deletions whose files the sheets folder could not give up are made once it is back.
    const bool discardsWaited = !undiscarded_.empty();
    finishDiscards();
    const bool wasWritable = indexWritable_;
    bool lookedAgain = false;
    if (auto problem = mergeIndexWrittenElsewhere(*root, &lookedAgain)) {
        indexWritable_ = false;
        setIndexProblem(std::move(*problem));
        return;
    }
    if (!lookedAgain && !(discardsWaited && undiscarded_.empty()))
        return;
    indexWritable_ = true;
    std::optional<QString> pending;
    if (pendingDeletion_)
        pending = pendingDeletion_->page.id;
    // The index holds everything the library would write: nothing is written, so that two
    // programs watching the folder do not answer each other's writes for ever.
    if (pages_ == writtenPages_ && groups_ == writtenGroups_ && pending == writtenPendingDelete_
        && writtenListed_.size() == pages_.size()) {
        if (!wasWritable)
            setIndexProblem(std::nullopt);
        return;
    }
    save();
}

bool PageLibrary::indexChangedSinceKnown()
{
    auto root = data_->root();
    if (!root || !knownIndex_.known())
        return false;
    return !knownIndex_.isSame(
        root->identity(indexName()),
        [&](const QByteArray &known) { return root->holds(indexName(), known); }, nanosecondsNow());
}

void PageLibrary::sheetFileRecreated(const QString &id)
{
    recreatedSinceWritten_.insert(id);
    if (const auto dropped = droppedElsewhere_.find(id); dropped != droppedElsewhere_.end()) {
        // The user wrote in a sheet another program's index dropped: it is listed again, under
        // its name, at the end of its block.
        Page page = dropped->second;
        droppedElsewhere_.erase(dropped);
        if (indexOfPage(id) || (pendingDeletion_ && pendingDeletion_->page.id == id))
            return;
        if (!hasGroup(page.group))
            page.group.reset();
        pages_.push_back(page);
        save();
        if (onListChangedElsewhere)
            onListChangedElsewhere();
        return;
    }
    // An index written elsewhere meanwhile may have dropped the sheet: it is listed again now,
    // not only at the library's next change.
    if (indexOfPage(id) && indexChangedSinceKnown())
        save();
}

void PageLibrary::sheetFileFirstWritten(const QString &id)
{
    // An index another program wrote before this first text was (it may have dropped the sheet
    // while the text waited) meets a newer text, which keeps the sheet listed, as a file made
    // again does. An index written after it knew the sheet: what it does to it holds.
    if (indexChangedSinceKnown())
        sheetFileRecreated(id);
}

} // namespace devev
