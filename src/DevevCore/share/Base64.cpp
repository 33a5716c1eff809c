/*
 * Converts between bytes and base64 text by regrouping bits, three bytes to four digits. The two
 * directions are not inverses: encoding writes the URL alphabet unpadded, while decoding accepts
 * only the padded standard alphabet through a lookup table.
 */
#include "share/Base64.h"

#include <array>
#include <cstdint>

namespace devev::base64 {

namespace {

constexpr std::string_view urlAlphabet
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int notInAlphabet = -1;

constexpr std::array<int, 256> standardValues = [] {
    std::array<int, 256> values{};
    // Filling first is needed because 0 is a real value, that of "A". The pad sign keeps -1 as
    // well, so "=" among the digits is refused.
    values.fill(notInAlphabet);
    constexpr std::string_view standard
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < standard.size(); ++i)
        values[static_cast<unsigned char>(standard[i])] = static_cast<int>(i);
    return values;
}();

} // namespace

std::string encodeUrlUnpadded(std::string_view bytes)
{
    std::string text;
    // Rounds up to whole groups: 5 bytes reserve 8 characters, though only 7 are written.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16
                                    | static_cast<unsigned char>(bytes[i + 1]) << 8
                                    | static_cast<unsigned char>(bytes[i + 2]);
        // The bytes of "Man" form 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        text += urlAlphabet[(group >> 18) & 63];
        text += urlAlphabet[(group >> 12) & 63];
        text += urlAlphabet[(group >> 6) & 63];
        text += urlAlphabet[group & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0)
        return text;
    // One leftover byte gives two digits and two give three, with the unused low bits zero: "M"
    // becomes "TQ".
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2)
        group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += urlAlphabet[(group >> 18) & 63];
    text += urlAlphabet[(group >> 12) & 63];
    if (left == 2)
        text += urlAlphabet[(group >> 6) & 63];
    return text;
}

std::optional<std::string> decodeStrict(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two, so a third "=" stays among the digits and fails the lookup.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    std::string bytes;
    bytes.reserve(digits.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : digits) {
        const int value = standardValues[static_cast<unsigned char>(c)];
        if (value == notInAlphabet)
            return std::nullopt;
        // Old bits shift out at the top of the unsigned value harmlessly; only the lowest `bits`
        // bits are still waiting, never more than 12.
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    // One digit alone in its last group carries no whole byte: only "==" or "=" may pad.
    if (digits.size() % 4 == 1)
        return std::nullopt;
    return bytes;
}

} // namespace devev::base64
