// Calendar and place phrases: "time in Tokyo", "date in Sydney", "day of the week for July 4",
// "weekday of 2026-12-25", "week number of March 3", "next friday", "current timestamp".

#include "parser/LineParser.h"

namespace devev {

// Reads calendar phrases at the cursor p_ and answers each with a date, a weekday name, a number
// or a time in a zone. Each method marks the words it takes, moves p_ past them and leaves the
// calendar work to helpers such as zoneAt, date and relativeWeekday. An empty optional means that
// the words are no such phrase. The current moment and the local calendar come from now() and
// env_.ctx.calendar.
MaybeValue LineParser::timeInPlacePhrase()
{
    eat({"time", "in"}, Role::keyword);
    auto place = zoneAt(p_);
    if (!place || !isBoundary(place->end))
        return std::optional<Value>();
    markRange(p_, place->end, Role::unit);
    p_ = place->end;
    // The local zone goes in as the starting point, so convertZone can count how many days the
    // place is ahead of or behind the local date.
    const ZonedTime here{now(), env_.ctx.calendar.timeZone(), "", 0};
    return Value(convertZone(here, place->zone, place->label));
}

MaybeValue LineParser::dateInPlacePhrase()
{
    eat({"date", "in"}, Role::keyword);
    auto place = zoneAt(p_);
    if (!place || !isBoundary(place->end))
        return std::optional<Value>();
    markRange(p_, place->end, Role::unit);
    p_ = place->end;
    // Today is read in the place's own zone, so near midnight the answer can be a day off the
    // local date.
    DEVEV_TRY(today, this->today(env_.ctx.calendar.withTimeZone(place->zone)));
    return Value(today);
}

MaybeValue LineParser::dayOfWeekPhrase()
{
    eat({"day", "of", "the", "week"}, Role::keyword);
    if (eat({"on"}, Role::keyword) || eat({"of"}, Role::keyword) || eat({"for"}, Role::keyword)) {
        DEVEV_TRY(value, parseAdditive());
        DEVEV_TRY(given, date(value));
        return Value::fromText(weekdayName(given));
    }
    DEVEV_TRY(today, this->today(env_.ctx.calendar));
    return Value::fromText(weekdayName(today));
}

MaybeValue LineParser::weekdayPhrase()
{
    // "weekday" and the word after it ("on", "of" or "for").
    markRange(p_, p_ + 2, Role::keyword);
    p_ += 2;
    DEVEV_TRY(value, parseAdditive());
    DEVEV_TRY(day, date(value));
    return Value::fromText(weekdayName(day));
}

MaybeValue LineParser::weekNumberPhrase()
{
    std::optional<Value> given;
    // The whole phrase is matched before anything is eaten, so "week of" without "year" leaves the
    // cursor where it was.
    if (matches({"week", "of", "year"}) || matches({"week", "of", "the", "year"})) {
        eat({"week", "of"}, Role::keyword);
        eat({"the"}, Role::keyword);
        eat({"year"}, Role::keyword);
    } else if (eat({"week", "number"}, Role::keyword)) {
        if (eat({"on"}, Role::keyword) || eat({"of"}, Role::keyword)
            || eat({"for"}, Role::keyword)) {
            DEVEV_TRY(value, parseAdditive());
            given = std::move(value);
        }
    } else {
        return std::optional<Value>();
    }
    CalendarDate day;
    if (given) {
        DEVEV_TRY(dayGiven, date(*given));
        day = dayGiven;
    } else {
        DEVEV_TRY(today, this->today(env_.ctx.calendar));
        day = today;
    }
    return Value(Quantity::number(static_cast<double>(isoWeek(day))));
}

MaybeValue LineParser::relativeWeekdayPhrase(const std::string &first)
{
    // Both tests come before any marking, so a word that is no weekday leaves the cursor and the
    // marks untouched.
    const std::string *next = word(p_ + 1);
    if (!next)
        return std::optional<Value>();
    const auto weekday = WordTables::weekdays().find(*next);
    if (weekday == WordTables::weekdays().end())
        return std::optional<Value>();
    mark(p_, Role::keyword);
    mark(p_ + 1, Role::number);
    p_ += 2;
    // Direction 0 lets today itself answer: on a Wednesday "this wednesday" is today, but "next
    // wednesday" is 7 days on and "last wednesday" 7 days back.
    const int direction = first == "next" ? 1 : (first == "last" ? -1 : 0);
    return Value(relativeWeekday(weekday->second, direction));
}

Value LineParser::timestampPhrase()
{
    markRange(p_, p_ + 2, Role::keyword);
    p_ += 2;
    return Quantity::number(now().secondsSince1970, DisplayStyle::Case::ungrouped);
}

} // namespace devev
