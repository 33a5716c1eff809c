/*
 * Checks how typed words become time zones, and the platform zone lookups this rests on. A word
 * list goes to the matcher, which reports a zone, a display label and how many leading words it
 * used; offsets are then read at a winter and a summer instant to tell places from fixed offsets.
 * The tables behind the matcher are tested for agreement with each other, and the platform's zones
 * for which identifiers they list, accept or generate.
 */
#include "support/Text.h"
#include "zones/Zones.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace devev;

namespace {

// Takes the list by value so that tests can pass words in braces.
std::optional<Zones::Match> match(std::vector<std::string> words)
{
    return Zones::match(words);
}

std::int64_t offsetAt(const platform::TimeZone &zone, double seconds)
{
    return zone.secondsFromUTC(Instant(seconds)).value();
}

// Half a year apart, so a zone that follows northern daylight saving gives two different offsets
// while a fixed one gives the same offset twice.
constexpr double winter = 1704067200; // 2024-01-01T00:00Z
constexpr double summer = 1719792000; // 2024-07-01T00:00Z

} // namespace

// The longest run of words from the start wins: "new york city" uses three words, whereas "new
// york time" uses two and leaves "time" over. Labels come from the typed words with first letters
// raised and the rest kept, so "san FRANCISCO" gives "San FRANCISCO"; short forms such as uk and
// nyc come out in capitals.
TEST(Zones, PlaceNamesMatchLongestFirst)
{
    struct Case
    {
        std::vector<std::string> words;
        const char *zone;
        const char *label;
        // The number of words used, which may be less than the number passed in.
        std::int64_t length;
    };
    const Case cases[] = {
        {{"new", "york", "city"}, "America/New_York", "New York City", 3},
        {{"new", "york", "time"}, "America/New_York", "New York", 2},
        {{"new", "york"}, "America/New_York", "New York", 2},
        {{"paris"}, "Europe/Paris", "Paris", 1},
        {{"Paris"}, "Europe/Paris", "Paris", 1},
        {{"PARIS"}, "Europe/Paris", "PARIS", 1},
        {{"uk"}, "Europe/London", "UK", 1},
        {{"nyc"}, "America/New_York", "NYC", 1},
        {{"la"}, "America/Los_Angeles", "LA", 1},
        {{"oslo"}, "Europe/Oslo", "Oslo", 1},
        {{"san", "FRANCISCO"}, "America/Los_Angeles", "San FRANCISCO", 2},
        {{"st", "petersburg"}, "Europe/Moscow", "St Petersburg", 2},
        {{"tokyo", "to", "london"}, "Asia/Tokyo", "Tokyo", 1},
        {{"buenos", "aires"}, "America/Argentina/Buenos_Aires", "Buenos Aires", 2},
        {{"kolkata"}, "Asia/Kolkata", "Kolkata", 1},
        {{"ho", "chi", "minh"}, "Asia/Ho_Chi_Minh", "Ho Chi Minh", 3},
        {{"kyiv"}, "Europe/Kyiv", "Kyiv", 1},
        {{"salt", "lake", "city", "time"}, "America/Denver", "Salt Lake City", 3},
        {{"india"}, "Asia/Kolkata", "India", 1},
        {{"port-au-prince"}, "America/Port-au-Prince", "Port-au-prince", 1},
    };
    for (const Case &c : cases) {
        const auto found = match(c.words);
        // Stops the test before an empty match is dereferenced below.
        ASSERT_TRUE(found) << c.label;
        EXPECT_EQ(found->zone.identifier(), c.zone) << c.label;
        EXPECT_EQ(found->label, c.label);
        EXPECT_EQ(found->length, c.length) << c.label;
    }
}

