#include "support/Text.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucpmap.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace devev::text {

std::optional<int> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const auto high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : std::nullopt;
        if (!high || !low)
            return std::nullopt;
        bytes += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return bytes;
}

namespace {

std::string caseMapped(std::string_view utf8, bool lower)
{
    if (isAscii(utf8)) {
        std::string result(utf8);
        for (char &c : result) {
            if (lower && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            else if (!lower && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return result;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (lower)
        unicode.toLower(icu::Locale::getRoot());
    else
        unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// ICU's character break rules, made once (creating them costs microseconds) and only cloned
// afterwards, so the prototype itself is never changed.
const icu::BreakIterator *characterBreaks()
{
    static const std::unique_ptr<const icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return std::unique_ptr<const icu::BreakIterator>(U_SUCCESS(status) ? made.release()
                                                                           : nullptr);
    }();
    return prototype.get();
}

// Offsets of the grapheme boundaries of a non-ASCII text, in bytes. Used only off the hot path
// (ASCII words never reach it).
template<class Visit>
void forEachBoundary(std::string_view utf8, Visit visit)
{
    const icu::BreakIterator *prototype = characterBreaks();
    if (!prototype)
        return;
    std::unique_ptr<icu::BreakIterator> breaks(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        return;
    }
    breaks->setText(utext, status);
    for (int32_t boundary = breaks->first(); boundary != icu::BreakIterator::DONE;
         boundary = breaks->next()) {
        visit(static_cast<std::size_t>(boundary));
    }
    utext_close(utext);
}

} // namespace

bool isAscii(std::string_view utf8)
{
    for (unsigned char c : utf8) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

std::string toLower(std::string_view utf8)
{
    return caseMapped(utf8, true);
}

std::string toUpper(std::string_view utf8)
{
    return caseMapped(utf8, false);
}

std::size_t graphemeCount(std::string_view utf8)
{
    if (isAscii(utf8)) {
        // In ASCII only "\r\n" joins two characters into one.
        std::size_t count = utf8.size();
        for (std::size_t i = 1; i < utf8.size(); ++i) {
            if (utf8[i - 1] == '\r' && utf8[i] == '\n')
                --count;
        }
        return count;
    }
    std::size_t boundaries = 0;
    forEachBoundary(utf8, [&](std::size_t) { ++boundaries; });
    return boundaries == 0 ? 0 : boundaries - 1;
}

std::string_view dropLastGrapheme(std::string_view utf8)
{
    if (utf8.empty())
        return utf8;
    if (isAscii(utf8)) {
        if (utf8.size() >= 2 && utf8.substr(utf8.size() - 2) == "\r\n")
            return utf8.substr(0, utf8.size() - 2);
        return utf8.substr(0, utf8.size() - 1);
    }
    std::size_t previous = 0;
    std::size_t last = 0;
    forEachBoundary(utf8, [&](std::size_t boundary) {
        previous = last;
        last = boundary;
    });
    return utf8.substr(0, previous);
}

std::string_view firstGrapheme(std::string_view utf8)
{
    if (utf8.empty())
        return utf8;
    // An ASCII character followed by ASCII stands alone ("\r\n" aside); a combining mark after it
    // would join it.
    if (static_cast<unsigned char>(utf8[0]) < 0x80
        && (utf8.size() == 1 || static_cast<unsigned char>(utf8[1]) < 0x80)) {
        return utf8.substr(0, utf8.size() >= 2 && utf8.substr(0, 2) == "\r\n" ? 2 : 1);
    }
    std::size_t second = utf8.size();
    bool first = true;
    forEachBoundary(utf8, [&](std::size_t boundary) {
        if (boundary > 0 && first) {
            second = boundary;
            first = false;
        }
    });
    return utf8.substr(0, second);
}

std::string_view lastGrapheme(std::string_view utf8)
{
    return utf8.substr(dropLastGrapheme(utf8).size());
}

std::string_view leadingGraphemes(std::string_view utf8, std::size_t count)
{
    // Every character takes at least one byte, so a short text needs no breaking.
    if (utf8.size() <= count)
        return utf8;
    if (count == 0)
        return {};
    if (isAscii(utf8)) {
        std::size_t end = 0;
        for (std::size_t taken = 0; taken < count && end < utf8.size(); ++taken)
            end += utf8.substr(end, 2) == "\r\n" ? 2 : 1;
        return utf8.substr(0, end);
    }
    const icu::BreakIterator *prototype = characterBreaks();
    if (!prototype)
        return utf8;
    std::unique_ptr<icu::BreakIterator> breaks(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        return utf8;
    }
    breaks->setText(utext, status);
    std::size_t end = utf8.size();
    std::size_t taken = 0;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE;
         boundary = breaks->next()) {
        if (++taken == count) {
            end = static_cast<std::size_t>(boundary);
            break;
        }
    }
    utext_close(utext);
    return utf8.substr(0, end);
}

namespace {

// Whether a code point of the grapheme break class `current` always belongs to the same
// character as the code point before it, of class `previous`, whatever stands around them: the
// pairwise rules GB4 to GB9b of Unicode's text segmentation (UAX #29). Emoji sequences, flags and
// Indic conjuncts join only in context and are not counted here.
bool alwaysJoins(int32_t previous, int32_t current)
{
    const auto isControl = [](int32_t breakClass) {
        return breakClass == U_GCB_CONTROL || breakClass == U_GCB_CR || breakClass == U_GCB_LF;
    };
    if (isControl(previous))
        return false;
    if (current == U_GCB_EXTEND || current == U_GCB_ZWJ || current == U_GCB_SPACING_MARK)
        return true;
    if (isControl(current))
        return false;
    if (previous == U_GCB_PREPEND)
        return true;
    switch (previous) {
    case U_GCB_L:
        return current == U_GCB_L || current == U_GCB_V || current == U_GCB_LV
               || current == U_GCB_LVT;
    case U_GCB_LV:
    case U_GCB_V:
        return current == U_GCB_V || current == U_GCB_T;
    case U_GCB_LVT:
    case U_GCB_T:
        return current == U_GCB_T;
    default:
        return false;
    }
}

// A quick first look for a character that holds more than `maxCodePoints` code points among the
// first `count`: a run of code points that always join (combining marks, Hangul jamo) refuses the
// text before the break rules have to walk through all of it. Characters that join only in
// context are left to the break rules.
bool holdsLongRunOfJoiners(std::string_view utf8, std::size_t count, std::size_t maxCodePoints)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    std::size_t run = 0;
    // Every character starts where a code point does not always join the one before it; past
    // `count` such places the characters looked at are no longer all among the first `count`.
    std::size_t possibleStarts = 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCPMap *breakClasses = u_getIntPropertyMap(UCHAR_GRAPHEME_CLUSTER_BREAK, &status);
    if (U_FAILURE(status))
        return false;
    int32_t previous = U_GCB_CONTROL;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        const auto breakClass
            = c < 0 ? U_GCB_OTHER : static_cast<int32_t>(ucpmap_get(breakClasses, c));
        if (run > 0 && alwaysJoins(previous, breakClass)) {
            if (++run > maxCodePoints)
                return true;
        } else {
            if (++possibleStarts > count)
                return false;
            run = 1;
        }
        previous = breakClass;
    }
    return false;
}

std::size_t codePointCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

std::optional<std::string_view> leadingBoundedGraphemes(std::string_view utf8, std::size_t count,
                                                        std::size_t maxCodePoints)
{
    // In ASCII a character holds one code point, or two for "\r\n".
    if (maxCodePoints >= 2 && isAscii(utf8))
        return leadingGraphemes(utf8, count);
    if (count == 0)
        return std::string_view();
    if (maxCodePoints == 0 || holdsLongRunOfJoiners(utf8, count, maxCodePoints))
        return std::nullopt;
    const icu::BreakIterator *prototype = characterBreaks();
    if (!prototype)
        return std::nullopt;
    std::unique_ptr<icu::BreakIterator> breaks(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        return std::nullopt;
    }
    breaks->setText(utext, status);
    std::size_t start = 0;
    std::size_t taken = 0;
    bool withinBounds = true;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE;
         boundary = breaks->next()) {
        const auto end = static_cast<std::size_t>(boundary);
        if (codePointCount(utf8.substr(start, end - start)) > maxCodePoints) {
            withinBounds = false;
            break;
        }
        start = end;
        if (++taken == count)
            break;
    }
    utext_close(utext);
    if (!withinBounds)
        return std::nullopt;
    return utf8.substr(0, start);
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string result;
    result.reserve(utf8.size());
    if (isAscii(utf8)) {
        for (char c : utf8)
            result.push_back(static_cast<char16_t>(c));
        return result;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    result.assign(reinterpret_cast<const char16_t *>(unicode.getBuffer()),
                  static_cast<std::size_t>(unicode.length()));
    return result;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string result;
    result.reserve(utf16.size());
    bool ascii = true;
    for (char16_t c : utf16) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        result.push_back(static_cast<char>(c));
    }
    if (ascii)
        return result;
    result.clear();
    icu::UnicodeString unicode(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    unicode.toUTF8String(result);
    return result;
}

} // namespace devev::text
