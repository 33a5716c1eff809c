// The main window as a whole: the Edit menu's Undo and Redo named after their step, the drawer's
// deletion undone wherever the focus is in the window, Help closing with the window, About's update
// line bringing the notebook forward, and one Esc leaving a menu.
#include "app/AuxiliaryWindows.h"
#include "commands/CommandSet.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "drawer/PagesTable.h"
#include "help/HelpWindowController.h"
#include "notebook/AnswerCommands.h"
#include "snake/SnakeOverlayView.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/LaunchedShell.h"
#include "update/UpdateSheet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

namespace devev::testing {
namespace {

QString undoTitle(Shell &shell)
{
    shell.delegate->commands()->validate();
    return shell.delegate->commands()->action(u"undo")->text();
}

QString redoTitle(Shell &shell)
{
    shell.delegate->commands()->validate();
    return shell.delegate->commands()->action(u"redo")->text();
}

// A second sheet is opened, so that the first one, "Sheet 1", can be deleted from its row's
// context menu while it is not open.
QString openASecondSheet(Shell &shell)
{
    const QString first = shell.delegate->library()->selected()->id;
    shell.delegate->drawer()->newPage();
    return first;
}

void deleteFromContextMenu(Shell &shell, const QString &id)
{
    QAction contextDelete;
    contextDelete.setData(id);
    shell.delegate->drawer()->deleteSelected(&contextDelete);
    ASSERT_TRUE(shell.delegate->drawer()->isUndoBarShown());
}

bool restored(Shell &shell, const QString &id)
{
    return spinUntil(
        [&] {
            const auto &pages = shell.delegate->library()->pages();
            return std::any_of(pages.begin(), pages.end(),
                               [&](const PageLibrary::Page &page) { return page.id == id; });
        },
        10000);
}

TEST(EditMenuTitles, UndoAndRedoAreNamedAfterTheStepTheyWouldTake)
{
    Shell shell;
    shell.launch();
    EXPECT_EQ(undoTitle(shell), "Undo");
    EXPECT_EQ(redoTitle(shell), "Redo");

    type(shell.editor(), "7 * 6\n2 *");
    EXPECT_EQ(undoTitle(shell), "Undo Typing");

    shell.delegate->notebook()->answers().insertReference(0);
    ASSERT_TRUE(shell.editor()->text().endsWith("line1"));
    EXPECT_EQ(undoTitle(shell), "Undo Insert Reference");
    ASSERT_TRUE(shell.delegate->commands()->trigger(u"undo"));
    EXPECT_EQ(redoTitle(shell), "Redo Insert Reference");
    EXPECT_EQ(undoTitle(shell), "Undo Typing");

    // The menu is validated as it opens: its item shows the name at once.
    QMenu *edit = shell.delegate->menuBar()->findChild<QMenu *>("Edit");
    ASSERT_NE(edit, nullptr);
    shell.delegate->notebook()->answers().moveLines(true);
    emit edit->aboutToShow();
    EXPECT_EQ(shell.delegate->commands()->action(u"undo")->text(), "Undo Move Line Up");

    // The drawer's deletion, while its bar shows, whatever has the focus.
    const QString first = openASecondSheet(shell);
    deleteFromContextMenu(shell, first);
    EXPECT_EQ(undoTitle(shell), "Undo Delete Sheet");
    shell.delegate->drawer()->searchField()->setFocus();
    EXPECT_EQ(undoTitle(shell), "Undo Delete Sheet");
    shell.delegate->drawer()->finalizePendingDeletion();
    // A field's own undo keeps the plain title.
    EXPECT_EQ(undoTitle(shell), "Undo");
}

TEST(WindowUndo, CtrlZInTheDrawersSearchFieldBringsTheDeletedSheetBack)
{
    Shell shell;
    shell.launch();
    const QString first = openASecondSheet(shell);
    deleteFromContextMenu(shell, first);
    DrawerSearchField *field = shell.delegate->drawer()->searchField();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(restored(shell, first));
    EXPECT_FALSE(shell.delegate->drawer()->isUndoBarShown());
    EXPECT_FALSE(shell.delegate->library()->pendingDeletion());

    // Without a deletion waiting, the field keeps Ctrl+Z for its own typing.
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
}

TEST(WindowUndo, EditUndoWithTheFocusInTheDrawerListBringsTheDeletedSheetBack)
{
    Shell shell;
    shell.launch();
    const QString first = openASecondSheet(shell);
    deleteFromContextMenu(shell, first);
    shell.delegate->drawer()->table()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), shell.delegate->drawer()->table());

    EXPECT_TRUE(shell.delegate->commands()->trigger(u"undo"));
    EXPECT_TRUE(restored(shell, first));

