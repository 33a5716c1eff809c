#include "LongTexts.h"
#include "notebook/BlockHeights.h"
#include "notebook/NotebookTextView.h"
#include "notebook/SheetLayout.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace devev::testing {
namespace {

// --- Heights and where lines start -----------------------------------------------------------

TEST(BlockHeights, SumsAndFindsLinesAsAPlainListWouldThroughEdits)
{
    BlockHeights heights;
    std::vector<std::int32_t> plain;
    std::mt19937 random(7);
    const auto check = [&] {
        ASSERT_EQ(heights.size(), plain.size());
        std::int64_t top = 0;
        for (std::size_t line = 0; line < plain.size(); ++line) {
            ASSERT_EQ(heights.top(line), top) << line;
            // The line holds its own top and every height up to just before its bottom.
            ASSERT_EQ(heights.lineAt(top), line);
            ASSERT_EQ(heights.lineAt(top + plain[line] - 1), line);
            top += plain[line];
        }
        ASSERT_EQ(heights.total(), top);
        if (!plain.empty()) {
            EXPECT_EQ(heights.lineAt(-5), 0u);
            EXPECT_EQ(heights.lineAt(top + 1000), plain.size() - 1);
        }
    };
    for (int step = 0; step < 300; ++step) {
        const std::size_t size = plain.size();
        if (step % 3 == 0 || size == 0) {
            // A splice somewhere: lines replaced, inserted or removed.
            const std::size_t first = size == 0 ? 0 : random() % (size + 1);
            const std::size_t removed
                = size == first ? 0 : random() % std::min<std::size_t>(4, size - first + 1);
            std::vector<std::int32_t> inserted(random() % 5);
            for (auto &height : inserted)
                height = 64 * (1 + static_cast<std::int32_t>(random() % 4));
            heights.splice(first, removed, inserted);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(first),
                        plain.begin() + static_cast<std::ptrdiff_t>(first + removed));
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(),
                         inserted.end());
        } else {
            const std::size_t line = random() % size;
            const std::int32_t height = 64 * (1 + static_cast<std::int32_t>(random() % 5));
            heights.set(line, height);
            plain[line] = height;
        }
        check();
        if (HasFatalFailure())
            return;
    }
}

