#include "share/Base64.h"
#include "share/RawDeflate.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

TEST(Base64, WritesTheUrlAlphabetWithoutPadding)
{
    struct Case
    {
        std::string bytes;
        const char *text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "-_8"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(base64::encodeUrlUnpadded(c.bytes), c.text) << c.text;
    }
}

TEST(Base64, ReadsOnlyWellFormedStandardBase64)
{
    struct Case
    {
        const char *text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", std::string()},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xfb\xff"},
        {"Zg=", std::nullopt},      // not a multiple of 4
        {"Z===", std::nullopt},     // one digit holds no byte
        {"Zm9v\n", std::nullopt},   // white space
        {"Zm 9v", std::nullopt},    // white space
        {"Zm=v", std::nullopt},     // a pad inside
        {"Zg==Zg==", std::nullopt}, // a pad before the end
        {"-_8=", std::nullopt},     // the URL alphabet is translated by the caller
        {"Zm9v\xc3\xa9=", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(base64::decodeStrict(c.text), c.bytes) << c.text;
    }
}

TEST(RawDeflate, RoundTripsWithoutHeaderOrChecksum)
{
    const std::string texts[] = {"", "a", std::string(100'000, 'x'), "½ € \r\n\t\0 end"};
    for (const std::string &text : texts) {
        const std::optional<std::string> stream = rawdeflate::compress(text);
        ASSERT_TRUE(stream);
        // A zlib stream would begin with 0x78; a raw stream of a short text begins with its
        // first block's header instead.
        if (!text.empty()) {
            EXPECT_NE(static_cast<unsigned char>((*stream)[0]), 0x78);
        }
        EXPECT_EQ(rawdeflate::inflate(*stream, text.size()), text);
    }
}

TEST(RawDeflate, RefusesBrokenTruncatedPaddedAndOversizedStreams)
{
    const std::string text(50'000, 'q');
    const std::string stream = *rawdeflate::compress(text);
    EXPECT_FALSE(rawdeflate::inflate("", 1000));
    EXPECT_FALSE(rawdeflate::inflate("hello", 1000));
    EXPECT_FALSE(rawdeflate::inflate(stream.substr(0, stream.size() - 1), 1'000'000));
    EXPECT_FALSE(rawdeflate::inflate(stream + "x", 1'000'000));
    // The bound is inclusive: exactly the text fits, one byte less does not.
    EXPECT_TRUE(rawdeflate::inflate(stream, text.size()));
    EXPECT_FALSE(rawdeflate::inflate(stream, text.size() - 1));
}

TEST(RawDeflate, StopsAtTheBoundOnAStreamThatExpandsAThousandfold)
{
    const std::string stream = *rawdeflate::compress(std::string(16 * 1024 * 1024, '\0'));
    EXPECT_LT(stream.size(), 20'000u);
    EXPECT_FALSE(rawdeflate::inflate(stream, 1024 * 1024));
}

} // namespace
} // namespace devev
