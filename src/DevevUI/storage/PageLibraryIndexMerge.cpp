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

bool PageLibrary::mergeIndexWrittenElsewhere()
{
    const QString path = indexFile();
    const auto current = platform::fileIdentity(path);
    if (!current || (knownIndex_ && *knownIndex_ == current))
        return true;
    knownIndex_ = current;
    return mergeIndexBytes(path, platform::readWholeFile(path, Index::largestFileSize));
}

bool PageLibrary::mergeIndexBytes(const QString &path,
                                  const Expected<QByteArray, platform::ReadFailure> &bytes)
{
    if (!bytes) {
        if (bytes.error().kind == platform::ReadFailure::Kind::tooLarge)
            return !platform::moveUnreadableAside(path, indexFile(), now_());
        return true; // gone again, or unreadable: nothing to take in, nothing to keep
    }
    const auto other = Index::decode(*bytes);
    if (!other)
        return !platform::keepUnreadableCopy(indexFile(), *bytes, now_());
    mergeIndex(*other);
    return true;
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