// Long lists, whose sums are kept by groups of lines: splices and heights across the groups'
// ends, runs of lines without height (a group that adds nothing), a whole list replaced at once.
TEST(BlockHeights, SumsAndFindsLinesAsAPlainListWouldAcrossGroupsOfLines)
{
    const std::size_t group = BlockHeights::groupLines;
    BlockHeights heights;
    std::vector<std::int32_t> plain;
    std::mt19937 random(11);
    const auto check = [&] {
        ASSERT_EQ(heights.size(), plain.size());
        std::vector<std::int64_t> tops(1, 0);
        for (const std::int32_t height : plain)
            tops.push_back(tops.back() + height);
        for (std::size_t line = 0; line <= plain.size(); ++line)
            ASSERT_EQ(heights.top(line), tops[line]) << line;
        ASSERT_EQ(heights.total(), tops.back());
        if (plain.empty())
            return;
        // The last line whose top is at most y: past every line of no height at y.
        const auto lineAt = [&](std::int64_t y) -> std::size_t {
            if (y <= 0)
                return 0;
            const auto after = std::upper_bound(tops.begin(), tops.end(), y);
            return std::min<std::size_t>(static_cast<std::size_t>(after - tops.begin()) - 1,
                                         plain.size() - 1);
        };
        for (const std::int64_t top : tops) {
            for (const std::int64_t y : {top - 1, top, top + 1})
                ASSERT_EQ(heights.lineAt(y), lineAt(y)) << y;
        }
        ASSERT_EQ(heights.lineAt(tops.back() + 1000), plain.size() - 1);
    };
    const auto randomHeight = [&] {
        // One in four lines has no height.
        return random() % 4 == 0 ? 0 : 64 * (1 + static_cast<std::int32_t>(random() % 5));
    };
    struct Splice
    {
        const char *name;
        std::size_t first;
        std::size_t removed;
        std::size_t inserted;
        bool flat = false; // every inserted line of no height
    };
    const Splice splices[] = {
        {"a whole sheet into an empty list", 0, 0, 40 * group + 7},
        {"lines across a group's end", 3 * group - 2, 5, 9},
        {"lines taken out across several groups", group + 5, 4 * group, 0},
        {"groups of lines of no height", 2 * group, 0, 3 * group, true},
        {"one line at the very end", 1u << 20, 0, 1},
        {"the first line", 0, 1, 0},
        {"exactly one group", 5 * group, group, group},
        {"everything, by a longer list", 0, 1u << 20, 50 * group + 1},
        {"everything, by one line", 0, 1u << 20, 1},
        {"everything, by nothing", 0, 1u << 20, 0},
    };
    for (const Splice &splice : splices) {
        SCOPED_TRACE(splice.name);
        const std::size_t first = std::min(splice.first, plain.size());
        const std::size_t removed = std::min(splice.removed, plain.size() - first);
        std::vector<std::int32_t> inserted(splice.inserted);
        for (auto &height : inserted)
            height = splice.flat ? 0 : randomHeight();
        heights.splice(splice.first, splice.removed, inserted.size(),
                       [&, next = inserted.begin()]() mutable { return *next++; });
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(first),
                    plain.begin() + static_cast<std::ptrdiff_t>(first + removed));
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(),
                     inserted.end());
        ASSERT_NO_FATAL_FAILURE(check());
        // Lines here and there change height, a group's first and last among them.
        for (int i = 0; i < 20 && !plain.empty(); ++i) {
            const std::size_t line
                = i % 2 == 0 ? random() % plain.size() : std::min(plain.size() - 1, i * group - 1);
            const std::int32_t height = randomHeight();
            heights.set(line, height);
            plain[line] = height;
        }
        ASSERT_NO_FATAL_FAILURE(check());
    }
}

// --- Rows of long lines ----------------------------------------------------------------------

// The rows (start, length) of a text word-wrapped as one layout, the platform's own way.
std::vector<std::pair<int, int>> wordWrappedRows(const QString &text, const QFont &font,
                                                 double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> rows;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        rows.emplace_back(row.textStart(), row.textLength());
    }
    layout.endLayout();
    return rows;
}

TEST(SheetLayoutRows, LongLinesBreakWhereWordWrappingTheWholeLineBreaksThem)
{
    const QString cases[] = {
        // A CSV row: no break opportunity anywhere.
        repeatedTo(QStringLiteral("12.5,item7,"), 4000),
        // A log: words and spaces.
        repeatedTo(QStringLiteral("GET /index.html 200 0.31 ms "), 4000),
        // Words, a long run, words again: the run starts on a row of its own.
        repeatedTo(QStringLiteral("total of "), 900) + repeatedTo(QStringLiteral("x"), 2500)
            + repeatedTo(QStringLiteral(" and so on"), 900),
        // A run that ends mid-row, then hyphenated words.
        repeatedTo(QStringLiteral("a"), 1500)
            + repeatedTo(QStringLiteral(" well-known side-by-side"), 800),
        // Separators inside the line break it where they stand.
        repeatedTo(QStringLiteral("5 kg\u2028"), 1200) + repeatedTo(QStringLiteral("y"), 1200),
    };
    const double width = 413;
    QFont font = Theme::editorFont(18);
    // Long lines are set without ligatures; the reference must be too.
    font.setStyleStrategy(QFont::PreferNoShaping);
    for (const QString &text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        ASSERT_GT(text.size(), 1024);
        LaidOutDocument document(text, width + 0);
        EXPECT_EQ(document.rows(0), wordWrappedRows(text, font, width));
    }
}

// --- Lines laid out only when looked at ------------------------------------------------------

// An editor alone, shown, sized like the notebook's.
struct ShownSheetEditor
{
    explicit ShownSheetEditor(const QString &text)
    {
        view.resize(749, 480);
        view.show();
        view.layoutContainer();
        view.setText(text);
        view.layoutContainer();
    }
    SheetLayout &layout() { return view.sheetLayout(); }
    void paint()
    {
        view.viewport()->repaint();
        spinEventLoop(1);
    }
    NotebookTextView view;
};

