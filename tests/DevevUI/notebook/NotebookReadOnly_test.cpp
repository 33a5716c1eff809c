// A sheet the notebook cannot write looks and answers read-only: a key that would change it says
// why in the status line and changes nothing, its caret neither blinks nor looks like an insertion
// point, and an empty one shows no hint to type. All of it ends once the file reads as a sheet.
#include "chrome/TruncatingLabel.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimerEvent>

namespace devev::testing {
namespace {

// Bytes that are not UTF-8: a file another program is writing, cut inside a character.
const QByteArray tornBytes = "budget 40 \xe2\x82";

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The editor's viewport as the screen shows it, over the window's dark ground.
QImage editorPicture(NotebookTextView &editor)
{
    QImage image(editor.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Theme::tintBase());
    editor.viewport()->render(&image);
    return image;
}

// The pixels where a picture with the caret differs from the same picture without it.
struct CaretPixels
{
    int columns = 0;
    bool allOf(const QColor &color) const
    {
        return !colors.empty()
               && std::all_of(colors.begin(), colors.end(), [&](const QColor &pixel) {
                      return std::abs(pixel.red() - color.red()) < 16
                             && std::abs(pixel.green() - color.green()) < 16
                             && std::abs(pixel.blue() - color.blue()) < 16;
                  });
    }
    std::vector<QColor> colors;
};

// The caret as drawn now: what the picture loses when the editor loses the focus.
CaretPixels caretAsDrawn(NotebookTextView &editor)
{
    const QImage shown = editorPicture(editor);
    editor.clearFocus();
    const QImage hidden = editorPicture(editor);
    editor.setFocus();
    CaretPixels caret;
    std::set<int> columns;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == hidden.pixel(x, y))
                continue;
            columns.insert(x);
            caret.colors.push_back(shown.pixelColor(x, y));
        }
    }
    caret.columns = static_cast<int>(columns.size());
    return caret;
}

// Whether the caret blinks: time passes for the editor's timers, one tick each, and the picture
// changes.
bool caretBlinks(NotebookTextView &editor)
{
    const QImage before = editorPicture(editor);
    for (QObject *part : editor.children()) {
        for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(part)) {
            QTimerEvent tick(timer.timerId);
            QCoreApplication::sendEvent(part, &tick);
        }
    }
    return editorPicture(editor) != before;
}

// Whether some pixel of the area has about the colour.
bool drawsColor(const QImage &image, const QRect &area, const QColor &color)
{
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 24
                && std::abs(pixel.green() - color.green()) < 24
                && std::abs(pixel.blue() - color.blue()) < 24)
                return true;
        }
    }
    return false;
}

// A notebook whose sheet the user typed and saved, with the delays of the status line held still.
struct TypedSheet
{
    explicit TypedSheet(const QString &text = "rent = 1200\nfood = 300")
    {
        harness.launch();
        harness.notebook().setScheduler(clock);
        type(&harness.editor(), text);
        harness.notebook().notes().flush();
    }

    // Another program leaves the file cut inside a character; the window looks.
    void tearFile()
    {
        writeBytes(harness.sheetFile(), tornBytes);
        harness.notebook().takeChangesFromDisk();
    }

    // Another program writes the whole file; the window looks.
    void healFile(const QByteArray &bytes)
    {
        writeBytes(harness.sheetFile(), bytes);
        harness.notebook().takeChangesFromDisk();
    }

    NotebookHarness harness;
    std::shared_ptr<platform::ManualScheduler> clock
        = std::make_shared<platform::ManualScheduler>();
};

struct ReadOnlyState
{
    const char *name;
    std::function<void(TypedSheet &)> make;
    bool hasSteps; // the editor keeps the sheet's own undo steps
};

struct RefusedKey
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool needsSteps;
};

