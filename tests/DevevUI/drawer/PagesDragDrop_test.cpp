// Dragging rows within the drawer: sheets reordered, pinned and unpinned, moved into, out of and
// between folders; folders reordered; nothing taken from outside or while searching.
#include "DrawerHarness.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// A whole drag of the named row: started (which may show the empty pinned header), moved to the
// drop that `where` proposes over the rows shown during the drag, dropped when the drawer takes it,
// ended. The drop the drawer settled on, if any.
struct Drag
{
    DrawerHarness &h;

    using Proposal = std::function<std::pair<DropTarget, double>()>;

    std::optional<DropTarget> to(const QString &row, const Proposal &where,
                                 bool *accepted = nullptr)
    {
        const auto text = h.drawer().dragText(h.rowOf(row));
        if (!text)
            return std::nullopt;
        h.drawer().beginRowDrag(h.rowOf(row));
        const auto [proposed, pointerY] = where();
        const auto target = h.drawer().validateDrop(*text, true, proposed, pointerY);
        bool moved = false;
        if (target)
            moved = h.drawer().acceptDrop(*text, *target);
        h.drawer().endRowDrag();
        if (accepted)
            *accepted = moved;
        return target;
    }
    // Dropped on the row, with the pointer in its upper or lower half.
    bool onRow(const QString &row, const QString &onto, bool lowerHalf = false)
    {
        bool accepted = false;
        to(
            row,
            [&] {
                const QRect rect = h.drawer().table()->rowRect(h.rowOf(onto));
                const double y = lowerHalf ? rect.bottom() - 2 : rect.top() + 2;
                return std::pair{DropTarget{h.rowOf(onto), true}, y};
            },
            &accepted);
        return accepted;
    }
    // Dropped above the named row (during the drag), or at the end for an empty name.
    bool above(const QString &row, const QString &below)
    {
        bool accepted = false;
        to(
            row,
            [&] {
                const int gap
                    = below.isEmpty() ? static_cast<int>(h.rowTexts().size()) : h.rowOf(below);
                return std::pair{DropTarget{gap, false}, 0.0};
            },
            &accepted);
        return accepted;
    }
};

TEST(PagesDragDrop, NothingDragsWhileSearchingOrRenamingAndTitlesNeverDrag)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    h.library().setPinned(h.idOf("B"), true, std::nullopt);
    h.addFolder("Work");
    EXPECT_FALSE(h.drawer().dragText(h.rowOf("§Pinned")));
    EXPECT_FALSE(h.drawer().dragText(h.rowOf("§Folders")));
    EXPECT_EQ(h.drawer().dragText(h.rowOf("A")), QStringLiteral("p:") + h.idOf("A"));
    EXPECT_EQ(h.drawer().dragText(h.rowOf("folder:Work")), QStringLiteral("g:") + h.idOf("Work"));

    h.drawer().searchField()->setText(QStringLiteral("A"));
    EXPECT_FALSE(h.drawer().dragText(h.rowOf("A")));
    EXPECT_FALSE(h.drawer().validateDrop(QStringLiteral("p:") + h.idOf("A"), true, {0, false}, 0));
    h.drawer().searchField()->clear();

    h.drawer().renameSelected();
    EXPECT_FALSE(h.drawer().dragText(h.rowOf("B")));
}

TEST(PagesDragDrop, DropsFromOutsideOrOfOtherContentAreRefused)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    const QString text = QStringLiteral("p:") + h.idOf("A");
    EXPECT_FALSE(h.drawer().validateDrop(text, false, {1, false}, 0));
    EXPECT_FALSE(h.drawer().validateDrop(QStringLiteral("hello"), true, {1, false}, 0));
    EXPECT_FALSE(h.drawer().validateDrop(QStringLiteral("p:NO-SUCH-SHEET"), true, {1, false}, 0));
    EXPECT_TRUE(h.drawer().validateDrop(text, true, {1, false}, 0));
}