QString weightLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("%1 kg + %2 g").arg(i).arg(i * 7));
    return lines.join(QLatin1Char('\n'));
}

TEST(SheetLayoutLazy, ALongSheetLaysOutTheLinesOnScreenOnlyAndShowsItsEndAtOnce)
{
    ShownSheetEditor editor(weightLines(20000));
    editor.paint();
    const int onScreen = editor.layout().laidOutCount();
    EXPECT_GT(onScreen, 0);
    EXPECT_LT(onScreen, 40);

    // The caret at the end: the view goes there straight away, without laying out what lies
    // between.
    editor.view.setSelectedRange({editor.view.text().size(), 0});
    editor.view.ensureCursorVisible();
    editor.paint();
    EXPECT_TRUE(editor.view.viewport()->rect().contains(editor.view.cursorRect().center()));
    const auto last = editor.view.lineGeometry().lineMetric(19999);
    ASSERT_TRUE(last);
    EXPECT_GE(last->rect.top(), editor.view.contentOffsetY());
    EXPECT_LE(editor.layout().laidOutCount(), 2 * onScreen + 2);
}

TEST(SheetLayoutLazy, WorkedOutHeightsAreThoseOfTheLaidOutLines)
{
    // Lines of the font's own characters that fit a row are placed exactly without a layout;
    // others (wrapping, other scripts, emoji) are corrected when laid out.
    const QString plain = weightLines(200) + QStringLiteral("\n\n  x = 5\n(3 + 4) * 2 // note");
    ShownSheetEditor plainSheet(plain);
    std::vector<double> tops;
    for (int line = 0; line <= plainSheet.layout().lineCount(); ++line)
        tops.push_back(plainSheet.layout().lineTop(line));
    plainSheet.layout().layOutAll();
    for (int line = 0; line <= plainSheet.layout().lineCount(); ++line)
        EXPECT_EQ(plainSheet.layout().lineTop(line), tops[static_cast<std::size_t>(line)]) << line;

    const QString mixed
        = QStringLiteral("5 kg\n€30 to USD → ≈\n日本語のテキスト\n🙂 ok\n")
          + repeatedTo(QStringLiteral("word "), 400) + QStringLiteral("\nend");
    ShownSheetEditor mixedSheet(mixed);
    mixedSheet.layout().layOutAll();
    const double spacing = mixedSheet.layout().spacing();
    for (int line = 0; line < mixedSheet.layout().lineCount(); ++line) {
        const QTextLayout *laidOut = mixedSheet.layout().laidOutLine(line);
        double height = 0;
        for (int row = 0; row < laidOut->lineCount(); ++row)
            height += laidOut->lineAt(row).height() + spacing;
        EXPECT_DOUBLE_EQ(mixedSheet.layout().lineTop(line + 1) - mixedSheet.layout().lineTop(line),
                         height)
            << line;
    }
}

TEST(SheetLayoutLazy, WorkedOutHeightsFollowTheFontTheSpacingAndTheWrapWidth)
{
    // The font is measured again only when what the measure depends on changes: after each change
    // the worked-out places are still those of the laid-out lines.
    LaidOutDocument sheet(weightLines(60), 700);
    const std::vector<std::function<void()>> changes = {
        [&] { sheet.layout->setFrame(40, 10, 10, 8); },
        [&] { sheet.document.setDefaultFont(Theme::editorFont(24)); },
        [&] { sheet.document.setPageSize(QSizeF(520, -1)); },
        [&] { sheet.layout->setFrame(40, 10, 10, 3); },
        [&] { sheet.layout->setFrame(52, 10, 10, 3); },
        [&] { sheet.document.setDefaultFont(Theme::editorFont(13)); },
        [&] { sheet.document.setPageSize(QSizeF(900, -1)); },
    };
    for (std::size_t step = 0; step < changes.size(); ++step) {
        changes[step]();
        std::vector<double> tops;
        for (int line = 0; line <= sheet.layout->lineCount(); ++line)
            tops.push_back(sheet.layout->lineTop(line));
        sheet.layout->layOutAll();
        for (int line = 0; line <= sheet.layout->lineCount(); ++line)
            ASSERT_EQ(sheet.layout->lineTop(line), tops[static_cast<std::size_t>(line)])
                << "change " << step << ", line " << line;
    }
}

