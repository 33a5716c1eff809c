/*
 * Drives a notebook through key presses, commands, menus and direct calls, then compares the
 * clipboard, the sheet, the undo history and the status line with what is expected. Table-driven
 * tests build a new AnswersFixture inside their loop, so text, clipboard and preferences start
 * over with each row. Samples with brackets pass through marked(), which turns them into plain
 * text and a selection, and expected results may use the same notation. Commands are triggered by
 * name, either on the editor itself or on a CommandSet filled by installCommands(). The last test
 * calls the text helpers directly, with no editor.
 */
#include "AnswersFixture.h"
#include "commands/CommandSet.h"
#include "notebook/AnswerCopy.h"
#include "notebook/LineEdits.h"
#include "notebook/NotebookShell.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;
using Range = NotebookTextView::TextRange;

// The range of a marked stretch: "[" and "]" in the sample mark the selection and are removed.
std::pair<QString, Range> marked(QString sample)
{
    // The opening bracket goes before the closing one is looked up, so both offsets count in the
    // stripped text: "a\nb[]\nc" gives start 3 and end 3, a caret after "b". A sample needs both
    // brackets, since a missing one yields index -1 and a meaningless range.
    const qsizetype start = sample.indexOf(QLatin1Char('['));
    sample.remove(start, 1);
    const qsizetype end = sample.indexOf(QLatin1Char(']'));
    sample.remove(end, 1);
    return {sample, {start, end - start}};
}

TEST(NotebookCopy, ASelectedTotalRowCopiesItsValueAndPartialRowsCopyAsTyped)
{
    struct Row
    {
        const char *sample;
        std::optional<const char *> copied; // absent: the editor copies the plain selection
        // Compared for rows with a copied value; the other rows leave it empty.
        const char *status;
    };
    // A total counts when the selection covers its whole word. Selected alone, it copies as the
    // bare value, without padding or line feed, so "[Total\n]" gives "30". Together with other
    // lines it is replaced in place and the line feeds stay: "[10\n20\nTotal\n]5" gives
    // "10\n20\n30\n". "To[tal]" covers part of the word and is copied as typed.
    const Row rows[] = {
        {"10\n20\n[Total]", "30", "Copied 30"},
        {"10\n20\n[  Total  ]", "30", "Copied 30"},
        {"10\n20\n[Total\n]", "30", "Copied 30"},
        {"10\n[20\nTotal]", "20\n30", "Copied with Total as 30"},
        {"[10\n20\nTotal\n]5", "10\n20\n30\n", "Copied with Total as 30"},
        {"10\n20\nTo[tal]", std::nullopt, ""},
        {"[10\n20]\nTotal", std::nullopt, ""},
        {"10\n20\n[]Total", std::nullopt, ""},
        {"10\nx =\n[Total]", std::nullopt, ""}, // the total has an error: nothing to copy
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sample);
        AnswersFixture fixture;
        const auto [text, range] = marked(QString::fromUtf8(row.sample));
        fixture.typeText(text);
        fixture.editor().setSelectedRange(range);
        // A known earlier content, so a copy that writes nothing can't pass for one that wrote the
        // expected value.
        fixture.clipboard->writeText("before");
        pressKey(&fixture.editor(), Qt::Key_C, Qt::ControlModifier);
        if (row.copied) {
            EXPECT_EQ(fixture.clipboard->text(), QString::fromUtf8(*row.copied));
            EXPECT_EQ(fixture.status(), QString::fromUtf8(row.status));
        } else {
            EXPECT_EQ(fixture.clipboard->text(), text.mid(range.location, range.length));
        }
        EXPECT_EQ(fixture.editor().text(), text);
    }
}

TEST(NotebookCopy, CutCopiesAsCopyDoesThenDeletesTheSelectionAsOneUndoStep)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\nTotal");
    // Lines count from zero here, so 2 is the line holding Total.
    fixture.selectLines(2, 2);
    pressKey(&fixture.editor(), Qt::Key_X, Qt::ControlModifier);
    // The clipboard gets the value 30 while the sheet loses the typed word, so the copied text and
    // the deleted text differ.
    EXPECT_EQ(fixture.clipboard->text(), "30");
    EXPECT_EQ(fixture.editor().text(), "10\n20\n");
    EXPECT_EQ(fixture.notebook().undo().undoActionName(), "Cut");
    // A single undo has to restore the whole word, which shows that the cut was recorded as one
    // step.
    fixture.notebook().undo().undo();
    EXPECT_EQ(fixture.editor().text(), "10\n20\nTotal");

    // A plain selection is cut as typed, keeping the sheet's own characters.
    fixture.editor().setSelectedRange({0, 3});
    fixture.editor().cut();
    EXPECT_EQ(fixture.clipboard->text(), "10\n");
    EXPECT_EQ(fixture.editor().text(), "20\nTotal");
}

