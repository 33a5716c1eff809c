/*
 * Checks the text helpers against tables of strings whose right answers are written out by hand.
 * The grapheme tests split text at the characters a reader sees, so combining accents, CR LF,
 * flags and joined emoji each stay whole, and the bounded variant also refuses a kept character
 * with too many code points. The remaining tests cover case mapping, UTF-16 conversion,
 * locale-free number parsing and percent decoding, where malformed input yields an empty optional.
 */
#include "support/NumberText.h"
#include "support/Text.h"

#include <gtest/gtest.h>
#include <optional>

namespace devev {
namespace {

TEST(Text, UserPerceivedCharacters)
{
    struct Case
    {
        const char *text;
        std::size_t count;
        const char *first;
        const char *last;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"m", 1, "m", "m"},
        {"m²", 2, "m", "²"},
        {"°C", 2, "°", "C"},
        {"℃", 1, "℃", "℃"},
        {"e\u0301te\u0301", 3, "e\u0301", "e\u0301"}, // combining acute accents
        {"a\r\nb", 3, "a", "b"},
        {"👍🏽ok", 3, "👍🏽", "k"}, // an emoji with its skin tone
        {"🇫🇷🇩🇪", 2, "🇫🇷", "🇩🇪"},            // two flags
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text::graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(text::firstGrapheme(c.text), c.first) << c.text;
        EXPECT_EQ(text::lastGrapheme(c.text), c.last) << c.text;
        // Dropping the last character and putting it back must rebuild the text byte for byte,
        // which also holds for the empty text.
        const std::string_view rest = text::dropLastGrapheme(c.text);
        EXPECT_EQ(std::string(rest) + c.last, c.text) << c.text;
    }
}

TEST(Text, LeadingCharactersNeverSplitACharacter)
{
    struct Case
    {
        const char *text;
        std::size_t count;
        const char *leading;
    };
    // A count of 0 gives the empty text and one past the end gives the whole text. CR LF counts as
    // one, so two characters of the third "abc"-like row are three bytes.
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 5, "abc"},
        {"a\r\nbc", 2, "a\r\n"},
        {"e\u0301te\u0301", 1, "e\u0301"},
        {"e\u0301te\u0301", 2, "e\u0301t"},
        {"🇫🇷🇩🇪x", 1, "🇫🇷"},
        {"👍🏽ok", 2, "👍🏽o"},
        {"👍🏽ok", 3, "👍🏽ok"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::leadingGraphemes(c.text, c.count), c.leading) << c.text << " " << c.count;
}

TEST(Text, BoundedLeadingCharactersRefuseACharacterOfTooManyCodePoints)
{
    const auto repeated = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string accent = "\u0301";
    const std::string family = "👨\u200D👩\u200D👧\u200D👦"; // seven code points
    struct Case
    {
        std::string name;
        std::string text;
        std::size_t count;
        std::optional<std::string> leading;
    };
    // The bound used below is 8 code points a character. An e with 7 accents is exactly 8 and
    // passes, while 8 accents make 9 and are refused. Only characters within the count matter:
    // "xy" with 8 accents gives "x" for a count of 1 but nothing for 2. Accents after a line break
    // cannot join it, so they form a character of their own.
    const Case cases[] = {
        {"ascii", "a\r\nbc", 2, "a\r\n"},
        {"accents at the bound", "e" + repeated(accent, 7) + "x", 5,
         "e" + repeated(accent, 7) + "x"},
        {"accents over the bound", "xe" + repeated(accent, 8), 5, std::nullopt},
        {"accents after the kept characters", "xy" + repeated(accent, 8), 1, "x"},
        {"accents on the last kept character", "xy" + repeated(accent, 8), 2, std::nullopt},
        {"accents alone, after a line break", "x\n" + repeated(accent, 9), 3, std::nullopt},
        {"Hangul leading consonants", repeated("\u1100", 9) + "\u1161", 1, std::nullopt},
        {"an emoji sequence at the bound", family + "ok", 2, family + "o"},
        // Joined only in context: the break rules find it.
        {"an emoji sequence over the bound", repeated("😀\u200D", 4) + "😀", 1, std::nullopt},
        // Flags pair up; a long row of them is many characters.
        {"flags", repeated("🇫🇷", 20), 2, "🇫🇷🇫🇷"},
    };
    for (const auto &c : cases) {
        const auto leading = text::leadingBoundedGraphemes(c.text, c.count, 8);
        // The result is copied into an optional string so that a refusal and an empty text stay
        // distinct in the comparison.
        EXPECT_EQ(leading ? std::optional<std::string>(*leading) : std::nullopt, c.leading)
            << c.name;
    }
    // A million accents on one letter are refused at once.
    const std::string zalgo = "a" + repeated(accent, 1'000'000);
    EXPECT_FALSE(text::leadingBoundedGraphemes(zalgo, 200'000, 32));
}

TEST(Text, CaseMappingIsFullUnicode)
{
    EXPECT_EQ(text::toLower("METRES"), "metres");
    EXPECT_EQ(text::toLower("ÉTÉ"), "été");
    // Full mapping may lengthen a text: one ß becomes two letters.
    EXPECT_EQ(text::toUpper("straße"), "STRASSE");
    EXPECT_EQ(text::toLower("ΣΟΦΟΣ"), "σοφος"); // root-locale lower-casing, no final-sigma rule
}

TEST(Text, Utf16RoundTripsAndCountsSurrogatePairsTwice)
{
    const std::string mixed = "5 €, 😀 and ä";
    const std::u16string utf16 = text::toUtf16(mixed);
    // Twelve code points, of which the emoji takes two UTF-16 units, make 13.
    EXPECT_EQ(utf16.size(), 13u);
    EXPECT_EQ(text::toUtf8(utf16), mixed);
}

TEST(NumberText, CLocaleConversionReadsWholeTextsOnly)
{
    EXPECT_EQ(numbertext::parseCDouble("0.92"), 0.92);
    EXPECT_EQ(numbertext::parseCDouble("-1e3"), -1000);
    // Hexadecimal floats and a leading plus are accepted: 1 times 2 to the power -1 is 0.5.
    EXPECT_EQ(numbertext::parseCDouble("+0x1p-1"), 0.5);
    // Nothing may surround the number, not even a space, and a comma is no decimal point whatever
    // the locale.
    for (const char *refused : {"", " 0.92", "0.92x", "0,92", "--1", "1 "})
        EXPECT_FALSE(numbertext::parseCDouble(refused).has_value()) << refused;
    EXPECT_EQ(numbertext::shortest(0.1), "0.1");
    EXPECT_EQ(numbertext::shortest(1e300), "1e+300");
}

TEST(Text, PercentEscapesDecodeToBytesAndRefuseBrokenOnes)
{
    // Hex digits count in either case. A percent sign needs two of them after it, so none, one or
    // a wrong one refuses the whole text.
    const std::pair<const char *, std::optional<std::string>> rows[] = {
        {"plain", "plain"},     {"a%20b", "a b"},
        {"%2d%2D%5f", "--_"},   {"%E2%82%AC", "\xE2\x82\xAC"},
        {"100%", std::nullopt}, {"%4", std::nullopt},
        {"%g0", std::nullopt},  {"", ""},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(text::percentDecoded(text), expected) << text;
    EXPECT_EQ(text::hexDigitValue('f'), 15);
    EXPECT_EQ(text::hexDigitValue('A'), 10);
    EXPECT_EQ(text::hexDigitValue('g'), std::nullopt);
}

} // namespace
} // namespace devev
