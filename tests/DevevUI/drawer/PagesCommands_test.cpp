// The drawer's sheet commands: new sheets and folders, renaming in place, opening sheets, folders
// opened and closed, duplicates, pins, folder removal and the folders setting.
#include "DrawerHarness.h"
#include "chrome/StatusButton.h"
#include "drawer/PagesDelegate.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace devev::testing {
namespace {

// Sends the events to the viewport, where an item view receives its mouse input. A double click is
// press, release, double click, release, as Qt delivers a real one, so the code under test also
// sees the first single click.
void clickAt(PagesTable *table, QPoint at, bool twice)
{
    QWidget *viewport = table->viewport();
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // The list of buttons is the state after the event, so a release passes none although the
        // left button caused it.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// The row has to be listed: rowOf gives -1 for one that is not, and that has no place to click.
void click(PagesTable *table, int row, bool twice = false)
{
    clickAt(table, table->rowRect(row).center(), twice);
}

TEST(PagesCommands, NewSheetClearsTheSearchOpensItAndSelectsItsNameForTyping)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Budget");
    // Nothing matches this, so the new sheet would have no row to rename if the search stayed on.
    h.drawer().searchField()->setText(QStringLiteral("zzz"));

    h.drawer().addButton()->click();
    EXPECT_TRUE(h.drawer().searchField()->text().isEmpty());
    EXPECT_FALSE(h.drawer().isSearching());
    const auto created = h.library().selected();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, QStringLiteral("Sheet 2"));
    // The editor and the library have to share one store for the new sheet, or typed text would go
    // somewhere else.
    EXPECT_EQ(h.notebook().sharedNotes(), h.library().store(created->id));
    EXPECT_EQ(h.drawer().table()->selectionModel()->selectedIndexes().front().row(),
              h.rowOf("Sheet 2"));
    ASSERT_TRUE(h.drawer().editing());
    // The flag tells a folder from a sheet: false here, true where a folder is being renamed.
    EXPECT_EQ(*h.drawer().editing(), (PagesController::Editing{created->id, false}));
    RenameField *field = h.drawer().renameField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasFocus());
    // The whole name is selected, so the typing below replaces it instead of adding to it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("Sheet 2"));

    // The line break acts as Return: it keeps the name, ends the rename and hands the focus to the
    // editor.
    type(field, QStringLiteral("Trip\n"));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("Trip"));
    EXPECT_FALSE(h.drawer().editing());
    EXPECT_TRUE(h.notebook().textView()->hasFocus());
}

TEST(PagesCommands, NewSheetJoinsTheOpenSheetsFolderOnlyWithFoldersOn)
{
    for (const bool folders : {true, false}) {
        DrawerHarness h;
        const QString work = h.addFolder("Work");
        // A is the open sheet and is filed in Work in both rounds; only the setting differs.
        h.library().place(h.firstSheet("A"), work, std::nullopt);
        h.prefs().setFoldersEnabled(folders);
        h.drawer().newPage();
        // With folders off the new sheet is loose, although the open sheet is still filed in Work.
        // Otherwise it would turn up in a folder once folders are back on.
        EXPECT_EQ(h.library().selected()->group, folders ? std::optional(work) : std::nullopt);
    }
}

TEST(PagesCommands, RenamingKeepsTheOldNameForBlankTextAndCutsLongNames)
{
    // Typed text and the name kept for it. Blanks at the ends are cut, nothing but blanks leaves
    // the old name, and 70 characters are cut to 60.
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("   "), QStringLiteral("Old")},
        {QString(70, QLatin1Char('n')), QString(60, QLatin1Char('n'))},
        {QStringLiteral("  Spaced  "), QStringLiteral("Spaced")},
    };
    for (const auto &[typed, kept] : rows) {
        DrawerHarness h;
        h.launch();
        const QString id = h.firstSheet("Old");
        h.drawer().renameSelected();
        ASSERT_TRUE(h.drawer().renameField());
        h.drawer().renameField()->setText(typed);
        pressKey(h.drawer().renameField(), Qt::Key_Return);
        EXPECT_EQ(h.library().pages().front().name, kept) << typed.toStdString();
    }
}