TEST(NotebookCopy, PasteInsertsTheClipboardUnlessTheHookTakesItAndIsOffWithoutText)
{
    AnswersFixture fixture;
    NotebookTextView &editor = fixture.editor();
    EXPECT_FALSE(editor.canPaste());
    pressKey(&editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "");

    // The carriage return is dropped on the way in, leaving "\n" as the line end. The answer at
    // index 1 then shows that the paste was evaluated as two lines.
    fixture.clipboard->writeText("4 kg\r\n5 kg");
    EXPECT_TRUE(editor.canPaste());
    pressKey(&editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "4 kg\n5 kg");
    EXPECT_EQ(fixture.notebook().results().displayed().at(1), "5 kg");

    QString offered;
    // Returning true claims the text: the hook sees the clipboard content and the editor inserts
    // nothing, so the sheet below is unchanged.
    editor.onPasteText = [&offered](const QString &text) {
        offered = text;
        return true;
    };
    fixture.clipboard->writeText("devev://sheet");
    editor.paste();
    EXPECT_EQ(offered, "devev://sheet");
    EXPECT_EQ(editor.text(), "4 kg\n5 kg");
}

TEST(NotebookCopy, AnUnavailableClipboardLosesNothingAndClaimsNoCopy)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\nTotal");
    // Lets a passing status note run out before the baseline is read. Otherwise the note could
    // give way to the usual text and the comparisons below would differ for the wrong reason.
    fixture.clock->advance(5s);
    const QString status = fixture.status();
    fixture.clipboard->setAvailable(false);

    fixture.click(fixture.answerPoint(1), Qt::AltModifier);
    EXPECT_EQ(fixture.beeps, 1);
    EXPECT_EQ(fixture.status(), status);

    fixture.selectLines(1, 2);
    // The deletion depends on the clipboard write succeeding. If the cut removed the lines
    // regardless, their text would be in neither place.
    fixture.editor().cut();
    EXPECT_EQ(fixture.editor().text(), "10\n20\nTotal");
    fixture.notebook().answers().copyAllResults();
    // The count is cumulative: one beep from the click on the answer, and one more from the cut
    // and the copy of all results together.
    EXPECT_EQ(fixture.beeps, 2);
    EXPECT_EQ(fixture.status(), status);
    fixture.editor().setSelectedRange({0, 0});
    fixture.editor().paste();
    EXPECT_EQ(fixture.editor().text(), "10\n20\nTotal");
    EXPECT_EQ(fixture.clipboard->writes(), 0);
}

TEST(NotebookCopy, TheEditMenusCommandsReachTheEditorWithItsClipboardAndHistory)
{
    AnswersFixture fixture;
    NotebookTextView &editor = fixture.editor();
    struct Row
    {
        const char16_t *command;
        bool enabled;
    };
    // validateCommand() returns an optional: true or false for a command the editor handles, and
    // no value for one it doesn't, as with "newPage" below.
    auto expectEnabled = [&editor](std::initializer_list<Row> rows) {
        for (const Row &row : rows) {
            SCOPED_TRACE(QString::fromUtf16(row.command).toStdString());
            EXPECT_EQ(editor.validateCommand(row.command), row.enabled);
        }
    };
    // On an empty sheet even selectAll is off, as there is nothing to select.
    expectEnabled({{u"undo", false},
                   {u"redo", false},
                   {u"cut", false},
                   {u"copy", false},
                   {u"paste", false},
                   {u"selectAll", false}});
    EXPECT_EQ(editor.validateCommand(u"newPage"), std::nullopt);

    fixture.typeText("10\n20\nTotal");
    editor.performCommand(u"selectAll");
    // Paste is still off because the clipboard has no text yet; the copy that follows turns it on.
    expectEnabled({{u"undo", true}, {u"cut", true}, {u"copy", true}, {u"paste", false}});
    editor.performCommand(u"copy");
    EXPECT_EQ(fixture.clipboard->text(), "10\n20\n30");
    expectEnabled({{u"paste", true}});
    fixture.selectLines(2, 2);
    editor.performCommand(u"cut");
    EXPECT_EQ(fixture.clipboard->text(), "30");
    EXPECT_EQ(editor.text(), "10\n20\n");
    editor.performCommand(u"undo");
    EXPECT_EQ(editor.text(), "10\n20\nTotal");
    expectEnabled({{u"redo", true}});
    editor.performCommand(u"redo");
    EXPECT_EQ(editor.text(), "10\n20\n");
    // The clipboard still holds "30" from the cut, and redo leaves the caret where Total was, so
    // the pasted line is now a plain number instead of a total.
    editor.performCommand(u"paste");
    EXPECT_EQ(editor.text(), "10\n20\n30");
}

