/*
 * Flattens the page library into the ordered rows of the drawer: pinned block, folders with their
 * sheets, then loose sheets. buildDrawerRows() sorts the sheets into these blocks, filters them
 * through the matcher when there is one, and adds section titles only where they separate
 * something. rowOfPage() and rowOfGroup() then find positions in a finished list, so their results
 * hold only until the rows are rebuilt.
 */
#include "drawer/DrawerRows.h"

#include <algorithm>
#include <iterator>

#include <QHash>

namespace devev {

namespace {

using Sheets = std::vector<const PageLibrary::Page *>;

void appendPages(std::vector<DrawerRow> &rows, const Sheets &pages)
{
    for (const PageLibrary::Page *page : pages)
        rows.push_back(DrawerRow::page(*page));
}

} // namespace

std::vector<DrawerRow> buildDrawerRows(const PageLibrary &library, const DrawerRowOptions &options)
{
    const bool searching = static_cast<bool>(options.matcher);
    const auto accepted
        = [&](const PageLibrary::Page &page) { return !searching || options.matcher(page); };
    // The sheets are sorted into their blocks in one pass over the library, by reference: a
    // library of a hundred thousand sheets is copied once, into the rows, and no folder looks at
    // every sheet. The matcher is asked about the pinned sheets, then the loose ones, then each
    // folder's, each in library order.
    Sheets pinned;
    Sheets loose;
    QHash<QString, Sheets> filed;
    for (const PageLibrary::Page &page : library.pages()) {
        // Pinning wins over filing: a pinned sheet appears in the pinned block and not again in
        // its folder. With folders switched off, filed sheets count as loose.
        if (page.pinned)
            pinned.push_back(&page);
        else if (options.foldersEnabled && page.group)
            filed[*page.group].push_back(&page);
        else
            loose.push_back(&page);
    }
    const auto keepAccepted = [&](Sheets &sheets) {
        if (searching)
            std::erase_if(sheets, [&](const PageLibrary::Page *page) { return !accepted(*page); });
    };

    std::vector<DrawerRow> pinnedBlock;
    keepAccepted(pinned);
    // During a sheet drag the header is shown even with nothing pinned, unless a search is active.
    if (!pinned.empty() || (options.sheetDragInProgress && !searching)) {
        pinnedBlock.reserve(pinned.size() + 1);
        pinnedBlock.push_back(DrawerRow::pinnedHeader());
        appendPages(pinnedBlock, pinned);
    }
    keepAccepted(loose);

    std::vector<DrawerRow> folderRows;
    if (options.foldersEnabled) {
        for (const PageLibrary::Group &group : library.groups()) {
            Sheets members = filed.value(group.id);
            keepAccepted(members);
            if (searching) {
                // A search hides folders without a hit and shows the others open. The flag is
                // cleared on a copy, so the library keeps the folder's collapsed state.
                if (members.empty())
                    continue;
                PageLibrary::Group open = group;
                open.collapsed = false;
                folderRows.push_back(DrawerRow::group(open));
                appendPages(folderRows, members);
            } else {
                // Outside a search a folder gets its row even when empty; a collapsed one hides
                // only its sheets.
                folderRows.push_back(DrawerRow::group(group));
                if (!group.collapsed)
                    appendPages(folderRows, members);
            }
        }
    }

    std::vector<DrawerRow> rows = std::move(pinnedBlock);
    const int blocks = int(!rows.empty()) + int(!folderRows.empty()) + int(!loose.empty());
    // With folders enabled, loose sheets alone make one block and get no title, while pinned and
    // loose sheets make two and "Sheets" is titled. Without folders, only a pinned block calls for
    // the title.
    const bool titled = options.foldersEnabled ? blocks >= 2 : !rows.empty();
    // The extra two leave room for both section titles.
    rows.reserve(rows.size() + folderRows.size() + loose.size() + 2);
    if (!folderRows.empty()) {
        if (titled)
            rows.push_back(DrawerRow::section(foldersTitle()));
        std::move(folderRows.begin(), folderRows.end(), std::back_inserter(rows));
    }
    if (!loose.empty()) {
        if (titled)
            rows.push_back(DrawerRow::section(sheetsTitle()));
        appendPages(rows, loose);
    }
    return rows;
}

// Finds only sheets that have a row: one inside a collapsed folder, or filtered out by the search,
// gives nullopt.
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
