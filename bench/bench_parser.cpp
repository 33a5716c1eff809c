// Lexing and parsing of single lines: every distinct line of the benchmark sheet, each parsed
// alone in a fixed context, plus a few typical lines, and a line full of prose words.

#include "BenchFixtures.h"
#include "parser/Lexer.h"
#include "parser/LineParser.h"
#include "units/Units.h"

#include <benchmark/benchmark.h>

namespace {

using namespace devev;

const EvalContext &context()
{
    // Built on the first call and shared after that, so later parses don't pay for it.
    static const EvalContext ctx = bench::context();
    return ctx;
}

void parseOne(const std::u16string &line)
{
    // The parser takes the tokens by move, so they are lexed afresh on every call and lexing is
    // part of each measured parse.
    std::vector<Token> tokens = Lexer::lex(line, true);
    // No variables and no custom units: a sheet line that uses a name defined on another line is
    // parsed without that definition.
    LineEnv env{context(), LineEnv::noVariables(),   std::nullopt, 2,   {}, 10,
                false,     LineEnv::noCustomUnits(), std::nullopt, line};
    LineParser parser(std::move(tokens), std::move(env));
    auto result = parser.parseLine();
    benchmark::DoNotOptimize(result);
    auto highlights = parser.highlights(0);
    benchmark::DoNotOptimize(highlights.data());
}

void BM_ParseSheetLines(benchmark::State &state)
{
    const auto &lines = bench::distinctLines();
    if (lines.empty()) {
        // SkipWithError does not leave the function, so the return is needed.
        state.SkipWithError("the fixture mixed-1000.txt could not be read");
        return;
    }
    // Called ahead of the loop so that its first-call work is not timed.
    Units::loaded();
    for (auto _ : state) {
        for (const auto &line : lines)
            parseOne(line);
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    // The library multiplies the line count by the iterations, divides by the measured time and
    // inverts: 1,000 lines over 10 iterations in 0.02 s are 500,000 lines a second, which becomes
    // 0.000002 s per line.
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(lines.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseSheetLines)->Unit(benchmark::kMicrosecond);

void BM_ParseLine(benchmark::State &state, const char *utf8)
{
    const std::u16string line = text::toUtf16(utf8);
    Units::loaded();
    for (auto _ : state)
        parseOne(line);
}
BENCHMARK_CAPTURE(BM_ParseLine, money, "15% off $80");
BENCHMARK_CAPTURE(BM_ParseLine, mixed_units, "5 ft 3 in to cm");
BENCHMARK_CAPTURE(BM_ParseLine, conversion, "$30 to EUR");
BENCHMARK_CAPTURE(BM_ParseLine, date, "June 4 + 18 days");
BENCHMARK_CAPTURE(BM_ParseLine, arithmetic, "(2 + 3) * 4 ^ 2 - 7 mod 3");
BENCHMARK_CAPTURE(BM_ParseLine, prose, "the quick brown fox jumps over the lazy dog 42 times");

} // namespace

BENCHMARK_MAIN();
