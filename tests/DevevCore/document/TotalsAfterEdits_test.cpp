// The grand totals of a sheet kept between edits are summed again from checkpoints kept along
// each kind of amount (plain numbers, and the amounts of each dimension), one every 64 amounts of
// the kind. Whatever an edit does around those checkpoints (replacing a stretch of lines that
// starts just before, at or just after one, spanning none, one or several of them, by fewer or more
// lines; joining and splitting lines; moving blocks; replacing everything; undoing and redoing),
// the totals, like every outcome, are those of a whole evaluation of the new text.

#include "SheetTestSupport.h"
#include "document/IncrementalEvaluator.h"
#include "testsupport/SheetEdits.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace devev::testing {
namespace {

// Amounts are summed apart per kind, and a checkpoint falls every this many amounts of a kind.
constexpr std::size_t stride = 64;

// Under the sanitizers every evaluation costs tens of times more: fewer edits there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

struct AmountSheet
{
    const char *name;
    std::function<std::string(std::size_t)> line;
    std::size_t lines;
    // Money in two currencies without rates cannot be added: every dollar amount is a total of
    // its own, after the euros'.
    bool withoutRates = false;
    // Lines (counted from 0) at which checkpoints of the sheet's kinds stand.
    std::vector<std::size_t> checkpointLines;
};

std::vector<AmountSheet> amountSheets()
{
    return {
        {"plain numbers",
         [](std::size_t n) { return std::to_string(n + 1); },
         450,
         false,
         {stride, 2 * stride, 5 * stride}},
        {"money without rates",
         [](std::size_t n) { return n == 0 ? std::string("5 EUR") : "$" + std::to_string(n); },
         300,
         true,
         // The dollars' checkpoints: their first amount is on the second line.
         {stride + 1, 2 * stride + 1, 4 * stride + 1}},
        {"lengths",
         [](std::size_t n) {
             return n % 7 == 3 ? std::to_string(n) + " km" : std::to_string(n) + " m";
         },
         450,
         false,
         {stride, 3 * stride}},
        // Several kinds in turn, whose checkpoints fall on lines of their own: plain numbers
        // every sixth line, lengths two lines in six.
        {"several kinds",
         [](std::size_t n) { return text::toUtf8(amountsSheetLine(n)); },
         900,
         false,
         {6 * stride, 6 * stride / 2 + 1, 6 * 2 * stride}},
    };
}

std::u16string sheetText(const AmountSheet &sheet)
{
    std::string text;
    for (std::size_t n = 0; n < sheet.lines; ++n)
        text += (n ? "\n" : "") + sheet.line(n);
    return text::toUtf16(text);
}

std::u16string linesOf(std::size_t count, const std::string &line)
{
    std::u16string text;
    for (std::size_t n = 0; n < count; ++n)
        text += (n ? u"\n" : u"") + text::toUtf16(line);
    return text;
}

// A kept sheet and its text; each edit is checked against a whole evaluation, and can be undone and
// redone as the editor's undo does: the same text back, as one edit.
class KeptSheet
{
public:
    KeptSheet(std::u16string text, EvalContext context)
        : text_(std::move(text))
        , context_(std::move(context))
    {
        sheet_.update(text_, context_);
    }

    const std::u16string &text() const { return text_; }

    // Lines [first, first + count) (or, with `withFeed`, the line feed that ends them too)
    // become `with`.
    SheetStep linesStep(std::size_t first, std::size_t count, std::u16string with,
                        bool withFeed = false) const
    {
        const std::size_t lastLine = first + (count == 0 ? 0 : count - 1);
        const std::size_t start = lineBounds(text_, first).first;
        std::size_t end = count == 0 ? start : lineBounds(text_, lastLine).second;
        if (withFeed && end < text_.size())
            ++end;
        SheetStep step;
        step.position = start;
        step.length = end - start;
        step.text = std::move(with);
        return step;
    }

    // Applies the replacement and checks it, undoes it and checks again; with `redo`, redoes and
    // undoes it again, checking each. The sheet is left as it was before.
    void editAndUndo(const SheetStep &step, const std::string &what, bool redo = false)
    {
        const std::u16string before = text_;
        const std::u16string removed = text_.substr(step.position, step.length);
        for (int round = 0; round < (redo ? 2 : 1); ++round) {
            const std::string again = round ? ", again" : "";
            replace(step.position, step.length, step.text);
            if (!check(what + again))
                return;
            replace(step.position, step.text.size(), removed);
            ASSERT_EQ(text_, before);
            if (!check(what + ", undone" + again))
                return;
        }
    }

