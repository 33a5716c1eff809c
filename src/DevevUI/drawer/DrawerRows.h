#pragma once

#include "drawer/DrawerRow.h"
#include "drawer/DrawerSearch.h"

#include <optional>
#include <vector>

namespace devev {

// What the list shows besides the library itself.
struct DrawerRowOptions
{
    bool foldersEnabled = true;
    // Searching: a matcher is given. Folders are then shown open and only with their matches.
    PageMatcher matcher;
    // A sheet is being dragged: an empty pinned block still shows its header as a drop target.
    bool sheetDragInProgress = false;
};

inline const QString &foldersTitle()
{
    static const QString title = QStringLiteral("Folders");
    return title;
}
inline const QString &sheetsTitle()
{
    static const QString title = QStringLiteral("Sheets");
    return title;
}
inline const QString &pinnedTitle()
{
    static const QString title = QStringLiteral("Pinned");
    return title;
}

// The whole list for the library: the pinned block, the folders with their sheets, the loose
// sheets, with section titles once two of these blocks are shown. A pinned sheet is listed only in
// the pinned block.
std::vector<DrawerRow> buildDrawerRows(const PageLibrary &library, const DrawerRowOptions &options);

// The index of the first row showing the sheet (or the folder).
std::optional<std::size_t> rowOfPage(const std::vector<DrawerRow> &rows, const QString &id);
std::optional<std::size_t> rowOfGroup(const std::vector<DrawerRow> &rows, const QString &id);

} // namespace devev
