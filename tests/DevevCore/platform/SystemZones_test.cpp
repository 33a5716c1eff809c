// The zones' offsets come from the system's zone database. These tests read the same database
// by another road, the C library's own reader (the TZ variable and localtime_r), and compare.

#include "platform/Calendar.h"
#include "platform/SystemZone.h"
#include "platform/TimeZone.h"
#include "platform/ZoneRules.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unicode/timezone.h>
#include <vector>

using namespace devev;
using platform::TimeZone;

namespace {

// Sets TZ for the life of the object, then puts the previous value back.
class ScopedTZ
{
public:
    explicit ScopedTZ(const std::string &value)
    {
        if (const char *old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", value.c_str(), 1);
        ::tzset();
    }
    ~ScopedTZ()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTZ(const ScopedTZ &) = delete;
    ScopedTZ &operator=(const ScopedTZ &) = delete;

private:
    std::optional<std::string> previous_;
};

// The C library's local time at the instant under the TZ value (":Zone/Name" or a POSIX rule).
std::tm libcLocalTime(const std::string &tz, std::int64_t seconds)
{
    ScopedTZ scoped(tz);
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    ::localtime_r(&time, &fields);
    return fields;
}

std::int64_t at(int year, int month, int day, int hour = 12)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    return static_cast<std::int64_t>(::timegm(&fields));
}

// Zones whose rules changed after ICU's copy of them was made (2022): Mexico left daylight
// saving, Egypt took it up again, Kazakhstan moved to one zone, Greenland moved, and more.
const char *const changedZones[] = {
    "America/Mexico_City",  "Africa/Cairo",      "Asia/Almaty",    "America/Nuuk",
    "America/Chihuahua",    "America/Ojinaga",   "Asia/Qostanay",  "Pacific/Fiji",
    "America/Scoresbysund", "Asia/Gaza",         "America/Merida", "Europe/Kyiv",
    "Antarctica/Vostok",    "America/Monterrey", "Asia/Amman",     "Asia/Damascus",
};

std::vector<std::int64_t> sampleInstants()
{
    std::vector<std::int64_t> instants;
    for (int year : {1995, 2021, 2023, 2024, 2025, 2026, 2031, 2045})
        for (int month : {1, 4, 7, 10, 12})
            instants.push_back(at(year, month, 15));
    return instants;
}

} // namespace

TEST(SystemZones, ZonesWhoseRulesChangedAgreeWithTheSystemDatabase)
{
    for (const char *identifier : changedZones) {
        const auto zone = TimeZone::named(identifier);
        ASSERT_TRUE(zone) << identifier;
        const platform::Calendar calendar(*zone, std::nullopt);
        for (const std::int64_t seconds : sampleInstants()) {
            const std::tm expected = libcLocalTime(std::string(":") + identifier, seconds);
            EXPECT_EQ(zone->secondsFromUTC(Instant(static_cast<double>(seconds))),
                      expected.tm_gmtoff)
                << identifier << " at " << seconds;
            const auto fields = calendar.fields(Instant(static_cast<double>(seconds)));
            ASSERT_TRUE(fields);
            EXPECT_EQ(fields->year, expected.tm_year + 1900) << identifier << " at " << seconds;
            EXPECT_EQ(fields->day, expected.tm_mday) << identifier << " at " << seconds;
            EXPECT_EQ(fields->hour, expected.tm_hour) << identifier << " at " << seconds;
        }
    }
}

TEST(SystemZones, KnownChangesAfter2022AreInForce)
{
    struct Case
    {
        const char *zone;
        std::int64_t seconds;
        std::int64_t offset;
    };
    const Case cases[] = {
        {"America/Mexico_City", at(2024, 7, 1), -6 * 3600}, // no daylight saving since 2022-10
        {"Africa/Cairo", at(2024, 7, 1), 3 * 3600},         // daylight saving again since 2023
        {"Asia/Almaty", at(2024, 7, 1), 5 * 3600},          // one zone for Kazakhstan from 2024-03
        {"America/Nuuk", at(2024, 1, 15), -2 * 3600},       // standard time UTC-2 since 2023-10
        {"America/Nuuk", at(2024, 7, 1), -1 * 3600},
    };
    for (const Case &c : cases) {
        const auto zone = TimeZone::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(zone->secondsFromUTC(Instant(static_cast<double>(c.seconds))), c.offset)
            << c.zone;
    }
}

