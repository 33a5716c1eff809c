// Dragging rows within the drawer: a sheet to reorder it, to move it into, out of or between
// folders, or to pin or unpin it; a folder to reorder the folders. Drags carry "p:" or "g:" and the
// identifier; nothing from outside the drawer's table is taken.
#include "drawer/PagesController.h"

#include <cmath>

namespace devev {

namespace {

// Both prefixes are two characters long, which validateDrop and acceptDrop rely on when they cut
// the identifier out with mid(2). dragText writes the same two texts itself, so a change here must
// be made there too.
constexpr QLatin1String pagePrefix("p:");
constexpr QLatin1String groupPrefix("g:");

} // namespace

// Nothing means that the row cannot be dragged: an index out of range, a section title or the
// pinned header, and every row while editing_ is set or a search is on.
std::optional<QString> PagesController::dragText(int rowIndex) const
{
    if (editing_ || isSearching() || rowIndex < 0 || rowIndex >= static_cast<int>(rows_.size()))
        return std::nullopt;
    const DrawerRow &dragged = rows_[static_cast<std::size_t>(rowIndex)];
    if (const auto *page = dragged.asPage())
        return QStringLiteral("p:") + page->id;
    if (const auto *group = dragged.asGroup())
        return QStringLiteral("g:") + group->id;
    return std::nullopt;
}

// A folder's row returns early, so the flag is set for sheets alone. The reload can put a header
// above the other rows, so a row index taken before this call may be one too low after it.
void PagesController::beginRowDrag(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= static_cast<int>(rows_.size())
        || !rows_[static_cast<std::size_t>(rowIndex)].asPage() || isSearching())
        return;
    sheetDragInProgress_ = true;
    // An empty pinned block shows its header, so that there is a place to drop for pinning.
    if (rows_.empty() || !rows_.front().isPinnedHeader())
        reload(false);
}

// Takes away a pinned header that was there just for the drag. With pinned sheets in the library
// the header belongs there and stays. Comparing with freshly built rows spares the view a reload
// when the list is already as it should be.
void PagesController::endRowDrag()
{
    sheetDragInProgress_ = false;
    if (rows_.empty() || !rows_.front().isPinnedHeader() || !library_.pinnedPages().empty())
        return;
    if (buildRows() == rows_)
        return;
    reload(false);
}

// The index of the first row after the pinned block, which is also the gap below its last sheet. A
// header with two pinned sheets gives 3, a header alone gives 1, and 0 means that no block is
// shown.
int PagesController::pinnedEnd() const
{
    if (rows_.empty() || !rows_.front().isPinnedHeader())
        return 0;
    std::size_t end = 1;
    while (end < rows_.size() && rows_[end].asPage() && rows_[end].asPage()->pinned)
        ++end;
    return static_cast<int>(end);
}

// Gap n lies above row n. For a row with top 40 and height 30 the middle is 55: a pointer at 55
// gives the row's own index, one at 56 the next.
int PagesController::nearestGap(int rowIndex, double pointerY, const QRect &rowRect)
{
    // A pointer exactly on the middle line counts as the upper half.
    const double middle = rowRect.top() + rowRect.height() / 2.0;
    return pointerY > middle ? rowIndex + 1 : rowIndex;
}

