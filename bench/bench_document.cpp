// The notebook's work on every keystroke: the whole benchmark sheet evaluated by a fresh
// evaluator and every answer formatted, in a fixed context (now 2024-06-05T10:00:00Z, Gregorian,
// UTC, en_US with month-first dates, an em of 16 px, a fixed fiat table and crypto prices;
// 8 decimals, 2 for money, 8 for crypto, inch fractions of 16).
//
//   make bench                        every benchmark
//   build/bench/bench_document        this one alone; add --benchmark_report_aggregates_only=true
//                                     to see only the mean, median and spread of the repetitions
//
// BM_EvaluateAndFormatSheet runs ten repetitions, so that its median is reported. BM_SheetLines
// reports the slowest single line, measured in its place in the sheet (with the named values,
// units and rows above it), by its fastest run over all iterations, and names it.
//
// BM_FirstWholeEvaluation/0 and /5: the notebook's first evaluation of a sheet it opens, by a
// fresh kept evaluator, every answer and the totals formatted: the benchmark sheet itself (0), and
// the sheet repeated to 5 MiB (some 358,000 lines), as the window opens it.
//
// BM_KeptSheetKeystroke/N: the sheet cut or repeated to N lines and kept between edits, as the
// notebook keeps it; a digit typed at the end of the middle line, then deleted, each evaluated
// and its changed answers formatted; ten keystrokes a second, the sheet's clock a full reading
// taken anew when the second changes, as the notebook's.
// BM_KeptSheetNameChange/N: the same for a digit of the first "tax = 8.25%" from the middle on,
// whose name the lines below it use. "read" counts the lines read per keystroke.

#include "BenchFixtures.h"
#include "document/DocumentEvaluator.h"
#include "document/IncrementalEvaluator.h"
#include "document/SheetEvaluation.h"
#include "formatting/ResultFormatter.h"
#include "units/Units.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

using namespace devev;

struct Bench
{
    EvalContext context = bench::context();
    std::u16string sheet = text::toUtf16(bench::sheetText());
    // Kept across recalculations, as the notebook keeps it.
    std::shared_ptr<DateFormatterCache> dateFormatters = std::make_shared<DateFormatterCache>();

    ResultFormatter formatter() const
    {
        return ResultFormatter(8, 2, 8, 16, platform::Locale("en_US"), context.calendar,
                               dateFormatters);
    }
};

const Bench &fixture()
{
    static const Bench bench;
    return bench;
}

// What the notebook shows beside a line.
std::size_t answerText(const ResultFormatter &formatter, const LineOutcome &outcome)
{
    if (outcome.value)
        return formatter.format(*outcome.value).size();
    return outcome.message ? outcome.message->size() : 0;
}

bool ready(benchmark::State &state)
{
    if (fixture().sheet.empty()) {
        state.SkipWithError("the fixture mixed-1000.txt could not be read");
        return false;
    }
    Units::loaded();
    return true;
}

