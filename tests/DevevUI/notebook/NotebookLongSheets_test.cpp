#include "notebook/NotebookController.h"
#include "notebook/NotebookTextView.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QScrollBar>

namespace devev::testing {
namespace {

QString csvRow(int length)
{
    QString row;
    for (int i = 0; row.size() < length; ++i)
        row += QString::number(i * 37 % 1000) + QStringLiteral(".5,item") + QString::number(i)
               + QLatin1Char(',');
    row.truncate(length);
    return row;
}

bool caretOnScreen(NotebookTextView &editor)
{
    return editor.viewport()->rect().contains(editor.cursorRect().center());
}

// A pasted CSV row of a megabyte: one line without a single break opportunity. Its sheet opens
// (at every launch, as the open sheet), takes keys at its end and scrolls to its start.
TEST(NotebookLongLines, AMegabyteLineOpensTakesKeysAndScrolls)
{
    NotebookHarness harness;
    const QString row = csvRow(1 << 20);
    writeFileText(harness.sheetFile(), row);
    harness.launch();
    NotebookTextView &editor = harness.editor();
    ASSERT_EQ(editor.text(), row);
    EXPECT_TRUE(caretOnScreen(editor));
    EXPECT_GT(editor.verticalScrollBar()->maximum(), 1000);

    type(&editor, "7");
    EXPECT_EQ(editor.text(), row + QLatin1Char('7'));
    EXPECT_TRUE(caretOnScreen(editor));

    editor.verticalScrollBar()->setValue(0);
    editor.viewport()->repaint();
    const auto first = editor.lineGeometry().lineMetric(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(editor
                  .cursorForPosition(QPoint(static_cast<int>(first->rect.left()) + 1,
                                            static_cast<int>(first->baseline)))
                  .position(),
              0);
}

} // namespace
} // namespace devev::testing