// Turns the place the table proposes into the one a drop would use, or nothing to refuse it. The
// library is not changed here; acceptDrop does that with the target returned.
std::optional<DropTarget> PagesController::validateDrop(const QString &text, bool fromThisTable,
                                                        DropTarget proposed, double pointerY) const
{
    if (isSearching() || !fromThisTable)
        return std::nullopt;
    // A folder's gap comes from the pointer's height alone, so the proposed row is ignored. The
    // identifier is not looked up until moveGroup.
    if (text.startsWith(groupPrefix)) {
        const auto gap = folderGap(pointerY);
        if (!gap)
            return std::nullopt;
        return DropTarget{*gap, false};
    }
    if (!text.startsWith(pagePrefix))
        return std::nullopt;
    const QString id = text.mid(2);
    const bool known = std::any_of(library_.pages().begin(), library_.pages().end(),
                                   [&](const PageLibrary::Page &page) { return page.id == id; });
    if (!known)
        return std::nullopt;

    const int count = static_cast<int>(rows_.size());
    // Gap 0 would lie above the pinned header, so with a header the lowest gap is 1. With five
    // rows and a header, a proposal of 0 becomes 1 and one of 9 becomes 5. A proposal on a row
    // that does not exist is treated as a gap as well.
    const int lowestGap = !rows_.empty() && rows_.front().isPinnedHeader() ? 1 : 0;
    if (!proposed.onRow || proposed.row < 0 || proposed.row >= count)
        return DropTarget{std::min(count, std::max(proposed.row, lowestGap)), false};

    const DrawerRow &target = rows_[static_cast<std::size_t>(proposed.row)];
    // A sheet is never dropped onto another sheet: the half of the row under the pointer picks the
    // gap above or below it.
    if (target.asPage())
        return DropTarget{nearestGap(proposed.row, pointerY, table_->rowRect(proposed.row)), false};
    if (target.asSection())
        return DropTarget{proposed.row + 1, false};
    if (target.isPinnedHeader())
        return DropTarget{1, false};
    // What is left is a folder's row, the one kind of target returned with onRow set. acceptDrop
    // then puts the sheet into that folder.
    if (!foldersEnabled())
        return std::nullopt;
    return DropTarget{proposed.row, true};
}

// A folder can land above any folder row or below everything the last folder shows, and the
// nearest of these heights wins. With folders at rows 2 and 5 and the last one showing sheets at 6
// and 7, the gaps are 2, 5 and 8.
std::optional<int> PagesController::folderGap(double pointerY) const
{
    std::vector<int> folderRows;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].asGroup())
            folderRows.push_back(static_cast<int>(i));
    }
    if (folderRows.empty())
        return std::nullopt;
    const int count = static_cast<int>(rows_.size());
    const int end = pinnedEnd();
    // Folders never go into or above the pinned block.
    if (end > 0 && end < count && pointerY < table_->rowRect(end).top())
        return std::nullopt;

    std::vector<std::pair<int, double>> candidates;
    for (const int folderRow : folderRows)
        candidates.emplace_back(folderRow, table_->rowRect(folderRow).top());
    // The sheets shown under the last folder belong to its area. The walk ends at the first row
    // that is not a sheet in a folder, so the final gap never splits the folder from its sheets.
    int areaEnd = folderRows.back() + 1;
    while (areaEnd < count) {
        const auto *page = rows_[static_cast<std::size_t>(areaEnd)].asPage();
        if (!page || !page->group)
            break;
        ++areaEnd;
    }
    // QRect::bottom() is the last line inside the rectangle, hence the 1 to reach the edge below
    // it.
    candidates.emplace_back(areaEnd, table_->rowRect(areaEnd - 1).bottom() + 1);

    std::optional<int> nearest;
    double distance = 0;
    for (const auto &[gap, height] : candidates) {
        const double d = std::abs(height - pointerY);
        // The candidates run from top to bottom and the comparison is strict, so at equal distance
        // the upper gap is kept.
        if (!nearest || d < distance) {
            nearest = gap;
            distance = d;
        }
    }
    return nearest;
}