    void replace(std::size_t position, std::size_t length, const std::u16string &with)
    {
        text_.replace(position, length, with);
        sheet_.update(text_, context_);
    }

    bool check(const std::string &what)
    {
        const DocumentEvaluator whole(context_);
        const std::vector<LineOutcome> expected = whole.evaluate(text_);
        const auto difference = firstDifference(text_, expected, sheet_.sheetOutcomes(),
                                                whole.grandTotals(expected), sheet_.grandTotals());
        EXPECT_FALSE(difference) << what << ": " << *difference;
        return !difference;
    }

    const devev::IncrementalEvaluator &sheet() const { return sheet_; }

private:
    std::u16string text_;
    EvalContext context_;
    devev::IncrementalEvaluator sheet_;
};

EvalContext contextFor(const AmountSheet &sheet)
{
    EvalContext context = sheetContext();
    if (sheet.withoutRates) {
        context.rates.reset();
        context.crypto.reset();
    }
    return context;
}

} // namespace

TEST(TotalsAfterEdits, StretchesReplacedAroundTheCheckpointsGiveTheTotalsOfAWholeEvaluation)
{
    for (const AmountSheet &amounts : amountSheets()) {
        SCOPED_TRACE(amounts.name);
        KeptSheet kept(sheetText(amounts), contextFor(amounts));
        ASSERT_TRUE(kept.check("the first evaluation"));
        struct Replacement
        {
            const char *name;
            // How many lines from the anchor are replaced, and by what.
            std::size_t count;
            std::u16string with;
            bool withFeed;
        };
        const std::vector<Replacement> replacements = {
            {"one line deleted", 1, u"", true},
            {"two lines deleted", 2, u"", true},
            {"a checkpoint's stretch deleted", stride + 1, u"", true},
            {"several checkpoints' stretch deleted", 3 * stride + 2, u"", true},
            {"two lines by one", 2, u"7", false},
            {"a checkpoint's stretch by three lines", stride + 5, u"1\n\n2 m", false},
            {"one line by seventy", 1, linesOf(70, "3"), false},
            {"lines inserted", 0, linesOf(5, "9") + u"\n", false},
        };
        for (const std::size_t checkpoint : amounts.checkpointLines) {
            if (sanitized && checkpoint != amounts.checkpointLines.front())
                break;
            for (const int offset : {-1, 0, 1}) {
                const std::size_t anchor = checkpoint + static_cast<std::size_t>(offset);
                for (const Replacement &replacement : replacements) {
                    const std::string what = std::string(replacement.name) + " from line "
                                             + std::to_string(anchor + 1);
                    kept.editAndUndo(kept.linesStep(anchor, replacement.count, replacement.with,
                                                    replacement.withFeed),
                                     what);
                    if (::testing::Test::HasFailure())
                        return;
                }
                // A line joined with the next (Backspace at its start), and split again.
                const std::size_t feed = lineBounds(kept.text(), anchor).second;
                kept.editAndUndo({SheetStep::Kind::replace, feed, 1, u""},
                                 "line " + std::to_string(anchor + 2) + " joined to the one above");
                kept.editAndUndo({SheetStep::Kind::replace, feed - 1, 0, u"\n"},
                                 "line " + std::to_string(anchor + 1) + " split");
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST(TotalsAfterEdits, BlocksMovedAcrossCheckpointsGiveTheTotalsOfAWholeEvaluation)
{
    for (const AmountSheet &amounts : amountSheets()) {
        SCOPED_TRACE(amounts.name);
        KeptSheet kept(sheetText(amounts), contextFor(amounts));
        for (const std::size_t checkpoint : amounts.checkpointLines) {
            if (sanitized && checkpoint != amounts.checkpointLines.front())
                break;
            for (const std::size_t block : {std::size_t(1), std::size_t(3), stride + 2}) {
                // A block of lines moved down past a checkpoint: as Move Line Down does it, one
                // replacement of the lines involved by the same lines in another order; and as
                // a cut and a paste, two edits that change the number of lines.
                const std::size_t first = checkpoint - 2;
                if (first + block + 4 > lineCountOf(kept.text()))
                    continue;
                const auto [blockStart, blockEnd]
                    = std::pair(lineBounds(kept.text(), first).first,
                                lineBounds(kept.text(), first + block - 1).second);
                const auto [belowStart, belowEnd] = lineBounds(kept.text(), first + block + 3);
                const std::u16string moved = kept.text().substr(blockStart, blockEnd - blockStart);
                const std::u16string passed
                    = kept.text().substr(blockEnd + 1, belowEnd - blockEnd - 1);
                const std::string what = std::to_string(block) + " lines from line "
                                         + std::to_string(first + 1) + " moved down";
                kept.editAndUndo({SheetStep::Kind::replace, blockStart, belowEnd - blockStart,
                                  passed + u"\n" + moved},
                                 what + " at once");
                const std::u16string before = kept.text();
                kept.replace(blockStart, blockEnd - blockStart + 1, u"");
                kept.check(what + ": cut");
                kept.replace(blockStart + passed.size() + 1, 0, moved + u"\n");
                kept.check(what + ": pasted");
                ASSERT_EQ(kept.text().size(), before.size());
                kept.replace(0, kept.text().size(), before);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Thousands of amounts of one kind, and of several: edits far down, across dozens of
// checkpoints, and everything replaced.
TEST(TotalsAfterEdits, EditsOverThousandsOfAmountsGiveTheTotalsOfAWholeEvaluation)
{
    const std::size_t lines = sanitized ? 1000 : 4000;
    const std::vector<AmountSheet> sheets = {
        {"plain numbers", [](std::size_t n) { return std::to_string(n + 1); }, lines, false, {}},
        {"several kinds without rates",
         [](std::size_t n) { return text::toUtf8(amountsSheetLine(n)); },
         lines,
         true,
         {}},
    };
    for (const AmountSheet &amounts : sheets) {
        SCOPED_TRACE(amounts.name);
        KeptSheet kept(sheetText(amounts), contextFor(amounts));
        const std::size_t last = lines - 1;
        const std::vector<std::pair<std::string, SheetStep>> edits = {
            {"a thousand lines deleted from the middle",
             kept.linesStep(lines / 3, 1000, u"", true)},
            {"the last 200 lines deleted", kept.linesStep(last - 199, 200, u"")},
            {"the last checkpoint's lines replaced by one", kept.linesStep(last - 70, 5, u"8 m")},
            {"the last line joined to the one above",
             {SheetStep::Kind::replace, lineBounds(kept.text(), last - 1).second, 1, u""}},
            {"every line but the first deleted",
             {SheetStep::Kind::replace, lineBounds(kept.text(), 0).second,
              kept.text().size() - lineBounds(kept.text(), 0).second, u""}},
            {"everything deleted", {SheetStep::Kind::replace, 0, kept.text().size(), u""}},
            {"everything pasted over",
             {SheetStep::Kind::replace, 0, kept.text().size(),
              linesOf(10, "1") + u"\n" + linesOf(3, "2 m") + u"\n" + linesOf(20, "1")}},
        };
        for (const auto &[what, step] : edits) {
            kept.editAndUndo(step, what, true);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// The rows a person met: each is one edit, then a fresh look at the same text.
TEST(TotalsAfterEdits, EditsThatLeftRemovedAmountsInTheTotalsNoLongerDo)
{
    struct Case
    {
        const char *name;
        std::u16string sheet;
        bool withoutRates;
        // The UTF-16 range replaced, by line numbers of the sheet before (1-based, whole lines),
        // and what replaces it.
        std::function<SheetStep(const KeptSheet &)> edit;
        std::vector<std::string> totals;
    };
    auto numbers = [](std::size_t count, const char *prefix = "") {
        std::string text;
        for (std::size_t n = 1; n <= count; ++n)
            text += (n > 1 ? "\n" : "") + std::string(prefix) + std::to_string(n);
        return text::toUtf16(text);
    };
    const std::vector<Case> cases = {
        {"1 to 100, lines 51 to 70 deleted",
         numbers(100),
         false,
         [](const KeptSheet &kept) { return kept.linesStep(50, 20, u"", true); },
         {"3840"}},
        {"1 to 100, Backspace at the start of line 65",
         numbers(100),
         false,
         [](const KeptSheet &kept) {
             return SheetStep{SheetStep::Kind::replace, lineBounds(kept.text(), 63).second, 1, u""};
         },
         {"11386"}},
        {"65 lines of 1, everything deleted",
         linesOf(65, "1"),
         false,
         [](const KeptSheet &kept) {
             return SheetStep{SheetStep::Kind::replace, 0, kept.text().size(), u""};
         },
         {}},
        {"100 lines of 1, everything replaced by a paste",
         linesOf(100, "1"),
         false,
         [](const KeptSheet &kept) {
             return SheetStep{SheetStep::Kind::replace, 0, kept.text().size(),
                              linesOf(10, "1") + u"\n" + linesOf(3, "2 m") + u"\n"
                                  + linesOf(20, "1")};
         },
         {"36 m"}},
        {"5 EUR then $1 to $79 without rates, lines 56 to 70 deleted",
         u"5 EUR\n" + numbers(79, "$"),
         true,
         [](const KeptSheet &kept) { return kept.linesStep(55, 15, u"", true); },
         {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EvalContext context = sheetContext();
        if (test.withoutRates)
            context.rates.reset();
        KeptSheet kept(test.sheet, context);
        const SheetStep step = test.edit(kept);
        kept.replace(step.position, step.length, step.text);
        kept.check("the edit");
        if (test.withoutRates) {
            // 5 EUR, then every dollar amount left, each on its own: $1 to $54 and $70 to $79.
            const std::vector<Quantity> &totals = kept.sheet().grandTotals();
            ASSERT_EQ(totals.size(), 65u);
            EXPECT_EQ(describe(totals[0]), "5 EUR");
            EXPECT_EQ(describe(totals[54]), "54 USD");
            EXPECT_EQ(describe(totals[55]), "70 USD");
            EXPECT_EQ(describe(totals[64]), "79 USD");
            continue;
        }
        std::vector<std::string> totals;
        for (const Quantity &total : kept.sheet().grandTotals())
            totals.push_back(describe(total));
        EXPECT_EQ(totals, test.totals);
    }
}

// A sheet keeps a line's kind of amount in a byte while its kinds fit one: amounts of more
// dimensions than that (m·kg·s to the powers 1 to 7) come in an edit, go with its undo, and come
// all at once.
TEST(TotalsAfterEdits, MoreKindsOfAmountsThanAByteCountsGiveTheTotalsOfAWholeEvaluation)
{
    // The amounts of dimensions [from, to), numbered from 0, each followed by a plain number.
    const auto dimensions = [](int from, int to) {
        std::string text;
        for (int n = from; n < to; ++n) {
            text += (n > from ? "\n" : "") + std::string("2 m^") + std::to_string(n % 7 + 1)
                    + "*kg^" + std::to_string(n / 7 % 7 + 1) + "*s^" + std::to_string(n / 49 + 1)
                    + "\n7";
        }
        return text::toUtf16(text);
    };
    KeptSheet kept(dimensions(0, 250), sheetContext());
    ASSERT_TRUE(kept.check("250 dimensions"));
    ASSERT_EQ(kept.sheet().grandTotals().size(), 251u);
    // Past 255 kinds (the plain numbers are one) in an edit, and back.
    kept.editAndUndo(kept.linesStep(100, 0, dimensions(250, 262) + u"\n"), "262 dimensions", true);
    kept.editAndUndo(kept.linesStep(0, 3, dimensions(300, 310)), "the first lines replaced");
    kept.replace(0, kept.text().size(), dimensions(0, 343));
    kept.check("343 dimensions at once");
    EXPECT_EQ(kept.sheet().grandTotals().size(), 344u);
}

// Random sessions of large edits over sheets of many amounts: selections of many lines deleted
// or replaced, everything replaced, lines joined, blocks moved, undone and redone.
TEST(TotalsAfterEdits, RandomLargeEditsOverManyAmountsGiveTheTotalsOfAWholeEvaluation)
{
    std::uint32_t seed = 40;
    for (const AmountSheet &amounts : amountSheets()) {
        SCOPED_TRACE(amounts.name);
        const std::u16string start = sheetText(amounts);
        std::vector<std::u16string> pasted;
        for (std::size_t n = 0; n < 40; ++n)
            pasted.push_back(text::toUtf16(amounts.line(n * 37)));
        for (int session = 0; session < 2; ++session) {
            SCOPED_TRACE("seed " + std::to_string(++seed));
            KeptSheet kept(start, contextFor(amounts));
            std::mt19937 generator(seed);
            SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted,
                             SheetSteps::Sizes::large);
            SheetHistory history;
            std::u16string text = start;
            for (int n = 0; n < (sanitized ? 15 : 40) && !::testing::Test::HasFailure(); ++n) {
                const SheetStep step = steps.next(text);
                applyToText(step, text, &history);
                kept.replace(0, kept.text().size(), text);
                kept.check("step " + std::to_string(n + 1));
            }
        }
    }
}

} // namespace devev::testing
