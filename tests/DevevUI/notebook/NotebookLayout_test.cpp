#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/TintView.h"
#include "chrome/WordmarkLabel.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

// Where a view stands in the window's content, whatever holds it.
QRect placed(const NotebookController &notebook, const QWidget *view)
{
    return {view->mapTo(notebook.rootView(), QPoint(0, 0)), view->size()};
}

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
    EXPECT_EQ(notebook.shell().wordmark()->geometry().center().x(), width / 2);
    EXPECT_NEAR(notebook.shell().wordmark()->geometry().center().y(), 14, 1);
    EXPECT_EQ(notebook.shell().helpButton()->geometry(), QRect(width - 14 - 18, 5, 18, 18));
    EXPECT_EQ(notebook.shell().aboutButton()->geometry(),
              QRect(width - 14 - 18 - 8 - 18, 5, 18, 18));

    // The editor from 32 down to 6 above the status line, across the whole width.
    const QRect editor = notebook.textView()->geometry();
    EXPECT_EQ(editor.top(), 32);
    EXPECT_EQ(editor.left(), 0);
    EXPECT_EQ(editor.width(), width);
    const QRect save = placed(notebook, notebook.statusLine().saveLabel());
    EXPECT_EQ(editor.bottom() + 1, save.top() - 6);
    EXPECT_EQ(save.bottom() + 1, height - 9);

    // Gear at 12, the save label 12 right of it, the rates label centred under the editor, the
    // total 16 from the right edge.
    EXPECT_EQ(placed(notebook, notebook.statusLine().settingsButton()).left(), 12);
    EXPECT_EQ(save.left(), 44);
    EXPECT_NEAR(placed(notebook, notebook.statusLine().ratesButton()).center().x(),
                editor.center().x(), 1);
    EXPECT_EQ(placed(notebook, notebook.statusLine().totalButton()).right() + 1, width - 16);
    EXPECT_EQ(notebook.results().totalText(), "Total 2");

    // The tips name the keys the way the menus do.
    EXPECT_EQ(notebook.shell().helpButton()->hoverText(),
              QStringLiteral("Shortcuts and Examples (Ctrl+?)"));
    EXPECT_EQ(notebook.shell().aboutButton()->hoverText(), QStringLiteral("About DEVEV"));
    EXPECT_EQ(notebook.statusLine().settingsButton()->hoverText(),
              QStringLiteral("Settings (Ctrl+,)"));
    // The wordmark's gesture is named as it works on every desktop here.
    EXPECT_EQ(WordmarkLabel::hintText(), QStringLiteral("Psst. Ctrl + click"));
}

TEST(NotebookLayout, InANarrowWindowTheSaveLabelGivesWayFirst)
{
    NotebookHarness harness({420, 300});
    harness.launch();
    NotebookController &notebook = harness.notebook();
    type(&harness.editor(), "1");
    notebook.statusLine().flashStatus(
        "A very long message that cannot fit beside the rates label at all");
    const QRect save = notebook.statusLine().saveLabel()->geometry();
    const QRect rates = notebook.statusLine().ratesButton()->geometry();
    EXPECT_LT(save.width(), notebook.statusLine().saveLabel()->sizeHint().width());
    EXPECT_LE(save.right() + 1, rates.left() - 12);
    EXPECT_EQ(rates.width(), notebook.statusLine().ratesButton()->sizeHint().width());
    EXPECT_EQ(notebook.statusLine().totalButton()->width(),
              notebook.statusLine().totalButton()->sizeHint().width());
}

TEST(NotebookLayout, ReduceTransparencyMakesTheTintOpaqueAndHidesTheBackdrop)
{
    NotebookHarness harness;
    harness.launch();
    harness.notebook().shell().setReduceTransparency(true);
    EXPECT_TRUE(harness.notebook().shell().tintView()->solid());
    EXPECT_TRUE(harness.notebook().shell().effectView()->isHidden());
    harness.notebook().shell().setReduceTransparency(false);
    EXPECT_FALSE(harness.notebook().shell().tintView()->solid());
    EXPECT_FALSE(harness.notebook().shell().effectView()->isHidden());
}

TEST(NotebookLayout, FlashedMessagesGiveTheLabelBackToTheSaveStatus)
{
    NotebookHarness harness;
    harness.launch();
    NotebookController &notebook = harness.notebook();
    auto scheduler = std::make_shared<platform::ManualScheduler>();
    notebook.setScheduler(scheduler);
    StatusLine &status = notebook.statusLine();
    status.flashStatus("first");
    scheduler->advance(1000ms);
    status.flashStatus("second");
    // The first message's time ends while the second shows: the second stays.
    scheduler->advance(2300ms);
    EXPECT_EQ(status.saveLabel()->text(), "second");
    // The second one's three seconds end.
    scheduler->advance(700ms);
    EXPECT_EQ(status.saveLabel()->text(), "Saved");
}

} // namespace
} // namespace devev::testing
