/*
 * Launches a whole application shell for a test, drives it with key clicks, command triggers and
 * direct delegate calls, then checks what a user would notice: menu text, window visibility,
 * focus, clipboard and the sheet file on disk. Quits are recorded in the shell as a list of
 * statuses instead of ending the process, so a test can go on after one and count them. The menu
 * tests turn the menu bar into text and compare it with golden files, which an environment
 * variable can rewrite. A shell takes its environment when it is constructed, and launch() comes
 * before any typing or command.
 */
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/AuxiliaryWindows.h"
#include "commands/CommandSet.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/LaunchedShell.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace devev::testing {
namespace {

// One line per item: the menu, the title, the key names (the first is the one shown) and
// whether the item is enabled; separators as "--".
QString dumpMenu(QMenuBar &bar)
{
    QString out;
    for (QAction *top : bar.actions()) {
        QMenu *menu = top->menu();
        // Nothing opens the menu here, so the signal is sent by hand: whatever is connected to it
        // runs before the titles and enabled states are read.
        emit menu->aboutToShow();
        out += QStringLiteral("[%1]\n").arg(top->text());
        for (QAction *item : menu->actions()) {
            if (item->isSeparator()) {
                out += QStringLiteral("  --\n");
                continue;
            }
            // The keys come from the command table, looked up by the item's object name, and not
            // from the action's shortcuts. An item without a row is still dumped, with nothing
            // between its two bars.
            const CommandRow *row = commandRow(item->objectName());
            QStringList keys;
            for (const QString &key : row ? row->keys : QList<QString>{})
                keys.append(keys::name(key));
            // The three texts are filled in by one arg() call, so a title that itself contains
            // "%2" is not replaced by the keys.
            out += QStringLiteral("  %1 | %2 | %3\n")
                       .arg(item->text(), keys.join(QLatin1Char(' ')),
                            item->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        }
    }
    return out;
}

QString goldenPath(const char *name)
{
    return QDir(QStringLiteral(DEVEV_APP_GOLDEN)).filePath(QString::fromUtf8(name));
}

void expectMatchesGolden(const QString &dump, const char *name)
{
    const QString path = goldenPath(name);
    // Being set is enough, whatever the value: "0" or an empty value also rewrites the file. The
    // comparison below then reads back what was just written, so such a run checks nothing about
    // the menu.
    if (qEnvironmentVariableIsSet("DEVEV_WRITE_GOLDEN"))
        writeFileText(path, dump);
    EXPECT_EQ(dump.toStdString(), fileText(path).toStdString())
        << "golden file " << path.toStdString();
}

TEST(MainMenu, MatchesTheGoldenMenuInAFreshSheetAndWhileEditing)
{
    Shell shell;
    shell.launch();
    // The clipboard is shared by the whole process, so it gets a known text before the dump; items
    // that depend on it would otherwise follow whatever an earlier test left there.
    QApplication::clipboard()->setText(QStringLiteral("42"));
    ASSERT_TRUE(shell.delegate->menuBar());
    expectMatchesGolden(dumpMenu(*shell.delegate->menuBar()), "menu-fresh-sheet.txt");

    type(shell.editor(), "12 + 3");
    // The second dump is taken with text typed and all of it selected, a state the fresh sheet
    // cannot have.
    shell.editor()->selectAll();
    expectMatchesGolden(dumpMenu(*shell.delegate->menuBar()), "menu-editing.txt");
}

TEST(MainMenu, HoldsEveryCommandOnceWithItsKeysAndTheHiddenBiggerKeyOnTheSameItem)
{
    Shell shell;
    shell.launch();
    QMenuBar *bar = shell.delegate->menuBar();
    QStringList ids;
    for (QAction *top : bar->actions()) {
        for (QAction *item : top->menu()->actions()) {
            if (!item->isSeparator())
                ids.append(item->objectName());
        }
    }
    QStringList tableIds;
    for (const CommandRow &row : commandTable())
        tableIds.append(row.id);
    // The lists are compared in order and with repeats, so a missing, doubled or moved item fails.
    // Items inside a submenu would not be found, as only the direct actions of each menu are
    // collected.
    EXPECT_EQ(ids, tableIds);

    QAction *bigger = shell.delegate->commands()->action(u"biggerFont");
    EXPECT_EQ(ids.count("biggerFont"), 1);
    // The order matters: QAction::shortcut() returns the first of these sequences, while both of
    // them trigger the action.
    EXPECT_EQ(bigger->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                                        QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    EXPECT_EQ(bigger->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus)); // the one shown
}

TEST(Quit, CtrlQWritesTheTypedSheetAtOnceAndEndsTheEventLoop)
{
    Shell shell;
    shell.launch();
    type(shell.editor(), "rent = 1200");
    EXPECT_FALSE(QFileInfo::exists(shell.sheetFile())); // the save timer has not fired yet

    // keyClick delivers the key before it returns, so the write and the quit must both have
    // happened by the next line; no event loop runs in between.
    QTest::keyClick(shell.editor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shell.quits, std::vector<int>{0});
    EXPECT_EQ(fileText(shell.sheetFile()), "rent = 1200");
}

TEST(Quit, QuittingTwiceIsHarmlessAndLosesNothing)
{
    Shell shell;
    shell.launch();
    type(shell.editor(), "2 + 2");
    shell.delegate->terminate();
    shell.delegate->applicationWillTerminate();
    shell.delegate->terminate();
    EXPECT_EQ(fileText(shell.sheetFile()), "2 + 2");
    // Two entries for three calls: terminate() records a quit each time,
    // applicationWillTerminate() records none.
    EXPECT_EQ(shell.quits, (std::vector<int>{0, 0}));
    EXPECT_EQ(shell.delegate->notebook()->notes().status(), NoteStore::Status::saved());
    const auto pages = shell.delegate->library()->pages();
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_FALSE(shell.delegate->library()->pendingDeletion());
}

TEST(Quit, ADeletedSheetStillWaitingForItsUndoIsDiscardedForGood)
{
    Shell shell;
    shell.launch();
    PageLibrary &library = *shell.delegate->library();
    const auto second = library.create(platform::currentInstant(), false);
    library.store(second.id)->textDidChange("gone");
    // The text is flushed first, so the sheet has a written file by the time it is deleted.
    library.store(second.id)->flush();
    // Without a deletion really pending here, both checks after the quit would pass without
    // proving anything.
    ASSERT_TRUE(library.removeForUndo(second.id));
    shell.delegate->terminate();
    EXPECT_FALSE(library.pendingDeletion());
    EXPECT_EQ(library.undoDeletion(), std::nullopt);
}

TEST(LaunchCheck, ReportsTheWindowAndQuitsThroughTheNormalQuit)
{
    Shell shell;
    shell.delegate->setCheckFlags({2.0, false, false});
    shell.launch();
    type(shell.editor(), "1");
    shell.delegate->runLaunchCheck();
    EXPECT_EQ(shell.lines, std::vector<QByteArray>{"LAUNCH_OK"});
    EXPECT_EQ(shell.quits, std::vector<int>{0});
    EXPECT_EQ(fileText(shell.sheetFile()), "1");

    // A window that is not shown fails the check, which still quits the normal way with status
    // 0 and writes what was typed since.
    shell.delegate->window()->close();
    type(shell.editor(), "2");
    shell.delegate->runLaunchCheck();
    EXPECT_EQ(shell.lines, (std::vector<QByteArray>{"LAUNCH_OK", "LAUNCH_FAILED"}));
    EXPECT_EQ(shell.quits, (std::vector<int>{0, 0}));
    // The closed window's editor still takes the "2" after the "1" written by the first check,
    // which gives "12".
    EXPECT_EQ(fileText(shell.sheetFile()), "12");
}

TEST(MainWindow, ClosingItHidesItAndTheApplicationStaysUntilItIsReopened)
{
    Shell shell;
    shell.launch();
    type(shell.editor(), "5 km");
    QWidget *window = shell.delegate->window();

    QTest::keyClick(shell.editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    // With Qt's default of true, hiding the last window could end the application.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(shell.quits.empty());
    EXPECT_EQ(fileText(shell.sheetFile()), "5 km"); // closing writes the sheet

    shell.delegate->reopen();
    EXPECT_TRUE(window->isVisible());
    // Window activation can arrive later through the event loop, so focus is waited for. The
    // result of the wait is dropped because the next line reports a failure with the actual
    // widget.
    spinUntil([&] { return QApplication::focusWidget() == shell.editor(); }, 10000);
    EXPECT_EQ(QApplication::focusWidget(), shell.editor());
    EXPECT_EQ(shell.editor()->text(), "5 km");
}

TEST(MainWindow, HideRemembersTheVisibleWindowsAndShowAllOrReopenBringsThemBack)
{
    Shell shell;
    shell.launch();
    // A plain top-level widget that the delegate did not create: hiding has to cover the
    // application's windows, not just the notebook's.
    QWidget helper;
    helper.setWindowTitle("Help");
    helper.show();
    CommandSet &commands = *shell.delegate->commands();

    EXPECT_TRUE(commands.trigger(u"hide"));
    EXPECT_FALSE(shell.delegate->window()->isVisible());
    EXPECT_FALSE(helper.isVisible());
    EXPECT_TRUE(commands.trigger(u"unhideAllApplications"));
    EXPECT_TRUE(shell.delegate->window()->isVisible());
    EXPECT_TRUE(helper.isVisible());

    // The same round trip by the other road: hidden through the delegate and brought back by
    // reopen() instead of the command.
    shell.delegate->hideApplication();
    shell.delegate->reopen();
    EXPECT_TRUE(shell.delegate->window()->isVisible());
    EXPECT_TRUE(helper.isVisible());

    EXPECT_FALSE(commands.trigger(u"hideOtherApplications"));
    EXPECT_FALSE(commands.action(u"hideOtherApplications")->isEnabled());
}

TEST(CommandKeys, WorkInEveryWindowOfTheApplication)
{
    Shell shell;
    shell.launch();
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    auto *field = new QLineEdit(&other);
    layout->addWidget(field);
    Shell::activate(&other);
    field->setFocus();

    // The field's window has no link to the shell, so the quit shows that the key is not tied to
    // the notebook's window.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shell.quits, std::vector<int>{0});
}

TEST(ResponderChain, StandardCommandsGoToTheFocusWidgetThenItsWindow)
{
    Shell shell;
    shell.launch();
    CommandSet &commands = *shell.delegate->commands();
    type(shell.editor(), "7 * 6");

    // The notebook's editor undoes through the notebook's history.
    EXPECT_TRUE(commands.trigger(u"undo"));
    // The typed text goes as a single step: one undo empties the editor and one redo restores all
    // of "7 * 6".
    EXPECT_EQ(shell.editor()->text(), "");
    EXPECT_TRUE(commands.trigger(u"redo"));
    EXPECT_EQ(shell.editor()->text(), "7 * 6");
    EXPECT_TRUE(commands.trigger(u"selectAll"));
    EXPECT_TRUE(commands.trigger(u"copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "7 * 6");

    // A text field of another window answers for itself; that window answers Close.
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    auto *field = new QLineEdit(&other);
    layout->addWidget(field);
    Shell::activate(&other);
    field->setFocus();
    // Replaces the "7 * 6" copied above, so the paste below shows that the refused copy left the
    // clipboard alone.
    QApplication::clipboard()->setText("pasted");
    EXPECT_FALSE(commands.trigger(u"copy")); // nothing selected
    EXPECT_TRUE(commands.trigger(u"paste"));
    EXPECT_EQ(field->text(), "pasted");
    // Had the paste gone to the notebook instead of the focused field, this text would have
    // changed.
    EXPECT_EQ(shell.editor()->text(), "7 * 6");
    EXPECT_TRUE(commands.trigger(u"undo"));
    EXPECT_EQ(field->text(), "");
    field->setEchoMode(QLineEdit::Password);
    field->setText("secret");
    field->selectAll();
    EXPECT_FALSE(commands.trigger(u"copy")); // a password is never copied
    // A spin box edits through its own field.
    auto *stepper = new QSpinBox(&other);
    layout->addWidget(stepper);
    stepper->setValue(12);
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    stepper->show();
    // The spin box itself becomes the focus widget, not the line edit inside it, so the commands
    // below have to find their way to that inner field.
    stepper->setFocus();
    EXPECT_TRUE(commands.trigger(u"selectAll"));
    EXPECT_TRUE(commands.trigger(u"copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "12");

    EXPECT_TRUE(commands.trigger(u"performClose"));
    EXPECT_FALSE(other.isVisible());

    // Find… in the notebook's editor opens its find bar.
    Shell::activate(shell.delegate->window());
    shell.editor()->setFocus();
    EXPECT_TRUE(commands.trigger(u"performFindPanelAction"));
    EXPECT_TRUE(shell.delegate->notebook()->shell().findBar()->isVisible());
}

TEST(DisplaySettings, ReduceTransparencyFollowsTheOverrideAtLaunch)
{
    for (const bool reduce : {true, false}) {
        // Each pass builds a new shell, since the override is given with the environment at
        // construction. Both values are passed explicitly, so neither pass depends on the
        // desktop's own setting.
        Shell shell({{"DEVEV_REDUCE_TRANSPARENCY", reduce ? "1" : "0"},
                     {"DEVEV_REDUCE_MOTION", reduce ? "1" : "0"}});
        shell.launch();
        EXPECT_EQ(shell.delegate->notebook()->shell().reduceTransparency(), reduce);
        EXPECT_EQ(shell.delegate->displayPreferences().reduceMotion, reduce);
    }
}

TEST(DisplaySettings, TheAboutIconStaysStillWithReduceMotion)
{
    for (const bool reduce : {true, false}) {
        SCOPED_TRACE(reduce);
        Shell shell(
            AppEnvironment::ProcessEnvironment{{"DEVEV_REDUCE_MOTION", reduce ? "1" : "0"}});
        shell.launch();
        ASSERT_TRUE(shell.delegate->commands()->trigger(u"showAbout"));
        const AboutWindowController *about = shell.delegate->auxiliaryWindows()->about();
        ASSERT_TRUE(about);
        // With reduce on, the expected values are not animating, 0 plays and the static icon; with
        // it off, animating, 1 play and no static icon.
        EXPECT_EQ(about->isAnimating(), !reduce);
        EXPECT_EQ(about->playCount(), reduce ? 0 : 1);
        EXPECT_EQ(about->isShowingStaticIcon(), reduce);
    }
}

} // namespace
} // namespace devev::testing
