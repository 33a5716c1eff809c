#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/OpenWithin.h"
#include "storage/NameText.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"
#include "storage/SheetFile.h"
#include "storage/ShownName.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace devev {

namespace {

constexpr qsizetype recoveredNameLength = 60;

// The first line of the text, without spaces and tabs at its ends, cut to a name's length.
QString nameFromFirstLine(const QString &text)
{
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (character == QLatin1Char('\n') || character == QLatin1Char('\r')
            || character == QChar::LineSeparator || character == QChar::ParagraphSeparator) {
            end = i;
            break;
        }
    }
    const QString line = nametext::trimmedOfSpacesAndTabs(text.left(end));
    return nametext::leadingCharacters(line, recoveredNameLength);
}

// A file name made of the sheet's name: one line, no folder separators, not hidden.
QString textFileName(const QString &sheetName)
{
    QString name;
    for (const QChar character : sheetName)
        name.append(character == QLatin1Char('/') || character.category() == QChar::Other_Control
                            || character == QChar::LineSeparator
                            || character == QChar::ParagraphSeparator
                        ? QLatin1Char(' ')
                        : character);
    name = nametext::trimmedOfSpacesAndTabs(name);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = nametext::trimmedOfSpacesAndTabs(name);
    // A name from the index may be longer than a file name may be.
    for (qsizetype count = 60; count > 0 && name.toUtf8().size() > 200; --count)
        name = nametext::leadingCharacters(name, count);
    return name.isEmpty() ? QStringLiteral("Sheet") : name;
}

// Calls `work` with every index below `count`, on a few threads when there are many. Looking at a
// file and reading its beginning take a few system calls each, which for a hundred thousand sheet
// files are seconds of waiting on one thread. `work` must be safe to run side by side: it reads
// through descriptors held open and writes only its own index's result.
template<class Work>
void forEachSideBySide(std::size_t count, const Work &work)
{
    constexpr std::size_t leastPerThread = 256;
    constexpr std::size_t mostThreads = 8;
    const std::size_t threads = std::min<std::size_t>(
        {mostThreads, std::max<std::size_t>(1, std::thread::hardware_concurrency()),
         std::max<std::size_t>(1, count / leastPerThread)});
    constexpr std::size_t chunk = 64;
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t from = next.fetch_add(chunk); from < count; from = next.fetch_add(chunk)) {
            for (std::size_t i = from; i < std::min(count, from + chunk); ++i)
                work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t made = 1; made < threads; ++made) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error &) {
            break; // no more threads: the others and this one share the work
        }
    }
    run();
    for (std::thread &helper : helpers)
        helper.join();
}

bool isIndexName(const QString &name)
{
    return name == QLatin1String("pages.json");
}

bool isSheetFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".txt"))
           && PageLibrary::Index::isUsableIdentifier(name.chopped(4));
}

} // namespace

namespace {

using Origin = platform::LeftoverFile::Origin;

// A leftover with what it holds and what that tells of it.
struct ReadLeftover
{
    platform::LeftoverFile file;
    Expected<QByteArray, platform::ReadFailure> bytes;
    Origin origin = Origin::unknown;
};

ReadLeftover readLeftover(const platform::Folder &folder, const platform::LeftoverFile &leftover,
                          qint64 largest)
{
    auto bytes = folder.read(leftover.name, largest);
    const Origin origin = bytes ? leftover.originOf(*bytes) : Origin::unknown;
    return ReadLeftover{leftover, std::move(bytes), origin};
}

} // namespace