// Returns whether the drop changed anything. The drag flag is cleared before the move, so that the
// reload at its end already builds the list without a drag in progress.
bool PagesController::acceptDrop(const QString &text, DropTarget target)
{
    if (!text.startsWith(pagePrefix) && !text.startsWith(groupPrefix))
        return false;
    sheetDragInProgress_ = false;
    const QString id = text.mid(2);
    if (text.startsWith(groupPrefix))
        return moveGroup(id, target.row);

    int gap = target.row;
    if (target.onRow && target.row >= 0 && target.row < static_cast<int>(rows_.size())) {
        // The header and the section titles map to the same gaps as in validateDrop. A target on a
        // sheet's row keeps its number and so means the gap above that sheet.
        const DrawerRow &onto = rows_[static_cast<std::size_t>(target.row)];
        if (const auto *group = onto.asGroup())
            return dropPage(id, group->id);
        if (onto.isPinnedHeader())
            return dropPageToGap(id, 1);
        if (onto.asSection())
            gap = target.row + 1;
    }
    return dropPageToGap(id, gap);
}

// The gap counts all rows while the library counts folders, so the new index is the number of
// folder rows above the gap. With folders A, B and C at rows 1, 4 and 6, dropping A at gap 6 finds
// two above; A itself is one of them, so it goes to index 1, between B and C.
bool PagesController::moveGroup(const QString &groupID, int gap)
{
    const auto &groups = library_.groups();
    const auto found
        = std::find_if(groups.begin(), groups.end(),
                       [&](const PageLibrary::Group &group) { return group.id == groupID; });
    if (found == groups.end())
        return false;
    const auto from = static_cast<int>(found - groups.begin());
    const int above = std::min(gap, static_cast<int>(rows_.size()));
    int to = 0;
    for (int i = 0; i < above; ++i)
        to += rows_[static_cast<std::size_t>(i)].asGroup() ? 1 : 0;
    if (from < to)
        --to; // the folder leaves its old place first
    if (to == from)
        return false;
    library_.moveGroup(from, to);
    reload(false);
    return true;
}

bool PagesController::dropPage(const QString &pageID, const QString &intoGroupID)
{
    if (!foldersEnabled())
        return false;
    const auto &pages = library_.pages();
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const PageLibrary::Page &p) { return p.id == pageID; });
    const auto &groups = library_.groups();
    const bool groupKnown
        = std::any_of(groups.begin(), groups.end(),
                      [&](const PageLibrary::Group &group) { return group.id == intoGroupID; });
    if (page == pages.end() || !groupKnown)
        return false;
    // A pinned sheet is unpinned even when its folder is already this one, so the test for an
    // unchanged folder applies to unpinned sheets alone.
    if (page->pinned)
        library_.setPinned(pageID, false, std::nullopt);
    else if (page->group == intoGroupID)
        return false;
    library_.place(pageID, intoGroupID, std::nullopt);
    reload(false);
    return true;
}

