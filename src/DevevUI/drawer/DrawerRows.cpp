#include "drawer/DrawerRows.h"

namespace devev {

namespace {

void appendPages(std::vector<DrawerRow> &rows, const std::vector<PageLibrary::Page> &pages)
{
    for (const PageLibrary::Page &page : pages)
        rows.push_back(DrawerRow::page(page));
}

} // namespace

std::vector<DrawerRow> buildDrawerRows(const PageLibrary &library, const DrawerRowOptions &options)
{
    const bool searching = static_cast<bool>(options.matcher);
    const auto accepted
        = [&](const PageLibrary::Page &page) { return !searching || options.matcher(page); };

    std::vector<DrawerRow> pinnedBlock;
    std::vector<PageLibrary::Page> pinned;
    for (const PageLibrary::Page &page : library.pinnedPages()) {
        if (accepted(page))
            pinned.push_back(page);
    }
    if (!pinned.empty() || (options.sheetDragInProgress && !searching)) {
        pinnedBlock.push_back(DrawerRow::pinnedHeader());
        appendPages(pinnedBlock, pinned);
    }

    std::vector<DrawerRow> folderRows;
    std::vector<PageLibrary::Page> loose;
    for (const PageLibrary::Page &page : library.pages()) {
        const bool filed = options.foldersEnabled && page.group;
        if (!page.pinned && !filed && accepted(page))
            loose.push_back(page);
    }

    if (options.foldersEnabled) {
        for (const PageLibrary::Group &group : library.groups()) {
            std::vector<PageLibrary::Page> members;
            for (const PageLibrary::Page &page : library.pages()) {
                if (page.group == group.id && !page.pinned && accepted(page))
                    members.push_back(page);
            }
            if (searching) {
                if (members.empty())
                    continue;
                PageLibrary::Group open = group;
                open.collapsed = false;
                folderRows.push_back(DrawerRow::group(open));
                appendPages(folderRows, members);
            } else {
                folderRows.push_back(DrawerRow::group(group));
                if (!group.collapsed)
                    appendPages(folderRows, members);
            }
        }
    }

    std::vector<DrawerRow> rows = pinnedBlock;
    const int blocks = int(!pinnedBlock.empty()) + int(!folderRows.empty()) + int(!loose.empty());
    const bool titled = options.foldersEnabled ? blocks >= 2 : !pinnedBlock.empty();
    if (!folderRows.empty()) {
        if (titled)
            rows.push_back(DrawerRow::section(foldersTitle()));
        rows.insert(rows.end(), folderRows.begin(), folderRows.end());
    }
    if (!loose.empty()) {
        if (titled)
            rows.push_back(DrawerRow::section(sheetsTitle()));
        appendPages(rows, loose);
    }
    return rows;
}

std::optional<std::size_t> rowOfPage(const std::vector<DrawerRow> &rows, const QString &id)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto *page = rows[i].asPage(); page && page->id == id)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> rowOfGroup(const std::vector<DrawerRow> &rows, const QString &id)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto *group = rows[i].asGroup(); group && group->id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace devev
