// The first evaluation of a sheet on a thread of its own: it gives exactly what an evaluation on
// the caller's thread gives, and shares nothing but the text with the caller, who meanwhile reads
// that text too, changes and lets go of its own context, and uses the engine itself. The thread
// sanitizer's lane runs these tests.

#include "SheetTestSupport.h"
#include "document/BackgroundEvaluation.h"
#include "document/EnginePreparation.h"
#include "testsupport/SheetEdits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace devev::testing {
namespace {

// Names, references, totals, rates, the clock, an error: what a line hands down and reads.
std::u16string smallSheet()
{
    return joinLines({"rate = $65", "hours = 12", "rate * hours", "$30 to EUR", "sum", "now",
                      "today + 3 days", "line1 + 1", "1 +", "750 g to lb", "total"});
}

std::optional<std::string> differenceFromWhole(std::u16string_view text, const EvalContext &context,
                                               const IncrementalEvaluator &sheet)
{
    const DocumentEvaluator whole(context);
    const std::vector<LineOutcome> expected = whole.evaluate(text);
    return firstDifference(text, expected, sheet.sheetOutcomes(), whole.grandTotals(expected),
                           sheet.grandTotals());
}

} // namespace

TEST(BackgroundEvaluation, GivesWhatAnEvaluationOnTheCallersThreadGives)
{
    const EvalContext context = sheetContext();
    for (const std::u16string &text : {fixtureSheet(), smallSheet(), std::u16string()}) {
        SCOPED_TRACE(text.size());
        BackgroundEvaluation background(text, context);
        IncrementalEvaluator sheet = background.take();
        EXPECT_TRUE(sheet.lastChange().whole);
        EXPECT_EQ(sheet.lastChange().evaluated, sheet.lineCount());
        const auto difference = differenceFromWhole(text, context, sheet);
        ASSERT_FALSE(difference) << *difference;

        // The sheet it hands over is kept like one evaluated here: an edit reads again the lines
        // it reads again there, not the whole sheet.
        IncrementalEvaluator here;
        here.update(text, context);
        const std::u16string edited = text + u"\n2 + 2";
        const IncrementalEvaluator::Change &change = sheet.update(edited, context);
        EXPECT_FALSE(change.whole);
        EXPECT_EQ(change.evaluated, here.update(edited, context).evaluated);
        EXPECT_LT(change.evaluated, 8U);
        const auto afterEdit = differenceFromWhole(edited, context, sheet);
        ASSERT_FALSE(afterEdit) << *afterEdit;
    }
}

TEST(BackgroundEvaluation, SharesNothingButTheTextWithTheCallerWhoUsesTheEngineMeanwhile)
{
    const std::u16string text = fixtureSheet() + u"\n" + smallSheet();
    std::u16string other = text;
    auto context = std::make_unique<EvalContext>(sheetContext());
    const EvalContext kept = *context;

    BackgroundEvaluation background(text, *context);
    // Meanwhile the caller changes a text of its own and its context, then lets the context go...
    std::fill(other.begin(), other.end(), u'9');
    context->rates.reset();
    context->now = Instant(0);
    context.reset();
    // ...and reads sheets of its own, with a copy of the same calendar, as the engine's
    // preparation at launch does beside the window.
    prepareEngine();
    IncrementalEvaluator foreground;
    foreground.update(text, kept);
    foreground.update(other, kept);

    const IncrementalEvaluator sheet = background.take();
    const auto difference = differenceFromWhole(text, kept, sheet);
    ASSERT_FALSE(difference) << *difference;
}

TEST(BackgroundEvaluation, TheTextIsReadInPlaceWhileTheCallerReadsItToo)
{
    const std::u16string text = fixtureSheet() + u"\n" + smallSheet();
    const EvalContext context = sheetContext();
    IncrementalEvaluator sheet;
    {
        BackgroundEvaluation background(text, context);
        // Meanwhile the caller reads the same text, as the editor builds its document from it.
        IncrementalEvaluator foreground;
        foreground.updateBorrowing(text, context);
        sheet = background.take();
    }
    const auto difference = differenceFromWhole(text, context, sheet);
    ASSERT_FALSE(difference) << *difference;
    // The sheet taken borrows the caller's text, which outlives the evaluation: an edit reads the
    // text before it from there.
    const std::u16string edited = text + u"\n2 + 2";
    sheet.update(edited, context);
    const auto afterEdit = differenceFromWhole(edited, context, sheet);
    ASSERT_FALSE(afterEdit) << *afterEdit;
}

// At launch the sheet's first evaluation runs while another thread loads ICU's date data for the
// user's locale.
TEST(BackgroundEvaluation, RunsBesideTheLoadingOfTheLocalesDateFormats)
{
    const std::u16string text = fixtureSheet() + u"\n" + smallSheet();
    const EvalContext context = sheetContext();
    BackgroundEvaluation background(text, context);
    std::thread locale([] {
        prepareDateFormats(platform::Calendar(*platform::TimeZone::named("Europe/Berlin"),
                                              platform::Locale("de_DE")));
    });
    locale.join();
    const IncrementalEvaluator sheet = background.take();
    const auto difference = differenceFromWhole(text, context, sheet);
    ASSERT_FALSE(difference) << *difference;
}