TEST(SystemZones, EveryKnownPlaceAgreesWithTheSystemDatabase)
{
    const std::vector<std::int64_t> instants
        = {at(1985, 3, 1),  at(2010, 8, 1), at(2024, 3, 31, 3), at(2025, 11, 2, 6),
           at(2026, 6, 21), at(2040, 1, 1), at(2099, 10, 30)};
    for (const std::string &identifier : TimeZone::knownIdentifiers()) {
        const auto zone = TimeZone::named(identifier);
        if (!zone || !dynamic_cast<const platform::SystemZone *>(&zone->icuZone()))
            continue; // no file of the system for it: ICU's own rules
        for (const std::int64_t seconds : instants) {
            EXPECT_EQ(zone->secondsFromUTC(Instant(static_cast<double>(seconds))),
                      libcLocalTime(":" + identifier, seconds).tm_gmtoff)
                << identifier << " at " << seconds;
        }
    }
}

TEST(SystemZones, ZonesComeFromTheSystemFilesAndNamesStayAsGiven)
{
    const auto zone = TimeZone::named("America/Mexico_City");
    ASSERT_TRUE(zone);
    EXPECT_NE(dynamic_cast<const platform::SystemZone *>(&zone->icuZone()), nullptr);
    EXPECT_EQ(zone->identifier(), "America/Mexico_City");
    // Copies of the zone (every calendar copy makes one) are the same zone.
    std::unique_ptr<icu::TimeZone> copy(zone->icuZone().clone());
    EXPECT_TRUE(*copy == zone->icuZone());
    EXPECT_TRUE(copy->hasSameRules(zone->icuZone()));
    EXPECT_FALSE(*copy == TimeZone::named("America/Chicago")->icuZone());
    // Still only identifiers of the database: no paths, no made-up names.
    for (const char *bad : {"../../etc/passwd", "/etc/localtime", "America/../Europe/Paris",
                            "America/Nowhere", "zone.tab", "posixrules"})
        EXPECT_FALSE(TimeZone::named(bad)) << bad;
    EXPECT_EQ(platform::SystemZone::load("../../etc/passwd"), nullptr);
    EXPECT_EQ(platform::SystemZone::load("America//Chicago"), nullptr);
}

TEST(SystemZones, FooterRulesAgreeWithTheCLibraryFarAhead)
{
    // Each rule past the years spelt out as transitions, read by the C library from the same
    // POSIX string.
    const char *const rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
        "IST-1GMT0,M10.5.0,M3.5.0/1",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
        "EET-2EEST,M4.5.5/0,M10.5.4/24",
        "IST-2IDT,M3.4.4/26,M10.5.0",
        "AAA3BBB,J60/2,300/3",
        "<+03>-3",
    };
    for (const char *rule : rules) {
        const auto parsed = platform::ZoneRules::fromPosix(rule);
        ASSERT_TRUE(parsed) << rule;
        for (int year : {2024, 2039, 2040, 2041, 2099, 2150, 2400}) {
            for (int month = 1; month <= 12; ++month) {
                for (int day : {1, 10, 20, 28}) {
                    for (int hour : {0, 1, 2, 3, 23}) {
                        const std::int64_t seconds = at(year, month, day, hour);
                        EXPECT_EQ(parsed->offsetAt(seconds).total(),
                                  libcLocalTime(rule, seconds).tm_gmtoff)
                            << rule << " at " << seconds;
                    }
                }
            }
        }
    }
    // Daylight saving all year: the end meets the next year's start. (The C library leaves a
    // standard hour at each new year in UTC, against the rule's meaning.)
    const auto allYear = platform::ZoneRules::fromPosix("WART4WARST,J1/0,J365/25");
    ASSERT_TRUE(allYear);
    for (const std::int64_t seconds :
         {at(2024, 1, 1, 1), at(2024, 6, 1), at(2150, 1, 1, 2), at(2150, 12, 31, 23)})
        EXPECT_EQ(allYear->offsetAt(seconds).total(), -3 * 3600) << seconds;
    for (const char *bad : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "<+03",
                            "EST5EDT,M3.2.0,M11.1.0,", "EST5EDT4x", "<X>167", "EST5EDT-100"})
        EXPECT_FALSE(platform::ZoneRules::fromPosix(bad)) << bad;
}

