#include "notebook/NotebookTextView.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <utility>

#include <QFontMetricsF>

namespace devev::testing {
namespace {

// An editor alone, sized like the notebook's.
struct Editor
{
    explicit Editor(int width, double fontSize = 18)
        : view(fontSize)
    {
        view.resize(width, 400);
        view.show();
        view.layoutContainer();
    }
    NotebookTextView view;
};

// A window a million pixels square (as a damaged settings file once restored) is larger than any
// picture the platform can paint it on; painting it must not crash, and the editor goes on.
TEST(NotebookTextViewDrawing, AWindowTooLargeToPaintOnIsSkippedWithoutACrash)
{
    NotebookHarness harness({1'000'000, 1'000'000});
    harness.launch();
    harness.window().show();
    harness.window().activateWindow();
    type(&harness.editor(), QStringLiteral("1 + 2"));
    harness.window().repaint();
    harness.window().resize(749, 516);
    type(&harness.editor(), QStringLiteral("\n3 + 4"));
    harness.window().repaint();
    EXPECT_EQ(harness.editor().text(), QStringLiteral("1 + 2\n3 + 4"));
    EXPECT_FALSE(harness.window().grab().isNull());
}

TEST(NotebookTextViewText, KeepsEveryCharacterOfTheSheetAsItIs)
{
    const QString samples[] = {
        QStringLiteral(""),
        QStringLiteral("a\n"),
        QStringLiteral("5\u00A0kg\nx"),
        QStringLiteral("one\u2028two\nthree"),
        QStringLiteral("old\rmac\nline"),
        QStringLiteral("\r\r\n\n\r"),
        QStringLiteral("tab\there\u2029"),
        QStringLiteral("frame\uFDD0mark\r\n"),
        QStringLiteral("frame\uFDD1mark"),
        QStringLiteral("1 + 2\n\u00A0\u2028\r\r\n\n"),
    };
    for (const QString &sample : samples) {
        SCOPED_TRACE(sample.toStdString());
        Editor editor(600);
        editor.view.setText(sample);
        QString expected = sample;
        // A paragraph separator and the frame marks are line breaks to the document; nothing
        // else changes.
        for (const char16_t lineBreak : {u'\u2029', u'\uFDD0', u'\uFDD1'})
            expected.replace(QChar(lineBreak), QLatin1Char('\n'));
        EXPECT_EQ(SheetMirror::keepsAsGiven(sample), expected == sample);
        EXPECT_EQ(editor.view.text(), expected);
        // The text is the document's own, character for character.
        QString documentText = editor.view.document()->toRawText().left(
            editor.view.document()->characterCount() - 1);
        documentText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        for (qsizetype at = 0; at < documentText.size(); ++at) {
            if (documentText[at] == QChar::LineSeparator && expected[at] == QLatin1Char('\r'))
                documentText[at] = QLatin1Char('\r');
        }
        EXPECT_EQ(documentText, expected);
        editor.view.layoutContainer();
        EXPECT_EQ(editor.view.lineGeometry().lineCount(), expected.count(QLatin1Char('\n')) + 1);
        EXPECT_EQ(editor.view.lineGeometry().lineMetrics().size(),
                  static_cast<std::size_t>(expected.count(QLatin1Char('\n')) + 1));
    }
}

TEST(NotebookTextViewText, TypingAfterALoneCarriageReturnKeepsIt)
{
    Editor editor(600);
    editor.view.setText(QStringLiteral("a\rb"));
    editor.view.setSelectedRange({3, 0});
    type(&editor.view, "c\nd");
    EXPECT_EQ(editor.view.text(), QStringLiteral("a\rbc\nd"));
}

TEST(NotebookTextViewText, StaysTheSheetsExactTextThroughEditsAndTheirUndo)
{
    // Edits anywhere, with line feeds, lone carriage returns and U+2028 in what is replaced and
    // what replaces it; the text after each is the text a plain string gets from the same edits.
    Editor editor(600);
    UndoHistory history;
    editor.view.setUndoHistory(&history);
    QString model = QStringLiteral("5 kg\rnote\n\n12 \u2028 + 3\nx = 4\r\ny");
    editor.view.setText(model);
    const QString pieces[] = {
        QStringLiteral("a"), QStringLiteral("\n"),     QStringLiteral("\r"),
        QStringLiteral("€"), QStringLiteral("\u2028"), QStringLiteral("7\n\r8"),
        QString(),           QStringLiteral("\n\n"),   QStringLiteral(" \u00A0"),
    };
    std::mt19937 random(11);
    QStringList before;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        if (step % 7 == 6 && !before.isEmpty()) {
            editor.view.undo();
            model = before.takeLast();
        } else {
            const auto size = static_cast<std::uint32_t>(model.size());
            const qsizetype at = random() % (size + 1);
            const qsizetype length = random() % (std::min<std::uint32_t>(3, size - at) + 1);
            const QString &piece = pieces[random() % std::size(pieces)];
            ASSERT_TRUE(editor.view.replaceCharacters({at, length}, piece, {at, 0}, "Edit"));
            // An edit that changes nothing is no undo step.
            const QString after = QString(model).replace(at, length, piece);
            if (after != model)
                before.append(std::exchange(model, after));
        }
        ASSERT_EQ(editor.view.text(), model);
        ASSERT_EQ(editor.view.document()->blockCount(), model.count(QLatin1Char('\n')) + 1);
    }
}

TEST(NotebookTextViewText, EditsAndSelectionMovesReachEveryListenerAndFormatsNone)
{
    Editor editor(600);
    QStringList heard;
    int secondListener = 0;
    QObject::connect(&editor.view, &NotebookTextView::sheetTextChanged,
                     [&] { heard << QStringLiteral("text"); });
    QObject::connect(&editor.view, &NotebookTextView::sheetSelectionChanged,
                     [&] { heard << QStringLiteral("selection"); });
    QObject::connect(&editor.view, &NotebookTextView::sheetTextChanged, [&] { ++secondListener; });

    // A whole new text and a change of fonts are no edits of the sheet.
    editor.view.setText(QStringLiteral("12"));
    editor.view.setFontSize(22);
    EXPECT_TRUE(heard.isEmpty()) << heard.join(' ').toStdString();

    editor.view.setSelectedRange({1, 0});
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.count(QStringLiteral("selection")), heard.size());