// A match has to begin at the first word, so "hello paris" finds nothing, and part of a name such
// as "petersburg" is not enough. The lower-case abbreviations fail here although their capital
// forms match in the next test.
TEST(Zones, WordsThatNameNoPlace)
{
    const std::vector<std::vector<std::string>> none = {
        {},
        {"utc"},
        {"gmt"},
        {"pst"},
        {"petersburg"},
        {"hello"},
        {"hello", "paris"},
        // Legacy aliases and the Etc/ zones yield no place names.
        {"pacific"},
        {"east"},
        {"west"},
        {"eastern"},
        {"north"},
        {"south"},
        {"central"},
        {"universal"},
        {"zulu"},
        {"unknown"},
        // Excluded words.
        {"center"},
        {"wake"},
        {"easter"},
        {"jersey"},
        {"factory"},
    };
    for (const auto &words : none) {
        // front() on an empty list is undefined behaviour, so the case without words gets a text
        // of its own.
        EXPECT_FALSE(match(words)) << (words.empty() ? std::string("(none)") : words.front());
    }
}

TEST(Zones, AbbreviationsAreFixedOffsetsWrittenInCapitals)
{
    struct Case
    {
        const char *word;
        std::int64_t seconds;
    };
    // An abbreviation used in several regions has one reading here: IST is 5 h 30 min ahead of UTC
    // (19800 s), BST one hour ahead and CST six hours behind.
    const Case cases[] = {
        {"PST", -8 * 3600},
        {"PDT", -7 * 3600},
        {"IST", 5 * 3600 + 1800},
        {"Z", 0},
        {"UTC", 0},
        {"GMT", 0},
        {"BST", 3600},
        {"NST", -3 * 3600 - 1800},
        {"ACDT", 37800},
        {"NZDT", 13 * 3600},
        {"HST", -10 * 3600},
        {"CST", -6 * 3600},
    };
    for (const Case &c : cases) {
        // The trailing "time" must stay outside the match, hence the length of 1 below.
        const auto found = match({c.word, "time"});
        ASSERT_TRUE(found) << c.word;
        EXPECT_EQ(found->label, c.word);
        EXPECT_EQ(found->length, 1);
        // No daylight-saving rule: PST is UTC−8 in summer too.
        EXPECT_EQ(offsetAt(found->zone, winter), c.seconds) << c.word;
        EXPECT_EQ(offsetAt(found->zone, summer), c.seconds) << c.word;
    }
    // The identifier is built from the offset, so the abbreviation survives in the label alone:
    // −28800 s reads GMT-0800.
    EXPECT_EQ(match({"PST"})->zone.identifier(), "GMT-0800");
    EXPECT_EQ(match({"IST"})->zone.identifier(), "GMT+0530");
}

// The counterpart to the abbreviations: a place keeps its region's rules, so London moves from 0
// to 3600 s between the two instants.
TEST(Zones, PlacesFollowDaylightSaving)
{
    const auto london = match({"london"});
    ASSERT_TRUE(london);
    EXPECT_EQ(offsetAt(london->zone, winter), 0);
    EXPECT_EQ(offsetAt(london->zone, summer), 3600);
}

TEST(Zones, Tables)
{
    // Exact sizes, so adding or removing a table entry means updating the number here too.
    EXPECT_EQ(Zones::abbreviations().size(), 45u);
    EXPECT_EQ(Zones::aliases().size(), 104u);
    EXPECT_EQ(Zones::excluded().size(), 35u);
    for (const auto &[name, identifier] : Zones::aliases()) {
        // Aliases have to be merged into the city table under the same identifier; at() throws if
        // one is absent.
        EXPECT_EQ(Zones::cities().at(name), identifier) << name;
        EXPECT_TRUE(platform::TimeZone::named(identifier)) << identifier;
    }
    // Exclusion must hold for the finished city table, whichever source a name came from.
    for (const auto &name : Zones::excluded())
        EXPECT_FALSE(Zones::cities().contains(name)) << name;
    for (const auto &[name, identifier] : Zones::cities()) {
        EXPECT_NE(identifier.find('/'), std::string::npos) << name;
        EXPECT_FALSE(identifier.starts_with("Etc/")) << name;
        // Keys stay in lower case, while typed words match in either case, as "PARIS" does above.
        EXPECT_EQ(name, text::toLower(name)) << name;
    }
    // Names the zone database yields.
    EXPECT_EQ(Zones::cities().at("london"), "Europe/London");
    // The city is the last part of the identifier, even when a region stands between it and the
    // continent.
    EXPECT_EQ(Zones::cities().at("indianapolis"), "America/Indiana/Indianapolis");
    EXPECT_FALSE(Zones::cities().contains("calcutta"));
}

