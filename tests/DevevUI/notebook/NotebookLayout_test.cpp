#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/TintView.h"
#include "chrome/WordmarkLabel.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

TEST(NotebookLayout, TitleRowEditorAndStatusLineStandWhereTheyBelong)
{
    NotebookHarness harness({749, 516});
    harness.launch();
    NotebookController &notebook = harness.notebook();
    type(&harness.editor(), "1 + 1");
    const int width = notebook.rootView()->width();
    const int height = notebook.rootView()->height();
    ASSERT_EQ(width, 749);

    // Title row at half the 28-point title height; "?" 14 from the right, "i" 8 left of it.
    EXPECT_EQ(notebook.wordmark()->geometry().center().x(), width / 2);
    EXPECT_NEAR(notebook.wordmark()->geometry().center().y(), 14, 1);
    EXPECT_EQ(notebook.helpButton()->geometry(), QRect(width - 14 - 18, 5, 18, 18));
    EXPECT_EQ(notebook.aboutButton()->geometry(), QRect(width - 14 - 18 - 8 - 18, 5, 18, 18));

    // The editor from 32 down to 6 above the status line, across the whole width.
    const QRect editor = notebook.textView()->geometry();
    EXPECT_EQ(editor.top(), 32);
    EXPECT_EQ(editor.left(), 0);
    EXPECT_EQ(editor.width(), width);
    EXPECT_EQ(editor.bottom() + 1, notebook.saveLabel()->geometry().top() - 6);
    EXPECT_EQ(notebook.saveLabel()->geometry().bottom() + 1, height - 9);

    // Gear at 12, the save label 12 right of it, the rates label centred under the editor, the
    // total 16 from the right edge.
    EXPECT_EQ(notebook.settingsButton()->geometry().left(), 12);
    EXPECT_EQ(notebook.saveLabel()->geometry().left(), 44);
    EXPECT_NEAR(notebook.ratesButton()->geometry().center().x(), editor.center().x(), 1);
    EXPECT_EQ(notebook.totalButton()->geometry().right() + 1, width - 16);
    EXPECT_EQ(notebook.totalText(), "Total 2");

    // The tips name the keys the way the menus do.
    EXPECT_EQ(notebook.helpButton()->hoverText(),
              QStringLiteral("Shortcuts and Examples (Ctrl+?)"));
    EXPECT_EQ(notebook.aboutButton()->hoverText(), QStringLiteral("About DEVEV"));
    EXPECT_EQ(notebook.settingsButton()->hoverText(), QStringLiteral("Settings (Ctrl+,)"));
}

TEST(NotebookLayout, InANarrowWindowTheSaveLabelGivesWayFirst)
{
    NotebookHarness harness({420, 300});
    harness.launch();
    NotebookController &notebook = harness.notebook();
    type(&harness.editor(), "1");
    notebook.flashStatus("A very long message that cannot fit beside the rates label at all");
    const QRect save = notebook.saveLabel()->geometry();
    const QRect rates = notebook.ratesButton()->geometry();
    EXPECT_LT(save.width(), notebook.saveLabel()->sizeHint().width());
    EXPECT_LE(save.right() + 1, rates.left() - 12);
    EXPECT_EQ(rates.width(), notebook.ratesButton()->sizeHint().width());
    EXPECT_EQ(notebook.totalButton()->width(), notebook.totalButton()->sizeHint().width());
}

TEST(NotebookLayout, ReduceTransparencyMakesTheTintOpaqueAndHidesTheBackdrop)
{
    NotebookHarness harness;
    harness.launch();
    harness.notebook().setReduceTransparency(true);
    EXPECT_TRUE(harness.notebook().tintView()->solid());
    EXPECT_TRUE(harness.notebook().effectView()->isHidden());
    harness.notebook().setReduceTransparency(false);
    EXPECT_FALSE(harness.notebook().tintView()->solid());
    EXPECT_FALSE(harness.notebook().effectView()->isHidden());
}

TEST(NotebookLayout, FlashedMessagesGiveTheLabelBackToTheSaveStatus)
{
    NotebookHarness harness;
    harness.launch();
    NotebookController &notebook = harness.notebook();
    notebook.flashStatus("first");
    spinEventLoop(1000);
    notebook.flashStatus("second");
    // The first message's time ends while the second shows: the second stays.
    spinEventLoop(2300);
    EXPECT_EQ(notebook.saveLabel()->text(), "second");
    ASSERT_TRUE(spinUntil([&] { return notebook.saveLabel()->text() == "Saved"; }, 3000));
}

} // namespace
} // namespace devev::testing