// An evaluation started before its text is set is taken only for the same text in the same
// context but for the clock: anything else it read may have changed its lines. The clock moved
// meanwhile, an update reads again the lines whose readings it left, and the sheet is then that of
// a whole evaluation at the later instant.
TEST(BackgroundEvaluation, SaysWhetherItEvaluatesATextInAContext)
{
    const std::u16string text = smallSheet() + u"\ncurrent timestamp";
    const EvalContext context = sheetContext();
    BackgroundEvaluation background(text, context);
    EXPECT_TRUE(background.evaluates(std::u16string(text), sheetContext()));

    EvalContext later = context;
    later.now = Instant(context.now.secondsSince1970 + 1.25);
    EXPECT_TRUE(background.evaluates(text, later));
    EvalContext otherRates = context;
    otherRates.rates->rates["EUR"] *= 2;
    EvalContext noCrypto = context;
    noCrypto.crypto.reset();
    EvalContext otherEm = context;
    otherEm.emBasePixels = 20;
    EvalContext otherOrder = context;
    otherOrder.monthFirstDates = !context.monthFirstDates;
    EvalContext otherZone = context;
    otherZone.calendar = context.calendar.withTimeZone(*platform::TimeZone::named("Asia/Tokyo"));
    for (const EvalContext &other : {otherRates, noCrypto, otherEm, otherOrder, otherZone})
        EXPECT_FALSE(background.evaluates(text, other));
    EXPECT_FALSE(background.evaluates(text + u"\n2 + 2", context));
    EXPECT_FALSE(background.evaluates(u"", context));

    IncrementalEvaluator sheet = background.take();
    // "now", the "total" of the rows it is one of, and "current timestamp".
    EXPECT_EQ(sheet.update(text, later).evaluated, 3u);
    const auto difference = differenceFromWhole(text, later, sheet);
    ASSERT_FALSE(difference) << *difference;
}

// An edit evaluated on the thread, of a sheet evaluated before, gives what the same edit evaluated
// on the caller's thread gives, reading the same lines again; the caller hears once that it ended,
// from the thread, when taking it no longer waits.
TEST(BackgroundEvaluation, AnEditReadOnTheThreadGivesWhatTheSameEditGivesHere)
{
    const EvalContext context = sheetContext();
    const std::u16string before = fixtureSheet() + u"\n" + smallSheet();
    const std::size_t middle = before.find(u'\n', before.size() / 2) + 1;
    const std::u16string inserted = smallSheet() + u"\nrate = $70\n";
    const std::u16string after = before.substr(0, middle) + inserted + before.substr(middle);
    const std::size_t prefix = middle;
    const std::size_t suffix = before.size() - middle;

    IncrementalEvaluator here;
    here.update(before, context);
    IncrementalEvaluator there;
    there.update(before, context);
    const IncrementalEvaluator::Change expected = here.updateEdited(after, prefix, suffix, context);

    std::atomic<int> told = 0;
    BackgroundEvaluation background(std::move(there), after, prefix, suffix, context,
                                    [&] { ++told; });
    // Editing is no fresh reading: its outcome stands for no text set whole.
    EXPECT_FALSE(background.evaluates(after, context));
    const auto waited = std::chrono::steady_clock::now();
    while (told == 0 && std::chrono::steady_clock::now() - waited < std::chrono::minutes(2))
        std::this_thread::yield();
    ASSERT_EQ(told, 1);
    EXPECT_TRUE(background.hasEnded());
    IncrementalEvaluator sheet = background.take();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(sheet.lastChange().whole);
    EXPECT_EQ(sheet.lastChange().evaluated, expected.evaluated);
    EXPECT_EQ(sheet.lastChange().first, expected.first);
    EXPECT_EQ(sheet.lastChange().inserted, expected.inserted);
    const auto difference = differenceFromWhole(after, context, sheet);
    ASSERT_FALSE(difference) << *difference;
}

// Once it has ended, an evaluation lets go of the caller's text before it is taken: the caller
// then changes that text in place (as the editor does at a key), and neither the evaluator taken
// nor its next update reads the text it was given. For a sheet read whole and for an edit.
TEST(BackgroundEvaluation, LetsGoOfTheTextSoThatTheCallerMayChangeItInPlace)
{
    const EvalContext context = sheetContext();
    const std::u16string small = smallSheet();
    const std::u16string before = fixtureSheet() + u"\n" + small;
    // The same length: an evaluator that still borrowed the text would find it unchanged.
    std::u16string changed = before;
    const std::size_t hours = changed.rfind(u"hours = 12");
    ASSERT_NE(hours, std::u16string::npos);
    changed[hours + 9] = u'3';
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "an edit" : "a sheet read whole");
        std::u16string text = before;
        std::unique_ptr<BackgroundEvaluation> background;
        if (edit) {
            // The fixture's lines put before the small sheet.
            IncrementalEvaluator start;
            start.update(small, context);
            background = std::make_unique<BackgroundEvaluation>(std::move(start), text, 0,
                                                                small.size(), context, nullptr);
        } else {
            background = std::make_unique<BackgroundEvaluation>(text, context);
        }
        background->letGoOfText();
        EXPECT_TRUE(background->hasEnded());
        EXPECT_FALSE(background->evaluates(before, context));
        std::copy(changed.begin(), changed.end(), text.begin());

        IncrementalEvaluator sheet = background->take();
        const auto difference = differenceFromWhole(before, context, sheet);
        ASSERT_FALSE(difference) << *difference;
        // Knowing no text before, the next update reads every line afresh.
        EXPECT_EQ(sheet.update(text, context).evaluated, sheet.lineCount());
        const auto afterChange = differenceFromWhole(text, context, sheet);
        ASSERT_FALSE(afterChange) << *afterChange;
    }
}

} // namespace devev::testing