TEST(TimeZones, KnownIdentifiersAreCanonicalPlaces)
{
    const auto known = platform::TimeZone::knownIdentifiers();
    ASSERT_GT(known.size(), 300u);
    // The binary search below gives meaningful answers only on a sorted list.
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    const auto has = [&](const char *id) {
        return std::binary_search(known.begin(), known.end(), std::string(id));
    };
    for (const char *id : {"Europe/London", "America/New_York", "Asia/Kolkata", "Asia/Ho_Chi_Minh",
                           "Europe/Kyiv", "America/Argentina/Buenos_Aires", "Europe/Oslo",
                           "Europe/Amsterdam", "Arctic/Longyearbyen", "Asia/Kathmandu"}) {
        EXPECT_TRUE(has(id)) << id;
        EXPECT_TRUE(platform::TimeZone::named(id)) << id;
    }
    // Being unlisted does not mean being refused: UTC is absent from this list, yet the next test
    // looks it up by name.
    for (const char *id : {"US/Pacific", "Brazil/East", "Australia/West", "Australia/North",
                           "Asia/Calcutta", "Asia/Saigon", "Europe/Kiev", "Etc/UTC", "UTC", "GMT",
                           "EST5EDT", "America/Buenos_Aires"}) {
        EXPECT_FALSE(has(id)) << id;
    }
}

TEST(TimeZones, NamedZonesMustBeKnown)
{
    EXPECT_EQ(platform::TimeZone::named("Europe/Paris")->identifier(), "Europe/Paris");
    EXPECT_EQ(platform::TimeZone::named("UTC")->identifier(), "UTC");
    // Lookup is case-sensitive, and text that looks like an offset is refused: "GMT+5" is no name,
    // though fixed zones carry similar identifiers.
    for (const char *id : {"Nowhere/Special", "europe/paris", "", "GMT+5", "Etc/Unknown"})
        EXPECT_FALSE(platform::TimeZone::named(id)) << id;
}

TEST(TimeZones, FixedZones)
{
    struct Case
    {
        std::int64_t seconds;
        const char *identifier;
    };
    // Hours and minutes take two digits each, and seconds are added when there are some: 3661 s is
    // 1 h 1 min 1 s, giving GMT+010101. A zero offset is plain GMT.
    for (const Case &c :
         {Case{0, "GMT"}, Case{19800, "GMT+0530"}, Case{-28800, "GMT-0800"},
          Case{18 * 3600, "GMT+1800"}, Case{-18 * 3600, "GMT-1800"}, Case{3661, "GMT+010101"}}) {
        const auto zone = platform::TimeZone::fixed(c.seconds);
        ASSERT_TRUE(zone) << c.seconds;
        EXPECT_EQ(zone->identifier(), c.identifier);
        EXPECT_EQ(offsetAt(*zone, summer), c.seconds);
    }
    // The limit of 18 hours is inclusive both ways: 64800 s is accepted above, 64801 s gives no
    // zone.
    EXPECT_FALSE(platform::TimeZone::fixed(18 * 3600 + 1));
    EXPECT_FALSE(platform::TimeZone::fixed(-18 * 3600 - 1));
    // Separately made zones are equal when their offsets are.
    EXPECT_EQ(*platform::TimeZone::fixed(3600), *platform::TimeZone::fixed(3600));
    EXPECT_FALSE(*platform::TimeZone::fixed(3600) == *platform::TimeZone::fixed(7200));
}
