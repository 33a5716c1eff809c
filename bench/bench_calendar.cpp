// Per-operation costs of the calendar layer, which the sheet pays on every keystroke for every
// line with a date, a time or a place.

#include "platform/Calendar.h"
#include "units/Units.h"
#include "values/CalendarValues.h"
#include "values/EvalContext.h"
#include "values/ValueArith.h"
#include "zones/Zones.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unicode/timezone.h>
#include <vector>

namespace {

using namespace devev;

EvalContext makeContext()
{
    return EvalContext(platform::Calendar(*platform::TimeZone::named("America/New_York"),
                                          platform::Locale("en_US")),
                       Instant(1717581600), std::nullopt, std::nullopt, 16, true);
}

Quantity length(double value, const char *unitId)
{
    return Quantity(value, CompoundUnit(Units::unit(unitId), 1));
}

// "June 4 + 18 days"
void BM_DateShiftDays(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    const CalendarDate june4{2024, 6, 4};
    const Quantity days = length(18, "d");
    for (auto _ : state)
        benchmark::DoNotOptimize(ValueArith::shift(june4, days, 1, ctx));
}
BENCHMARK(BM_DateShiftDays);

// "31 January + 1 month"
void BM_DateShiftMonths(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    const CalendarDate january31{2023, 1, 31};
    const Quantity months = length(1, "mo");
    for (auto _ : state)
        benchmark::DoNotOptimize(ValueArith::shift(january31, months, 1, ctx));
}
BENCHMARK(BM_DateShiftMonths);

// "June 4 + 999999 workdays": whole weeks at once, never day by day.
void BM_DateShiftWorkdays(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    const CalendarDate june4{2024, 6, 4};
    const Quantity workdays = length(999'999, "workday");
    for (auto _ : state)
        benchmark::DoNotOptimize(ValueArith::shift(june4, workdays, 1, ctx));
}
BENCHMARK(BM_DateShiftWorkdays);

// "June 10 - June 4"
void BM_DayDifference(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    const Value june10(CalendarDate{2024, 6, 10});
    const Value june4(CalendarDate{2024, 6, 4});
    for (auto _ : state)
        benchmark::DoNotOptimize(ValueArith::add(june10, june4, ctx, true));
}
BENCHMARK(BM_DayDifference);

// "now + 2 hours"
void BM_InstantShiftHours(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    const Quantity hours = length(2, "h");
    for (auto _ : state)
        benchmark::DoNotOptimize(ValueArith::shift(ctx.now, hours, 1, ctx));
}
BENCHMARK(BM_InstantShiftHours);

// The validation of a date the user writes ("June 4 2024").
void BM_MakeDate(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarDate::make(2024, 6, 4, ctx.calendar));
}
BENCHMARK(BM_MakeDate);

// "new york city", the longest place name: three table lookups after two misses.
void BM_ZoneLookupPlace(benchmark::State &state)
{
    const std::vector<std::string> words{"new", "york", "city"};
    benchmark::DoNotOptimize(Zones::match(words)); // builds the tables once
    for (auto _ : state)
        benchmark::DoNotOptimize(Zones::match(words));
}
BENCHMARK(BM_ZoneLookupPlace);

// "Tokyo time": the place name after a miss for two words.
void BM_ZoneLookupCity(benchmark::State &state)
{
    const std::vector<std::string> words{"Tokyo", "time"};
    benchmark::DoNotOptimize(Zones::match(words));
    for (auto _ : state)
        benchmark::DoNotOptimize(Zones::match(words));
}
BENCHMARK(BM_ZoneLookupCity);

// "PST"
void BM_ZoneLookupAbbreviation(benchmark::State &state)
{
    const std::vector<std::string> words{"PST"};
    benchmark::DoNotOptimize(Zones::match(words));
    for (auto _ : state)
        benchmark::DoNotOptimize(Zones::match(words));
}
BENCHMARK(BM_ZoneLookupAbbreviation);

// The zones the calendar computes with, from the system's zone files (arg 0) and, for
// comparison, ICU's own copy of the rules (arg 1).
platform::TimeZone zoneFromSource(const char *identifier, std::int64_t source)
{
    if (source == 0)
        return *platform::TimeZone::named(identifier);
    return platform::TimeZone(std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier))));
}

// The offset of a zone at an instant: today's date and one of 1975.
void BM_ZoneOffset(benchmark::State &state)
{
    const platform::TimeZone zone = zoneFromSource("Europe/Berlin", state.range(0));
    const Instant recent(1717581600);
    const Instant old(170000000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zone.secondsFromUTC(recent));
        benchmark::DoNotOptimize(zone.secondsFromUTC(old));
    }
}
BENCHMARK(BM_ZoneOffset)->Arg(0)->Arg(1);

// "3pm London to Tokyo": a wall-clock time formed in one zone and read in another.
void BM_ZoneConversion(benchmark::State &state)
{
    const platform::Calendar london(zoneFromSource("Europe/London", state.range(0)),
                                    platform::Locale("en_US"));
    const platform::TimeZone tokyo = zoneFromSource("Asia/Tokyo", state.range(0));
    for (auto _ : state) {
        const auto instant = london.instant({2024, 6, 5, 15, 0, 0});
        benchmark::DoNotOptimize(london.withTimeZone(tokyo).fields(*instant));
    }
}
BENCHMARK(BM_ZoneConversion)->Arg(0)->Arg(1);

// Making the zone of a place, as the place table does once for each place.
void BM_ZoneMake(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zoneFromSource("America/New_York", state.range(0)));
}
BENCHMARK(BM_ZoneMake)->Arg(0)->Arg(1);

// The context the notebook builds for each recalculation copies its calendar.
void BM_ContextCopy(benchmark::State &state)
{
    const EvalContext ctx = makeContext();
    for (auto _ : state) {
        EvalContext copy = ctx;
        benchmark::DoNotOptimize(copy.now);
    }
}
BENCHMARK(BM_ContextCopy);

} // namespace

BENCHMARK_MAIN();
