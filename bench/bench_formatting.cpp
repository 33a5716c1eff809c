// The cost of answer texts: the notebook formats every answer of a sheet on each keystroke.

#include "formatting/DateFormats.h"
#include "formatting/ResultFormatter.h"
#include "platform/Calendar.h"
#include "units/Units.h"

#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

namespace {

using namespace devev;

// Pins the zone and locale, so the date and clock texts don't depend on the machine's settings.
// createTimeZone hands its caller a new object to own, hence the unique_ptr.
platform::Calendar benchCalendar()
{
    return platform::Calendar(
        platform::TimeZone(std::unique_ptr<icu::TimeZone>(
            icu::TimeZone::createTimeZone(icu::UnicodeString(u"America/New_York")))),
        platform::Locale("en_US"));
}

ResultFormatter benchFormatter()
{
    return ResultFormatter(8, 2, 8, 16, platform::Locale("en_US"), benchCalendar());
}

void BM_Number(benchmark::State &state)
{
    // Built before the loop, so the time measured is the formatting alone; BM_MakeFormatter times
    // the construction.
    const auto formatter = benchFormatter();
    // Mixes signs, magnitudes, a whole number and a sum that binary floating point can't hold
    // exactly: 0.1 + 0.2 gives 0.30000000000000004.
    const std::array<double, 6> values{1234.5678, 0.1 + 0.2, -9876543.21, 4.9e-9, 1.5e15, 42};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.number(values[i]));
        // Wraps after the last value, (5 + 1) % 6 = 0, so the reported time is an average over the
        // six rather than the cost of one.
        i = (i + 1) % values.size();
    }
}
BENCHMARK(BM_Number);

void BM_FormatQuantity(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    const Value value(Quantity(1.6534669, CompoundUnit(Units::unit("lb"), 1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatQuantity);

void BM_FormatMoney(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    const Value value(Quantity(27.4512, CompoundUnit(Units::currencyUnit("EUR"), 1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatMoney);

void BM_FormatFeetAndInches(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    // A value to be split over two units: 5.3 ft is 5 ft and 0.3 * 12 = 3.6 in.
    const Value value(
        Quantity(5.3, CompoundUnit(Units::unit("ft"), 1), DisplayStyle::mixed({"ft", "in"})));
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatFeetAndInches);

void BM_FormatDate(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    const Value value(CalendarDate{2026, 6, 4});
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatDate);

void BM_FormatDateTime(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    // Seconds since 1970: 13:00 UTC on June 4, 2026, which is 9:00 in the morning in the
    // calendar's New York zone, on daylight time.
    const Value value(Instant(1780578000));
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatDateTime);

void BM_FormatClockTime(benchmark::State &state)
{
    const auto formatter = benchFormatter();
    // Seconds since midnight: 46800 + 300 = 47100, or 13:05.
    const Value value(ClockTime(13 * 3600 + 5 * 60, 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.format(value));
}
BENCHMARK(BM_FormatClockTime);

// A formatter is built for every recalculation, over the date formatters the notebook keeps.
void BM_MakeFormatter(benchmark::State &state)
{
    const platform::Locale locale("en_US");
    const auto calendar = benchCalendar();
    // Made once outside the loop and shared by each formatter built in it, so no iteration pays
    // for a new cache.
    const auto dateFormatters = std::make_shared<DateFormatterCache>();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResultFormatter(8, 2, 8, 16, locale, calendar, dateFormatters));
}
BENCHMARK(BM_MakeFormatter);

// What every date text would cost if its ICU formatter were made for the one call.
void BM_FreshDateFormatter(benchmark::State &state)
{
    const platform::Locale locale("en_US");
    const auto calendar = benchCalendar();
    for (auto _ : state) {
        // The result is dropped at the end of each iteration, so its destruction is timed along
        // with its making.
        benchmark::DoNotOptimize(dateformats::make(dateformats::Pattern::weekdayDate, locale,
                                                   calendar, calendar.timeZone()));
    }
}
BENCHMARK(BM_FreshDateFormatter);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