// Lines of every kind the layout places apart, in turn: a short one, one that wraps, one holding a
// lone "\r", one of other scripts, and a blank one.
QStringList linesOfEveryKind(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString kinds[] = {
            QStringLiteral("%1 kg + %2 g").arg(i).arg(i * 7),
            repeatedTo(QStringLiteral("word "), 90 + 37 * (i % 5)),
            QStringLiteral("note\r%1 \u20AC").arg(i),
            QStringLiteral("\u65E5\u672C %1 \U0001F642").arg(i),
            QString(),
        };
        lines.append(kinds[i % 5]);
    }
    return lines;
}

// Many lines an edit brings (another program's change, a paste, their undo) are placed from the
// editor's own text: they stand where the same text set whole places them, lines that wrap, lines
// holding a lone "\r", lines of other scripts and lines long enough to be laid out in pieces
// among them.
TEST(SheetLayoutLazy, ManyLinesAnEditBringsStandWhereTheSameTextSetWholePlacesThem)
{
    QStringList mixedLines = linesOfEveryKind(120);
    // Long lines: one laid out in pieces, one holding Arabic, which is laid out whole.
    mixedLines[60] = repeatedTo(QStringLiteral("12.5,item7,"), 40000);
    mixedLines[61] = repeatedTo(QStringLiteral("12.5,\u0627\u0644,"), 40000);
    const QString mixed = mixedLines.join(QLatin1Char('\n'));
    const QString plain = weightLines(300);
    struct Case
    {
        const char *name;
        QString before;
        qsizetype from;
        qsizetype length;
        QString inserted;
    };
    const qsizetype line200 = plain.indexOf(QStringLiteral("\n200 kg"));
    const Case cases[] = {
        {"added at the end", plain, plain.size(), 0, QLatin1Char('\n') + mixed},
        {"added at the start", plain, 0, 0, mixed + QLatin1Char('\n')},
        {"put in the middle of a line", plain, line200 + 3, 0, mixed},
        {"in place of lines", plain, 40, line200 - 40, mixed},
        {"in place of everything", plain, 0, plain.size(), mixed},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ShownSheetEditor edited(testCase.before);
        // The caret stays on a line of the font's own characters: laid out, it keeps its place.
        edited.view.replaceCharacters({testCase.from, testCase.length}, testCase.inserted, {0, 0},
                                      QStringLiteral("Paste"));
        QString after = testCase.before;
        after.replace(testCase.from, testCase.length, testCase.inserted);
        ASSERT_EQ(edited.view.text(), after);
        ShownSheetEditor whole(after);
        whole.view.setSelectedRange({0, 0});
        ASSERT_EQ(edited.layout().lineCount(), whole.layout().lineCount());
        for (int line = 0; line <= whole.layout().lineCount(); ++line)
            ASSERT_EQ(edited.layout().lineTop(line), whole.layout().lineTop(line)) << line;
        for (int line = 0; line < whole.layout().lineCount(); ++line)
            ASSERT_EQ(edited.layout().pieces(line) != nullptr,
                      whole.layout().pieces(line) != nullptr)
                << line;
    }
}

