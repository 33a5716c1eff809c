#include "parser/Lexer.h"
#include "support/Text.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The distinct non-blank lines of the mixed sheet, in order of first appearance: money, units,
// dates, times, bases, labels, comments and summary rows as people type them.
const std::vector<std::u16string> &sheetLines()
{
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> result;
        std::FILE *file = std::fopen(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", "rb");
        if (!file)
            return result;
        std::string content;
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, read);
        std::fclose(file);

        std::unordered_set<std::string> seen;
        std::size_t start = 0;
        while (start <= content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(start, end - start);
            if (!line.empty() && seen.insert(line).second)
                result.push_back(devev::text::toUtf16(line));
            start = end + 1;
        }
        return result;
    }();
    return lines;
}

void BM_LexSheetLines(benchmark::State &state)
{
    const std::vector<std::u16string> &lines = sheetLines();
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
    state.counters["time_per_line"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LexSheetLines);

void BM_LexOneLine(benchmark::State &state, const char *utf8)
{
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
