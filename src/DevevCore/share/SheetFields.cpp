/*
 * Cleans and checks the name and colour of a shared sheet, working on code points decoded from
 * UTF-8 with ICU. The colour functions share asciiHexDigit or the same fixed distance between
 * full-width and ASCII forms. Neither conversion checks the number of digits; isHexColor does
 * that, so callers that need a valid colour ask it first.
 */
#include "share/SheetFields.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace devev::sheetfields {

namespace {

constexpr std::size_t colorDigits = 6;
// The distance between the two forms, 0xFEE0: full-width "A" is 0xFF21, and 0xFF21 - 0xFEE0 =
// 0x41, the ASCII "A".
constexpr UChar32 fullWidthOffset = 0xFF10 - '0';

std::vector<UChar32> codePoints(std::string_view utf8)
{
    std::vector<UChar32> points;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Ill-formed bytes go in as a negative value, which asciiHexDigit answers with 0, so they
        // never pass as a digit.
        points.push_back(c);
    }
    return points;
}

// The ASCII form of a hexadecimal digit, full-width or not; 0 when it is none.
char asciiHexDigit(UChar32 c)
{
    // The range runs from full-width "0" to "z" and takes in punctuation and other letters too;
    // the tests below sort those out after the shift.
    if (c >= 0xFF10 && c <= 0xFF5A)
        c -= fullWidthOffset;
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    return digit || letter ? static_cast<char>(c) : 0;
}

void appendUtf8(std::string &text, UChar32 c)
{
    std::uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, c, failed);
    // A value that is no code point, such as the negative one for ill-formed bytes, adds nothing
    // to the text.
    if (!failed)
        text.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length));
}

} // namespace

std::string_view trimmedOfWhiteSpace(std::string_view utf8)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(utf8.data());
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(utf8.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, end, c);
        // Ill-formed bytes count as content and stop the trimming. Only next has moved past the
        // character, so start still points at it.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        // Reads backwards but never before start, so text of white space alone ends as an empty
        // view. The result points into the caller's bytes and must not outlive them.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isHexColor(std::string_view utf8)
{
    // Six digits are six user-perceived characters: no hex digit joins its neighbours.
    const std::vector<UChar32> points = codePoints(utf8);
    if (points.size() != colorDigits)
        return false;
    for (UChar32 c : points) {
        if (asciiHexDigit(c) == 0)
            return false;
    }
    return true;
}

std::string upperCasedHexColor(std::string_view utf8)
{
    std::string upper;
    for (UChar32 c : codePoints(utf8)) {
        const bool small = (c >= 'a' && c <= 'f') || (c >= 0xFF41 && c <= 0xFF46);
        // Small and capital letters lie 32 apart in both forms: 0xFF41 becomes 0xFF21, just as
        // 0x61 becomes 0x41.
        appendUtf8(upper, small ? c - ('a' - 'A') : c);
    }
    return upper;
}

std::string asciiHexColor(std::string_view utf8)
{
    std::string ascii;
    for (UChar32 c : codePoints(utf8)) {
        const char digit = asciiHexDigit(c);
        // One character that is no hex digit gives back the whole input as it came, not the part
        // converted so far.
        if (digit == 0)
            return std::string(utf8);
        ascii += digit >= 'a' ? static_cast<char>(digit - 'a' + 'A') : digit;
    }
    return ascii;
}

} // namespace devev::sheetfields