TEST(NotebookReadOnly, AKeyThatWouldChangeAReadOnlySheetSaysWhyAndChangesNothing)
{
    const ReadOnlyState states[] = {
        {"its file written in pieces", [](TypedSheet &sheet) { sheet.tearFile(); }, true},
        {"its folder replaced by a file",
         [](TypedSheet &sheet) {
             // What was typed since goes to a file of the data folder, and the sheet takes no more.
             const QString pages = QDir(sheet.harness.dataDirectory()).filePath("pages");
             ASSERT_TRUE(QDir(pages).removeRecursively());
             writeBytes(pages, "not a folder");
             type(&sheet.harness.editor(), "\ntrip = 40");
             sheet.harness.notebook().notes().flush();
         },
         true},
        {"opened while its file cannot be read",
         [](TypedSheet &sheet) {
             sheet.tearFile();
             PageLibrary &library = sheet.harness.library();
             const QString torn = library.selectedID().value();
             NotebookController &notebook = sheet.harness.notebook();
             notebook.switchTo(library.store(library.create(Instant(1), false).id));
             notebook.switchTo(library.store(torn));
         },
         false},
    };
    const RefusedKey keys[] = {
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", false},
        {"a digit on the keypad", Qt::Key_5, Qt::KeypadModifier, "5", false},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", false},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", false},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", false},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, {}, false},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", false},
        {"Paste", Qt::Key_V, Qt::ControlModifier, {}, false},
        {"Cut", Qt::Key_X, Qt::ControlModifier, {}, false},
        {"Undo", Qt::Key_Z, Qt::ControlModifier, {}, true},
    };
    for (const ReadOnlyState &state : states) {
        SCOPED_TRACE(state.name);
        TypedSheet sheet;
        state.make(sheet);
        NotebookTextView &editor = sheet.harness.editor();
        NoteStore &store = sheet.harness.notebook().notes();
        ASSERT_EQ(store.status().kind, NoteStore::Status::Kind::readOnly);
        ASSERT_TRUE(editor.isReadOnly());
        const QString reason = store.statusText();
        TruncatingLabel &label = *sheet.harness.notebook().statusLine().saveLabel();
        const QString text = editor.text();
        const QByteArray file = readBytes(sheet.harness.sheetFile());
        editor.setSelectedRange({0, 4});
        const NotebookTextView::TextRange selection = editor.selectedRange();
        const QString undoName = sheet.harness.notebook().undo().undoActionName();
        ASSERT_EQ(!undoName.isEmpty(), state.hasSteps);

        for (const RefusedKey &key : keys) {
            SCOPED_TRACE(key.name);
            if (key.needsSteps && !state.hasSteps)
                continue;
            // The label shows something else when the key comes.
            sheet.harness.notebook().statusLine().showConfirmation("Copied 1,200");
            pressKey(&editor, key.key, key.modifiers, key.text);
            EXPECT_EQ(label.text(), reason);
            EXPECT_EQ(label.textColor(), Theme::error());
            EXPECT_EQ(editor.text(), text);
            EXPECT_EQ(editor.selectedRange(), selection);
            EXPECT_EQ(sheet.harness.notebook().undo().undoActionName(), undoName);
            EXPECT_EQ(store.status().kind, NoteStore::Status::Kind::readOnly);
            EXPECT_EQ(readBytes(sheet.harness.sheetFile()), file);
        }

        // Keys that read, move and select are no edits: they say nothing, and the caret moves.
        sheet.harness.notebook().statusLine().showConfirmation("Copied 1,200");
        for (const int key : {Qt::Key_End, Qt::Key_Home, Qt::Key_Right, Qt::Key_Down})
            pressKey(&editor, key);
        pressKey(&editor, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(label.text(), "Copied 1,200");
        if (!text.isEmpty()) {
            EXPECT_EQ(editor.selectedRange().length, 1);
            EXPECT_GT(editor.selectedRange().location, 0);
        }
        EXPECT_EQ(editor.text(), text);
    }
}

TEST(NotebookReadOnly, AReadOnlySheetsCaretIsSteadyThinAndDimUntilItsFileReadsAgain)
{
    TypedSheet sheet;
    NotebookTextView &editor = sheet.harness.editor();
    ASSERT_TRUE(editor.hasFocus());
    const CaretPixels typing = caretAsDrawn(editor);
    EXPECT_TRUE(typing.allOf(Theme::text()));
    EXPECT_EQ(typing.columns, NotebookTextView::caretWidth);
    EXPECT_TRUE(caretBlinks(editor));

    // It turns read-only while the editor has the focus: the caret stays, for the keys that
    // still move and select, and shows it takes no typing.
    sheet.tearFile();
    ASSERT_TRUE(editor.isReadOnly());
    const CaretPixels reading = caretAsDrawn(editor);
    EXPECT_TRUE(reading.allOf(Theme::muted()));
    EXPECT_EQ(reading.columns, NotebookTextView::readOnlyCaretWidth);
    EXPECT_FALSE(caretBlinks(editor));

    sheet.healFile("rent = 1200\nfood = 300\ntrip = 40");
    ASSERT_FALSE(editor.isReadOnly());
    const CaretPixels again = caretAsDrawn(editor);
    EXPECT_TRUE(again.allOf(Theme::text()));
    EXPECT_EQ(again.columns, NotebookTextView::caretWidth);
    EXPECT_TRUE(caretBlinks(editor));
}

TEST(NotebookReadOnly, ASheetOpenedReadOnlyHasTheDimSteadyCaretToo)
{
    NotebookHarness harness;
    writeBytes(harness.sheetFile(), tornBytes);
    harness.launch();
    NotebookTextView &editor = harness.editor();
    ASSERT_TRUE(editor.isReadOnly());
    const CaretPixels caret = caretAsDrawn(editor);
    EXPECT_TRUE(caret.allOf(Theme::muted()));
    EXPECT_EQ(caret.columns, NotebookTextView::readOnlyCaretWidth);
    EXPECT_FALSE(caretBlinks(editor));
}

TEST(NotebookReadOnly, AnEmptyReadOnlySheetShowsNoHintUntilItsFileReadsAgain)
{
    NotebookHarness harness;
    writeBytes(harness.sheetFile(), tornBytes);
    harness.launch();
    NotebookTextView &editor = harness.editor();
    ASSERT_TRUE(editor.isReadOnly());
    ASSERT_EQ(editor.text(), "");

    const auto first = editor.lineGeometry().lineMetric(0);
    ASSERT_TRUE(first);
    // The hint's lines, right of the caret, in their colour: muted at 0.55 over the dark ground.
    const QRect hintArea(static_cast<int>(first->rect.left()) + 10,
                         static_cast<int>(first->rect.top()), 200,
                         static_cast<int>(first->rect.height() * 4));
    const QColor muted = Theme::muted();
    const QColor ground = Theme::tintBase();
    const auto blend
        = [](int a, int b) { return static_cast<int>(std::lround(a * 0.55 + b * 0.45)); };
    const QColor hint(blend(muted.red(), ground.red()), blend(muted.green(), ground.green()),
                      blend(muted.blue(), ground.blue()));
    EXPECT_FALSE(drawsColor(editorPicture(editor), hintArea, hint));

    // The file reads again, empty: the sheet takes typing, and the hint is back.
    writeBytes(harness.sheetFile(), "");
    harness.notebook().takeChangesFromDisk();
    ASSERT_FALSE(editor.isReadOnly());
    EXPECT_TRUE(drawsColor(editorPicture(editor), hintArea, hint));
}

} // namespace
} // namespace devev::testing
