#include "Describe.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// Now is 2024-06-05 10:00 UTC: 11:00 in London (summer time), 19:00 in Tokyo, 06:00 in New York.
TEST(ParserPlaces, ClockTimesInPlacesAndConversionsBetweenZones)
{
    TestSheet sheet;
    const std::pair<const char *, const char *> cases[] = {
        // 10:30 in Tokyo today is 01:30 UTC.
        {"10:30 Tokyo", "zoned 1717551000 Asia/Tokyo 'Tokyo' 0"},
        // 3 pm in London is 14:00 UTC; in Tokyo that is 23:00 the same day.
        {"3pm London to Tokyo", "zoned 1717596000 Asia/Tokyo 'Tokyo' 0"},
        // 11 pm in London is 22:00 UTC, already 07:00 the next day in Tokyo.
        {"11pm London to Tokyo", "zoned 1717624800 Asia/Tokyo 'Tokyo' 1"},
        // 9 am in Tokyo is 8 pm the day before in New York.
        {"9am Tokyo in new york city", "zoned 1717545600 America/New_York 'New York City' -1"},
        // 3 pm here (UTC) is midnight in Tokyo: the next day there.
        {"3pm to Tokyo", "zoned 1717599600 Asia/Tokyo 'Tokyo' 1"},
        {"now in UTC+5", "zoned 1717581600 GMT+0500 'UTC+5' 0"},
        {"noon in GMT-3.5", "zoned 1717588800 GMT-0330 'GMT−3.5' 0"},
        // PST is a fixed UTC−8, also in summer: 10:30 there is 18:30 UTC.
        {"10:30 PST", "zoned 1717612200 GMT-0800 'PST' 0"},
        {"5 km in Tokyo", "error: Unknown unit 'Tokyo'"},
        {"10:30 kg", "error: Unexpected 'kg'"},
        {"10:30 apples to kg", "error: Unknown place 'apples'"},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(describe(sheet.line(line)), expected) << line;
}

TEST(ParserPlaces, AVariableShadowsAPlace)
{
    TestSheet sheet;
    auto results = sheet.evaluate({"Paris = 3", "10:30 Paris"});
    EXPECT_EQ(describe(results[1]), "error: Missing operator before 'Paris'");
}

} // namespace
} // namespace devev::testing