TEST(NotebookCopyAllResults, CopiesEachLineWithItsAnswerAndIsOffWithoutAnswers)
{
    struct Row
    {
        const char *sheet;
        std::optional<const char *> copied;
    };
    // Blank lines at both ends are dropped, a run of them in the middle shrinks to one, and space
    // around a line is trimmed: "  10\t" becomes "10 = 10". Lines without an answer, such as
    // headings and notes, are kept as they are. The answer is appended even after an assignment,
    // hence "x = 4 = 4".
    const Row rows[] = {
        {"# Budget\nRent: 1200\nFood: 300\nTotal",
         "# Budget\nRent: 1200 = 1,200\nFood: 300 = 300\nTotal = 1,500"},
        {"\n\n  10\t\n\n\n\nnote\n20\n\n", "10 = 10\n\nnote\n20 = 20"},
        {"x = 4\nx * 2\n// a comment", "x = 4 = 4\nx * 2 = 8\n// a comment"},
        {"# Only text\nhello there\n", std::nullopt},
        // Errors are no answers to copy.
        {"1 +* 2\nhello", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sheet);
        AnswersFixture fixture;
        CommandSet commands;
        fixture.notebook().installCommands(commands);
        fixture.notebook().setText(QString::fromUtf8(row.sheet));
        fixture.clipboard->writeText("before");
        // The action's enabled state is brought up to date by validate(), so it has to run after
        // the text is set and before the state is read.
        commands.validate();
        EXPECT_EQ(commands.action(u"copyAllResults")->isEnabled(), row.copied.has_value());
        // Triggered even when the action is off; the clipboard must then still read "before".
        commands.trigger(u"copyAllResults");
        if (row.copied) {
            EXPECT_EQ(fixture.clipboard->text(), QString::fromUtf8(*row.copied));
            EXPECT_EQ(fixture.status(), "Copied All Results");
            // The copy note is temporary: after this time the status line shows the notebook's own
            // text again.
            fixture.clock->advance(1500ms);
            EXPECT_EQ(fixture.status(), fixture.notebook().notes().statusText());
        } else {
            EXPECT_EQ(fixture.clipboard->text(), "before");
        }
    }
}

TEST(NotebookCopyAllResults, TheContextMenuGainsTheItemOnceAfterCopy)
{
    AnswersFixture fixture;
    fixture.typeText("10");
    QMenu menu;
    menu.addAction("Cut")->setObjectName("edit-cut");
    menu.addAction("Copy")->setObjectName("edit-copy");
    menu.addAction("Paste")->setObjectName("edit-paste");
    fixture.notebook().answers().extendContextMenu(menu);
    // Extending the same menu twice must add no second item.
    fixture.notebook().answers().extendContextMenu(menu);
    QStringList titles;
    for (QAction *action : menu.actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Copy All Results", "Paste"}));
    // Index 2 is the new item, right after Copy. It works with no selection, since it takes the
    // whole sheet.
    menu.actions()[2]->trigger();
    EXPECT_EQ(fixture.clipboard->text(), "10 = 10");
}

TEST(NotebookCopyAllResults, TheEditorsContextMenuCopiesThroughTheNotebook)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\nTotal");
    fixture.selectLines(2, 2);
    const QPoint at(40, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, fixture.viewport()->mapToGlobal(at));
    QApplication::sendEvent(fixture.viewport(), &event);
    QMenu *menu = nullptr;
    // The event is delivered synchronously, so the handler has to show the menu without blocking
    // for the loop to be reached. The menu isn't returned, so it is picked out as the visible one
    // among the top-level widgets.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<QMenu *>(widget); found && found->isVisible())
            menu = found;
    }
    ASSERT_TRUE(menu);
    QStringList names;
    QAction *copy = nullptr;
    for (QAction *action : menu->actions()) {
        names.append(action->objectName());
        if (action->objectName() == "edit-copy")
            copy = action;
    }
    EXPECT_EQ(names.count("copyAllResults"), 1);
    EXPECT_EQ(names.indexOf("copyAllResults"), names.indexOf("edit-copy") + 1);
    ASSERT_TRUE(copy);
    copy->trigger();
    // The menu's own Copy has to give the total's value too, like the keyboard shortcut; a plain
    // copy would give "Total".
    EXPECT_EQ(fixture.clipboard->text(), "30");
    // A menu left open could be found by a later search for a visible one.
    menu->close();
}

