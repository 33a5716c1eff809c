#include "commands/CommandSet.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookShell.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace devev::testing {
namespace {

// A notebook whose window is the active one, with the window's commands, so that Ctrl+F reaches
// it, and a sheet typed.
struct FindHarness
{
    FindHarness()
    {
        harness.notebook().installCommands(commands);
        harness.window().addAction(commands.action(u"performFindPanelAction"));
        harness.launch();
        QApplication::setActiveWindow(&harness.window());
        type(&harness.editor(), "rent 1200\nfood 300\nRent share = rent / 2");
        // The application validates its commands before a key looks for its shortcut; Find…
        // is there while the editor has the focus.
        commands.validate();
    }
    NotebookTextView &editor() { return harness.editor(); }
    FindBar &bar() { return *harness.notebook().shell().findBar(); }
    // The key as the keyboard sends it, to whatever has the focus.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString &text = {})
    {
        pressKey(QApplication::focusWidget(), key, modifiers, text);
    }
    NotebookTextView::TextRange selected() { return editor().selectedRange(); }

    NotebookHarness harness;
    CommandSet commands;
};

// The field's clear button (an icon from the desktop's theme) is made when the field first takes
// the focus, not with the window, and is there for the first text.
TEST(FindBar, TheFieldGetsItsClearButtonWhenFirstOpened)
{
    FindHarness find;
    EXPECT_FALSE(find.bar().field()->isClearButtonEnabled());
    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    type(QApplication::focusWidget(), "rent");
    EXPECT_TRUE(find.bar().field()->isClearButtonEnabled());
}

TEST(FindBar, CtrlFOpensTheBarAndTypingFindsWithoutTouchingTheSheet)
{
    FindHarness find;
    const QString sheet = find.editor().text();
    EXPECT_FALSE(find.bar().isVisible());
    find.editor().setSelectedRange({0, 0});

    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find.bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), find.bar().field());
    // The editor stands below the open bar.
    EXPECT_GE(find.editor().geometry().top(), find.bar().geometry().bottom());

    type(QApplication::focusWidget(), "rent");
    EXPECT_EQ(find.editor().text(), sheet);
    EXPECT_EQ(find.bar().field()->text(), "rent");
    EXPECT_EQ(find.selected(), (NotebookTextView::TextRange{0, 4}));
    EXPECT_EQ(find.bar().statusText(), "1 of 3"); // case is ignored: "Rent" matches too
}

TEST(FindBar, FindIsAvailableWhileTheEditorHasTheFocus)
{
    FindHarness find;
    QAction *action = find.commands.action(u"performFindPanelAction");
    EXPECT_TRUE(action->isEnabled());
    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), find.bar().field());
    find.commands.validate();
    EXPECT_FALSE(action->isEnabled());
    find.editor().setFocus();
    find.commands.validate();
    EXPECT_TRUE(action->isEnabled());
}

TEST(FindBar, ReturnShiftReturnAndTheButtonsWalkTheMatchesAroundTheSheet)
{
    FindHarness find;
    find.editor().setSelectedRange({0, 0});
    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    type(QApplication::focusWidget(), "rent");
    const qsizetype third = find.editor().text().lastIndexOf("rent");
    const qsizetype second = find.editor().text().indexOf("Rent");

    const struct
    {
        std::function<void()> step;
        qsizetype start;
        const char *status;
    } steps[] = {
        {[] { FindHarness::press(Qt::Key_Return, Qt::NoModifier, "\r"); }, second, "2 of 3"},
        {[&] { find.bar().nextButton()->click(); }, third, "3 of 3"},
        {[] { FindHarness::press(Qt::Key_Return, Qt::NoModifier, "\r"); }, 0, "1 of 3"},
        {[] { FindHarness::press(Qt::Key_Return, Qt::ShiftModifier, "\r"); }, third, "3 of 3"},
        {[&] { find.bar().previousButton()->click(); }, second, "2 of 3"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.status);
        step.step();
        EXPECT_EQ(find.selected(), (NotebookTextView::TextRange{step.start, 4}));
        EXPECT_EQ(find.bar().statusText(), step.status);
    }

    find.bar().field()->selectAll();
    type(QApplication::focusWidget(), "rice");
    EXPECT_EQ(find.bar().statusText(), "Not found");
}

TEST(FindBar, EscClosesTheBarAndTheEditorKeepsItsSelectionAndUndoHistory)
{
    FindHarness find;
    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    type(QApplication::focusWidget(), "food");
    FindHarness::press(Qt::Key_Escape);
    EXPECT_FALSE(find.bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &find.editor());
    EXPECT_EQ(find.selected(), (NotebookTextView::TextRange{10, 4}));
    EXPECT_EQ(find.editor().geometry().top(), find.bar().geometry().top());

    // The typing before the search is still one undo away, and typing goes to the sheet again.
    FindHarness::press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(find.editor().text(), "");
    FindHarness::press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(find.editor().text(), "rent 1200\nfood 300\nRent share = rent / 2");
    FindHarness::press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(find.bar().field()->selectedText(), "food"); // reopened with the last search ready
}

} // namespace
} // namespace devev::testing