TEST(PagesCommands, EscapeGivesUpTheRenameAndAClickElsewhereKeepsIt)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Old");
    h.drawer().renameSelected();
    h.drawer().renameField()->setText(QStringLiteral("New"));
    pressKey(h.drawer().renameField(), Qt::Key_Escape);
    EXPECT_EQ(h.library().pages().front().name, QStringLiteral("Old"));
    EXPECT_FALSE(h.drawer().editing());

    h.drawer().renameSelected();
    h.drawer().renameField()->setText(QStringLiteral("New"));
    // Moving the focus stands in for the click elsewhere: a field that loses the focus keeps what
    // was typed, and Escape alone gives it up.
    h.drawer().searchField()->setFocus();
    EXPECT_EQ(h.library().pages().front().name, QStringLiteral("New"));
    EXPECT_FALSE(h.drawer().editing());
}

TEST(PagesCommands, AReloadDuringARenameKeepsTheTextAndEndsTheRename)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Old");
    h.addSheet("Other");
    h.drawer().renameSelected();
    h.drawer().renameField()->setText(QStringLiteral("Kept"));
    ASSERT_FALSE(h.drawer().dragText(h.rowOf("Other"))) << "no drag while renaming";

    // The setting rebuilds the list, which takes the rename field away with its row. The typed
    // name has to be stored before that, or it would be lost.
    h.prefs().setFoldersEnabled(false);
    EXPECT_FALSE(h.drawer().editing());
    EXPECT_FALSE(h.drawer().renameField());
    EXPECT_EQ(h.library().pages().front().name, QStringLiteral("Kept"));
    EXPECT_TRUE(h.drawer().dragText(h.rowOf("Other"))) << "drags work again";
}

TEST(PagesCommands, ClickingASheetOpensItAndUndoDoesNotCrossSheets)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B", std::nullopt, QStringLiteral("b text"));
    type(h.notebook().textView(), QStringLiteral("typed in A"));
    // Without something to undo here, the check after the click would pass for no reason.
    ASSERT_TRUE(h.notebook().undo().canUndo());

    click(h.drawer().table(), h.rowOf("B"));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("B"));
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("b text"));
    // The history belongs to A's text. Undoing with B open would otherwise change a text that the
    // user does not see.
    EXPECT_FALSE(h.notebook().undo().canUndo());
    EXPECT_EQ(h.library().text(h.idOf("A")), QStringLiteral("typed in A")) << "A was flushed";
}

TEST(PagesCommands, TitlesAndTheContextClickLeaveTheOpenSheetSelected)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.addSheet("B");
    h.library().setPinned(h.idOf("B"), true, std::nullopt);
    h.reload();
    PagesTable *table = h.drawer().table();
    // Gives -1 when nothing is selected, so losing the selection also fails the comparisons below.
    const auto selectedRow = [&] {
        const auto selected = table->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.front().row();
    };
    click(table, h.rowOf("§Sheets"));
    click(table, h.rowOf("§Pinned"));
    EXPECT_EQ(selectedRow(), h.rowOf("A"));

    const QPoint at = table->rowRect(h.rowOf("B")).center();
    // A right press on B is for its menu. It must neither select B's row nor open B, as the editor
    // would then change sheets.
    QMouseEvent press(QEvent::MouseButtonPress, at, table->viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &press);
    EXPECT_EQ(selectedRow(), h.rowOf("A"));
    EXPECT_EQ(h.library().selected()->name, QStringLiteral("A"));
}

