// The changes the drawer makes to the library: selection, new sheets and folders, filing, names,
// copies, colour labels, pins and order.
#include "platform/Files.h"
#include "platform/Folder.h"
#include "storage/NameText.h"
#include "storage/PageLibrary.h"

#include <algorithm>

#include <QFileInfo>

namespace devev {

namespace {

// The name a rename keeps: trimmed of white space and line breaks, within the name limit (at most
// 60 characters); nothing when only white space is left.
std::optional<QString> cleanedName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return nametext::withinNameLimit(trimmed);
}

// The first free name of the pattern "<prefix><n>", from n = start upward.
template<class Records>
QString firstFreeNumberedName(const Records &records, const QString &prefix, std::size_t start)
{
    for (std::size_t n = start;; ++n) {
        const QString candidate = prefix + QString::number(n);
        const bool taken = std::any_of(records.begin(), records.end(), [&](const auto &record) {
            return record.name == candidate;
        });
        if (!taken)
            return candidate;
    }
}

// The name on one line: a run of line breaks or other control characters (a name read from the
// index may hold any) becomes one space, and white space at the ends goes.
QString oneLine(const QString &name)
{
    QString line;
    line.reserve(name.size());
    bool inBreak = false;
    for (const QChar c : name) {
        const bool isBreak = c.category() == QChar::Other_Control || c == QChar::LineSeparator
                             || c == QChar::ParagraphSeparator;
        if (!isBreak)
            line.append(c);
        else if (!inBreak)
            line.append(QLatin1Char(' '));
        inBreak = isBreak;
    }
    return line.trimmed();
}

// "<name> <word>", then "<name> <word> 2", "3"... the first that no name in `taken` has, the name
// cut so that the whole keeps within a name's length.
QString numberedName(const QString &name, const QString &word, const std::set<QString> &taken)
{
    for (std::size_t k = 1;; ++k) {
        const QString suffix = QLatin1Char(' ') + word
                               + (k == 1 ? QString() : QLatin1Char(' ') + QString::number(k));
        const qsizetype room
            = std::max<qsizetype>(1, nametext::nameLimit - nametext::characterCount(suffix));
        const QString base
            = nametext::trimmedOfSpacesAndTabs(nametext::leadingCharacters(name, room));
        const QString candidate = base + suffix;
        if (!taken.count(candidate))
            return candidate;
    }
}

// The name the library gives a sheet nobody named (another program's version, text its own file
// could not take): numbered as above, but on one line, and "<word>", "<word> 2"... for a blank
// name, never beginning with a space.
QString madeName(const QString &name, const QString &word, const std::set<QString> &taken)
{
    const QString line = oneLine(name);
    if (!line.isEmpty())
        return numberedName(line, word, taken);
    for (std::size_t k = 1;; ++k) {
        const QString candidate
            = word + (k == 1 ? QString() : QLatin1Char(' ') + QString::number(k));
        if (!taken.count(candidate))
            return candidate;
    }
}

template<class Records>
void moveWithin(Records &records, std::ptrdiff_t from, std::ptrdiff_t to)
{
    const auto count = static_cast<std::ptrdiff_t>(records.size());
    auto record = std::move(records[static_cast<std::size_t>(from)]);
    records.erase(records.begin() + from);
    const std::ptrdiff_t target = std::clamp<std::ptrdiff_t>(to, 0, count - 1);
    records.insert(records.begin() + target, std::move(record));
}

} // namespace

void PageLibrary::select(const QString &id)
{
    if (!indexOfPage(id))
        return;
    selectedID_ = id;
    save();
}

PageLibrary::Page PageLibrary::create(Instant now, bool joinOpenFolder)
{
    Page page;
    page.id = newIdentifier();
    page.name = firstFreeNumberedName(pages_, QStringLiteral("Sheet "), pages_.size() + 1);
    page.created = now;
    if (joinOpenFolder) {
        if (const auto current = selected())
            page.group = current->group;
    }
    const auto head = std::find_if(pages_.begin(), pages_.end(),
                                   [&](const Page &other) { return other.group == page.group; });
    pages_.insert(head == pages_.end() ? pages_.begin() : head, page);
    selectedID_ = page.id;
    save();
    return page;
}

PageLibrary::Group PageLibrary::createGroup()
{
    Group group{newIdentifier(),
                firstFreeNumberedName(groups_, QStringLiteral("Folder "), groups_.size() + 1),
                false};
    groups_.insert(groups_.begin(), group);
    save();
    return group;
}