void BM_EvaluateAndFormatSheet(benchmark::State &state)
{
    if (!ready(state))
        return;
    const Bench &bench = fixture();
    std::size_t lines = 0;
    for (auto _ : state) {
        const DocumentEvaluator evaluator(bench.context);
        const ResultFormatter formatter = bench.formatter();
        const std::vector<LineOutcome> outcomes = evaluator.evaluate(bench.sheet);
        std::size_t characters = 0;
        for (const LineOutcome &outcome : outcomes)
            characters += answerText(formatter, outcome);
        for (const Quantity &total : evaluator.grandTotals(outcomes))
            characters += formatter.format(total).size();
        benchmark::DoNotOptimize(characters);
        lines = outcomes.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
    // Seconds per line, shown with its SI prefix ("4.9u" is 4.9 µs).
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EvaluateAndFormatSheet)->Unit(benchmark::kMillisecond)->Repetitions(10);

void BM_SheetLines(benchmark::State &state)
{
    if (!ready(state))
        return;
    const Bench &bench = fixture();
    std::vector<double> fastest;
    std::vector<TextRange> ranges;
    for (auto _ : state) {
        const DocumentEvaluator evaluator(bench.context);
        const ResultFormatter formatter = bench.formatter();
        SheetEvaluation evaluation(evaluator, bench.sheet);
        for (std::size_t line = 0;; ++line) {
            const auto start = std::chrono::steady_clock::now();
            if (!evaluation.evaluateNextLine())
                break;
            benchmark::DoNotOptimize(answerText(formatter, evaluation.outcomes().back()));
            const std::chrono::duration<double, std::micro> took
                = std::chrono::steady_clock::now() - start;
            if (line >= fastest.size()) {
                fastest.push_back(std::numeric_limits<double>::infinity());
                ranges.push_back(evaluation.outcomes().back().range);
            }
            fastest[line] = std::min(fastest[line], took.count());
        }
    }
    if (fastest.empty())
        return;
    const auto slowest = std::max_element(fastest.begin(), fastest.end());
    const auto index = static_cast<std::size_t>(slowest - fastest.begin());
    const TextRange range = ranges[index];
    state.counters["slowest_line_us"] = *slowest;
    state.SetLabel("slowest: line " + std::to_string(index + 1) + " \""
                   + text::toUtf8(std::u16string_view(bench.sheet)
                                      .substr(static_cast<std::size_t>(range.location),
                                              static_cast<std::size_t>(range.length)))
                   + "\"");
}
BENCHMARK(BM_SheetLines)->Unit(benchmark::kMillisecond);

// The benchmark sheet followed by a line feed, repeated to at least this many bytes, the last line
// feed dropped: the large sheet the window's benchmark opens.
std::u16string repeatedSheet(std::size_t bytes)
{
    std::string sheet;
    while (sheet.size() < bytes)
        sheet += bench::sheetText() + '\n';
    sheet.pop_back();
    return text::toUtf16(sheet);
}

void BM_FirstWholeEvaluation(benchmark::State &state)
{
    if (!ready(state))
        return;
    const Bench &bench = fixture();
    const std::u16string sheet
        = state.range(0) == 0 ? bench.sheet
                              : repeatedSheet(static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t lines = 0;
    for (auto _ : state) {
        IncrementalEvaluator kept;
        const ResultFormatter formatter = bench.formatter();
        kept.update(sheet, bench.context);
        std::size_t characters = 0;
        for (std::size_t line = 0; line < kept.lineCount(); ++line)
            characters += answerText(formatter, kept.outcome(line));
        for (const Quantity &total : kept.grandTotals())
            characters += formatter.format(total).size();
        benchmark::DoNotOptimize(characters);
        lines = kept.lineCount();
        state.PauseTiming();
        {
            // Its kept state goes outside the measure, as the window keeps it.
            IncrementalEvaluator gone = std::move(kept);
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstWholeEvaluation)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

// Typing and deleting a character at `position`, each kept sheet update with its answers
// formatted.
void keptSheetKeystrokes(benchmark::State &state, std::u16string sheet, std::size_t position,
                         char16_t typed)
{
    const Bench &bench = fixture();
    EvalContext context = bench.context;
    // The keystrokes come at 0.05 s past each tenth of a second: readings with a fraction.
    double clock = context.now.secondsSince1970 + 0.05;
    IncrementalEvaluator kept;
    kept.update(sheet, context);
    const std::u16string original = sheet;
    std::u16string edited = sheet;
    edited.insert(position, 1, typed);
    bool typing = true;
    std::size_t read = 0;
    for (auto _ : state) {
        clock += 0.1;
        if (std::floor(clock) != std::floor(context.now.secondsSince1970))
            context.now = Instant(clock);
        const ResultFormatter formatter = bench.formatter();
        const auto &change = kept.update(typing ? edited : original, context);
        std::size_t characters = 0;
        for (const std::size_t line : change.answers)
            characters += answerText(formatter, kept.outcome(line));
        // The totals that changed, as the notebook writes them.
        if (change.totalsAt) {
            for (const std::size_t total : *change.totalsAt)
                characters += formatter.format(kept.grandTotals()[total]).size();
        } else if (change.totals) {
            for (const Quantity &total : kept.grandTotals())
                characters += formatter.format(total).size();
        }
        benchmark::DoNotOptimize(characters);
        read += change.evaluated;
        typing = !typing;
    }
    state.counters["lines"] = static_cast<double>(kept.lineCount());
    state.counters["read"]
        = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}

void BM_KeptSheetKeystroke(benchmark::State &state)
{
    if (!ready(state))
        return;
    const std::u16string sheet
        = text::toUtf16(bench::sheetText(static_cast<std::size_t>(state.range(0))));
    // The end of the middle line.
    std::size_t position = 0;
    for (std::int64_t line = 0; line <= state.range(0) / 2; ++line)
        position = sheet.find(u'\n', position) + 1;
    keptSheetKeystrokes(state, sheet, position - 1, u'7');
}
BENCHMARK(BM_KeptSheetKeystroke)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_KeptSheetNameChange(benchmark::State &state)
{
    if (!ready(state))
        return;
    const std::u16string sheet
        = text::toUtf16(bench::sheetText(static_cast<std::size_t>(state.range(0))));
    std::size_t middle = 0;
    for (std::int64_t line = 0; line < state.range(0) / 2; ++line)
        middle = sheet.find(u'\n', middle) + 1;
    const std::size_t tax = sheet.find(u"tax = 8.25%", middle);
    if (tax == std::u16string::npos) {
        state.SkipWithError("no \"tax = 8.25%\" below the middle");
        return;
    }
    // "tax = 18.25%" and back.
    keptSheetKeystrokes(state, sheet, tax + 6, u'1');
}
BENCHMARK(BM_KeptSheetNameChange)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
