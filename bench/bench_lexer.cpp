/*
 * Times the lexer by itself, over a fixture's distinct lines, where one iteration is a pass
 * through them all, and over single short lines given at registration. Each token vector dies
 * inside the timed loop, so freeing it counts too.
 */
#include "BenchFixtures.h"
#include "parser/Lexer.h"
#include "support/Text.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const std::vector<std::u16string> &sheetLines()
{
    return devev::bench::distinctLines();
}

void BM_LexSheetLines(benchmark::State &state)
{
    const std::vector<std::u16string> &lines = sheetLines();
    // Without lines, the average below would divide by zero.
    if (lines.empty()) {
        state.SkipWithError("the fixture mixed-1000.txt could not be read");
        return;
    }
    std::size_t units = 0;
    for (const std::u16string &line : lines)
        units += line.size();
    for (auto _ : state) {
        for (const std::u16string &line : lines) {
            std::vector<devev::Token> tokens = devev::Lexer::lex(line, true);
            benchmark::DoNotOptimize(tokens.data());
        }
    }
    const double perIteration = static_cast<double>(lines.size());
    state.counters["lines"] = perIteration;
    state.counters["avg_units"] = static_cast<double>(units) / perIteration;
    // The rate is lines times iterations over elapsed time, then inverted to seconds per line:
    // 1000 lines in 10 iterations taking 0.02 s give 2 µs.
    state.counters["time_per_line"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexSheetLines);

void BM_LexOneLine(benchmark::State &state, const char *utf8)
{
    // Converted before the loop, so that only lexing is timed.
    const std::u16string line = devev::text::toUtf16(utf8);
    for (auto _ : state) {
        std::vector<devev::Token> tokens = devev::Lexer::lex(line, true);
        benchmark::DoNotOptimize(tokens.data());
    }
}
BENCHMARK_CAPTURE(BM_LexOneLine, money, "15% off $80 to EUR");
BENCHMARK_CAPTURE(BM_LexOneLine, units, "5 ft 3 in to cm");
BENCHMARK_CAPTURE(BM_LexOneLine, date, "4/6/2024 + 18 days");
BENCHMARK_CAPTURE(BM_LexOneLine, temperature, "72 °F to °C // checked");

} // namespace

BENCHMARK_MAIN();