void PageLibrary::place(const QString &id, const std::optional<QString> &group,
                        const std::optional<QString> &before)
{
    const auto index = indexOfPage(id);
    if (!index || (group && !indexOfGroup(*group)))
        return;
    Page page = std::move(pages_[*index]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(*index));
    page.group = group;

    if (before && *before != id) {
        if (const auto target = indexOfPage(*before)) {
            pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*target), std::move(page));
            save();
            return;
        }
    }
    const auto last = std::find_if(pages_.rbegin(), pages_.rend(),
                                   [&](const Page &other) { return other.group == group; });
    pages_.insert(last == pages_.rend() ? pages_.end() : last.base(), std::move(page));
    save();
}

void PageLibrary::setCollapsed(const QString &groupID, bool collapsed)
{
    const auto index = indexOfGroup(groupID);
    if (!index)
        return;
    groups_[*index].collapsed = collapsed;
    save();
}

void PageLibrary::renameGroup(const QString &groupID, const QString &name)
{
    const auto cleaned = cleanedName(name);
    if (!cleaned)
        return;
    const auto index = indexOfGroup(groupID);
    if (!index)
        return;
    groups_[*index].name = *cleaned;
    save();
}

void PageLibrary::rename(const QString &id, const QString &name)
{
    const auto cleaned = cleanedName(name);
    if (!cleaned)
        return;
    const auto index = indexOfPage(id);
    if (!index)
        return;
    pages_[*index].name = *cleaned;
    save();
}

QString PageLibrary::copyName(const QString &name, const std::set<QString> &taken)
{
    return numberedName(name, QStringLiteral("Copy"), taken);
}

QString PageLibrary::movedTextName(const QString &name, const std::set<QString> &taken)
{
    return madeName(name, QStringLiteral("Copy"), taken);
}

QString PageLibrary::keptVersionName(const QString &name, const std::set<QString> &taken)
{
    return madeName(name, QStringLiteral("Disk Version"), taken);
}

std::set<QString> PageLibrary::names() const
{
    std::set<QString> taken;
    for (const Page &page : pages_)
        taken.insert(page.name);
    return taken;
}

std::optional<PageLibrary::Page> PageLibrary::duplicate(const QString &id, Instant now)
{
    const auto index = indexOfPage(id);
    if (!index)
        return std::nullopt;
    if (const auto found = stores_.find(id); found != stores_.end())
        found->second->flush();

    const Page &source = pages_[*index];
    Page copy{
        newIdentifier(), copyName(source.name, names()), source.color, now, source.group, false};

    const auto reading = readingFolder();
    if (reading && reading->kind(readingPath(source.id)) != platform::EntryKind::none) {
        const auto pages = sheetsFolder(true);
        if (!pages)
            return std::nullopt;
        // A new file, read within the data folder and written into the sheets folder held open:
        // a source that is a link leading out of it is never copied in, and the copy never takes
        // the source's permissions.
        if (reading->copyToNew(readingPath(source.id), *pages, sheetFileName(copy.id)))
            return std::nullopt;
    }
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, copy);
    selectedID_ = copy.id;
    save();
    return copy;
}

void PageLibrary::setColor(const QString &id, const std::optional<QString> &hex)
{
    const auto index = indexOfPage(id);
    if (!index)
        return;
    pages_[*index].color = hex;
    save();
}

void PageLibrary::setPinned(const QString &id, bool pinned, const std::optional<QString> &before)
{
    const auto index = indexOfPage(id);
    if (!index)
        return;
    pages_[*index].pinned = pinned;
    if (!pinned) {
        save();
        return;
    }
    Page page = std::move(pages_[*index]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(*index));

    if (before && *before != id) {
        if (const auto target = indexOfPage(*before); target && pages_[*target].pinned) {
            pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*target), std::move(page));
            save();
            return;
        }
    }
    const auto lastPinned = std::find_if(pages_.rbegin(), pages_.rend(),
                                         [](const Page &other) { return other.pinned; });
    const auto at = lastPinned == pages_.rend()
                        ? pages_.begin() + static_cast<std::ptrdiff_t>(*index)
                        : lastPinned.base();
    pages_.insert(at, std::move(page));
    save();
}

void PageLibrary::ungroup(const QString &groupID)
{
    const auto index = indexOfGroup(groupID);
    if (!index)
        return;
    for (Page &page : pages_) {
        if (page.group == groupID)
            page.group.reset();
    }
    removedGroups_.insert(groups_[*index].id);
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(*index));
    save();
}

void PageLibrary::move(std::ptrdiff_t from, std::ptrdiff_t to)
{
    if (from < 0 || from >= static_cast<std::ptrdiff_t>(pages_.size()))
        return;
    moveWithin(pages_, from, to);
    save();
}

void PageLibrary::moveGroup(std::ptrdiff_t from, std::ptrdiff_t to)
{
    if (from < 0 || from >= static_cast<std::ptrdiff_t>(groups_.size()))
        return;
    moveWithin(groups_, from, to);
    save();
}

} // namespace devev