void PageLibrary::putLeftoverIndexInPlace()
{
    if (pagesLeadOut_)
        return;
    auto root = data_->root();
    if (!root)
        return;
    const auto leftovers = platform::leftoverTemporaries(*root, isIndexName);
    if (leftovers.empty())
        return;
    if (root->has(indexName())) {
        // The end came between the swap that put this library's list in and the one that puts
        // another program's back: the list in place is the one a leftover's name says it was
        // written as, and the leftover holds neither it nor the list it meant to replace. Theirs
        // goes back, as the library would have done next, and this library's list is taken in
        // below like any of its own the end cut short.
        const auto inPlace = root->read(indexName(), largestIndexSize_);
        if (!inPlace)
            return;
        const QString tag = platform::contentTag(*inPlace);
        for (auto leftover = leftovers.rbegin(); leftover != leftovers.rend(); ++leftover) {
            if (leftover->temporary.writtenTag != tag || leftover->size == 0)
                continue;
            if (readLeftover(*root, *leftover, largestIndexSize_).origin == Origin::unknown) {
                platform::swapInto(*root, leftover->name, indexName(),
                                   platform::temporaryNameLike(leftover->name, indexName()));
                return;
            }
        }
        return;
    }
    // An index missing from its place: a write on a file system that cannot swap moves the old one
    // aside first. What stood there goes back: another program's version before this library's
    // own old one, and that before the new one the end cut short (taken in below all the same).
    std::optional<QString> chosen;
    int chosenRank = -1;
    for (auto leftover = leftovers.rbegin(); leftover != leftovers.rend(); ++leftover) {
        if (leftover->size == 0)
            continue;
        const Origin origin = readLeftover(*root, *leftover, largestIndexSize_).origin;
        const int rank = origin == Origin::unknown ? 2 : origin == Origin::ownReplaced ? 1 : 0;
        if (rank > chosenRank) {
            chosen = leftover->name;
            chosenRank = rank;
        }
    }
    if (chosen && root->moveWithoutReplacing(*chosen, indexName()) == 0)
        cutShortListInPlace_ = chosenRank == 0;
}

void PageLibrary::takeInLeftoverIndexes(std::set<QString> &setAside)
{
    auto root = data_->root();
    if (!root)
        return;
    const auto pages = sheetsFolder();
    for (const platform::LeftoverFile &leftover :
         platform::leftoverTemporaries(*root, isIndexName)) {
        if (leftover.size == 0) {
            root->removeRegularFile(leftover.name);
            continue;
        }
        const ReadLeftover read = readLeftover(*root, leftover, largestIndexSize_);
        // The list this library wrote and then replaced with a newer one of its own: the newer
        // holds all it held.
        if (read.origin == Origin::ownReplaced) {
            root->removeRegularFile(leftover.name);
            continue;
        }
        const auto index = read.bytes ? Index::decode(*read.bytes) : std::nullopt;
        if (!index) {
            // Cut short, or no index at all: kept as an index that could not be read is. One that
            // cannot be read now (permissions) stays as it is.
            if (read.bytes || read.bytes.error().kind == platform::ReadFailure::Kind::tooLarge
                || read.bytes.error().kind == platform::ReadFailure::Kind::notUtf8)
                platform::moveUnreadableAside(*root, leftover.name, indexName(), now_());
            continue;
        }
        // A deletion this library had made pending when its list was cut short is made final, as
        // a deletion pending at the end of a process is.
        if (read.origin == Origin::ownWrite) {
            // (So is one the list in place no longer names, as where another program's list went
            // back in place before the end: its file is no unlisted sheet's.)
            for (const QString &id : index->pendingDelete.value_or(std::vector<QString>{})) {
                if (!Index::isUsableIdentifier(id) || setAside.count(id))
                    continue;
                if (const auto at = indexOfPage(id)) {
                    if (pages_.size() <= 1)
                        continue;
                    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(*at));
                }
                setAside.insert(id);
                removedPages_.insert(id);
                deletedAtStartFromLeftover_ = true;
                if (auto kept = discardFile(id))
                    deletedFileKeptAtStart_ = std::move(kept);
            }
            if (selectedID_ && !indexOfPage(*selectedID_))
                selectedID_ = pages_.front().id;
        }
        // A sheet without a file holds nothing, and may be one deleted since: only the sheets
        // with a file come in, with the folders they are in.
        Index adding;
        std::set<QString> groupsUsed;
        // (The sheets listed already stay in the list, as neighbours that place the others.)
        for (const Page &page : index->pages) {
            if (setAside.count(page.id)
                || (!indexOfPage(page.id) && !(pages && pages->has(sheetFileName(page.id)))))
                continue;
            if (page.group && !indexOfPage(page.id))
                groupsUsed.insert(*page.group);
            adding.pages.push_back(page);
        }
        adding.groups.emplace();
        for (const Group &group : index->groups.value_or(std::vector<Group>{})) {
            if (groupsUsed.count(group.id))
                adding.groups->push_back(group);
        }
        const std::size_t before = pages_.size();
        mergeIndex(adding);
        recoveredCount_ += pages_.size() - before;
        takenInLeftoverIndexes_.push_back(leftover.name);
    }
}