// A text set whole is placed from the text as given, while the document takes it: its lines stand,
// and are laid out in pieces or not, as when they are read from the document's own text (a text
// holding a paragraph separator, which the document turns into a line break, is). The sheet it
// replaces has as many characters, in other lines, some of them laid out, one in pieces.
TEST(SheetLayoutLazy, ATextSetWholeIsPlacedAsFromTheDocumentsOwnText)
{
    QStringList lines = linesOfEveryKind(90);
    lines[40] = csvOfLength(40000);
    lines[41] = repeatedTo(QStringLiteral("12.5,\u0627\u0644,"), 40000);
    const QString text = lines.join(QLatin1Char('\n'));
    std::reverse(lines.begin(), lines.end());
    const QString before = lines.join(QLatin1Char('\n'));
    ASSERT_EQ(before.size(), text.size());
    // The same text with one line break given as a paragraph separator.
    QString separated = text;
    separated[separated.indexOf(QLatin1Char('\n'), separated.indexOf(QStringLiteral("1 kg")))]
        = QChar::ParagraphSeparator;

    const auto setOver = [&](const QString &given) {
        auto editor = std::make_unique<ShownSheetEditor>(before);
        editor->paint();
        EXPECT_NE(editor->layout().pieces(49), nullptr);
        editor->view.setText(given);
        EXPECT_EQ(editor->view.text(), text);
        // Laid out on screen as the other editor will be, while it is painted.
        editor->paint();
        return editor;
    };
    const std::unique_ptr<ShownSheetEditor> asGiven = setOver(text);
    const std::unique_ptr<ShownSheetEditor> readBack = setOver(separated);
    ASSERT_EQ(asGiven->layout().lineCount(), readBack->layout().lineCount());
    for (int line = 0; line <= readBack->layout().lineCount(); ++line)
        ASSERT_EQ(asGiven->layout().lineTop(line), readBack->layout().lineTop(line)) << line;
    for (int line = 0; line < readBack->layout().lineCount(); ++line)
        ASSERT_EQ(asGiven->layout().pieces(line) != nullptr,
                  readBack->layout().pieces(line) != nullptr)
            << line;
    EXPECT_NE(asGiven->layout().pieces(40), nullptr);

    // A narrower window wraps every line anew, read from the editor's text: they stand as in an
    // editor of that width given the text.
    const double wideHeight = asGiven->layout().contentHeight();
    asGiven->view.resize(613, 480);
    asGiven->view.layoutContainer();
    asGiven->paint();
    ShownSheetEditor narrow{QString()};
    narrow.view.resize(613, 480);
    narrow.view.layoutContainer();
    narrow.view.setText(text);
    narrow.view.layoutContainer();
    narrow.paint();
    ASSERT_GT(asGiven->layout().contentHeight(), wideHeight);
    for (int line = 0; line <= narrow.layout().lineCount(); ++line)
        ASSERT_EQ(asGiven->layout().lineTop(line), narrow.layout().lineTop(line)) << line;
    for (int line = 0; line < narrow.layout().lineCount(); ++line)
        ASSERT_EQ(asGiven->layout().pieces(line) != nullptr,
                  narrow.layout().pieces(line) != nullptr)
            << line;
}

TEST(SheetLayoutLazy, AnEditMovesTheLinesBelowAndLaysOutOnlyWhatItChanged)
{
    ShownSheetEditor editor(weightLines(3000));
    editor.paint();
    const double rowBefore = editor.layout().lineTop(1501) - editor.layout().lineTop(1500);
    const double below = editor.layout().lineTop(2500);
    const int laidOut = editor.layout().laidOutCount();

    // A line break in the middle of line 1500, far off screen.
    const QTextBlock block = editor.view.document()->findBlockByNumber(1500);
    editor.view.replaceCharacters({block.position() + 2, 0}, QStringLiteral("\n"),
                                  {block.position() + 3, 0}, QStringLiteral("Typing"));
    EXPECT_EQ(editor.layout().lineCount(), 3001);
    EXPECT_DOUBLE_EQ(editor.layout().lineTop(2501), below + rowBefore);
    // The caret's line is laid out, to place the caret; nothing else is.
    const int afterEdit = editor.layout().laidOutCount();
    EXPECT_LE(afterEdit, laidOut + 1);

    // Colouring lines off screen lays none of them out; their colours come with their layout.
    editor.view.colorAllLines([](std::int64_t, std::vector<NotebookTextView::Span> &spans) {
        spans.push_back({0, 2, Role::number});
    });
    EXPECT_LE(editor.layout().laidOutCount(), afterEdit);
    const QTextLayout *far = editor.layout().laidOutLine(2800);
    bool coloured = false;
    for (const QTextLayout::FormatRange &range : far->formats())
        coloured = coloured
                   || (range.start == 0 && range.length == 2
                       && range.format.foreground().color() == Theme::number());
    EXPECT_TRUE(coloured);
}