TEST(NotebookLineCommands, MoveLinesUpAndDownAsABlockKeepingTheSelection)
{
    struct Row
    {
        const char *before; // "[" and "]" mark the selection
        bool up;
        const char *after;
    };
    // The selection travels with its lines. In "a\n[b\n]c" it ends at the start of "c", yet "c" is
    // not part of the block: moving up swaps "b" with "a", and the range goes from offset 2 to 0
    // with its length of 2 kept.
    const Row rows[] = {
        {"a\nb[]\nc", true, "b[]\na\nc"},
        {"a\nb[]\nc", false, "a\nc\nb[]"},
        {"[]a\nb", true, "[]a\nb"},  // the first line stays
        {"a\n[b]", false, "a\n[b]"}, // the last line stays
        {"a\n[b\nc]\nd", false, "a\nd\n[b\nc]"},
        {"a\n[b\nc]\nd", true, "[b\nc]\na\nd"},
        {"a\n[b\n]c", true, "[b\n]a\nc"}, // a selection ending after a line feed ends its line
        {"a\nb[]\n", false, "a\n\nb[]"},  // the last line changes places with the empty one
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.before);
        AnswersFixture fixture;
        CommandSet commands;
        fixture.notebook().installCommands(commands);
        const auto [text, selection] = marked(QString::fromUtf8(row.before));
        const auto [expected, expectedSelection] = marked(QString::fromUtf8(row.after));
        fixture.notebook().setText(text);
        fixture.editor().setSelectedRange(selection);
        commands.trigger(row.up ? u"moveLineUp" : u"moveLineDown");
        EXPECT_EQ(fixture.editor().text(), expected);
        EXPECT_EQ(fixture.editor().selectedRange(), expectedSelection);
        if (expected != text) {
            EXPECT_EQ(fixture.notebook().undo().undoActionName(),
                      row.up ? "Move Line Up" : "Move Line Down");
            fixture.notebook().undo().undo();
            EXPECT_EQ(fixture.editor().text(), text);
        } else {
            // A move that changes nothing must leave no undo step. This also relies on setText()
            // leaving none.
            EXPECT_FALSE(fixture.notebook().undo().canUndo());
        }
    }
}

TEST(NotebookLineCommands, MoveLineKeysReachTheCommandsAndAnswersFollow)
{
    AnswersFixture fixture;
    CommandSet commands;
    fixture.notebook().installCommands(commands);
    fixture.typeText("10\n20\n30");
    const auto keys = commands.action(u"moveLineUp")->shortcuts();
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.front(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up));
    commands.trigger(u"moveLineUp");
    EXPECT_EQ(fixture.editor().text(), "10\n30\n20");
    EXPECT_EQ(fixture.notebook().results().displayed().at(1), "30");
    // Typing left the caret at offset 8, two characters into the last line. That line now starts
    // at offset 3, so the caret lands at 5, in the same column.
    EXPECT_EQ(fixture.editor().selectedRange(), (Range{5, 0}));
}

TEST(NotebookLineCommands, InsertLineReferenceTypesLineWithASpaceWhereNeeded)
{
    // A space is added when the caret directly follows "=" or "+", but not after an existing
    // space, an opening parenthesis or at the start of a line. A selection is replaced, so "5
    // +[3]" becomes "5 + line" with the caret at the end.
    const std::pair<const char *, const char *> rows[] = {
        {"10\nx =[]", "10\nx = line[]"},
        {"10\nx = []", "10\nx = line[]"},
        {"10\nsqrt([]", "10\nsqrt(line[]"},
        {"10\n[]", "10\nline[]"},
        {"[]", "line[]"},
        {"10\n5 +[3]", "10\n5 + line[]"},
    };
    for (const auto &[before, after] : rows) {
        SCOPED_TRACE(before);
        AnswersFixture fixture;
        CommandSet commands;
        fixture.notebook().installCommands(commands);
        const auto [text, selection] = marked(QString::fromUtf8(before));
        const auto [expected, expectedSelection] = marked(QString::fromUtf8(after));
        fixture.notebook().setText(text);
        fixture.editor().setSelectedRange(selection);
        commands.trigger(u"insertLineReference");
        EXPECT_EQ(fixture.editor().text(), expected);
        EXPECT_EQ(fixture.editor().selectedRange(), expectedSelection);
        EXPECT_EQ(fixture.notebook().undo().undoActionName(), "Insert Line Reference");
    }
}