void PageLibrary::removeTakenInLeftoverIndexes()
{
    // Only once the index in place lists what they added; until then the next start takes them
    // in again.
    auto root = data_->root();
    if (!root)
        return;
    const bool listed = indexWritable_ && !indexWaits_ && !indexProblem_
                        && root->identity(indexName()).has_value();
    if (listed) {
        for (const QString &name : takenInLeftoverIndexes_)
            root->removeRegularFile(name);
    }
    takenInLeftoverIndexes_.clear();
}

void PageLibrary::takeInSheetLeftovers(const std::set<QString> &setAside)
{
    auto pages = sheetsFolder();
    if (!pages)
        return;
    const auto leftovers = platform::leftoverTemporaries(*pages, isSheetFileName);
    // The names taken, made once when a version first needs a name of its own: every sheet's.
    std::optional<std::set<QString>> taken;
    // Newest first: when the sheet has no file, the newest version takes its place.
    for (auto leftover = leftovers.rbegin(); leftover != leftovers.rend(); ++leftover) {
        const QString id = leftover->temporary.destination.chopped(4);
        const QString file = sheetFileName(id);
        if (leftover->size == 0 || pages->sameContents(leftover->name, file)) {
            pages->removeRegularFile(leftover->name);
            continue;
        }
        if (setAside.count(id)) {
            discardFile(id, leftover->name);
            continue;
        }
        const ReadLeftover read = readLeftover(*pages, *leftover, sheetfile::largestEditableSize);
        if (!pages->has(file)) {
            // A text this application replaced with a newer one, of a sheet that is gone from the
            // list and its file with it (deleted since), does not bring the sheet back: it goes
            // where a deleted sheet's file goes. Any other version takes the sheet's place.
            if (read.origin == Origin::ownReplaced && !indexOfPage(id))
                discardFile(id, leftover->name);
            else
                pages->moveWithoutReplacing(leftover->name, file);
            continue;
        }
        // The text this application wrote and then replaced with a newer one of its own.
        if (read.origin == Origin::ownReplaced) {
            pages->removeRegularFile(leftover->name);
            continue;
        }
        // The text this application was writing when its end came, over the very version it
        // meant to replace: the write is finished now, and that version (its own) goes.
        if (read.origin == Origin::ownWrite && leftover->temporary.replacingTag) {
            const auto inPlace = pages->read(file, sheetfile::largestEditableSize);
            if (inPlace && platform::contentTag(*inPlace) == *leftover->temporary.replacingTag
                && pages->exchange(leftover->name, file) == 0) {
                pages->removeRegularFile(leftover->name);
                continue;
            }
        }
        // Another version beside the sheet's own: a sheet of its own. A listed sheet's version is
        // named after it; an unlisted one is recovered below with the other unlisted files.
        const QString newID = newIdentifier();
        if (pages->moveWithoutReplacing(leftover->name, sheetFileName(newID)))
            continue;
        if (const auto index = indexOfPage(id)) {
            const Page &sheet = pages_[*index];
            if (!taken)
                taken = names();
            const QString name = read.origin == Origin::ownWrite
                                     ? movedTextName(sheet.name, *taken)
                                     : keptVersionName(sheet.name, *taken);
            taken->insert(name);
            const Page version{newID, name, sheet.color, now_(), sheet.group, false};
            pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, version);
            ++recoveredCount_;
        }
    }
}

