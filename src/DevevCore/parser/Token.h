#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devev {

// A stretch of a lexed text in UTF-16 code units, as the editor counts them.
struct TextRange
{
    std::int64_t location = 0;
    std::int64_t length = 0;

    std::int64_t end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

// The components of an ISO date-time as written: no calendar, no zone, no fraction of a second.
struct DateTimeComponents
{
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;

    bool operator==(const DateTimeComponents &) const = default;
};

// One token of a line. The kind decides which payload fields mean something; the others stay at
// their defaults, so structural equality of two tokens compares exactly the payload of the kind.
struct Token
{
    enum class Kind {
        number,      // `number`
        word,        // `text`, letters as written
        sym,         // `text`, the canonical operator spelling
        currency,    // `text`, the three-letter code of the symbol
        date,        // `dateTime.year/month/day`, as read and unchecked
        isoDateTime, // `dateTime`, `offsetSeconds` (absent without an offset)
        clock,       // `clockSeconds`, `valid`, `meridiem`
        hms,         // `number`, the duration in seconds
        other,       // `text`, characters that fit no other rule
        comment,     // "//" and the rest of the line
        quoted,      // a stretch in double quotes
        injected,    // never lexed: stands for the previous line's value on a continuation line
        eof,         // the end of the text, always last
    };

    Kind kind = Kind::eof;
    double number = 0;
    std::string text;
    DateTimeComponents dateTime;
    std::optional<std::int64_t> offsetSeconds;
    std::int64_t clockSeconds = 0;
    bool valid = false;
    bool meridiem = false;

    TextRange range;
    bool spaceBefore = false;

    bool is(Kind k) const { return kind == k; }
    // A number, a date, an ISO date-time, a clock time or a duration: a token that is a value.
    bool isNumeric() const
    {
        return kind == Kind::number || kind == Kind::date || kind == Kind::isoDateTime
               || kind == Kind::clock || kind == Kind::hms;
    }
    bool isSym(std::string_view symbol) const { return kind == Kind::sym && text == symbol; }
    // A word whose lower-cased text is `lowerWord` (which callers pass in lower case).
    bool isWord(std::string_view lowerWord) const;

    // Structural equality of the kinds and payloads (a NaN number equals nothing); the range and
    // the space flag are not part of it.
    bool sameKind(const Token &other) const;
};

} // namespace devev
