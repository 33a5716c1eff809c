/*
 * Checks how line breaks enter the sheet, from keys or from a loaded file, and that the text, line
 * count, results, spacing and saved file agree about them. Each test drives the editor of a
 * NotebookHarness and reads its text back. A prepared sheet file has to be in place before launch,
 * which loads it, and notes().flush() writes pending text before the file is compared.
 */
#include "chrome/TruncatingLabel.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// Every line's first row is as tall as the first line's: the spacing between lines never drops.
void expectEvenLineSpacing(NotebookTextView &editor)
{
    const auto metrics = editor.lineGeometry().lineMetrics();
    ASSERT_FALSE(metrics.empty());
    for (const auto &metric : metrics) {
        SCOPED_TRACE(metric.index);
        // This suits only sheets whose lines do not wrap: a wrapped line would either be taller
        // itself or push the next line's top below its first row.
        EXPECT_DOUBLE_EQ(metric.rect.height(), metrics.front().rect.height());
        if (metric.index > 0) {
            const auto &previous = metrics[static_cast<std::size_t>(metric.index - 1)];
            EXPECT_DOUBLE_EQ(metric.rect.top(), previous.rect.bottom());
        }
    }
}

TEST(EditorKeys, ReturnOnABlankLineKeepsTheBlankLineAndTheTotalStopsAtIt)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "10\n20\nTotal\n\n5\nTotal");

    EXPECT_EQ(editor.text(), "10\n20\nTotal\n\n5\nTotal");
    EXPECT_EQ(editor.lineGeometry().lineCount(), 6);
    EXPECT_EQ(harness.notebook().results().displayed().at(2), "30");
    EXPECT_EQ(harness.notebook().results().displayed().at(5), "5");
    expectEvenLineSpacing(editor);

    harness.notebook().notes().flush();
    EXPECT_EQ(fileText(harness.sheetFile()), "10\n20\nTotal\n\n5\nTotal");
}

TEST(EditorKeys, EveryReturnInsertsALineFeedFromTheFirstOnAnEmptySheet)
{
    const struct
    {
        const char *typed;
        const char *text;
    } rows[] = {
        {"\n", "\n"},
        {"\n\n\n", "\n\n\n"},
        {"\n\n1", "\n\n1"},
        {"1\n\n\n2\n", "1\n\n\n2\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        // A new harness for each row makes every case begin on an empty sheet.
        NotebookHarness harness;
        harness.launch();
        type(&harness.editor(), row.typed);
        EXPECT_EQ(harness.editor().text(), row.text);
        expectEvenLineSpacing(harness.editor());
    }
}

TEST(EditorKeys, ShiftReturnAndTheKeypadEnterInsertALineFeedLikeReturn)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
    } rows[] = {
        {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        NotebookHarness harness;
        harness.launch();
        NotebookTextView &editor = harness.editor();
        type(&editor, "1");
        // The key event carries a carriage return as its text, yet the sheet must receive a line
        // feed.
        pressKey(&editor, row.key, row.modifiers, QStringLiteral("\r"));
        type(&editor, "2");
        EXPECT_EQ(editor.text(), "1\n2");
        EXPECT_EQ(editor.lineGeometry().lineCount(), 2);
        EXPECT_EQ(harness.notebook().results().displayed().at(1), "2");
        expectEvenLineSpacing(editor);
    }
}

TEST(EditorKeys, ReturnIsOneUndoableTypingStep)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "7\n\n");
    EXPECT_EQ(editor.text(), "7\n\n");
    // One undo takes out the digit and both line feeds together, so Return must not close the
    // typing step it falls in.
    pressKey(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "");
    pressKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.text(), "7\n\n");
}

TEST(EditorKeys, LineSeparatorsAndLoneCarriageReturnsOfALoadedSheetStayAndDrawOnOneRow)
{
    const QString sheets[] = {
        QStringLiteral("1\u20282\n3"),
        QStringLiteral("1\r2\n3"),
    };
    for (const QString &sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        NotebookHarness harness;
        writeFileText(harness.sheetFile(), sheet);
        harness.launch();
        NotebookTextView &editor = harness.editor();
        EXPECT_EQ(editor.text(), sheet);
        // Two lines, not three: neither the line separator nor the lone carriage return parts the
        // 1 from the 2, only the line feed before the 3 does.
        ASSERT_EQ(editor.lineGeometry().lineCount(), 2);

        // The first line's answer or error is drawn on its first row, never broken over two.
        ASSERT_TRUE(editor.overlay().items().count(0));
        const auto metric = editor.lineGeometry().lineMetric(0);
        ASSERT_TRUE(metric);
        const auto layout = editor.overlay().resultLayout(editor.overlay().items().at(0), *metric);
        // Qt's text layout starts a new row at a line separator, so one carried over from the
        // sheet's line into its answer or error would break the drawn text in two.
        EXPECT_FALSE(layout.text.contains(QChar::LineSeparator));
        EXPECT_FALSE(layout.text.contains(QLatin1Char('\r')));
        EXPECT_FALSE(layout.text.contains(QLatin1Char('\n')));
        EXPECT_LE(layout.rect.height(), metric->rect.height());

        // An edit elsewhere writes the separator back byte for byte.
        editor.setSelectedRange({editor.text().size(), 0});
        // The caret is at the end, so the 4 joins the 3 on the second line, and the saved first
        // line has to come from the text as it was loaded.
        type(&editor, "4");
        harness.notebook().notes().flush();
        EXPECT_EQ(fileText(harness.sheetFile()), sheet + "4");
    }
}

} // namespace
} // namespace devev::testing