void PageLibrary::recoverUnlistedSheets(const std::set<QString> &setAsideAtStart)
{
    // The files of a folder elsewhere are not the library's sheets, and their first lines would be
    // written into the index as names.
    if (pagesLeadOut_)
        return;
    std::set<QString> setAside = setAsideAtStart;
    takeInLeftoverIndexes(setAside);
    takeInSheetLeftovers(setAside);
    auto pages = sheetsFolder();
    auto root = data_->root();
    if (!pages || !root)
        return;
    takeInUnsavedTexts(*root, *pages);
    QSet<QString> listed(setAside.begin(), setAside.end());
    listed.reserve(static_cast<qsizetype>(setAside.size() + pages_.size()));
    for (const Page &page : pages_)
        listed.insert(page.id);

    // The names tell the sheet files no sheet lists: only those are looked at.
    std::vector<QString> unlistedNames;
    for (QString &name : pages->names()) {
        if (isSheetFileName(name) && !listed.contains(name.chopped(4)))
            unlistedNames.push_back(std::move(name));
    }
    if (unlistedNames.empty())
        return;
    struct Unlisted
    {
        QString id;
        QString name;
        platform::FileIdentity identity;
    };
    // A link is a sheet when it reaches a file inside the data folder; one that leads out of it is
    // not: nothing is read through it, and it is left out.
    enum class Seen { nothing, sheet, linkReachingNoFile };
    std::vector<std::pair<Seen, platform::FileIdentity>> seen(unlistedNames.size());
    forEachSideBySide(unlistedNames.size(), [&](std::size_t i) {
        const auto entry = pages->entry(unlistedNames[i]);
        if (!entry)
            return;
        if (entry->kind == platform::EntryKind::file) {
            seen[i] = {Seen::sheet, entry->identity};
        } else if (entry->kind == platform::EntryKind::link) {
            if (const auto reached = root->identity(QStringLiteral("pages/") + unlistedNames[i]))
                seen[i] = {Seen::sheet, *reached};
            else
                seen[i].first = Seen::linkReachingNoFile;
        }
    });
    std::vector<Unlisted> files;
    files.reserve(unlistedNames.size());
    for (std::size_t i = 0; i < unlistedNames.size(); ++i) {
        if (seen[i].first == Seen::sheet) {
            QString id = unlistedNames[i].chopped(4);
            files.push_back(Unlisted{std::move(id), std::move(unlistedNames[i]), seen[i].second});
        } else if (seen[i].first == Seen::linkReachingNoFile
                   && platform::reachWithin(pagesFolder() + QLatin1Char('/') + unlistedNames[i],
                                            directory_)
                          == platform::PathReach::outside) {
            ++skippedCount_;
        }
    }
    // Oldest first, so the drawer keeps the order in which they were written.
    std::sort(files.begin(), files.end(), [](const Unlisted &a, const Unlisted &b) {
        const auto left
            = std::make_pair(a.identity.modifiedSeconds, a.identity.modifiedNanoseconds);
        const auto right
            = std::make_pair(b.identity.modifiedSeconds, b.identity.modifiedNanoseconds);
        return left != right ? left < right : a.name < b.name;
    });
    if (files.empty())
        return;

    // Only as many are listed as the index holds and the next start reads back: the newest that
    // do not fit stay unlisted, and the start says how many. (An index that cannot be encoded is
    // never written: nothing bounds the list then.)
    const auto encoded = indexToWrite().encode();
    qint64 room
        = encoded ? largestIndexSize_ - encoded->size() : std::numeric_limits<qint64>::max();
    struct Found
    {
        std::optional<Page> sheet;
        // What listing it adds to the index, once it has its name.
        std::optional<qsizetype> size;
        bool leadsOut = false;
    };
    std::vector<Found> found;
    std::size_t unnamed = 0;
    // The files are read a batch at a time, so that a list that fills up reads few more.
    constexpr std::size_t batchSize = 4096;
    for (std::size_t start = 0; start < files.size(); start += batchSize) {
        const std::size_t end = std::min(files.size(), start + batchSize);
        found.assign(end - start, Found{});
        forEachSideBySide(end - start, [&](std::size_t i) {
            const Unlisted &file = files[start + i];
            // Only the first line is read: a file of any size is listed at once (and opens
            // read-only when it is too large to edit).
            const auto firstLine
                = sheetfile::readFirstLine(*root, QStringLiteral("pages/") + file.name);
            if (!firstLine && firstLine.error().kind == platform::ReadFailure::Kind::outside) {
                found[i].leadsOut = true;
                return;
            }
            const double modified
                = static_cast<double>(file.identity.modifiedSeconds)
                  + static_cast<double>(file.identity.modifiedNanoseconds / 1000000) / 1000.0;
            QString name = firstLine ? nameFromFirstLine(*firstLine) : QString();
            Page sheet{file.id,           std::move(name), std::nullopt,
                       Instant(modified), std::nullopt,    false};
            // One without a name is numbered below, in order, and measured then.
            if (!sheet.name.isEmpty())
                found[i].size = Index::encodedSizeOfOneMore(sheet);
            found[i].sheet = std::move(sheet);
        });
        for (std::size_t i = start; i < end; ++i) {
            Found &file = found[i - start];
            if (file.leadsOut) {
                ++skippedCount_;
                continue;
            }
            if (file.sheet->name.isEmpty()) {
                file.sheet->name = QStringLiteral("Recovered %1").arg(++unnamed);
                file.size = Index::encodedSizeOfOneMore(*file.sheet);
            }
            if (!file.size || *file.size > room) {
                leftUnlistedCount_ = files.size() - i;
                return;
            }
            room -= *file.size;
            pages_.push_back(std::move(*file.sheet));
            ++recoveredCount_;
        }
    }
}