TEST(SystemZones, WallClockTimesAroundChangesReadAsTheCalendarDoes)
{
    const auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork);
    const platform::Calendar calendar(*newYork, std::nullopt);
    // Skipped by the change to daylight saving: 2:30 becomes 3:30 EDT.
    EXPECT_EQ(calendar.instant({2024, 3, 10, 2, 30, 0})->secondsSince1970,
              at(2024, 3, 10, 7) + 1800);
    // Repeated by the change back: the second 1:30 (EST).
    EXPECT_EQ(calendar.instant({2024, 11, 3, 1, 30, 0})->secondsSince1970,
              at(2024, 11, 3, 6) + 1800);
    // Far ahead, from the footer's rule.
    EXPECT_EQ(calendar.instant({2150, 7, 1, 12, 0, 0})->secondsSince1970, at(2150, 7, 1, 16));
    // A day whose midnight is skipped starts at the change (Santiago, 2024-09-08 00:00 → 01:00).
    const auto santiago = TimeZone::named("America/Santiago");
    ASSERT_TRUE(santiago);
    const platform::Calendar chile(*santiago, std::nullopt);
    const auto start = chile.startOfDay(Instant(static_cast<double>(at(2024, 9, 8, 15))));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->secondsSince1970, at(2024, 9, 8, 4));
}

TEST(SystemZones, TheCalendarsWholeSpanReadsInASystemZone)
{
    const auto zone = TimeZone::named("America/New_York");
    ASSERT_TRUE(zone);
    const platform::Calendar calendar(*zone, std::nullopt);
    for (const double seconds :
         {-platform::maxInstantSeconds, -1e12, 1e12, platform::maxInstantSeconds}) {
        EXPECT_TRUE(calendar.fields(Instant(seconds))) << seconds;
        EXPECT_TRUE(zone->secondsFromUTC(Instant(seconds))) << seconds;
    }
    // Far ahead (year 33658) the footer's rule still holds.
    EXPECT_EQ(zone->secondsFromUTC(Instant(1e12)),
              libcLocalTime("EST5EDT,M3.2.0,M11.1.0", 1'000'000'000'000).tm_gmtoff);
    EXPECT_FALSE(zone->secondsFromUTC(Instant(std::nan(""))));
}

TEST(SystemZones, TransitionsAreThoseOfTheFile)
{
    const auto cairo = TimeZone::named("Africa/Cairo");
    ASSERT_TRUE(cairo);
    const auto &zone = dynamic_cast<const icu::BasicTimeZone &>(cairo->icuZone());
    icu::TimeZoneTransition transition;
    ASSERT_TRUE(
        zone.getNextTransition(static_cast<UDate>(at(2024, 1, 1)) * 1000.0, false, transition));
    // Egypt's daylight saving began on the last Friday of April 2024 at 00:00 local.
    EXPECT_EQ(transition.getTime(), static_cast<UDate>(at(2024, 4, 25, 22)) * 1000.0);
    ASSERT_TRUE(zone.getPreviousTransition(transition.getTime(), false, transition));
    EXPECT_LT(transition.getTime(), static_cast<UDate>(at(2024, 1, 1)) * 1000.0);
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_GT(zone.countTransitionRules(status), 0);
}
