#include "ShareLinkTesting.h"
#include "support/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace devev {
namespace {

using ShareLink::Sheet;
using sharetesting::linkOfJson;
using sharetesting::payloadOfJson;

// Payloads written by another encoder (Python's zlib and base64), in the URL alphabet.
// {"c":"DFFF57","n":"Budget","t":"Rent $1200\nFood $400\nTotal"}
constexpr std::string_view budget
    = "q1ZKVrJScnFzczM1V9JRygNynEpT0lNLgJwSICcoNa9EQcXQyMAgJs8tPz9FQcUExAzJL0nMUaoFAA";
// {"t":"Trip: 3 × 40 €\n½ off"}
constexpr std::string_view trip = "q1YqUbJSCinKLLBSMFY4PF3BxEDhUdOamLxDexXy09KUagE";
// {"c":"ff00aa","n":"  Plans  ","t":"a\/b"}
constexpr std::string_view plans = "q1ZKVrJSSkszMEhMVNJRygNyFBQCchLzihUUgPwSID8xRj9JqRYA";
// {"t":"x","c":"ｄｆｆｆ５７"} (full-width digits), with "-" and "_" in it
constexpr std::string_view fullWidth = "q1YqUbJSqlDSUUoG0u_3trzf2wZFe6a-3zNdqRYA";

std::optional<Sheet> decode(const std::string &text)
{
    return ShareLink::sheetFrom(text);
}

std::string s(std::string_view view)
{
    return std::string(view);
}

TEST(ShareLinkDecoding, ReadsLinksOfAnotherEncoder)
{
    struct Case
    {
        std::string link;
        Sheet sheet;
    };
    const Case cases[] = {
        {s(ShareLink::base) + "#s=1." + s(budget),
         {"Budget", "Rent $1200\nFood $400\nTotal", "DFFF57"}},
        {s(ShareLink::base) + "#s=1." + s(trip),
         {std::nullopt, "Trip: 3 × 40 €\n½ off", std::nullopt}},
        {s(ShareLink::base) + "#s=1." + s(plans), {"Plans", "a/b", "FF00AA"}},
        // Full-width digits are read as the ASCII digits every colour reader understands.
        {s(ShareLink::base) + "#s=1." + s(fullWidth), {std::nullopt, "x", "DFFF57"}},
    };
    for (const auto &c : cases) {
        const std::optional<Sheet> sheet = decode(c.link);
        ASSERT_TRUE(sheet) << c.link;
        EXPECT_TRUE(*sheet == c.sheet) << c.link;
    }
}

TEST(ShareLinkDecoding, FindsTheSheetInEveryFormOfLink)
{
    const std::string p(budget);
    const std::string accepted[] = {
        s(ShareLink::base) + "#s=1." + p,
        "#s=1." + p,
        "1." + p,
        "01." + p,
        "+1." + p,
        "000000000000000000000000000001." + p,
        "https://example.com/other/path?q=1#s=1." + p,
        "https://x.test/#x=2&s=1." + p,
        "https://x.test/#&&s=1." + p + "&&",
        "https://x.test/#s=1." + p + "&s=2.zzzz",
        "https://x.test/#x=s=2&s=1." + p,
        // Percent escapes in the fragment are read.
        "https://x.test/#s=%31%2E" + p,
        // The standard alphabet, with or without its padding.
        "1." + p + "=",
        "#s=1.q1ZKVrJScnFzczM1V9JRygNynEpT0lNLgJwSICcoNa9EQcXQyMAgJs8tPz9FQcUExAzJL0nMUaoFAA==",
    };
    for (const std::string &link : accepted) {
        const std::optional<Sheet> sheet = decode(link);
        ASSERT_TRUE(sheet) << link;
        EXPECT_EQ(sheet->name, "Budget") << link;
    }
    std::string escaped = "#s=1.";
    for (char c : std::string(fullWidth))
        escaped += c == '-'   ? std::string("%2D")
                   : c == '_' ? std::string("%5f")
                              : std::string(1, c);
    ASSERT_TRUE(decode(escaped));
    EXPECT_EQ(decode(escaped)->color, "DFFF57");
}

TEST(ShareLinkDecoding, RefusesLinksWithoutAReadableSheet)
{
    const std::string p(budget);
    const std::string refused[] = {
        "",
        "#",
        "https://x.test/",
        p,
        "https://x.test/#" + p,
        "https://x.test/#S=1." + p,
        "https://x.test/#t=1." + p,
        "https://x.test/#s=1" + p,
        "#s=." + p,
        "2." + p,
        "-1." + p,
        "1x." + p,
        " 1." + p,
        "1 ." + p,
        "1.." + p,
        // The first "s=" piece decides, even when a later one holds a good payload.
        "https://x.test/#s=2." + p + "&s=1." + p,
        // A malformed escape leaves the piece as it is, which then fails.
        "https://x.test/#s=1.%zz" + p,
        "https://x.test/#s=%G1." + p,
        "https://x.test/#s=1.%FF" + p,
        // The decoder does not trim.
        "1." + p + "\n",
        " 1." + p,
        "1." + p.substr(0, 20) + " " + p.substr(20),
        "1." + p.substr(0, 20) + "\n" + p.substr(20),
        // Impossible lengths, truncation, bytes that are no DEFLATE stream.
        "1." + p.substr(0, 4 * 10 + 1),
        "1." + p.substr(0, p.size() - 3),
        "1.",
        "1.aGVsbG8gd29ybGQ",
        "1." + p + "AAAA",
        "1." + p + "===",
    };
    for (const std::string &link : refused) {
        EXPECT_FALSE(decode(link)) << link;
    }
}

TEST(ShareLinkDecoding, NeedsAnObjectWithATextString)
{
    struct Case
    {
        const char *json;
        std::optional<Sheet> sheet;
    };
    const Case cases[] = {
        {R"({"t":""})", Sheet{std::nullopt, "", std::nullopt}},
        {R"({"t":5})", std::nullopt},
        {R"({"t":null})", std::nullopt},
        {R"({"t":["x"]})", std::nullopt},
        {R"({"n":"Name"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["t","x"])", std::nullopt},
        {R"("t")", std::nullopt},
        {R"(42)", std::nullopt},
        {"", std::nullopt},
        {R"({"t":"ok"} x)", std::nullopt},
        {R"({"t":"ok",})", std::nullopt},
        {"{\"t\":\"bad \xff\"}", std::nullopt},
        {R"({"t":"\ud800"})", std::nullopt},
        // A control character must be escaped inside a JSON string.
        {"{\"t\":\"bell \x07\"}", std::nullopt},
        {R"({"t":"bell \u0007","n":"\u0007Bell\u0000"})", Sheet{"\x07"
                                                                "Bell"
                                                                    + std::string(1, '\0'),
                                                                "bell \x07", std::nullopt}},
        {R"({"t":"ok","n":7,"c":"red"})", Sheet{std::nullopt, "ok", std::nullopt}},
        {R"({"t":"ok","n":{"x":1},"c":["DFFF57"]})", Sheet{std::nullopt, "ok", std::nullopt}},
        {R"({"t":"ok","n":"   ","c":"#DFFF57"})", Sheet{std::nullopt, "ok", std::nullopt}},
        {R"({"t":"a\/b","extra":true,"n":"N","c":"abcdef"})", Sheet{"N", "a/b", "ABCDEF"}},
        // Only the top level's keys count; the last of duplicate keys wins.
        {R"({"t":"ok","x":[[{"t":1,"n":"inner"}]],"n":"Deep"})", Sheet{"Deep", "ok", std::nullopt}},
        {R"({"t":"first","t":"second"})", Sheet{std::nullopt, "second", std::nullopt}},
        {R"({"t":"first","t":2})", std::nullopt},
        {R"({"t":"x\u0000y"})", Sheet{std::nullopt, std::string("x\0y", 3), std::nullopt}},
    };
    for (const auto &c : cases) {
        const std::optional<Sheet> sheet = decode(linkOfJson(c.json));
        ASSERT_EQ(sheet.has_value(), c.sheet.has_value()) << c.json;
        if (sheet) {
            EXPECT_TRUE(*sheet == *c.sheet) << c.json;
        }
    }
}

TEST(ShareLinkDecoding, CapsTheNameAndTheTextInUserPerceivedCharacters)
{
    std::string flags;
    for (int i = 0; i < 70; ++i)
        flags += "🇫🇷";
    struct Case
    {
        std::string name;
        std::string text;
        std::optional<std::string> keptName;
        std::size_t keptTextCharacters;
    };
    const Case cases[] = {
        {std::string(100, 'n'), "x", std::string(60, 'n'), 1},
        {std::string(60, 'n'), "x", std::string(60, 'n'), 1},
        {"  " + std::string(60, 'n') + "  ", "x", std::string(60, 'n'), 1},
        {flags, "x", flags.substr(0, 60 * std::string("🇫🇷").size()), 1},
        {"\u2003\n", "x", std::nullopt, 1},
        {"x", std::string(250'000, 't'), "x", 200'000},
        {"x", std::string(200'000, 't'), "x", 200'000},
        {"x",
         [] {
             std::string crlf;
             for (int i = 0; i < 210'000; ++i)
                 crlf += "é\r\n";
             return crlf;
         }(),
         "x", 200'000},
    };
    for (const auto &c : cases) {
        // Written by hand: the encoder would trim the name itself.
        nlohmann::json object = {{"n", c.name}, {"t", c.text}};
        const std::optional<Sheet> sheet = decode(linkOfJson(object.dump()));
        ASSERT_TRUE(sheet) << c.name.substr(0, 20);
        EXPECT_EQ(sheet->name, c.keptName) << c.name.substr(0, 20);
        EXPECT_EQ(text::graphemeCount(sheet->text), c.keptTextCharacters);
        EXPECT_TRUE(c.text.starts_with(sheet->text));
    }
}

TEST(ShareLinkDecoding, ACharacterOfMoreThanThirtyTwoCodePointsHoldsNoSheet)
{
    const auto accents = [](int count) {
        std::string marks;
        for (int i = 0; i < count; ++i)
            marks += "\u0301";
        return marks;
    };
    // A letter with 1,300,000 combining accents: a link of a few kilobytes that once froze the
    // window for minutes while it laid the letter out.
    const std::string frozen = linkOfJson(nlohmann::json{{"t", "a" + accents(1'300'000)}}.dump());
    EXPECT_LT(frozen.size(), 8'000u);
    EXPECT_FALSE(decode(frozen));

    struct Case
    {
        std::string name;
        std::string text;
        bool decodes;
    };
    const Case cases[] = {
        {"Sheet", "a" + accents(31) + "\nrest", true},
        {"Sheet", "rest\na" + accents(32), false},
        {"n" + accents(31), "x", true},
        {"n" + accents(32), "x", false},
        // A name is capped after it is checked: the long character is in its first 60.
        {std::string(59, 'n') + "n" + accents(40), "x", false},
        {"Family", "👨\u200D👩\u200D👧\u200D👦 and 🇫🇷🇩🇪", true},
    };
    for (const auto &c : cases) {
        const std::optional<Sheet> sheet
            = decode(linkOfJson(nlohmann::json{{"n", c.name}, {"t", c.text}}.dump()));
        EXPECT_EQ(sheet.has_value(), c.decodes) << c.name << " / " << c.text.substr(0, 10);
        if (sheet) {
            EXPECT_EQ(sheet->text, c.text);
        }
    }
}

TEST(ShareLinkDecoding, DeeplyNestedJsonIsReadWithoutRecursion)
{
    const std::string json
        = R"({"x":)" + std::string(200'000, '[') + std::string(200'000, ']') + R"(,"t":"ok"})";
    const std::optional<Sheet> sheet = decode(linkOfJson(json));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text, "ok");
}

TEST(ShareLinkDecoding, AnInflateBombHoldsNoSheet)
{
    // A few kilobytes of link that would inflate to 16 MiB of text.
    const std::string bomb = linkOfJson(R"({"t":")" + std::string(16 * 1024 * 1024, ' ') + R"("})");
    EXPECT_LT(bomb.size(), 40'000u);
    EXPECT_FALSE(decode(bomb));
    // Just inside the bound a sheet still decodes, cut to its first 200,000 characters.
    const std::string inside
        = linkOfJson(R"({"t":")" + std::string(ShareLink::maxInflatedBytes - 8, ' ') + R"("})");
    const std::optional<Sheet> sheet = decode(inside);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text, std::string(200'000, ' '));
}

TEST(ShareLinkDecoding, AnOverlongLinkHoldsNoSheet)
{
    const std::string link = s(ShareLink::base) + "#s=1." + s(budget) + "&pad=";
    EXPECT_TRUE(decode(link + std::string(1000, 'a')));
    EXPECT_FALSE(decode(link + std::string(ShareLink::maxLinkBytes, 'a')));
}

} // namespace
} // namespace devev