std::optional<std::pair<PageLibrary::Page, PageLibrary::Page>>
PageLibrary::addSheetAfter(const QString &id, NameMaker name,
                           const std::function<bool(const QString &fileName)> &place)
{
    const auto index = indexOfPage(id);
    if (!index)
        return std::nullopt;
    // A copy: the save below may take in sheets another program listed, before this one.
    const Page sheet = pages_[*index];
    const Page added{
        newIdentifier(), name(sheet.name, names()), sheet.color, now_(), sheet.group, false};
    if (!place(sheetFileName(added.id)))
        return std::nullopt;
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, added);
    save();
    return std::make_pair(sheet, added);
}

bool PageLibrary::keepChangedVersion(const QString &id, const platform::Folder &folder,
                                     const QString &name)
{
    // Moved, not copied: the other program's bytes stay exactly as it wrote them, and the sheet's
    // own file is free for its store's edit. Moved within the folder the store holds: the very
    // file it looked at.
    const auto added = addSheetAfter(id, keptVersionName, [&](const QString &target) {
        return folder.rename(name, target) == 0;
    });
    if (added && onChangedVersionKept)
        onChangedVersionKept(added->first, added->second);
    return added.has_value();
}

std::optional<QString> PageLibrary::keepTextOfUnreadableFile(const QString &id, const QString &text)
{
    // A sheet deleted meanwhile, here or by another program, takes its text with it.
    if (!indexOfPage(id))
        return std::nullopt;
    return keepUnwritableText(id, text.toUtf8());
}

std::optional<QString> PageLibrary::keepUnwritableText(const QString &id, const QByteArray &text)
{
    // A new file, never over anything.
    if (auto pages = sheetsFolder()) {
        const auto added = addSheetAfter(id, movedTextName, [&](const QString &target) {
            auto staged = platform::StagedFile::write(*pages, target, text);
            return staged && !staged->moveTo(target);
        });
        if (!added)
            return std::nullopt;
        if (onUnwritableTextKept)
            onUnwritableTextKept(added->first, added->second);
        return QStringLiteral("Couldn't write this sheet's file, so its text went to a new sheet");
    }
    // The sheets folder is gone and something else stands in its place, so no sheet takes the
    // text; a folder of the data folder does ("unsaved"), in a file the user can find by the
    // sheet's name, and the next start that finds the sheets folder lists it as a sheet.
    auto unsaved = data_->folder(unsavedFolderName(), true);
    if (!unsaved)
        return std::nullopt;
    const auto index = indexOfPage(id);
    const QString base = textFileName(index ? pages_[*index].name : QString());
    auto staged = platform::StagedFile::write(*unsaved, base, text);
    if (!staged)
        return std::nullopt;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name
            = attempt == 1 ? base : base + QLatin1Char(' ') + QString::number(attempt);
        const QString file = name + QStringLiteral(".txt");
        if (staged->moveTo(file))
            continue;
        movedTextFiles_[id] = file;
        // The file's name first: a narrow status line still shows where the text is.
        return QStringLiteral("Written to %1 in the data folder: the pages folder takes no files")
            .arg(quotedPath(unsavedFolderName() + QLatin1Char('/') + file));
    }
    return std::nullopt;
}

