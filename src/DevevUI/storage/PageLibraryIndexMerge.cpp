// An index another program wrote while the library was open (a sync tool bringing a sheet from
// another computer): its sheets and folders join the library before the library writes its own,
// so that nothing it lists is dropped by the next save.
#include "platform/Files.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"

#include <QFile>

namespace devev {

namespace {

// Inserts `theirs[at]` into `ours` after the nearest record before it in `theirs` that `ours`
// holds, or first when there is none, so that the other program's order is kept where it can be.
template<class Record, class Find>
void insertAfterKnownNeighbour(std::vector<Record> &ours, const std::vector<Record> &theirs,
                               std::size_t at, Find indexIn)
{
    auto position = ours.begin();
    for (std::size_t k = at; k-- > 0;) {
        if (const auto found = indexIn(theirs[k].id)) {
            position = ours.begin() + static_cast<std::ptrdiff_t>(*found) + 1;
            break;
        }
    }
    ours.insert(position, theirs[at]);
}

} // namespace

std::optional<QString> PageLibrary::mergeIndexWrittenElsewhere()
{
    const QString path = indexFile();
    const auto current = platform::fileIdentity(path);
    if (!current || (knownIndex_ && *knownIndex_ == current))
        return std::nullopt;
    knownIndex_ = current;
    return mergeIndexBytes(path, platform::readWholeFile(path, Index::largestFileSize, directory_));
}

std::optional<QString>
PageLibrary::mergeIndexBytes(const QString &path,
                             const Expected<QByteArray, platform::ReadFailure> &bytes)
{
    if (!bytes) {
        switch (bytes.error().kind) {
        case platform::ReadFailure::Kind::missing:
        case platform::ReadFailure::Kind::notUtf8:
            return std::nullopt; // gone again: nothing to take in, nothing to keep
        case platform::ReadFailure::Kind::unreadable:
            // It holds the user's organisation all the same, as at the start.
            return unreadableIndexProblem();
        case platform::ReadFailure::Kind::outside:
            return indexLeadsOutProblem();
        case platform::ReadFailure::Kind::tooLarge:
            if (platform::moveUnreadableAside(path, indexFile(), now_()))
                return indexNotKeptAsideProblem();
            return std::nullopt;
        }
        return std::nullopt;
    }
    const auto other = Index::decode(*bytes);
    if (!other) {
        if (platform::keepUnreadableCopy(indexFile(), *bytes, now_()))
            return indexNotKeptAsideProblem();
        return std::nullopt;
    }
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
            insertAfterKnownNeighbour(groups_, theirs, i,
                                      [this](const QString &id) { return indexOfGroup(id); });
        }
    }
    const std::vector<Page> &theirs = other.pages;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const QString &id = theirs[i].id;
        if (indexOfPage(id) || removedPages_.count(id))
            continue;
        insertAfterKnownNeighbour(pages_, theirs, i,
                                  [this](const QString &id) { return indexOfPage(id); });
        Page &added = pages_[*indexOfPage(id)];
        if (!hasGroup(added.group))
            added.group.reset();
    }
}

} // namespace devev