TEST(PagesCommands, FoldersOpenOnAClickAndADoubleClickRenamesWithoutToggling)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    PagesTable *table = h.drawer().table();

    // One click closes the folder and the next opens it again. The library's flag and the listed
    // rows have to agree.
    click(table, h.rowOf("folder:Work"));
    EXPECT_TRUE(h.library().groups().front().collapsed);
    EXPECT_EQ(h.rowOf("B"), -1);
    click(table, h.rowOf("folder:Work"));
    EXPECT_FALSE(h.library().groups().front().collapsed);

    // A double click begins with a single one, which alone would close the folder. What counts is
    // that the folder is open in the end and its name is being edited.
    click(table, h.rowOf("folder:Work"), true);
    EXPECT_FALSE(h.library().groups().front().collapsed);
    ASSERT_TRUE(h.drawer().editing());
    EXPECT_EQ(*h.drawer().editing(), (PagesController::Editing{work, true}));
    type(h.drawer().renameField(), QStringLiteral("Jobs\n"));
    EXPECT_EQ(h.library().groups().front().name, QStringLiteral("Jobs"));

    click(table, h.rowOf("B"), true);
    ASSERT_TRUE(h.drawer().editing());
    EXPECT_EQ(h.drawer().editing()->id, h.idOf("B"));

    h.drawer().endEditing(false);
    // A double click that names no row (a press below the rows clears the selection first) renames
    // the selected row, if there is one.
    click(table, h.rowOf("A"));
    ASSERT_EQ(h.library().selectedID(), h.idOf("A"));
    // -1 stands for no row, so the command falls back on the selected row, which is A's.
    h.drawer().renameClicked(-1);
    ASSERT_TRUE(h.drawer().editing());
    EXPECT_EQ(h.drawer().editing()->id, h.idOf("A"));
    h.drawer().endEditing(false);
    const QRect last = table->rowRect(h.rowOf("B"));
    ASSERT_LT(last.bottom() + 20, table->viewport()->height());
    clickAt(table, QPoint(last.center().x(), last.bottom() + 20), true);
    EXPECT_FALSE(h.drawer().editing());
    EXPECT_EQ(h.library().selectedID(), h.idOf("A")) << "the open sheet stays open";

    h.drawer().endEditing(false);
    h.drawer().searchField()->setText(QStringLiteral("B"));
    // The search lists the folder open whatever its flag says, so a click could only change the
    // flag unseen.
    click(table, h.rowOf("folder:Work"));
    EXPECT_FALSE(h.library().groups().front().collapsed) << "no toggling while searching";
}

TEST(PagesCommands, RenamingASheetInACollapsedFolderOpensTheFolder)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    const QString id = h.firstSheet("A");
    h.library().place(id, work, std::nullopt);
    // In a closed folder the sheet has no row and so no place for the rename field. Renaming has
    // to open the folder in the library, not only in the list.
    h.library().setCollapsed(work, true);
    h.reload();
    h.drawer().renameSelected();
    EXPECT_FALSE(h.library().groups().front().collapsed);
    ASSERT_TRUE(h.drawer().editing());
    EXPECT_EQ(h.drawer().editing()->id, id);
}

TEST(PagesCommands, DuplicateCopiesTheEditorsTextAndOpensTheCopy)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Budget");
    h.addSheet("Other");
    // The text is typed and no save is asked for, so the copy has to include what the editor holds
    // at this moment.
    type(h.notebook().textView(), QStringLiteral("rent 900"));
    h.drawer().duplicateSelected();
    const auto copy = h.library().selected();
    EXPECT_EQ(copy->name, QStringLiteral("Budget Copy"));
    EXPECT_EQ(h.notebook().textView()->text(), QStringLiteral("rent 900"));
    // The copy is placed right behind its original and not at the end of the list.
    EXPECT_EQ(h.rowTexts(), (QStringList{"Budget", "Budget Copy", "Other"}));
}

TEST(PagesCommands, PinningMovesASheetToThePinnedBlockAndBack)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    // The library is told directly, and the reload brings the table's selection in line before the
    // command uses it.
    h.library().select(h.idOf("B"));
    h.reload();
    h.drawer().togglePinSelected();
    // Work is empty in the list now but keeps its row. B stays filed there, which is how unpinning
    // puts it back below.
    EXPECT_EQ(h.rowTexts(),
              (QStringList{"§Pinned", "B", "§Folders", "folder:Work", "§Sheets", "A"}));
    h.drawer().togglePinSelected();
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "B", "§Sheets", "A"}));
}

TEST(PagesCommands, CommandsWithoutASheetBeep)
{
    DrawerHarness h;
    h.firstSheet("A");
    // A is still the open sheet, but the commands go by the selected row, so they have nothing to
    // work on.
    h.drawer().table()->selectionModel()->clearSelection();
    h.drawer().duplicateSelected();
    h.drawer().togglePinSelected();
    h.prefs().setFoldersEnabled(false);
    // Folders are off, so this command is refused as well. That makes three beeps, with no sheet
    // and no folder added.
    h.drawer().newGroup();
    EXPECT_EQ(h.beeps, 3);
    EXPECT_EQ(h.pageNames(), (QStringList{"A"}));
    EXPECT_TRUE(h.library().groups().empty());
}