    // An edit is announced once, before the selection it leaves.
    const struct
    {
        const char *name;
        std::function<void()> edit;
    } edits[] = {
        {"typing", [&] { type(&editor.view, "3"); }},
        {"command",
         [&] {
             editor.view.replaceCharacters({0, 1}, QStringLiteral("9"), {1, 0}, "Replace");
         }},
        {"paste", [&] { editor.view.pasteText(QStringLiteral("4")); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        heard.clear();
        secondListener = 0;
        edit();
        ASSERT_GE(heard.size(), 2);
        EXPECT_EQ(heard.count(QStringLiteral("text")), 1);
        EXPECT_EQ(heard.indexOf(QStringLiteral("text")), 0);
        EXPECT_EQ(heard.last(), QStringLiteral("selection"));
        EXPECT_EQ(secondListener, 1);
    }
    EXPECT_EQ(editor.view.text(), QStringLiteral("9432"));
}

TEST(NotebookTextViewText, ReadingFormTurnsCrlfIntoLineFeedsOnly)
{
    EXPECT_EQ(SheetText::readingForm("a\r\nb\r\n"), "a\nb\n");
    EXPECT_EQ(SheetText::readingForm("a\rb\r\r\nc"), "a\rb\r\nc");
    EXPECT_EQ(SheetText::readingForm("plain"), "plain");
}

TEST(NotebookTextViewText, DifferenceFindsTheSmallestReplacement)
{
    struct Case
    {
        QString before;
        QString after;
        qsizetype hint;
        SheetText::Change change;
    };
    const Case cases[] = {
        {"", "a", 0, {0, "", "a"}},
        {"ab", "acb", 1, {1, "", "c"}},
        {"aa", "aaa", 0, {0, "", "a"}},  // typed at the start: the hint decides
        {"aa", "aaa", -1, {2, "", "a"}}, // no hint: the latest place
        {"abc", "ac", 1, {1, "b", ""}},
        {"hello", "help", 3, {3, "lo", "p"}},
        {"x", "x", 0, {0, "", ""}},
        // A hint before or after the change: the change stays as small as it is.
        {"ab\ncd", "ab\ncd\nef", 2, {5, "", "\nef"}},
        {"abcd", "abXcd", 0, {2, "", "X"}},
        {"aXb", "aYb", 5, {1, "X", "Y"}},
        // A new line among line breaks: at the hint, or the nearest place the texts allow.
        {"a\n\nb", "a\n\n\nb", 2, {2, "", "\n"}},
        {"a\n\nb", "a\n\n\nb", 0, {1, "", "\n"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE((testCase.before + " -> " + testCase.after).toStdString());
        const auto change = SheetText::difference(testCase.before, testCase.after, testCase.hint);
        EXPECT_EQ(change.position, testCase.change.position);
        EXPECT_EQ(change.removed, testCase.change.removed);
        EXPECT_EQ(change.inserted, testCase.change.inserted);
        QString rebuilt = testCase.before;
        rebuilt.replace(change.position, change.removed.size(), change.inserted);
        EXPECT_EQ(rebuilt, testCase.after);
    }
}

// The change between two texts as the plain walk from their start, then from their end, finds it
// (`endFirst`: from their end first, which places it as early as it can stand).
SheetText::Change walkedDifference(const QString &before, const QString &after, bool endFirst)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    const auto sameFromStart = [&](qsizetype limit) {
        qsizetype same = 0;
        while (same < limit && before[same] == after[same])
            ++same;
        return same;
    };
    const auto sameFromEnd = [&](qsizetype limit) {
        qsizetype same = 0;
        while (same < limit && before[before.size() - 1 - same] == after[after.size() - 1 - same])
            ++same;
        return same;
    };
    qsizetype prefix = 0;
    qsizetype suffix = 0;
    if (endFirst) {
        suffix = sameFromEnd(shorter);
        prefix = sameFromStart(shorter - suffix);
    } else {
        prefix = sameFromStart(shorter);
        suffix = sameFromEnd(shorter - prefix);
    }
    return {prefix, before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

TEST(NotebookTextViewText, DifferenceOfLongTextsIsWhatAPlainWalkFindsWhereverTheyPart)
{
    // Long texts are compared a block of units at a time: they part on either side of a block's
    // edge, counted from their start and from their end, at both ends and in the middle.
    QString base;
    for (int i = 0; i < 3 * 4096 + 17; ++i)
        base += QChar(u'a' + i % 23);
    const qsizetype size = base.size();
    const qsizetype places[]
        = {0, 1, 4095, 4096, 4097, 8192, size - 4097, size - 4096, size - 4095, size - 1, size};
    for (const qsizetype at : places) {
        QStringList afters;
        afters << QString(base).insert(at, QStringLiteral("XY"))
               << QString(base).insert(at, base.mid(at, 5)); // a repeat: its place is open
        if (at + 3 <= size)
            afters << QString(base).remove(at, 3) << QString(base).replace(at, 1, QChar(u'Z'));
        for (const QString &after : afters) {
            SCOPED_TRACE(std::to_string(at) + ", " + std::to_string(after.size()));
            EXPECT_EQ(SheetText::difference(base, after, -1), walkedDifference(base, after, false));
            EXPECT_EQ(SheetText::difference(base, after, 0), walkedDifference(base, after, true));
            EXPECT_EQ(SheetText::difference(after, base, -1), walkedDifference(after, base, false));
        }
    }
}

TEST(NotebookTextViewGeometry, GutterHasRoomForTwoDigitsAndWidensAt100And1000Lines)
{
    Editor editor(600);
    const double f = editor.view.lineGeometry().fontSize();
    const double digit = editor.view.lineGeometry().digitAdvance();
    struct Case
    {
        int lines;
        int digits;
    };
    for (const Case testCase :
         {Case{1, 2}, Case{99, 2}, Case{100, 3}, Case{999, 3}, Case{1000, 4}}) {
        SCOPED_TRACE(testCase.lines);
        editor.view.setText(QString(testCase.lines - 1, QLatin1Char('\n')));
        editor.view.layoutContainer();
        EXPECT_EQ(editor.view.lineGeometry().lineCount(), testCase.lines);
        EXPECT_EQ(editor.view.lineGeometry().gutterWidth(),
                  std::ceil(testCase.digits * digit + 1.7 * f));
    }
}

TEST(NotebookTextViewGeometry, AWholeTextGoesInWithTheGutterItsLinesNeed)
{
    // A long sheet's lines are placed once, beside the gutter they need, as they go in.
    Editor editor(600);
    const double f = editor.view.lineGeometry().fontSize();
    const double digit = editor.view.lineGeometry().digitAdvance();
    editor.view.setText(QString(999, QLatin1Char('\n')));
    EXPECT_EQ(editor.view.sheetLayout().left(), std::ceil(4 * digit + 1.7 * f));
    editor.view.setText(QStringLiteral("1 + 2"));
    EXPECT_EQ(editor.view.sheetLayout().left(), std::ceil(2 * digit + 1.7 * f));
    // Line breaks the document makes of other characters are counted once the text is in.
    editor.view.setText(QString(99, QChar::ParagraphSeparator));
    editor.view.layoutContainer();
    EXPECT_EQ(editor.view.lineGeometry().lineCount(), 100);
    EXPECT_EQ(editor.view.sheetLayout().left(), std::ceil(3 * digit + 1.7 * f));
}

TEST(NotebookTextViewGeometry, ResultsColumnFollowsItsFractionWithinItsLimits)
{
    struct Case
    {
        int width;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {500, std::nullopt}, {500, 0.9}, {500, 0.1},  {749, std::nullopt},
        {300, std::nullopt}, {300, 0.9}, {1200, 0.5},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.width);
        Editor editor(testCase.width);
        editor.view.setResultsFraction(testCase.fraction);
        const double w = editor.view.lineGeometry().viewWidth();
        const double g = editor.view.lineGeometry().gutterWidth();
        const double room = w - g - 140;
        const double preferred = w * testCase.fraction.value_or(0.372);
        const double expected
            = room < 140 ? std::round((w - g) * 0.5)
                         : std::round(preferred <= 140 ? 140 : std::min(room, preferred));
        EXPECT_EQ(editor.view.lineGeometry().resultsWidth(), expected);
        EXPECT_EQ(editor.view.lineGeometry().dividerX(), w - expected);
        EXPECT_EQ(editor.view.lineGeometry().resultsLeft(),
                  w - expected + std::round(0.8 * std::round(1.1 * 18)));
        EXPECT_EQ(editor.view.lineGeometry().textColumnWidth(),
                  std::max(60.0, w - g - expected - std::round(1.1 * 18)));
    }
}

TEST(NotebookTextViewGeometry, WrappedLinesKeepTheirNumberOnTheFirstRow)
{
    Editor editor(500);
    editor.view.setText(QString(200, QLatin1Char('x')) + "\nnext");
    editor.view.layoutContainer();
    const auto metrics = editor.view.lineGeometry().lineMetrics();
    ASSERT_EQ(metrics.size(), 2u);
    const double rowHeight = metrics[0].rect.height();
    // The second line starts below every row of the first.
    EXPECT_GT(metrics[1].rect.top() - metrics[0].rect.top(), 2 * rowHeight - 1);
    EXPECT_EQ(metrics[0].baseline - metrics[0].rect.top(),
              metrics[1].baseline - metrics[1].rect.top());
    EXPECT_EQ(metrics[0].rect.left(), editor.view.lineGeometry().gutterWidth());
    EXPECT_EQ(metrics[0].rect.top(), std::round(0.7 * 18));
}

TEST(NotebookTextViewGeometry, TruncationKeepsWholeCharactersAndEndsInAnEllipsis)
{
    Editor editor(600);
    const QFont font = editor.view.lineGeometry().editorFont();
    const double ellipsisWidth
        = editor.view.overlay().measure(QStringLiteral("\u2026"), font).width();
    const double oneCharacter
        = editor.view.overlay().measure(QStringLiteral("1\u2026"), font).width();
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        QString text;
        double width;
        QString expected;
    };
    const Case cases[] = {
        {"12345", 1000, "12345"},
        {"12345", oneCharacter, "1" + ellipsis},
        {"12345", ellipsisWidth, ellipsis},
        {"12345", 1, ellipsis},
        {"1", 1, ellipsis},
        // An emoji with a skin tone is one character: it is kept or dropped whole.
        {QStringLiteral("a\U0001F44D\U0001F3FDb"),
         editor.view.overlay().measure("a\u2026", font).width(), "a" + ellipsis},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString());
        EXPECT_EQ(editor.view.overlay().truncate(testCase.text, font, testCase.width),
                  testCase.expected);
    }
}

TEST(NotebookTextViewGeometry, AnswersEndAtTheRightMarginAndPillsStayInsideTheColumn)
{
    Editor editor(600);
    editor.view.setText("1\n2\n3");
    editor.view.layoutContainer();
    editor.view.overlay().setItems({{0, {"10", false}}, {1, {"bad", true}}});
    const auto rect = editor.view.overlay().resultRect(0);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->right(), editor.view.lineGeometry().viewWidth() - std::round(1.2 * 18), 1e-9);
    EXPECT_FALSE(editor.view.overlay().resultRect(1)); // errors are no buttons
    EXPECT_FALSE(editor.view.overlay().resultRect(2)); // no answer
    EXPECT_FALSE(editor.view.overlay().resultRect(7)); // no such line

    const QRectF pill = editor.view.overlay().pillRect(*rect);
    EXPECT_EQ(pill.left(), rect->left() - std::round(0.5 * 18));
    EXPECT_EQ(pill.top(), rect->top() - std::round(0.15 * 18));
    const QRectF wide = editor.view.overlay().pillRect(
        QRectF(editor.view.lineGeometry().dividerX() - 50, 10, 2000, 20));
    EXPECT_EQ(wide.left(), editor.view.lineGeometry().dividerX() + 3);
    EXPECT_EQ(wide.right(), editor.view.lineGeometry().viewWidth() - 2);
}

TEST(NotebookTextViewDrawing, PillColoursFollowHoverAndClickFeedback)
{
    Editor editor(600);
    editor.view.setText("1\n2");
    editor.view.overlay().setItems({{0, {"1", false}}, {1, {"oops", true}}});
    EXPECT_FALSE(editor.view.overlay().pillColor(0));
    editor.view.overlay().setHoveredLine(0);
    EXPECT_EQ(editor.view.overlay().pillColor(0), Theme::lime());
    editor.view.overlay().setHoveredLine(1);
    EXPECT_FALSE(editor.view.overlay().pillColor(1));

    editor.view.overlay().showPillFeedback(ResultsOverlay::PillFeedback::copied, 0);
    EXPECT_EQ(editor.view.overlay().pillColor(0), Theme::copied());
    editor.view.overlay().showPillFeedback(ResultsOverlay::PillFeedback::inserted, 0);
    EXPECT_EQ(editor.view.overlay().pillColor(0),
              Theme::withAlpha(Theme::lime(), Theme::pressedAlpha));
    // Only the newest feedback's timer clears it, after its own 0.25 s.
    ASSERT_TRUE(spinUntil([&] { return !editor.view.overlay().pillFeedback(); }, 10000));

    // An answer turning into an error drops the hover.
    editor.view.overlay().setHoveredLine(0);
    editor.view.overlay().setItems({{0, {"now an error", true}}});
    EXPECT_FALSE(editor.view.overlay().hoveredLine());
}

TEST(UndoHistory, UndoAndRedoWalkTheActionsInOrder)
{
    UndoHistory history;
    QStringList log;
    const auto record = [&](const QString &name) {
        history.registerAction(
            {name, [&, name] { log << "undo " + name; }, [&, name] { log << "redo " + name; }});
    };
    record("A");
    record("B");
    EXPECT_EQ(history.undoActionName(), "B");
    history.undo();
    history.undo();
    history.undo(); // nothing left
    history.redo();
    EXPECT_EQ(log, QStringList({"undo B", "undo A", "redo A"}));
    record("C"); // a new action drops what could be redone
    EXPECT_FALSE(history.canRedo());
    history.removeAllActions();
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.topSerial(), 0u);
}

} // namespace
} // namespace devev::testing