    // The same through the key, with the focus in the list.
    deleteFromContextMenu(shell, first);
    shell.delegate->drawer()->table()->setFocus();
    QTest::keyClick(shell.delegate->drawer()->table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(restored(shell, first));
}

// One history for the editor and the window: typing, then another sheet deleted; with the focus
// left in the drawer's list, the first Ctrl+Z brings the sheet back and the next one takes back
// the typing, as Edit ▸ Undo names it; Redo there types it again.
TEST(WindowUndo, TheNextUndoInTheDrawerListTakesBackTheTypingBeforeTheDeletion)
{
    Shell shell;
    shell.launch();
    const QString first = openASecondSheet(shell);
    shell.editor()->setFocus();
    type(shell.editor(), "12 kg");
    deleteFromContextMenu(shell, first);
    PagesTable *list = shell.delegate->drawer()->table();
    list->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list);

    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(restored(shell, first));
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(undoTitle(shell), "Undo Typing");
    EXPECT_TRUE(shell.delegate->commands()->action(u"undo")->isEnabled());

    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shell.editor()->text(), "");
    EXPECT_EQ(redoTitle(shell), "Redo Typing");
    EXPECT_TRUE(shell.delegate->commands()->trigger(u"redo"));
    EXPECT_EQ(shell.editor()->text(), "12 kg");
}

TEST(WindowUndo, TheSnakeGameKeepsItsKeysWhileADeletionWaits)
{
    Shell shell;
    shell.launch();
    const QString first = openASecondSheet(shell);
    deleteFromContextMenu(shell, first);
    shell.delegate->notebook()->playSnake();
    ASSERT_TRUE(spinUntil(
        [&] { return dynamic_cast<SnakeOverlayView *>(QApplication::focusWidget()) != nullptr; },
        10000));

    EXPECT_FALSE(shell.delegate->commands()->trigger(u"undo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    spinEventLoop(5);
    EXPECT_TRUE(shell.delegate->library()->pendingDeletion());
}

TEST(MainWindowClose, ClosingTheMainWindowClosesHelp)
{
    Shell shell;
    shell.launch();
    CommandSet &commands = *shell.delegate->commands();
    ASSERT_TRUE(commands.trigger(u"showHelp"));
    HelpWindowController *help = shell.delegate->auxiliaryWindows()->help();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->window()->isVisible());

    Shell::activate(shell.delegate->window());
    QTest::keyClick(shell.editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(shell.delegate->window()->isVisible());
    EXPECT_FALSE(help->window()->isVisible());
}

// Help stepped aside with the application (another one came in front), then the main window was
// closed from outside without DEVEV coming forward (a taskbar's Close); a second launch brings the
// notebook back, and Help stays closed as the window's close left it.
TEST(MainWindowClose, HelpThatSteppedAsideStaysClosedWhenTheApplicationComesBack)
{
    Shell shell;
    shell.launch();
    ASSERT_TRUE(shell.delegate->commands()->trigger(u"showHelp"));
    HelpWindowController *help = shell.delegate->auxiliaryWindows()->help();
    ASSERT_NE(help, nullptr);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_FALSE(help->window()->isVisible());

    QWidget *window = shell.delegate->window();
    // What the desktop's close asks of the window.
    window->windowHandle()->close();
    ASSERT_FALSE(window->isVisible());

    shell.delegate->reopen();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    spinEventLoop(5);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(help->window()->isVisible());
}

TEST(AboutUpdateLine, BringsTheNotebookForwardAndOpensTheUpdateSheetOnIt)
{
    Shell shell;
    shell.launch();
    QWidget *window = shell.delegate->window();
    window->close();
    ASSERT_FALSE(window->isVisible());
    ASSERT_TRUE(shell.delegate->commands()->trigger(u"showAbout"));

    shell.delegate->auxiliaryWindows()->onUpdateClick();
    EXPECT_TRUE(window->isVisible());
    const auto sheets = window->findChildren<UpdateSheet *>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.front()->isVisible());
    // The sheet stands on the notebook, which came forward with it.
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheets.front(); }, 10000));
    EXPECT_NE(QApplication::activeWindow(), shell.delegate->auxiliaryWindows()->about()->window());
}

TEST(MenuEscape, OneEscClosesTheMenuAndTheNextKeysReachTheEditor)
{
    Shell shell;
    shell.launch();
    QMenuBar *bar = shell.delegate->menuBar();
    QMenu *edit = bar->findChild<QMenu *>("Edit");
    ASSERT_NE(edit, nullptr);
    bar->setActiveAction(edit->menuAction());
    ASSERT_TRUE(spinUntil([&] { return edit->isVisible(); }, 10000));

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), shell.editor());
    // What is typed next goes into the sheet, and Return is a new line, not the menu again.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, "12");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(shell.editor()->text(), "12\n");
}

} // namespace
} // namespace devev::testing