const QString &PageLibrary::unsavedFolderName()
{
    static const QString name = QStringLiteral("unsaved");
    return name;
}

void PageLibrary::removeMovedTextCopy(const QString &id, const QByteArray &text)
{
    const auto found = movedTextFiles_.find(id);
    if (found == movedTextFiles_.end())
        return;
    const QString file = found->second;
    movedTextFiles_.erase(found);
    // Only the copy as it was written: one changed since is somebody's.
    auto root = data_->root();
    auto unsaved = data_->folder(unsavedFolderName());
    if (!root || !unsaved || !unsaved->holds(file, text))
        return;
    unsaved->remove(file);
    root->removeEmptyFolder(unsavedFolderName());
}

void PageLibrary::takeInUnsavedTexts(const platform::Folder &root, const platform::Folder &pages)
{
    // Texts written there while the sheets folder took no files: sheets again, named after the
    // names their files were given. A text a listed sheet of that name holds already goes.
    auto unsaved = root.sub(unsavedFolderName());
    if (!unsaved)
        return;
    // The names taken, made once when a text first needs a name: every sheet's.
    std::optional<std::set<QString>> taken;
    for (const platform::Folder::Entry &entry : unsaved->entries()) {
        if (entry.kind != platform::EntryKind::file || !entry.name.endsWith(QLatin1String(".txt")))
            continue;
        const QString base = entry.name.chopped(4);
        const auto text = unsaved->read(entry.name, sheetfile::largestEditableSize);
        const bool heldAlready
            = text && std::any_of(pages_.begin(), pages_.end(), [&](const Page &page) {
                  return base.startsWith(textFileName(page.name))
                         && pages.holds(sheetFileName(page.id), *text);
              });
        if (heldAlready) {
            unsaved->removeRegularFile(entry.name);
            continue;
        }
        const QString id = newIdentifier();
        if (unsaved->moveTo(entry.name, pages, sheetFileName(id)) != 0)
            continue;
        // Named as a text its own file could not take is when it goes to a new sheet at once.
        const double modified = static_cast<double>(entry.identity.modifiedSeconds);
        if (!taken)
            taken = names();
        const QString name = movedTextName(base, *taken);
        taken->insert(name);
        pages_.push_back(Page{id, name, std::nullopt, Instant(modified), std::nullopt, false});
        ++recoveredCount_;
    }
    root.removeEmptyFolder(unsavedFolderName());
}

std::optional<QString> PageLibrary::recoveryNotice() const
{
    // Told once: the index written now lists them. An index that is not kept finds them again at
    // every start, and its own problem is what the window shows.
    std::optional<QString> recovered;
    if (recoveredCount_ == 1 && indexWritable_)
        recovered = QStringLiteral("Recovered 1 sheet missing from pages.json");
    else if (recoveredCount_ > 1 && indexWritable_)
        recovered
            = QStringLiteral("Recovered %1 sheets missing from pages.json").arg(recoveredCount_);
    // Told at every start that leaves them out: the drawer does not show them.
    if (leftUnlistedCount_ > 0) {
        const QString reason = QStringLiteral(": the list would be too large to read back");
        if (recovered) {
            *recovered += QStringLiteral("; %1 more left out").arg(leftUnlistedCount_) + reason;
        } else {
            recovered
                = (leftUnlistedCount_ == 1 ? QStringLiteral("1 sheet file in pages left unlisted")
                                           : QStringLiteral("%1 sheet files in pages left unlisted")
                                                 .arg(leftUnlistedCount_))
                  + reason;
        }
    }
    if (skippedCount_ == 0)
        return recovered;
    if (recovered) {
        return *recovered
               + (skippedCount_ == 1 ? QStringLiteral("; skipped 1 link out of the data folder")
                                     : QStringLiteral("; skipped %1 links out of the data folder")
                                           .arg(skippedCount_));
    }
    return skippedCount_ == 1
               ? QStringLiteral("Skipped 1 file in pages that links out of the data folder")
               : QStringLiteral("Skipped %1 files in pages that link out of the data folder")
                     .arg(skippedCount_);
}

} // namespace devev