TEST(PagesDragDrop, ASheetDragShowsAnEmptyPinnedHeaderThatPinsOnADrop)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    h.drawer().beginRowDrag(h.rowOf("B"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Pinned", "§Sheets", "A", "B"}));
    h.drawer().endRowDrag();
    EXPECT_EQ(h.rowTexts(), (QStringList{"A", "B"})) << "a cancelled drag removes the header";

    Drag drag{h};
    // Proposed above the header: it lands just under it.
    const auto target = drag.to("B", [] { return std::pair{DropTarget{0, false}, 0.0}; });
    EXPECT_EQ(target, (DropTarget{1, false}));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Pinned", "B", "§Sheets", "A"}));
    EXPECT_FALSE(h.drawer().sheetDragInProgress());
}

TEST(PagesDragDrop, TheEndOfThePinnedBlockPinsAndTheRowUnderItsTitleUnpins)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    h.addSheet("C");
    h.addSheet("D");
    h.library().setPinned(h.idOf("A"), true, std::nullopt);
    h.reload();
    ASSERT_EQ(h.rowTexts(), (QStringList{"§Pinned", "A", "§Sheets", "B", "C", "D"}));
    Drag drag{h};
    EXPECT_TRUE(drag.above("C", "§Sheets")) << "the end of the pinned block";
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Pinned", "A", "C", "§Sheets", "B", "D"}));
    // Onto the section title: just under it, outside the pinned block.
    EXPECT_TRUE(drag.onRow("C", "§Sheets"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Pinned", "A", "§Sheets", "C", "B", "D"}));
    // Onto the pinned header: first among the pinned.
    EXPECT_TRUE(drag.onRow("D", "§Pinned"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Pinned", "D", "A", "§Sheets", "C", "B"}));
}

TEST(PagesDragDrop, SheetsDropIntoOutOfAndBetweenFolders)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    const QString home = h.addFolder("Home");
    h.firstSheet("A");
    h.addSheet("B");
    h.addSheet("W1", work);
    h.addSheet("H1", home);
    h.library().setPinned(h.idOf("B"), true, std::nullopt);
    h.reload();
    ASSERT_EQ(h.rowTexts(), (QStringList{"§Pinned", "B", "§Folders", "folder:Work", "W1",
                                         "folder:Home", "H1", "§Sheets", "A"}));
    Drag drag{h};
    // A pinned sheet dropped on a folder is unpinned and goes to the folder's end.
    EXPECT_TRUE(drag.onRow("B", "folder:Work"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "W1", "B", "folder:Home", "H1",
                                         "§Sheets", "A"}));
    // Onto a collapsed folder: into it, and the folder stays closed.
    h.library().setCollapsed(home, true);
    h.reload();
    EXPECT_TRUE(drag.onRow("A", "folder:Home"));
    EXPECT_EQ(h.library().pages(home).back().name, QStringLiteral("A"));
    EXPECT_TRUE(h.library().groups()[1].collapsed);
    h.library().setCollapsed(home, false);
    h.library().place(h.idOf("A"), std::nullopt, std::nullopt);
    h.reload();
    // Onto the folder it is in: nothing changes.
    EXPECT_FALSE(drag.onRow("B", "folder:Work"));
    // Upper half of H1: into Home, above H1.
    EXPECT_TRUE(drag.onRow("A", "H1"));
    EXPECT_EQ(h.library().pages(home).front().name, QStringLiteral("A"));
    // Under the last sheet of an expanded folder at the very end of the list: joins that folder.
    EXPECT_TRUE(drag.above("W1", QString()));
    EXPECT_EQ(h.library().pages(home).back().name, QStringLiteral("W1"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"folder:Work", "B", "folder:Home", "A", "H1", "W1"}));
}

TEST(PagesDragDrop, UnderACollapsedFolderASheetBecomesLooseBeforeTheFirstLooseSheet)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B");
    h.addSheet("W1", work);
    h.addSheet("W2", work);
    h.library().setCollapsed(work, true);
    h.reload();
    h.drawer().toggleGroup(work);
    ASSERT_EQ(h.rowTexts(),
              (QStringList{"§Folders", "folder:Work", "W1", "W2", "§Sheets", "A", "B"}));
    Drag drag{h};
    // Lower half of the folder's last sheet: the folder's end. Here W1 moves after W2.
    EXPECT_TRUE(drag.onRow("W1", "W2", true));
    EXPECT_EQ(h.rowTexts(),
              (QStringList{"§Folders", "folder:Work", "W2", "W1", "§Sheets", "A", "B"}));
    h.drawer().toggleGroup(work);
    ASSERT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "§Sheets", "A", "B"}));
    // B, under the collapsed folder's row (the gap before "Sheets"): loose, before A.
    EXPECT_TRUE(drag.above("B", "§Sheets"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "§Sheets", "B", "A"}));
    // At the very end under a loose sheet: the end of the list.
    EXPECT_TRUE(drag.above("B", QString()));
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "§Sheets", "A", "B"}));
}

