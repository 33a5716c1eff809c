/*
 * Writes an instant as local date-time text using integer arithmetic. The zone's offset is added
 * to the whole seconds, the sum is split into a day number and a second of the day, and the day
 * number is turned into a date. The text ends with the same offset that shifted the clock time.
 */
#include "platform/Iso8601.h"

#include "platform/CalendarSpan.h"
#include "platform/CivilDays.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace devev::platform {

namespace {

struct CivilDate
{
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's algorithm).
CivilDate civilFromDays(std::int64_t days)
{
    // Counting from 0000-03-01 puts a leap day at the end of its year. Day 0 becomes 719468: era
    // 4, day 135080 in it, year 369, day 306, shifted month 10, hence 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void appendNumber(std::string &text, std::int64_t n, int minDigits)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    for (auto width = end - digits; width < minDigits; ++width)
        text.push_back('0');
    text.append(digits, end);
}

} // namespace

std::optional<std::string> iso8601Text(Instant instant, const TimeZone &zone)
{
    const auto offset = zone.secondsFromUTC(instant);
    if (!offset)
        return std::nullopt;
    // Rounding down, not toward zero, keeps times before 1970 right: -0.5 in UTC becomes -1, which
    // is 23:59:59 on 1969-12-31.
    const auto local = static_cast<std::int64_t>(std::floor(instant.secondsSince1970)) + *offset;
    const std::int64_t days = civil::floorDivide(local, civil::secondsPerDay);
    const std::int64_t secondOfDay = local - days * 86400;
    const CivilDate date = civilFromDays(days);

    std::string text;
    text.reserve(25);
    // The sign goes first, apart from the digits, so that padding follows it: year -5 becomes
    // "-0005".
    if (date.year < 0)
        text.push_back('-');
    appendNumber(text, std::llabs(date.year), 4);
    text.push_back('-');
    appendNumber(text, date.month, 2);
    text.push_back('-');
    appendNumber(text, date.day, 2);
    text.push_back('T');
    appendNumber(text, secondOfDay / 3600, 2);
    text.push_back(':');
    appendNumber(text, secondOfDay % 3600 / 60, 2);
    text.push_back(':');
    appendNumber(text, secondOfDay % 60, 2);
    if (*offset == 0) {
        text.push_back('Z');
        return text;
    }
    const std::int64_t magnitude = std::llabs(*offset);
    text.push_back(*offset < 0 ? '-' : '+');
    appendNumber(text, magnitude / 3600, 2);
    text.push_back(':');
    appendNumber(text, magnitude % 3600 / 60, 2);
    // Only an offset that is not whole minutes gets a third field: 1172 gives "+00:19:32".
    if (magnitude % 60 != 0) {
        text.push_back(':');
        appendNumber(text, magnitude % 60, 2);
    }
    return text;
}

} // namespace devev::platform