TEST(PagesCommands, TurningFoldersOffHidesTheButtonAndStretchesTheSearchField)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    const int withButton = h.drawer().searchField()->geometry().right();
    h.prefs().setFoldersEnabled(false);
    EXPECT_FALSE(h.drawer().addGroupButton()->isVisible());
    // QRect's right() is the last pixel inside the field, so one more gives the first pixel after
    // it. The field has to end 4 pixels before the add button.
    EXPECT_EQ(h.drawer().searchField()->geometry().right() + 1,
              h.drawer().addButton()->geometry().left() - 4);
    EXPECT_GT(h.drawer().searchField()->geometry().right(), withButton);
    EXPECT_EQ(h.rowTexts(), (QStringList{"A", "B"}));
    h.prefs().setFoldersEnabled(true);
    EXPECT_TRUE(h.drawer().addGroupButton()->isVisible());
    // B is back in Work: turning folders off changed the list, not where the sheets are filed.
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "B", "§Sheets", "A"}));
}

TEST(PagesCommands, OtherSettingsLeaveTheListAlone)
{
    DrawerHarness h;
    h.firstSheet("A");
    int reloads = 0;
    // Connected after the sheet is added, so only reloads caused by the two settings are counted.
    // A needless one would end a rename in progress.
    QObject::connect(&h.drawer(), &PagesController::listReloaded, [&] { ++reloads; });
    h.prefs().setFontSize(20);
    h.prefs().setDrawerWidth(300);
    EXPECT_EQ(reloads, 0);
}

TEST(PagesCommands, NewFolderFromMoveToTakesTheSheetAndStartsItsRename)
{
    DrawerHarness h;
    h.launch();
    const QString id = h.firstSheet("A");
    QAction item;
    // The action stands in for the menu's item, which carries the id of the sheet to move.
    item.setData(id);
    h.drawer().newGroup(&item);
    ASSERT_EQ(h.library().groups().size(), 1u);
    const auto folder = h.library().groups().front();
    EXPECT_EQ(folder.name, QStringLiteral("Folder 1"));
    EXPECT_EQ(h.library().pages().front().group, folder.id);
    ASSERT_TRUE(h.drawer().editing());
    // The rename is for the new folder and not for the sheet that was moved into it.
    EXPECT_EQ(*h.drawer().editing(), (PagesController::Editing{folder.id, true}));

    h.drawer().endEditing(true);
    // The button passes no sheet, so its folder starts empty and A stays in the first one.
    h.drawer().addGroupButton()->click();
    EXPECT_EQ(h.library().groups().size(), 2u);
    EXPECT_EQ(h.library().pages().front().group, folder.id) << "the button moves no sheet";
}

TEST(PagesCommands, RemovingAFolderKeepsItsSheetsAsLooseOnes)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    h.firstSheet("A");
    h.addSheet("B", work);
    h.addSheet("C", work);
    QAction item;
    // Here the action carries the folder's id. Only the folder goes; its sheets take their places
    // among the loose ones, and with one block left there are no titles.
    item.setData(work);
    h.drawer().ungroupClicked(&item);
    EXPECT_TRUE(h.library().groups().empty());
    EXPECT_EQ(h.rowTexts(), (QStringList{"A", "B", "C"}));
}

TEST(PagesCommands, ACollapsedFolderHoldingTheOpenSheetShowsItOnASecondLine)
{
    DrawerHarness h;
    h.launch();
    const QString work = h.addFolder("Work");
    h.firstSheet("Loose");
    const QString budget = h.addSheet("Budget", work);
    h.addSheet("Plan", work);
    h.library().select(budget);
    h.library().setCollapsed(work, true);
    h.reload();
    const int folderRow = h.rowOf("folder:Work");
    // A closed folder's row takes 26, or 50 when it also names the open sheet, which has no row of
    // its own.
    EXPECT_EQ(h.drawer().model().heightOfRow(folderRow), 50);
    EXPECT_EQ(h.drawer().table()->rowRect(folderRow).height(), 50 + PagesDelegate::rowSpacing);
    EXPECT_EQ(h.drawer().model().accessibleText(folderRow),
              QStringLiteral("Work folder, 2 sheets, collapsed, contains the open sheet Budget"));
    // The open sheet is inside the closed folder and the folder's row cannot be selected, so
    // nothing is.
    EXPECT_TRUE(h.drawer().table()->selectionModel()->selectedIndexes().isEmpty());

    click(h.drawer().table(), h.rowOf("Loose"));
    // With Loose open the second line has nothing to name, so the height and the spoken text go
    // back to the plain form.
    EXPECT_EQ(h.drawer().model().heightOfRow(h.rowOf("folder:Work")), 26);
    EXPECT_EQ(h.drawer().model().accessibleText(h.rowOf("folder:Work")),
              QStringLiteral("Work folder, 2 sheets, collapsed"));
}

} // namespace
} // namespace devev::testing
