/*
 * Turns the text of a POSIX TZ rule into offsets and yearly change dates, and turns those dates
 * into UTC instants for a given year. Parsing walks the text once from left to right with a reader
 * whose position only moves forward, and gives up at the first part that does not fit, so a rule
 * that comes back was read to its last character. The two instant functions share the day
 * arithmetic and differ in the offset they subtract, since each change is written on the clock in
 * force before it.
 */
#include "platform/PosixZoneRule.h"

#include "platform/CivilDays.h"

#include <cstdlib>

namespace devev::platform {

using civil::daysFromCivil;
using civil::floorDivide;
using civil::isLeapYear;
using civil::monthLength;
using civil::secondsPerDay;

namespace {

// The day (days since 1970) a POSIX rule date names in a year.
std::int64_t dayOfRule(std::int64_t year, const PosixZoneRule::RuleDate &date)
{
    using Kind = PosixZoneRule::RuleDate::Kind;
    const std::int64_t firstOfYear = daysFromCivil(year, 1, 1);
    switch (date.kind) {
    // Day 60 is 1 March in every year under this count, so from there on a leap year needs one
    // more day: J60 in 2024 is 1 January + 59 + 1, which is 1 March.
    case Kind::julianNoLeap:
        // Jn never counts 29 February.
        return firstOfYear + date.day - 1 + (isLeapYear(year) && date.day >= 60 ? 1 : 0);
    // This count includes 29 February, so 365 in a common year lands on 1 January of the next one.
    case Kind::zeroBased:
        return firstOfYear + date.day;
    case Kind::monthWeekDay:
        break;
    }
    const std::int64_t firstOfMonth = daysFromCivil(year, date.month, 1);
    // 1 January 1970 was a Thursday (weekday 4).
    const std::int64_t sinceThursday = firstOfMonth + 4;
    // Floor division keeps the weekday in 0…6 for months before 1970 too, where a plain % would go
    // negative.
    const int firstWeekday = static_cast<int>(sinceThursday - floorDivide(sinceThursday, 7) * 7);
    // Steps from the 1st to the first wanted weekday, then on by whole weeks. M3.2.0 in 2024: 1
    // March is a Friday (5), so 1 + 2 + 7 gives 10 March.
    int dayOfMonth = 1 + (date.day - firstWeekday + 7) % 7 + (date.week - 1) * 7;
    // Week 5 may run past the month's end, and stepping back gives the last such weekday: M10.5.0
    // in 2024 starts at 34 and ends at 27 October.
    while (dayOfMonth > monthLength(year, date.month))
        dayOfMonth -= 7;
    return firstOfMonth + dayOfMonth - 1;
}

// Reads the parts of a POSIX TZ string.
class PosixReader
{
public:
    explicit PosixReader(std::string_view text)
        : text_(text)
    { }

