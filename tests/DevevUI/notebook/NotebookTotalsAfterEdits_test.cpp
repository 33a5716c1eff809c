// The totals a window shows after edits of many lines at once (a selection deleted, lines joined,
// everything deleted or pasted over, undone and redone) are those a fresh window shows for the same
// text: in the status line and in the totals popover, in value, unit, number and order.

#include "AnswersFixture.h"
#include "chrome/StatusButton.h"
#include "notebook/SheetResults.h"
#include "notebook/TotalsPopover.h"
#include "platform/QtMainQueue.h"
#include "rates/RatesService.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/SheetEdits.h"
#include "testsupport/ui/SilentFetcher.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>
#include <random>

#include <QAbstractButton>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

QString numberLines(int count, const QString &prefix = {})
{
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines.append(prefix + QString::number(n));
    return lines.join(QLatin1Char('\n'));
}

QString repeatedLines(int count, const QString &line)
{
    return QStringList(count, line).join(QLatin1Char('\n'));
}

// What the window shows of its totals: the status line's, and the popover's list when it is open.
struct TotalsShown
{
    QString total;
    bool totalShown = false;
    QStringList byUnit;
    QStringList popover;

    bool operator==(const TotalsShown &) const = default;
};

TotalsShown totalsShown(AnswersFixture &window)
{
    NotebookController &notebook = window.notebook();
    TotalsShown shown;
    shown.total = notebook.results().totalText();
    shown.totalShown
        = notebook.statusLine().totalButton()->isVisibleTo(notebook.rootView()->window());
    shown.byUnit = notebook.results().totalByUnit();
    if (notebook.totals().popover() && notebook.totals().popover()->isVisible()) {
        for (const QAbstractButton *button : notebook.totals().buttons())
            shown.popover.append(button->text());
    }
    return shown;
}

std::string describe(const TotalsShown &shown)
{
    return "\"" + shown.total.toStdString() + "\"" + (shown.totalShown ? "" : " (hidden)")
           + ", by unit [" + shown.byUnit.join(QStringLiteral(", ")).toStdString() + "], popover ["
           + shown.popover.join(QStringLiteral(", ")).toStdString() + "]";
}

// The totals a fresh window shows for the text: its results evaluated afresh, with the window's
// settings (the defaults) and, as the window's, no rates. The popover, when the window's is open,
// lists them.
TotalsShown freshTotals(AnswersFixture &window)
{
    QTemporaryDir folder;
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    auto rates = std::make_shared<RatesService>(
        std::filesystem::path(QDir(folder.path()).filePath("rates.json").toStdString()),
        std::make_shared<SilentFetcher>(), nullptr, std::make_shared<platform::QtMainQueue>());
    SheetResults fresh(prefs, rates);
    fresh.evaluate(window.editor().text());
    TotalsShown shown;
    shown.total = fresh.totalText();
    shown.totalShown = !shown.total.isEmpty();
    shown.byUnit = fresh.totalByUnit();
    if (window.notebook().totals().popover() && window.notebook().totals().popover()->isVisible())
        shown.popover = shown.byUnit;
    return shown;
}

void expectSameAsFresh(AnswersFixture &window, const std::string &after)
{
    const TotalsShown kept = totalsShown(window);
    const TotalsShown fresh = freshTotals(window);
    EXPECT_TRUE(kept == fresh) << after << ": the window shows " << describe(kept)
                               << ", a fresh window " << describe(fresh);
}

void pressShortcut(AnswersFixture &window, const QKeySequence &shortcut)
{
    const QKeyCombination key = shortcut[0];
    pressKey(&window.editor(), key.key(), key.keyboardModifiers());
}

} // namespace