// Whether the line's first `length` characters are drawn as a number.
bool startsWithNumber(const QTextLayout *line, int length)
{
    const QList<QTextLayout::FormatRange> formats = line->formats();
    return std::any_of(formats.begin(), formats.end(), [&](const QTextLayout::FormatRange &range) {
        return range.start == 0 && range.length == length
               && range.format.foreground().color() == Theme::number();
    });
}

// Between an edit and the colouring after it, the evaluation numbers lines otherwise than the
// document: a line laid out meanwhile is laid out plain, and again with its colours when the
// colouring comes, whether or not the colouring names it.
TEST(SheetLayoutLazy, ALineLaidOutBeforeTheColouringAfterAnEditTakesItsColoursFromIt)
{
    ShownSheetEditor editor(weightLines(40));
    // The colours of a line as the evaluation numbers it: a number across its first character.
    const auto firstNumber = [](std::int64_t, std::vector<NotebookTextView::Span> &spans) {
        spans.push_back({0, 1, Role::number});
    };
    const auto numbered = [](const QTextLayout *line) { return startsWithNumber(line, 1); };
    editor.view.colorAllLines(firstNumber);
    ASSERT_TRUE(numbered(editor.layout().laidOutLine(30)));

    // A line inserted at the top: until it is coloured, line 31 of the document is the
    // evaluation's line 30.
    editor.view.replaceCharacters({0, 0}, QStringLiteral("x\n"), {0, 0}, QStringLiteral("Typing"));
    EXPECT_FALSE(numbered(editor.layout().laidOutLine(35)));

    editor.view.colorLines({}, firstNumber);
    EXPECT_TRUE(numbered(editor.layout().laidOutLine(35)));
}

// Scrolling a long sheet from end to end keeps the rows and glyphs of the lines looked at last
// only; a line let go of is laid out again, coloured, when it is looked at again.
TEST(SheetLayoutLazy, ScrollingThroughALongSheetKeepsTheLayoutsOfTheLinesSeenLast)
{
    const int count = 6000;
    ShownSheetEditor editor(weightLines(count));
    editor.view.colorAllLines([](std::int64_t, std::vector<NotebookTextView::Span> &spans) {
        spans.push_back({0, 2, Role::number});
    });
    QScrollBar *bar = editor.view.verticalScrollBar();
    for (int value = 0; value < bar->maximum(); value += editor.view.viewport()->height()) {
        bar->setValue(value);
        editor.paint();
    }
    bar->setValue(bar->maximum());
    editor.paint();
    EXPECT_LT(editor.layout().laidOutCount(), count / 4);

    const auto coloured = [](const QTextLayout *line) { return startsWithNumber(line, 2); };
    const double rowHeight = editor.layout().lineTop(1) - editor.layout().lineTop(0);
    for (const int line : {0, 1, count / 2, count - 1}) {
        SCOPED_TRACE(line);
        const QTextLayout *laidOut = editor.layout().laidOutLine(line);
        ASSERT_EQ(laidOut->lineCount(), 1);
        EXPECT_TRUE(coloured(laidOut));
        EXPECT_DOUBLE_EQ(laidOut->position().y(), editor.layout().lineTop(line));
        EXPECT_DOUBLE_EQ(editor.layout().lineTop(line + 1) - editor.layout().lineTop(line),
                         rowHeight);
    }
    // The first line, let go of long ago, answers a click again.
    bar->setValue(0);
    editor.paint();
    const auto first = editor.view.lineGeometry().lineMetric(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(editor.view
                  .cursorForPosition(QPoint(static_cast<int>(first->rect.left()) + 1,
                                            static_cast<int>(first->baseline)))
                  .position(),
              0);
}

} // namespace
} // namespace devev::testing
