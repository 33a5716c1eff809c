/*
 * Checks the exact text writeSortedJson gives for a JSON value, and the values it turns down. Two
 * tables drive the first part: documents are written in both the pretty and the compact layout,
 * scalars in the compact one alone. The result is an optional, so a refusal compares unequal to
 * the expected text and fails the row. The last test expects that empty result.
 */
#include "platform/SortedJson.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace devev::platform {
namespace {

using Json = nlohmann::json;

struct LayoutCase
{
    const char *name;
    Json value;
    const char *pretty;
    const char *compact;
};

TEST(SortedJsonTest, LaysOutValuesLikeTheFoundationEncoder)
{
    // Pretty puts a space on both sides of the colon, and an empty container keeps a blank line
    // between its brackets, the closing one indented to its own level.
    const LayoutCase cases[] = {
        {"keys sorted, members one per line",
         Json{{"pinned", false}, {"id", "A"}, {"created", 1.5}},
         "{\n  \"created\" : 1.5,\n  \"id\" : \"A\",\n  \"pinned\" : false\n}",
         "{\"created\":1.5,\"id\":\"A\",\"pinned\":false}"},
        {"empty array inside an object", Json{{"groups", Json::array()}},
         "{\n  \"groups\" : [\n\n  ]\n}", "{\"groups\":[]}"},
        {"empty object at the top", Json::object(), "{\n\n}", "{}"},
        {"objects in an array",
         Json{{"pages", Json::array({Json{{"b", nullptr}, {"a", 1}}, Json{{"c", true}}})}},
         "{\n  \"pages\" : [\n    {\n      \"a\" : 1,\n      \"b\" : null\n    },\n    {\n"
         "      \"c\" : true\n    }\n  ]\n}",
         "{\"pages\":[{\"a\":1,\"b\":null},{\"c\":true}]}"},
        {"nested empty array", Json::array({Json::array()}), "[\n  [\n\n  ]\n]", "[[]]"},
    };
    for (const LayoutCase &c : cases) {
        EXPECT_EQ(writeSortedJson(c.value, JsonLayout::pretty), c.pretty) << c.name;
        EXPECT_EQ(writeSortedJson(c.value, JsonLayout::compact), c.compact) << c.name;
    }
}

struct ScalarCase
{
    Json value;
    const char *text;
};

TEST(SortedJsonTest, WritesScalarsInTheEncodersForm)
{
    // Plain digits still hold at 2^54, while 2^55 (36028797018963968) takes an exponent; on the
    // small side 0.0001 stays plain and 0.00001 does not. The largest unsigned integer would round
    // to 18446744073709551616 if it went through a double.
    const ScalarCase cases[] = {
        {1717581600.0, "1717581600"},
        {1717581600.125, "1717581600.125"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e16, "10000000000000000"},
        {0x1.0p54, "18014398509481984"},
        {0x1.0p54 * 2, "3.602879701896397e+16"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"a/b \"q\" \\ \n\t\r\b\f", R"("a\/b \"q\" \\ \n\t\r\b\f")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"Grüße 🧮", "\"Grüße 🧮\""},
    };
    for (const ScalarCase &c : cases)
        EXPECT_EQ(writeSortedJson(c.value, JsonLayout::compact), c.text) << c.value.dump();
}

TEST(SortedJsonTest, RefusesWhatJsonCannotHold)
{
    // One such number deep inside refuses the whole document, where nlohmann's own dump would
    // write null.
    EXPECT_EQ(writeSortedJson(Json{{"created", std::nan("")}}, JsonLayout::pretty), std::nullopt);
    EXPECT_EQ(writeSortedJson(Json::array({INFINITY}), JsonLayout::compact), std::nullopt);

    Json deep = Json::array();
    // Ends with 601 arrays, one inside the other.
    for (int level = 0; level < 600; ++level)
        deep = Json::array({std::move(deep)});
    EXPECT_EQ(writeSortedJson(deep, JsonLayout::compact), std::nullopt);
}

} // namespace
} // namespace devev::platform