// The edits a person made: selecting lines and pressing Delete, Backspace at the start of a line,
// Ctrl+A and Delete, a paste over everything; each with 65 or more amounts of one kind above.
TEST(NotebookTotalsAfterEdits, EditsOfSeveralLinesLeaveTheTotalsOfTheNewText)
{
    struct Case
    {
        const char *name;
        QString sheet;
        std::function<void(AnswersFixture &)> edit;
        QString total;
        QStringList byUnit;
    };
    const std::vector<Case> cases = {
        {"lines 51 to 70 of 1 to 100 selected and deleted",
         numberLines(100),
         [](AnswersFixture &window) {
             window.selectLines(50, 69);
             pressKey(&window.editor(), Qt::Key_Delete);
         },
         QStringLiteral("Total 3,840"),
         {QStringLiteral("3,840")}},
        {"Backspace at the start of line 65 of 1 to 100",
         numberLines(100),
         [](AnswersFixture &window) {
             window.selectLines(64, 64);
             window.editor().setSelectedRange({window.editor().selectedRange().location, 0});
             pressKey(&window.editor(), Qt::Key_Backspace);
         },
         QStringLiteral("Total 11,386"),
         {QStringLiteral("11,386")}},
        {"65 lines of 1, Ctrl+A and Delete",
         repeatedLines(65, QStringLiteral("1")),
         [](AnswersFixture &window) {
             pressShortcut(window, QKeySequence::SelectAll);
             pressKey(&window.editor(), Qt::Key_Delete);
         },
         QString(),
         {}},
        {"100 lines of 1, everything pasted over",
         repeatedLines(100, QStringLiteral("1")),
         [](AnswersFixture &window) {
             pressShortcut(window, QKeySequence::SelectAll);
             window.clipboard->writeText(repeatedLines(10, QStringLiteral("1")) + "\n"
                                         + repeatedLines(3, QStringLiteral("2 m")) + "\n"
                                         + repeatedLines(20, QStringLiteral("1")));
             pressShortcut(window, QKeySequence::Paste);
         },
         QStringLiteral("Total 36 m"),
         {QStringLiteral("36 m")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        AnswersFixture window;
        window.notebook().setText(test.sheet);
        test.edit(window);
        EXPECT_EQ(window.notebook().results().totalText(), test.total);
        EXPECT_EQ(window.notebook().results().totalByUnit(), test.byUnit);
        expectSameAsFresh(window, "the edit");
        pressShortcut(window, QKeySequence::Undo);
        EXPECT_EQ(window.editor().text(), test.sheet);
        expectSameAsFresh(window, "its undo");
        pressShortcut(window, QKeySequence::Redo);
        EXPECT_EQ(window.notebook().results().totalText(), test.total);
        expectSameAsFresh(window, "its redo");
    }
}

// Without rates, dollars cannot be added to euros: each dollar amount is a total of its own. The
// popover lists them in order, without the deleted ones.
TEST(NotebookTotalsAfterEdits, ThePopoverListsTheTotalsOfTheTextLeft)
{
    AnswersFixture window;
    window.notebook().setText(QStringLiteral("5 EUR\n") + numberLines(79, QStringLiteral("$")));
    ASSERT_EQ(window.notebook().results().totalText(), "Mixed Units");
    window.notebook().statusLine().totalButton()->click();
    ASSERT_TRUE(window.notebook().totals().popover());
    window.selectLines(55, 69);
    pressKey(&window.editor(), Qt::Key_Delete);

    const TotalsShown shown = totalsShown(window);
    ASSERT_EQ(shown.popover.size(), 65);
    EXPECT_EQ(shown.popover.front(), "5 EUR");
    EXPECT_EQ(shown.popover[54], "54 USD");
    EXPECT_EQ(shown.popover[55], "70 USD");
    EXPECT_EQ(shown.popover.back(), "79 USD");
    expectSameAsFresh(window, "the deletion");
}

// Random sessions of large edits as a person makes them, over sheets of many amounts of a few
// kinds, the popover open: selections of many lines deleted or pasted over, Ctrl+A and a paste,
// lines joined, blocks moved with Move Line Down, Ctrl+Z and Ctrl+Shift+Z.
TEST(NotebookTotalsAfterEdits, LargeEditsLeaveWhatAFreshWindowShows)
{
    for (const std::uint32_t seed : {5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        AnswersFixture window;
        std::vector<std::u16string> pasted;
        for (std::size_t line = 0; line < 40; ++line)
            pasted.push_back(amountsSheetLine(line * 7));
        window.notebook().setText(QString::fromStdU16String(amountsSheet(400)));
        window.notebook().statusLine().totalButton()->click();
        ASSERT_TRUE(window.notebook().totals().popover()
                    && window.notebook().totals().popover()->isVisible());
        std::mt19937 generator(seed);
        SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted,
                         SheetSteps::Sizes::large);
        int refilled = 0;
        for (int n = 0; n < 30 && !::testing::Test::HasFailure(); ++n) {
            NotebookTextView &editor = window.editor();
            // The popover closes when one total is left; open again, it is refilled by the edits.
            TotalsPopover *popover = window.notebook().totals().popover();
            if (window.notebook().results().totalText() == "Mixed Units"
                && !(popover && popover->isVisible()))
                window.notebook().statusLine().totalButton()->click();
            const SheetStep step = steps.next(editor.text().toStdU16String());
            switch (step.kind) {
            case SheetStep::Kind::replace:
                editor.setSelectedRange(
                    {static_cast<qsizetype>(step.position), static_cast<qsizetype>(step.length)});
                if (step.text.empty()) {
                    pressKey(&editor, Qt::Key_Backspace);
                } else {
                    window.clipboard->writeText(QString::fromStdU16String(step.text));
                    pressShortcut(window, QKeySequence::Paste);
                }
                break;
            case SheetStep::Kind::moveLineDown: {
                const std::u16string text = editor.text().toStdU16String();
                const std::size_t start = lineBounds(text, step.line).first;
                const std::size_t end = lineBounds(text, step.line + step.lines - 1).second;
                editor.setSelectedRange(
                    {static_cast<qsizetype>(start), static_cast<qsizetype>(end - start)});
                window.notebook().answers().moveLines(false);
                break;
            }
            case SheetStep::Kind::undo:
                pressShortcut(window, QKeySequence::Undo);
                break;
            case SheetStep::Kind::redo:
                pressShortcut(window, QKeySequence::Redo);
                break;
            default:
                // Keystrokes and settings are the other sessions' part: here, only the text.
                continue;
            }
            expectSameAsFresh(window, "step " + std::to_string(n + 1));
            popover = window.notebook().totals().popover();
            refilled += popover && popover->isVisible();
        }
        // The popover's list was compared after most edits, not only the status line.
        EXPECT_GE(refilled, 10);
    }
}

} // namespace devev::testing
