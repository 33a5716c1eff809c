#include "LongTexts.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookTextView.h"
#include "notebook/StatusLine.h"
#include "platform/SystemClock.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QScrollBar>

namespace devev::testing {
namespace {

bool caretOnScreen(NotebookTextView &editor)
{
    return editor.viewport()->rect().contains(editor.caretBox().center());
}

// A pasted CSV row of a megabyte: one line without a single break opportunity. Its sheet opens
// (at every launch, as the open sheet), takes keys at its end and scrolls to its start.
TEST(NotebookLongLines, AMegabyteLineOpensTakesKeysAndScrolls)
{
    NotebookHarness harness;
    const QString row = csvOfLength(1 << 20);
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

// The editor's text is held by nothing else between keystrokes (not the evaluation, not the
// store's edit waiting to be written), so that a key changes it in place rather than copying a
// long sheet whole; what the store writes is still the text as typed.
TEST(NotebookLongSheets, AKeyLeavesTheTextToTheEditorAlone)
{
    NotebookHarness harness;
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("%1 kg to lb").arg(i));
    writeFileText(harness.sheetFile(), lines.join(QLatin1Char('\n')));
    harness.launch();
    NotebookTextView &editor = harness.editor();
    editor.setSelectedRange({5, 0});
    for (const char *key : {"7", "\n", "8"}) {
        type(&editor, key);
        EXPECT_TRUE(editor.text().isDetached()) << "after " << key;
    }
    const QString typed = editor.text();
    harness.notebook().notes().flush();
    QFile file(harness.sheetFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), typed);
}

// In the megabyte line the caret moves up and down a row, to a row's start and end, and a page
// down and up, after a key, through the line's pieces: the line is never laid out whole for it.
TEST(NotebookLongLines, TheCaretMovesByRowsInAMegabyteLineWithoutLayingItOutWhole)
{
    NotebookHarness harness;
    writeFileText(harness.sheetFile(),
                  repeatedTo(QStringLiteral("total of 15% off $80 "), 1 << 20));
    harness.launch();
    NotebookTextView &editor = harness.editor();
    editor.setSelectedRange({500000, 0});
    type(&editor, "7");
    const QTextLayout *own = editor.document()->firstBlock().layout();
    // The caret's box in the content, whatever the view's scroll.
    const auto caret = [&] { return editor.caretBox().translated(0, editor.contentOffsetY()); };
    const QRectF typed = caret();

    pressKey(&editor, Qt::Key_Up);
    const QRectF above = caret();
    EXPECT_LT(above.top(), typed.top());
    EXPECT_NEAR(above.left(), typed.left(), 12);
    pressKey(&editor, Qt::Key_Home);
    const int rowStart = editor.selectedRange().location;
    EXPECT_LT(rowStart, 500001);
    EXPECT_EQ(caret().left(), editor.sheetLayout().left());
    pressKey(&editor, Qt::Key_End);
    EXPECT_GT(editor.selectedRange().location, rowStart);
    EXPECT_EQ(caret().top(), above.top());
    pressKey(&editor, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_GT(caret().top(), above.top());
    EXPECT_GT(editor.selectedRange().length, 0);

    type(&editor, "8");
    const QRectF before = caret();
    const int scrolled = editor.verticalScrollBar()->value();
    pressKey(&editor, Qt::Key_PageDown);
    const QRectF pageBelow = caret();
    // A page's rows, give or take one.
    EXPECT_GT(pageBelow.top(), before.top() + editor.viewport()->height() - before.height());
    EXPECT_LT(pageBelow.top(), before.top() + editor.viewport()->height() + before.height());
    EXPECT_NEAR(pageBelow.left(), before.left(), 12);
    EXPECT_EQ(editor.verticalScrollBar()->value(),
              scrolled + editor.verticalScrollBar()->pageStep());
    EXPECT_TRUE(caretOnScreen(editor));
    pressKey(&editor, Qt::Key_PageUp);
    EXPECT_EQ(caret().top(), before.top());
    EXPECT_EQ(own->lineCount(), 0) << "the line was laid out whole";
}

// A sheet of 21,111 lines added from a link opens with its caret at its end, and shows it there
// before any key is pressed.
TEST(NotebookLongSheets, ASheetOpensShowingItsCaretAtItsEnd)
{
    NotebookHarness harness;
    harness.launch();
    QStringList lines;
    for (int i = 0; i < 21111; ++i)
        lines.append(QStringLiteral("%1 kg * 2").arg(i));
    const QString text = lines.join(QLatin1Char('\n'));
    const PageLibrary::Page page = harness.library().create(platform::currentInstant(), false);
    const std::shared_ptr<NoteStore> store = harness.library().store(page.id);
    store->textDidChange(text);
    store->flush();

    harness.notebook().switchTo(store);
    spinEventLoop(1);
    NotebookTextView &editor = harness.editor();
    ASSERT_EQ(editor.text(), text);
    EXPECT_EQ(editor.selectedRange().location, text.size());
    EXPECT_TRUE(caretOnScreen(editor));
    const auto last = editor.lineGeometry().lineMetric(21110);
    ASSERT_TRUE(last);
    const double top = editor.contentOffsetY();
    EXPECT_GE(last->rect.top(), top);
    EXPECT_LE(last->baseline, top + editor.viewport()->height());
}

// A sheet beyond what the window holds opens read-only at once, its beginning shown and the
// reason in the status line; nothing typed, pasted or inserted changes it, and its file stays as
// it was.
TEST(NotebookLongSheets, ASheetTooLargeToEditOpensReadOnlyAndKeepsItsFile)
{
    NotebookHarness harness;
    QByteArray bytes;
    while (bytes.size() <= NoteStore::largestEditableSize)
        bytes += "12 kg + 3 kg\n";
    writeFileText(harness.sheetFile(), QString::fromUtf8(bytes));
    harness.launch();
    NotebookTextView &editor = harness.editor();
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_TRUE(QString::fromUtf8(bytes).startsWith(editor.text()));
    EXPECT_GT(editor.text().size(), 1000000);
    const TruncatingLabel *label = harness.notebook().statusLine().saveLabel();
    EXPECT_TRUE(label->text().startsWith("This sheet is too large to edit"))
        << label->text().toStdString();
    EXPECT_EQ(label->textColor(), Theme::error());
    // In a window of the default size the reason is read up to what it means: it takes the rates
    // status's room.
    EXPECT_TRUE(label->shownText().contains("opens read-only")) << label->shownText().toStdString();

    const QString shown = editor.text();
    type(&editor, "7\n");
    editor.pasteText(QStringLiteral("pasted"));
    EXPECT_FALSE(editor.replaceCharacters({0, 2}, QStringLiteral("99"), {0, 0}, "Edit"));
    harness.notebook().answers().insertReference(0);
    EXPECT_EQ(editor.text(), shown);

    harness.notebook().notes().flush();
    harness.library().flushAll();
    QFile file(harness.sheetFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

// A sheet of exactly the largest editable size opens editable. A key that takes it past that
// size is written as any other, and the status line says, while the text can still be cut, that
// the sheet will open read-only next time; cut back, it says "Saved" again.
TEST(NotebookLongSheets, TypingPastTheEditableSizeSaysTheSheetWillOpenReadOnly)
{
    NotebookHarness harness;
    // Ten long lines without a break opportunity: a row that is laid out in pieces.
    QString largest;
    const QString row = csvOfLength(static_cast<int>(NoteStore::largestEditableSize / 10) - 1);
    for (int i = 0; i < 10; ++i)
        largest += row + QLatin1Char('\n');
    largest += repeatedTo(QStringLiteral("7"), NoteStore::largestEditableSize - largest.size());
    ASSERT_EQ(largest.toUtf8().size(), NoteStore::largestEditableSize);
    writeFileText(harness.sheetFile(), largest);
    harness.launch();
    NotebookTextView &editor = harness.editor();
    ASSERT_FALSE(editor.isReadOnly());
    const TruncatingLabel *label = harness.notebook().statusLine().saveLabel();
    EXPECT_EQ(label->text(), "Saved");

    type(&editor, "8");
    harness.notebook().notes().flush();
    EXPECT_EQ(QFileInfo(harness.sheetFile()).size(), NoteStore::largestEditableSize + 1);
    EXPECT_EQ(label->text(),
              "Saved. This sheet is over 10 MB, so it will open read-only next time");
    EXPECT_EQ(label->textColor(), Theme::error());
    // It is read up to what it means at the window's default size.
    EXPECT_TRUE(label->shownText().endsWith("read-only next time"))
        << label->shownText().toStdString();

    pressKey(&editor, Qt::Key_Backspace);
    harness.notebook().notes().flush();
    EXPECT_EQ(QFileInfo(harness.sheetFile()).size(), NoteStore::largestEditableSize);
    EXPECT_EQ(label->text(), "Saved");
    EXPECT_EQ(label->textColor(), Theme::muted());
}

} // namespace
} // namespace devev::testing