    bool atEnd() const { return pos_ == text_.size(); }
    bool eat(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // name := "<" [A-Za-z0-9+-]+ ">" | [A-Za-z]{3,}
    std::optional<std::string> name()
    {
        // The brackets mark the name's end, so its digits and signs are not taken for the offset:
        // <+03>-3 gives +03 and leaves -3 for time().
        if (eat('<')) {
            const std::size_t close = text_.find('>', pos_);
            if (close == std::string_view::npos || close == pos_)
                return std::nullopt;
            std::string result(text_.substr(pos_, close - pos_));
            pos_ = close + 1;
            return result;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isAlpha(text_[pos_]))
            ++pos_;
        if (pos_ - start < 3)
            return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }

    // time := [+-] hh [":" mm [":" ss]], hours up to 167
    std::optional<std::int32_t> time()
    {
        // The sign applies to the whole sum, so -1:30 is -5400 and not -3600 + 1800.
        const bool negative = eat('-');
        if (!negative)
            eat('+');
        const auto hours = number(0, 167);
        if (!hours)
            return std::nullopt;
        std::int32_t seconds = *hours * 3600;
        if (eat(':')) {
            const auto minutes = number(0, 59);
            if (!minutes)
                return std::nullopt;
            seconds += *minutes * 60;
            if (eat(':')) {
                const auto secs = number(0, 59);
                if (!secs)
                    return std::nullopt;
                seconds += *secs;
            }
        }
        return negative ? -seconds : seconds;
    }

    // date := "J" n | n | "M" m "." w "." d, then optionally "/" time
    std::optional<PosixZoneRule::RuleDate> date()
    {
        using Kind = PosixZoneRule::RuleDate::Kind;
        PosixZoneRule::RuleDate result;
        if (eat('J')) {
            const auto day = number(1, 365);
            if (!day)
                return std::nullopt;
            result.kind = Kind::julianNoLeap;
            result.day = *day;
        } else if (eat('M')) {
            const auto month = number(1, 12);
            // Each number is read only if the part before it was there, so an empty weekday stands
            // for a failure anywhere in the M form.
            const auto week = month && eat('.') ? number(1, 5) : std::nullopt;
            const auto weekday = week && eat('.') ? number(0, 6) : std::nullopt;
            if (!weekday)
                return std::nullopt;
            // The braces leave out the time, which keeps its default of 02:00 unless a "/"
            // follows.
            result = {Kind::monthWeekDay, *weekday, *month, *week};
        } else {
            const auto day = number(0, 365);
            if (!day)
                return std::nullopt;
            result.kind = Kind::zeroBased;
            result.day = *day;
        }
        if (eat('/')) {
            const auto at = time();
            if (!at)
                return std::nullopt;
            result.time = *at;
        }
        return result;
    }

private:
    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // Reads at most four digits, which keeps the value far from overflow. A fifth digit stays
    // unread and makes a later step of the parse fail.
    std::optional<std::int32_t> number(std::int32_t least, std::int32_t most)
    {
        const std::size_t start = pos_;
        std::int32_t value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 4)
            value = value * 10 + (text_[pos_++] - '0');
        if (pos_ == start || value < least || value > most)
            return std::nullopt;
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<PosixZoneRule> PosixZoneRule::parse(std::string_view text)
{
    PosixReader reader(text);
    PosixZoneRule rule;
    auto standardName = reader.name();
    auto standardOffset = standardName ? reader.time() : std::nullopt;
    if (!standardOffset)
        return std::nullopt;
    rule.standardName = std::move(*standardName);
    // POSIX counts hours west of UTC.
    rule.standardOffset = -*standardOffset;
    // time() accepts up to 167 hours for the dates' sake; a zone's offset is held to this narrower
    // limit.
    if (std::abs(rule.standardOffset) > maxZoneOffset)
        return std::nullopt;
    if (reader.atEnd())
        return rule;
    auto daylightName = reader.name();
    if (!daylightName)
        return std::nullopt;
    rule.hasDaylight = true;
    rule.daylightName = std::move(*daylightName);
    // Without an offset of its own, daylight time is one hour ahead: EST5EDT gives -18000 and
    // -14400.
    rule.daylightOffset = rule.standardOffset + 3600;
    if (!reader.atEnd() && !reader.peek(',')) {
        const auto daylightOffset = reader.time();
        if (!daylightOffset)
            return std::nullopt;
        rule.daylightOffset = -*daylightOffset;
    }
    if (std::abs(rule.daylightOffset) > maxZoneOffset)
        return std::nullopt;
    if (reader.atEnd()) {
        // The rule POSIX assumes when a zone names daylight saving but not its dates.
        rule.start = {PosixZoneRule::RuleDate::Kind::monthWeekDay, 0, 3, 2};
        // The numbers follow the struct's order: weekday, month, week.
        rule.end = {PosixZoneRule::RuleDate::Kind::monthWeekDay, 0, 11, 1};
        return rule;
    }
    // The end is read only after the start succeeded, so testing the end covers both dates and
    // both commas.
    const auto start = reader.eat(',') ? reader.date() : std::nullopt;
    const auto end = start && reader.eat(',') ? reader.date() : std::nullopt;
    if (!end || !reader.atEnd())
        return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

// Standard time is in force until this change, so its offset is taken off: 02:00 at -18000 is
// 07:00 UTC.
std::int64_t PosixZoneRule::daylightStartIn(std::int64_t year) const
{
    return dayOfRule(year, start) * secondsPerDay + start.time - standardOffset;
}

// Daylight time still runs when this change comes: 02:00 at -14400 is 06:00 UTC. Where daylight
// time spans the new year, this instant lies before the start of the same year.
std::int64_t PosixZoneRule::daylightEndIn(std::int64_t year) const
{
    return dayOfRule(year, end) * secondsPerDay + end.time - daylightOffset;
}

} // namespace devev::platform