TEST(PagesDragDrop, ASheetDroppedNextToItselfStaysAndTheHalfOfTheRowDecides)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    h.addSheet("C");
    Drag drag{h};
    EXPECT_FALSE(drag.above("B", "B"));
    EXPECT_FALSE(drag.above("B", "C"));
    EXPECT_EQ(h.pageNames(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(drag.onRow("A", "C", true));
    EXPECT_EQ(h.pageNames(), (QStringList{"B", "C", "A"}));
    EXPECT_TRUE(drag.onRow("A", "B", false));
    EXPECT_EQ(h.pageNames(), (QStringList{"A", "B", "C"}));

    const QRect rect(0, 30, 100, 30);
    EXPECT_EQ(PagesController::nearestGap(4, 45, rect), 4) << "on the middle line: above";
    EXPECT_EQ(PagesController::nearestGap(4, 45.5, rect), 5);
}

TEST(PagesDragDrop, FoldersReorderBetweenFoldersOnly)
{
    DrawerHarness h;
    h.launch();
    const QString one = h.addFolder("One");
    const QString two = h.addFolder("Two");
    h.addFolder("Three");
    h.firstSheet("A");
    h.addSheet("T1", two);
    h.addSheet("P");
    h.library().setPinned(h.idOf("P"), true, std::nullopt);
    h.reload();
    ASSERT_EQ(h.rowTexts(), (QStringList{"§Pinned", "P", "§Folders", "folder:One", "folder:Two",
                                         "T1", "folder:Three", "§Sheets", "A"}));
    PagesTable *table = h.drawer().table();
    const auto rect = [&](const QString &row) { return table->rowRect(h.rowOf(row)); };

    // Above the first row after the pinned block: refused.
    EXPECT_FALSE(h.drawer().folderGap(rect("P").center().y()));
    // Near the top edge of a folder row: above that folder.
    EXPECT_EQ(h.drawer().folderGap(rect("folder:Two").top() + 3), h.rowOf("folder:Two"));
    // Below the last folder's sheets: after the last folder.
    EXPECT_EQ(h.drawer().folderGap(rect("A").bottom()), h.rowOf("folder:Three") + 1);
    // Exactly halfway between two edges: the upper candidate.
    const double halfway = (rect("folder:Two").top() + rect("folder:Three").top()) / 2.0;
    EXPECT_EQ(h.drawer().folderGap(halfway), h.rowOf("folder:Two"));

    Drag drag{h};
    EXPECT_TRUE(drag.to("folder:One", [&] {
        return std::pair{DropTarget{0, false}, double(rect("folder:Three").top() + 1)};
    }));
    EXPECT_EQ(h.library().groups()[0].id, two);
    EXPECT_EQ(h.library().groups()[1].id, one);
    EXPECT_FALSE(h.drawer().moveGroup(one, h.rowOf("folder:One"))) << "where it is";
    EXPECT_FALSE(h.drawer().moveGroup(one, h.rowOf("folder:One") + 1));
}

TEST(PagesDragDrop, WithFoldersOffDropsKeepFoldersAndTheEndIsTheListsEnd)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    h.addSheet("C");
    h.prefs().setFoldersEnabled(false);
    ASSERT_EQ(h.rowTexts(), (QStringList{"A", "C", "B"})) << "library order: A, C, then B";
    Drag drag{h};
    EXPECT_FALSE(
        h.drawer()
            .validateDrop(QStringLiteral("p:") + h.idOf("A"), true, {h.rowOf("B"), true}, 0)
            .value_or(DropTarget{0, false})
            .onRow);
    EXPECT_TRUE(drag.above("A", QString()));
    EXPECT_EQ(h.pageNames(), (QStringList{"C", "B", "A"}));
    EXPECT_TRUE(drag.above("B", "C"));
    EXPECT_EQ(h.pageNames(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(h.library().pages().front().group, work) << "a hidden folder stays";
}

} // namespace
} // namespace devev::testing
