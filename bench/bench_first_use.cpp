// The first use of each kind of line in a fresh process: what the user waits for on the first
// keystroke that needs a table, a zone or a calendar that nothing has built yet. Each iteration
// forks a new process, which launches as the application does (the context, the date formatter
// cache and, with /1, the engine's preparation on its own thread, waited for), then evaluates and
// formats one line; the iteration's time is that line's. The counters report launch_ms, what the
// launch itself costs the main thread, and prepare_ms, how long the preparation ran beside it.
//
//   build/bench/bench_first_use       /0 without the preparation, /1 with it

#include "document/DocumentEvaluator.h"
#include "document/EnginePreparation.h"
#include "formatting/ResultFormatter.h"
#include "support/Text.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace devev;
using Clock = std::chrono::steady_clock;

struct Timings
{
    double launchMs = 0;
    double prepareMs = 0;
    double lineMs = 0;
};

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs in the fresh process.
Timings launchAndEvaluate(const char *line, bool prepare)
{
    Timings timings;
    const auto launch = Clock::now();
    EvalContext context(
        platform::Calendar(platform::TimeZone::current(), platform::Locale("en_US")),
        Instant(1717581600), std::nullopt, std::nullopt, 16, true);
    auto dateFormatters = std::make_shared<DateFormatterCache>();
    std::thread preparation;
    if (prepare)
        preparation = std::thread([] { prepareEngine(); });
    timings.launchMs = millisSince(launch);
    if (preparation.joinable()) {
        preparation.join();
        timings.prepareMs = millisSince(launch) - timings.launchMs;
    }

    const auto start = Clock::now();
    const DocumentEvaluator evaluator(context);
    const ResultFormatter formatter(8, 2, 8, 16, platform::Locale("en_US"), context.calendar,
                                    dateFormatters);
    const auto outcomes = evaluator.evaluate(text::toUtf16(line));
    std::size_t shown = 0;
    for (const LineOutcome &outcome : outcomes)
        shown += outcome.value ? formatter.format(*outcome.value).size() : 0;
    benchmark::DoNotOptimize(shown);
    timings.lineMs = millisSince(start);
    return timings;
}

std::optional<Timings> inFreshProcess(const char *line, bool prepare)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        const Timings timings = launchAndEvaluate(line, prepare);
        const bool written = ::write(channel[1], &timings, sizeof timings) == sizeof timings;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    Timings timings;
    const bool read = ::read(channel[0], &timings, sizeof timings) == sizeof timings;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return timings;
}

void firstUse(benchmark::State &state, const char *line)
{
    double launch = 0;
    double prepare = 0;
    for (auto _ : state) {
        const auto timings = inFreshProcess(line, state.range(0) != 0);
        if (!timings) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(timings->lineMs / 1000.0);
        launch += timings->launchMs;
        prepare += timings->prepareMs;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["launch_ms"] = launch / runs;
    state.counters["prepare_ms"] = prepare / runs;
}

#define DEVEV_FIRST_USE(name, line) \
    void BM_FirstUse_##name(benchmark::State &state) \
    { \
        firstUse(state, line); \
    } \
    BENCHMARK(BM_FirstUse_##name) \
        ->Arg(0) \
        ->Arg(1) \
        ->UseManualTime() \
        ->Iterations(15) \
        ->Unit(benchmark::kMillisecond)

DEVEV_FIRST_USE(Line, "12 + 30");
DEVEV_FIRST_USE(UnitConversion, "5 km to mi");
DEVEV_FIRST_USE(Money, "$30 to EUR");
DEVEV_FIRST_USE(PlaceLookup, "time in Tokyo");
DEVEV_FIRST_USE(PlaceConversion, "3pm London to Tokyo");
DEVEV_FIRST_USE(HoursBetween, "hours between June 5 and 3pm");
DEVEV_FIRST_USE(DateArithmetic, "June 4 + 18 days");
DEVEV_FIRST_USE(InstantArithmetic, "now + 2 hours");

} // namespace

BENCHMARK_MAIN();
