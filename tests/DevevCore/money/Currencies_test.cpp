/*
 * Checks the static currency catalogue: its sizes, the entries at fixed positions, the lookups by
 * code, symbol and word, and the set of codes learned at run time. Sizes and positions are pinned
 * exactly, so adding or reordering an entry means updating the numbers here.
 */
#include "money/Currencies.h"

#include <gtest/gtest.h>
#include <set>

namespace devev {
namespace {

TEST(Currencies, CatalogueSizesAndMembers)
{
    const auto &codes = Currencies::codes();
    EXPECT_EQ(codes.size(), 153u);
    EXPECT_EQ(codes.front(), "AED");
    EXPECT_EQ(codes.back(), "ZWL");
    // A set drops duplicates, so an equal size proves that each code occurs once.
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 153u);
    for (const auto &code : codes)
        EXPECT_EQ(code.size(), 3u) << '"' << code << '"';
    EXPECT_TRUE(Currencies::codeSet().contains("USD"));

    EXPECT_EQ(Currencies::crypto().size(), 22u);
    EXPECT_EQ(Currencies::crypto()[17].code, "TON");
    EXPECT_EQ(Currencies::crypto()[17].geckoId, "the-open-network");
    EXPECT_EQ(Currencies::wordLikeCodes().size(), 20u);
    EXPECT_EQ(Currencies::wordLikeCrypto().size(), 6u);
    EXPECT_EQ(Currencies::symbols().size(), 16u);
}

TEST(Currencies, WordsComeFromTheFixedListThenTheCoinNames)
{
    const auto &words = Currencies::words();
    ASSERT_EQ(words.size(), 25u);
    EXPECT_EQ(words[0], (std::pair<std::string, std::string>{"dollar", "USD"}));
    // Indexes 10 and 11 mark the seam between the fixed words and the coin names.
    EXPECT_EQ(words[10], (std::pair<std::string, std::string>{"sterling", "GBP"}));
    EXPECT_EQ(words[11], (std::pair<std::string, std::string>{"bitcoin", "BTC"}));
    EXPECT_EQ(words[24], (std::pair<std::string, std::string>{"monero", "XMR"}));
}

TEST(Currencies, SymbolsNameTheRightCurrencies)
{
    auto codeOf = [](const std::string &symbol) {
        for (const auto &[s, code] : Currencies::symbols()) {
            if (s == symbol)
                return code;
        }
        // An absent symbol gives an empty string, which fails the comparison instead of stopping
        // the test.
        return std::string();
    };
    EXPECT_EQ(codeOf("¥"), "JPY");
    EXPECT_EQ(codeOf("฿"), "THB");
    EXPECT_EQ(codeOf("₿"), "BTC");
    EXPECT_EQ(codeOf("Ξ"), "ETH");
    EXPECT_EQ(codeOf("$"), "USD");
}

TEST(Currencies, KnownAndCryptoTests)
{
    EXPECT_TRUE(Currencies::isKnown("EUR"));
    EXPECT_FALSE(Currencies::isKnown("eur"));
    EXPECT_TRUE(Currencies::isKnown("DOGE"));
    EXPECT_TRUE(Currencies::isCrypto("sat"));
    // "sat" counts as crypto although it is not in the set of coin codes.
    EXPECT_FALSE(Currencies::cryptoCodes().contains("sat"));
    EXPECT_TRUE(Currencies::isCrypto("BTC"));
    EXPECT_FALSE(Currencies::isCrypto("USD"));
    for (const char *word : {"ton", "cup", "all", "try"})
        EXPECT_TRUE(Currencies::wordLikeCodes().contains(word)) << word;
    EXPECT_FALSE(Currencies::wordLikeCrypto().contains("ton"));
}

TEST(Currencies, LearningACodeOnlyAddsUnknownCodes)
{
    EXPECT_FALSE(Currencies::learnCode("EUR"));
    EXPECT_FALSE(Currencies::learnCode("BTC"));
    // Learned codes are static state that outlives a test, so nothing earlier in the same process
    // may have learned XAG.
    EXPECT_FALSE(Currencies::isKnown("XAG"));
    EXPECT_TRUE(Currencies::learnCode("XAG"));
    // The result tells whether the code was new, so a repeat gives false.
    EXPECT_FALSE(Currencies::learnCode("XAG"));
    EXPECT_TRUE(Currencies::isKnown("XAG"));
    EXPECT_TRUE(Currencies::dynamicCodes().contains("XAG"));
    EXPECT_FALSE(Currencies::isCrypto("XAG"));
}

} // namespace
} // namespace devev