TEST(NotebookFontCommands, BiggerSmallerAndActualSizeStepWithinTheirLimits)
{
    struct Row
    {
        std::optional<int> stored;
        const char16_t *command;
        int expected;
        bool notified;
    };
    // With nothing stored the size is 15, so one step gives 16 or 14. At the limits 30 and 11 a
    // step keeps the size and sends no notice, and neither does a reset that is already at 15.
    const Row rows[] = {
        {std::nullopt, u"biggerFont", 16, true},
        {std::nullopt, u"smallerFont", 14, true},
        {30, u"biggerFont", 30, false},
        {11, u"smallerFont", 11, false},
        {20, u"resetFont", 15, true},
        {15, u"resetFont", 15, false},
        {20, u"smallerFont", 19, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.command).toStdString());
        AnswersFixture fixture;
        CommandSet commands;
        fixture.notebook().installCommands(commands);
        fixture.typeText("10");
        Preferences &prefs = fixture.harness.prefs();
        if (row.stored)
            prefs.setFontSize(*row.stored);
        int notices = 0;
        // Connected after the stored size is set, so that change isn't counted as a notice from
        // the command.
        QObject::connect(&prefs, &Preferences::didChange, [&notices] { ++notices; });
        commands.trigger(row.command);
        EXPECT_EQ(prefs.fontSize(), row.expected);
        EXPECT_EQ(notices > 0, row.notified);
        EXPECT_EQ(fixture.editor().lineGeometry().fontSize(), row.expected);
        EXPECT_EQ(fixture.editor().text(), "10"); // fonts are no edit
    }
}

TEST(NotebookCommandsValidation, TheDrawerToggleIsTitledByTheDrawerAndOffWithoutOne)
{
    AnswersFixture fixture;
    CommandSet commands;
    fixture.notebook().installCommands(commands);
    commands.validate();
    QAction *toggle = commands.action(u"toggleDrawer");
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), "Close the Drawer");

    // Declared after the fixture, this stack widget is destroyed first, so a parent widget inside
    // the notebook can't delete it a second time.
    QWidget drawer;
    fixture.notebook().shell().installDrawer(&drawer, 200);
    commands.validate();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(fixture.notebook().shell().isDrawerOpen());
    EXPECT_TRUE(commands.trigger(u"toggleDrawer"));
    EXPECT_FALSE(fixture.notebook().shell().isDrawerOpen());
    // The title is refreshed by validate() and has to be validated again after the toggle before
    // it is read.
    commands.validate();
    EXPECT_EQ(toggle->text(), "Open the Drawer");
    EXPECT_TRUE(commands.action(u"refreshRates")->isEnabled());
}

// Copying, moving and summing across lines never treats "\r" or U+2028 as a line end: the sheet's
// lines end at "\n" only, so line numbers match the answers.
TEST(NotebookLineText, CarriageReturnsAndLineSeparatorsStayInsideTheirLine)
{
    // Splitting at "\n" gives four lines with Total at index 2. Counting "\r" or U+2028 as a line
    // end would push Total further down, and its answer would no longer be found under key 2.
    const QString text = QStringLiteral("1\r2\n3\u20284\nTotal\n5");
    answercopy::Displayed displayed{{0, "1"}, {1, "\u26A0 err"}, {2, "30"}, {3, "5"}};
    const auto copy = answercopy::selectionWithSummaryValues(text, {0, text.size() - 1}, displayed);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text, QStringLiteral("1\r2\n3\u20284\n30\n"));
    const auto span = lineedits::selectedLines(text, {2, 5});
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, 0);
    EXPECT_EQ(span->last, 1);
    const auto moved = lineedits::moveLines(text, {4, 1}, true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->replacement, QStringLiteral("3\u20284\n1\r2"));
    EXPECT_EQ(lineedits::endOfLine(text, 1), 7);
    EXPECT_EQ(lineedits::endOfLine(text, 9), text.size());
}

} // namespace
} // namespace devev::testing