// The gap first settles whether the sheet is pinned, then its folder and its neighbour. The
// library changes along the way, but rows_ stays as it was until the reload at the end, so the gap
// and the row indexes keep their meaning throughout.
bool PagesController::dropPageToGap(const QString &pageID, int gap)
{
    const auto findPage = [this](const QString &id) -> std::optional<PageLibrary::Page> {
        for (const PageLibrary::Page &page : library_.pages()) {
            if (page.id == id)
                return page;
        }
        return std::nullopt;
    };
    const auto dragged = findPage(pageID);
    const int count = static_cast<int>(rows_.size());
    if (!dragged || gap < 0 || gap > count)
        return false;
    const int pinnedBlockEnd = pinnedEnd();
    // A copy to compare with at the end: several steps may change the library and still leave it
    // as it was.
    const std::vector<PageLibrary::Page> before = library_.pages();

    bool targetPinned = false;
    if (pinnedBlockEnd == 0 && dragged->pinned) {
        library_.setPinned(pageID, false, std::nullopt);
    } else {
        if (pinnedBlockEnd > 0) {
            // The gap right below the last pinned sheet still pins. With a header and two pinned
            // sheets, gaps 0 to 3 pin and 4 does not.
            targetPinned = gap <= pinnedBlockEnd;
            if (gap == 0)
                gap = 1;
        }
        // A sheet's own upper and lower edges mean no move, but just when its pinned state stays
        // the same. The first unpinned sheet, dropped at the gap above it, does not move in the
        // list and yet becomes pinned.
        if (pinnedBlockEnd == 0 || targetPinned == dragged->pinned) {
            const auto at = row(pageID);
            if (at && (gap == static_cast<int>(*at) || gap == static_cast<int>(*at) + 1))
                return false; // it would land where it is
        }
        if (targetPinned) {
            std::optional<QString> standBefore;
            // At the block's end no pinned sheet follows, so none is named to stand before.
            if (gap < pinnedBlockEnd) {
                if (const auto *page = rows_[static_cast<std::size_t>(gap)].asPage())
                    standBefore = page->id;
            }
            library_.setPinned(pageID, true, standBefore);
        } else if (dragged->pinned) {
            library_.setPinned(pageID, false, std::nullopt);
        }
    }

    if (!targetPinned) {
        const DrawerRow *atGap = gap < count ? &rows_[static_cast<std::size_t>(gap)] : nullptr;
        const auto *pageAtGap = atGap ? atGap->asPage() : nullptr;
        if (foldersEnabled()) {
            const DrawerRow *aboveGap
                = gap > 0 ? &rows_[static_cast<std::size_t>(gap - 1)] : nullptr;
            const auto *groupAbove = aboveGap ? aboveGap->asGroup() : nullptr;
            const auto *pageAbove = aboveGap ? aboveGap->asPage() : nullptr;
            // The sheet below the gap decides first: the dragged one joins its folder, or none,
            // and stands before it.
            if (pageAtGap && !pageAtGap->pinned) {
                library_.place(pageID, pageAtGap->group, pageAtGap->id);
            } else if (gap == 0) {
                library_.place(pageID, std::nullopt, std::nullopt);
            } else if (groupAbove && !groupAbove->collapsed) {
                // Reached when no unpinned sheet follows the gap, so an expanded folder that shows
                // no sheets can still take one.
                library_.place(pageID, groupAbove->id, std::nullopt);
            } else if (pageAbove && !pageAbove->pinned && pageAbove->group) {
                // Below a folder's last sheet, with no unpinned sheet following, the dragged one
                // joins that folder.
                library_.place(pageID, pageAbove->group, std::nullopt);
            } else {
                // Outside every folder. With rows below the gap it goes before the first other
                // sheet that is neither pinned nor in a folder; at the end of the list no sheet is
                // named.
                std::optional<QString> standBefore;
                if (gap < count) {
                    for (const PageLibrary::Page &page : library_.pages()) {
                        if (!page.group && !page.pinned && page.id != pageID) {
                            standBefore = page.id;
                            break;
                        }
                    }
                }
                library_.place(pageID, std::nullopt, standBefore);
            }
        } else {
            // With folders off the sheet keeps its group, read again here because unpinning may
            // have changed the library since the first lookup.
            const auto current = findPage(pageID);
            std::optional<QString> standBefore;
            for (int i = gap; i < count; ++i) {
                const auto *page = rows_[static_cast<std::size_t>(i)].asPage();
                if (page && !page->pinned && page->id != pageID) {
                    standBefore = page->id;
                    break;
                }
            }
            library_.place(pageID, current->group, standBefore);
            // With no unpinned sheet below the gap, it goes to the last index of the library's
            // list, such as 4 of five sheets. Its index is looked up after place, which may have
            // shifted it.
            if (!standBefore) {
                const auto &pages = library_.pages();
                const auto index
                    = std::find_if(pages.begin(), pages.end(),
                                   [&](const PageLibrary::Page &page) { return page.id == pageID; })
                      - pages.begin();
                library_.move(index, static_cast<std::ptrdiff_t>(pages.size()) - 1);
            }
        }
    }

    const bool changed = library_.pages() != before;
    if (changed)
        reload(false);
    return changed;
}

} // namespace devev
