/*
 * Checks what the share-link encoder writes and that the decoder gives it back. The early tests
 * pin the base address and compare the JSON unpacked by jsonOfLink with the exact expected text.
 * Later ones check the payload's alphabet and that malformed UTF-8 gives no link. The last two
 * send links through ShareLink::sheetFrom and compare sheets, allowing for a capitalised colour
 * and a trimmed name.
 */
#include "ShareLinkTesting.h"
#include "support/Text.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

using ShareLink::Sheet;
using sharetesting::jsonOfLink;

TEST(ShareLinkEncoding, LinksOpenTheCompanionWebApp)
{
    EXPECT_TRUE(ShareLink::base.starts_with("https://"));
    EXPECT_TRUE(ShareLink::base.ends_with("/devev/app/"));
    // Only the host stands between the scheme and the fixed path.
    EXPECT_EQ(ShareLink::base.find('/', 8),
              ShareLink::base.size() - std::string_view("/devev/app/").size());
    EXPECT_EQ(ShareLink::version, 1);
    EXPECT_EQ(ShareLink::softLimit, 2000u);
}

TEST(ShareLinkEncoding, WritesTheSheetObjectCompactWithSortedKeys)
{
    struct Case
    {
        Sheet sheet;
        const char *json;
    };
    // Each sheet lists name, text and colour, while the keys come out as c, n, t. A name that is
    // blank after trimming, or a colour that isn't exactly six hex digits, only loses its key:
    // "DFFF577" has seven, so just t remains and the link is still made.
    const Case cases[] = {
        {{std::nullopt, "", std::nullopt}, R"({"t":""})"},
        {{"Budget", "Rent 1200", "dfff57"}, R"({"c":"DFFF57","n":"Budget","t":"Rent 1200"})"},
        {{" \n\t\r\n ", "x", std::nullopt}, R"({"t":"x"})"},
        {{"  Plans \n", "x", std::nullopt}, R"({"n":"Plans","t":"x"})"},
        {{"\u3000Trip\u00a0\u2028", "x", std::nullopt}, R"({"n":"Trip","t":"x"})"},
        {{"a  b", "x", std::nullopt}, R"({"n":"a  b","t":"x"})"},
        {{std::nullopt, "x", "#DFFF57"}, R"({"t":"x"})"},
        {{std::nullopt, "x", "DFF57"}, R"({"t":"x"})"},
        {{std::nullopt, "x", "DFFF5G"}, R"({"t":"x"})"},
        {{std::nullopt, "x", "DFFF577"}, R"({"t":"x"})"},
        {{std::nullopt, "x", ""}, R"({"t":"x"})"},
        {{std::nullopt, "x", "ab12Cd"}, R"({"c":"AB12CD","t":"x"})"},
        // Full-width digits count as hex digits; their small letters become full-width capitals.
        {{std::nullopt, "x", "ｄｆｆｆ５７"}, R"({"c":"ＤＦＦＦ５７","t":"x"})"},
        {{std::nullopt, "a/b </script>", std::nullopt}, R"({"t":"a\/b <\/script>"})"},
        {{std::nullopt, "½ € 👍🏽", std::nullopt}, R"({"t":"½ € 👍🏽"})"},
        {{std::nullopt, "say \"hi\"\\\r\n\t\x01", std::nullopt},
         R"({"t":"say \"hi\"\\\r\n\t\u0001"})"},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> link = ShareLink::link(c.sheet);
        ASSERT_TRUE(link) << c.json;
        EXPECT_EQ(jsonOfLink(*link), c.json);
    }
}

TEST(ShareLinkEncoding, PayloadUsesOnlyTheUrlAlphabetWithoutPadding)
{
    // Texts of many lengths, so every padding length and many byte values occur.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        // 37 and 0x5f (95) share no factor, so 300 steps pass through all 95 printable ASCII
        // characters: i = 0 adds a space, i = 1 adds 0x45, an 'E'.
        text += static_cast<char>(0x20 + (i * 37) % 0x5f);
        const std::optional<std::string> link = ShareLink::link({"Name", text, "00ff00"});
        ASSERT_TRUE(link);
        ASSERT_TRUE(link->starts_with(std::string(ShareLink::base) + "#s=1."));
        const std::string payload = link->substr(ShareLink::base.size() + 5);
        EXPECT_EQ(payload.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << payload;
    }
}

TEST(ShareLinkEncoding, ATextThatIsNotUtf8MakesNoLink)
{
    // 0xff occurs in no UTF-8 text, and 0xc3 below opens a two-byte character that never ends. One
    // bad field, text or name, refuses the whole sheet.
    EXPECT_FALSE(ShareLink::link({std::nullopt, "bad \xff byte", std::nullopt}));
    EXPECT_FALSE(ShareLink::link({"bad \xc3", "x", std::nullopt}));
}

TEST(ShareLinkEncoding, RoundTripsNamesColoursAndTextsExactly)
{
    // 200,000 user-perceived characters: ASCII, a line break pair, accents, an emoji with its
    // skin tone and a flag each count as one.
    std::string longest;
    // The euro sign after the flag keeps its two regional indicators from pairing with others,
    // which would upset the count.
    const char *pieces[] = {"a", "\r\n", "e\u0301", "👍🏽", "🇫🇷", "€", "\t", "\\", "\""};
    for (int i = 0; i < 200'000; ++i)
        longest += pieces[i % std::size(pieces)];
    // The decoder keeps at most 200,000 characters of text, so a longer one would come back cut.
    ASSERT_EQ(text::graphemeCount(longest), 200'000u);

    const Sheet sheets[] = {
        {std::nullopt, "", std::nullopt},
        {"Budget", "Rent $1200\nFood $400\nTotal", "DFFF57"},
        {"Ünïcødé 名前 🇯🇵", "Trip: 3 × 40 €\r\n½ off\r\n\r\n", "A1B2C3"},
        {"x", std::string("nul\0inside", 10), std::nullopt},
        {std::string(60, 'n'), "\x01\x1f\x7f control", "ffffff"},
        {"Long", longest, "000000"},
    };
    for (const Sheet &sheet : sheets) {
        const std::optional<std::string> link = ShareLink::link(sheet);
        ASSERT_TRUE(link);
        const std::optional<Sheet> back = ShareLink::sheetFrom(*link);
        ASSERT_TRUE(back) << sheet.text.substr(0, 40);
        Sheet expected = sheet;
        if (expected.color)
            expected.color = text::toUpper(*expected.color);
        EXPECT_TRUE(*back == expected) << sheet.text.substr(0, 40);
    }
}

TEST(ShareLinkEncoding, RoundTripTrimsTheNameAndCapitalisesTheColour)
{
    const std::optional<Sheet> back
        = ShareLink::sheetFrom(*ShareLink::link({"\n  Budget 2024 \t", "x", "dfff57"}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Budget 2024");
    EXPECT_EQ(back->color, "DFFF57");
}

} // namespace
} // namespace devev
