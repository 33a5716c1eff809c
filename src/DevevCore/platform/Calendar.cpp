/*
 * Converts between instants and local date fields, and adds or counts days, months and years, with
 * ICU doing the calendar work. Public queries check their input, may look in a memo of earlier
 * answers, and otherwise compute on an ICU calendar object owned by the Calendar. That object is a
 * shared cursor: a computation must place it at its instant, or clear it, before reading it, since
 * any other query may have moved it. Const methods move it and fill the memo without a lock, so
 * one Calendar must not be used from two threads at once. Queries that cannot be answered return
 * an empty optional.
 */
#include "platform/Calendar.h"

#include "platform/CivilDays.h"
#include "platform/SystemZone.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

namespace devev::platform {

namespace {

// Years handed to ICU stay well inside its own limits (about ±5.8 million years), so that its
// 32-bit field arithmetic never overflows; the instants formed are checked against the
// calendar's span afterwards.
constexpr std::int64_t maxFieldYear = 5'800'000;
// ICU adds days in 32-bit steps.
constexpr std::int64_t maxDaysPerStep = 1'000'000'000;

// The leap-year rule of ICU's Gregorian calendar: Julian before 1582, Gregorian from then on.
bool isLeapYear(std::int64_t year)
{
    // 1500 is a leap year under the first rule and 1900 is not under the second. The bit test
    // below also works for zero and negative years: -4 counts as a leap year.
    if (year >= 1582)
        return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return (year & 3) == 0;
}

// The month must be 1 to 12, because it indexes the table unchecked.
std::int64_t monthLength(std::int64_t year, std::int64_t month)
{
    static constexpr std::int64_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return lengths[month - 1];
}

// Milliseconds of an instant, split into the whole milliseconds ICU computes with and the rest,
// which the operations carry through unchanged.
struct Millis
{
    double whole;
    double fraction;
};

Millis millisOf(Instant instant)
{
    // Rounding down keeps the fraction from 0 up to 1 before 1970 as well: -0.5 ms splits into -1
    // and 0.5, and 1.2345 s into 1234 and 0.5.
    const double millis = instant.secondsSince1970 * 1000.0;
    const double whole = std::floor(millis);
    return {whole, millis - whole};
}

std::unique_ptr<icu::Calendar> makeGregorian(const TimeZone &zone, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.icuZone(), locale, status);
    // Thrown while a Calendar is being constructed, so no Calendar exists without a working ICU
    // object.
    if (U_FAILURE(status))
        throw std::runtime_error("the Gregorian calendar is not available");
    // The operations check every field and limit themselves; lenient mode lets ICU resolve the
    // wall-clock times that a daylight-saving change skips instead of refusing them.
    calendar->setLenient(true);
    return calendar;
}

std::unique_ptr<icu::Calendar> makeIsoWeekCalendar(const icu::Calendar &calendar)
{
    // The clone keeps the time zone but counts weeks by the ISO rule: Monday first, and week 1 is
    // the first with at least four days in the year. It is a separate object so that these
    // settings do not affect the main calendar.
    std::unique_ptr<icu::Calendar> iso(calendar.clone());
    iso->setFirstDayOfWeek(UCAL_MONDAY);
    iso->setMinimalDaysInFirstWeek(4);
    return iso;
}

// Sets the ICU calendar to an instant; false when ICU refuses it.
bool setInstant(icu::Calendar &calendar, double wholeMillis)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setLenient(true);
    calendar.setTime(wholeMillis, status);
    return U_SUCCESS(status);
}

// The value belongs to wherever the calendar was last placed, so setInstant must have succeeded
// first. Months come back counted from 0.
std::optional<std::int32_t> field(const icu::Calendar &calendar, UCalendarDateFields which)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t value = calendar.get(which, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

std::optional<Instant> instantFromMillis(double millis, double fraction)
{
    // The part that ICU never saw is added back here. The span is checked on the finished instant,
    // since an operation on a valid instant can still lead outside it.
    const double seconds = (millis + fraction) / 1000.0;
    if (!withinCalendarSpan(seconds))
        return std::nullopt;
    return Instant(seconds);
}

bool validComponents(const DateComponents &c)
{
    // The order matters: the month is tested before monthLength uses it as an index. A second of
    // 60 is refused, and so are NaN and infinity.
    return c.year >= -maxFieldYear && c.year <= maxFieldYear && c.month >= 1 && c.month <= 12
           && c.day >= 1 && c.day <= monthLength(c.year, c.month) && c.hour >= 0 && c.hour <= 23
           && c.minute >= 0 && c.minute <= 59 && std::isfinite(c.second) && c.second >= 0
           && c.second < 60;
}

// Forms the instant of valid components; `skipped` decides where a wall-clock time that a
// daylight-saving change skips lands.
std::optional<Instant> form(icu::Calendar &calendar, const DateComponents &c,
                            UCalendarWallTimeOption skipped)
{
    // ICU gets whole seconds only. For 12.345 it is given 12, and the remaining 345 ms are added
    // to the result, so the fraction passed on may be close to 1000 here.
    const double wholeSecond = std::floor(c.second);
    calendar.setLenient(true);
    calendar.setSkippedWallTimeOption(skipped);
    // Fields left from an earlier query would otherwise mix with the ones set below.
    calendar.clear();
    // The extended year runs through zero into negative numbers, so no era has to be set.
    calendar.set(UCAL_EXTENDED_YEAR, static_cast<std::int32_t>(c.year));
    calendar.set(UCAL_MONTH, static_cast<std::int32_t>(c.month - 1));
    calendar.set(UCAL_DATE, static_cast<std::int32_t>(c.day));
    calendar.set(UCAL_HOUR_OF_DAY, static_cast<std::int32_t>(c.hour));
    calendar.set(UCAL_MINUTE, static_cast<std::int32_t>(c.minute));
    calendar.set(UCAL_SECOND, static_cast<std::int32_t>(wholeSecond));
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved only now, so the option for skipped times must already be in place.
    // When clocks jump from 2:00 to 3:00, a time of 2:30 becomes 3:30 with UCAL_WALLTIME_LAST and
    // 3:00 with UCAL_WALLTIME_NEXT_VALID.
    const UDate millis = calendar.getTime(status);
    // Put back even when the call failed, because other operations share this calendar and expect
    // this setting.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantFromMillis(millis, (c.second - wholeSecond) * 1000.0);
}

} // namespace

// Four fixed tables with one place per slot. Two questions that hash alike evict each other, so an
// entry counts only after its full key has been compared. Empty answers are kept as well, which
// spares repeating a computation that failed.
struct Calendar::Memo
{
    static constexpr std::size_t slots = 256;

    struct Fields
    {
        // Needed because all-zero bits are a real key, the instant 0 at the start of 1970.
        bool used = false;
        std::uint64_t instantBits = 0;
        std::optional<InstantFields> fields;
    };
    struct Formed
    {
        bool used = false;
        DateComponents components;
        std::optional<Instant> instant;
    };
    // `adding` (a: the instant's bits, b: the amount) and `difference` (a, b: the instants' bits).
    template<class Result>
    struct Binary
    {
        bool used = false;
        CalendarUnit unit = CalendarUnit::day;
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        Result result;
    };
    using Step = Binary<std::optional<Instant>>;
    using Difference = Binary<std::optional<std::int64_t>>;
    std::array<Fields, slots> fields;
    std::array<Formed, slots> instants;
    std::array<Step, slots> steps;
    std::array<Difference, slots> differences;

    static std::uint64_t pairKey(std::uint64_t a, std::uint64_t b)
    {
        // Mixes the two keys unequally, so that swapping them usually leads to another slot.
        // Collisions do no harm beyond a recomputation.
        return (a * 0x100000001B3ull) ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
    // The kept answer to the question, worked out by `compute` unless its slot holds it.
    template<class Result, class Compute>
    static Result answer(std::array<Binary<Result>, slots> &table, CalendarUnit unit,
                         std::uint64_t a, std::uint64_t b, Compute compute)
    {
        Binary<Result> &kept = table[slot(pairKey(a, b) + static_cast<unsigned>(unit))];
        if (!kept.used || kept.unit != unit || kept.a != a || kept.b != b) {
            // The result is stored before the key, so if computing throws, the old entry is still
            // intact. Computing a difference may call adding, which writes to the steps table and
            // so never to the entry held here.
            kept.result = compute();
            kept.unit = unit;
            kept.a = a;
            kept.b = b;
            kept.used = true;
        }
        return kept.result;
    }

    static std::size_t slot(std::uint64_t key)
    {
        key ^= key >> 29;
        key *= 0x9E3779B97F4A7C15ull;
        // The top 8 bits give 0 to 255, just enough for 256 slots. With more slots the shift would
        // have to change, or the extra ones would stay empty.
        return static_cast<std::size_t>(key >> 56) % slots;
    }
    static std::uint64_t keyOf(const DateComponents &c)
    {
        std::uint64_t key = std::bit_cast<std::uint64_t>(c.second);
        // Multiplying after each part makes the order count, so that swapped values such as day 3
        // of month 2 and day 2 of month 3 normally get different keys.
        for (const std::int64_t part : {c.year, c.month, c.day, c.hour, c.minute})
            key = (key ^ static_cast<std::uint64_t>(part)) * 0x100000001B3ull;
        return key;
    }
    static bool same(const DateComponents &a, const DateComponents &b)
    {
        // Seconds are compared by their bits, as keyOf hashes them.
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour
               && a.minute == b.minute
               && std::bit_cast<std::uint64_t>(a.second) == std::bit_cast<std::uint64_t>(b.second);
    }
};

// Returns null until enough questions have been asked, so callers need a path without a memo. The
// count stops once the memo exists.
Calendar::Memo *Calendar::memo() const
{
    // A copy made for a few questions (a time shown in another zone) is not worth a memo; the
    // calendar a whole sheet is read with soon is.
    if (!memo_ && ++asked_ > unmemoizedQuestions)
        memo_ = std::make_unique<Memo>();
    return memo_.get();
}

// The ICU calendar is built from zone_ and locale_, so the class must declare those first. Without
// a locale, names are in US English while the calendar rules come from ICU's root locale.
Calendar::Calendar(TimeZone zone, std::optional<Locale> locale)
    : zone_(std::move(zone))
    , locale_(std::move(locale))
    , namesLocale_(locale_ ? *locale_ : Locale("en_US"))
    , calendar_(makeGregorian(zone_, locale_ ? locale_->icuLocale() : icu::Locale::getRoot()))
    , isoCalendar_(makeIsoWeekCalendar(*calendar_))
{
    // Comes last because it puts questions to the finished calendars.
    computeWeekend();
}

// The ICU objects are cloned, as sharing them would let one copy move the other's position. The
// memo is left behind: withTimeZone changes the zone of a copy, which would make kept answers
// wrong.
Calendar::Calendar(const Calendar &other)
    : zone_(other.zone_)
    , locale_(other.locale_)
    , namesLocale_(other.namesLocale_)
    , calendar_(other.calendar_->clone())
    , isoCalendar_(other.isoCalendar_->clone())
    , weekend_(other.weekend_)
{ }

Calendar &Calendar::operator=(const Calendar &other)
{
    if (this != &other) {
        zone_ = other.zone_;
        locale_ = other.locale_;
        namesLocale_ = other.namesLocale_;
        calendar_.reset(other.calendar_->clone());
        isoCalendar_.reset(other.isoCalendar_->clone());
        weekend_ = other.weekend_;
        // The kept answers were worked out for the old zone and locale.
        memo_.reset();
        asked_ = 0;
    }
    return *this;
}

// These are defined here, where Memo is a complete type, since destroying its unique_ptr requires
// that.
Calendar::Calendar(Calendar &&) noexcept = default;
Calendar &Calendar::operator=(Calendar &&) noexcept = default;
Calendar::~Calendar() = default;

Calendar Calendar::withTimeZone(TimeZone zone) const
{
    Calendar copy(*this);
    // From here on only copy.zone_ may be used, as the parameter has been moved from. Both ICU
    // calendars need the new zone, or week numbers would follow the old one. The weekend table is
    // kept, since it depends on the locale.
    copy.zone_ = std::move(zone);
    copy.calendar_->setTimeZone(copy.zone_.icuZone());
    copy.isoCalendar_->setTimeZone(copy.zone_.icuZone());
    return copy;
}

void Calendar::computeWeekend()
{
    // 7 January 2024 is a Sunday; the locale's weekend rule is the same every week, and the
    // arithmetic that counts working days over many weeks relies on exactly that.
    for (int weekday = 1; weekday <= 7; ++weekday) {
        // Weekday 1 falls on 7 January and weekday 7 on 13 January, a Saturday. Noon keeps clear
        // of clock changes around midnight.
        const auto noon = instant({2024, 1, 6 + weekday, 12, 0, 0});
        const auto weekend = noon ? isWeekend(*noon) : std::nullopt;
        if (weekend) {
            weekend_[static_cast<std::size_t>(weekday)] = *weekend;
        } else {
            // If no answer came from the date itself, ICU's rule for the weekday decides, and only
            // a day that is weekend throughout counts.
            UErrorCode status = U_ZERO_ERROR;
            weekend_[static_cast<std::size_t>(weekday)]
                = calendar_->getDayOfWeekType(static_cast<UCalendarDaysOfWeek>(weekday), status)
                  == UCAL_WEEKEND;
        }
    }
}

std::optional<Instant> Calendar::instant(const DateComponents &components) const
{
    // Checked before the memo is involved, so refused components neither take up a slot nor count
    // as a question.
    if (!validComponents(components))
        return std::nullopt;
    Memo *memo = this->memo();
    if (!memo)
        return form(*calendar_, components, UCAL_WALLTIME_LAST);
    // The slot is only a candidate. The components must match exactly, or the answer is formed
    // anew and replaces the entry.
    Memo::Formed &kept = memo->instants[Memo::slot(Memo::keyOf(components))];
    if (!kept.used || !Memo::same(kept.components, components)) {
        kept.instant = form(*calendar_, components, UCAL_WALLTIME_LAST);
        kept.components = components;
        kept.used = true;
    }
    return kept.instant;
}

std::optional<InstantFields> Calendar::fields(Instant instant) const
{
    if (!withinCalendarSpan(instant))
        return std::nullopt;
    // The key is the exact bit pattern, so instants that differ by a fraction of a millisecond
    // have separate entries.
    const auto bits = std::bit_cast<std::uint64_t>(instant.secondsSince1970);
    Memo *memo = this->memo();
    if (!memo)
        return computeFields(instant);
    Memo::Fields &kept = memo->fields[Memo::slot(bits)];
    if (!kept.used || kept.instantBits != bits) {
        kept.fields = computeFields(instant);
        kept.instantBits = bits;
        kept.used = true;
    }
    return kept.fields;
}

// Leaves the ICU calendar placed at the instant, and computeAdding relies on that. An answer from
// the memo would not move it.
std::optional<InstantFields> Calendar::computeFields(Instant instant) const
{
    const Millis millis = millisOf(instant);
    if (!setInstant(*calendar_, millis.whole))
        return std::nullopt;
    const auto year = field(*calendar_, UCAL_EXTENDED_YEAR);
    const auto month = field(*calendar_, UCAL_MONTH);
    const auto day = field(*calendar_, UCAL_DATE);
    const auto weekday = field(*calendar_, UCAL_DAY_OF_WEEK);
    const auto hour = field(*calendar_, UCAL_HOUR_OF_DAY);
    const auto minute = field(*calendar_, UCAL_MINUTE);
    const auto second = field(*calendar_, UCAL_SECOND);
    const auto millisecond = field(*calendar_, UCAL_MILLISECOND);
    if (!year || !month || !day || !weekday || !hour || !minute || !second || !millisecond)
        return std::nullopt;
    InstantFields result;
    result.year = *year;
    // ICU counts months from 0, while its weekdays already run from 1 for Sunday.
    result.month = *month + 1;
    result.day = *day;
    result.weekday = *weekday;
    result.hour = *hour;
    result.minute = *minute;
    // Joins the whole second, the milliseconds and the part below them: 30 s, 250 ms and 0.5 ms
    // give 30.2505.
    result.second = *second + (*millisecond + millis.fraction) / 1000.0;
    return result;
}

std::optional<std::int64_t> Calendar::daysInMonth(Instant instant) const
{
    const auto f = fields(instant);
    if (!f)
        return std::nullopt;
    return monthLength(f->year, f->month);
}

std::optional<Instant> Calendar::adding(CalendarUnit unit, std::int64_t amount,
                                        Instant instant) const
{
    if (!withinCalendarSpan(instant))
        return std::nullopt;
    // Returns the very same instant, with no rounding through milliseconds and no use of the memo.
    if (amount == 0)
        return instant;
    const std::uint64_t a = std::bit_cast<std::uint64_t>(instant.secondsSince1970);
    // A negative amount wraps to a large unsigned number, still a distinct key for each amount.
    const auto b = static_cast<std::uint64_t>(amount);
    const auto compute = [&] { return computeAdding(unit, amount, instant); };
    Memo *memo = this->memo();
    return memo ? Memo::answer(memo->steps, unit, a, b, compute) : compute();
}

std::optional<Instant> Calendar::computeAdding(CalendarUnit unit, std::int64_t amount,
                                               Instant instant) const
{
    const Millis millis = millisOf(instant);
    UErrorCode status = U_ZERO_ERROR;
    switch (unit) {
    case CalendarUnit::day: {
        // A cheap bound first: the result lies within a day or two of this.
        const double target
            = instant.secondsSince1970 + static_cast<double>(amount) * civil::secondsPerDay;
        // Done in floating point, so a huge amount cannot overflow, and it is refused before the
        // loop below would have to take it step by step.
        if (std::fabs(target) > maxInstantSeconds + 2 * civil::secondsPerDay)
            return std::nullopt;
        if (!setInstant(*calendar_, millis.whole))
            return std::nullopt;
        std::int64_t left = amount;
        while (left != 0 && U_SUCCESS(status)) {
            // Clamping works in both directions: -1,500,000,000 days would be taken as
            // -1,000,000,000 and then -500,000,000.
            const std::int64_t step = std::clamp(left, -maxDaysPerStep, maxDaysPerStep);
            calendar_->add(UCAL_DATE, static_cast<std::int32_t>(step), status);
            left -= step;
        }
        break;
    }
    // ICU shortens the day where the target month is too short: 31 January 2024 plus one month is
    // 29 February.
    case CalendarUnit::month:
    case CalendarUnit::year: {
        // Not through the memo: what follows needs the ICU calendar left at the instant.
        const auto start = computeFields(instant);
        if (!start)
            return std::nullopt;
        // Keeps the sums below from overflowing and the amount within 32 bits: the limit is 11.6
        // million for years and 139.2 million for months.
        const std::int64_t limit
            = unit == CalendarUnit::year ? 2 * maxFieldYear : 24 * maxFieldYear;
        if (amount < -limit || amount > limit)
            return std::nullopt;
        // Division must round down for steps back across a new year: January 2024 minus one month
        // gives -1, which floors to -1 and so to 2023. Truncation would give 0 and stay in 2024.
        const std::int64_t targetYear
            = unit == CalendarUnit::year
                  ? start->year + amount
                  : start->year + civil::floorDivide(start->month - 1 + amount, 12);
        if (targetYear < -maxFieldYear || targetYear > maxFieldYear)
            return std::nullopt;
        // `fields` left the ICU calendar at the instant.
        calendar_->add(unit == CalendarUnit::year ? UCAL_YEAR : UCAL_MONTH,
                       static_cast<std::int32_t>(amount), status);
        break;
    }
    }
    if (U_FAILURE(status))
        return std::nullopt;
    const UDate result = calendar_->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantFromMillis(result, millis.fraction);
}

std::optional<std::int64_t> Calendar::difference(CalendarUnit unit, Instant from, Instant to) const
{
    if (!withinCalendarSpan(from) || !withinCalendarSpan(to))
        return std::nullopt;
    const std::uint64_t a = std::bit_cast<std::uint64_t>(from.secondsSince1970);
    const std::uint64_t b = std::bit_cast<std::uint64_t>(to.secondsSince1970);
    // The count is signed and comes out zero or negative when `to` lies before `from`, so the
    // order of the two is part of the key.
    const auto compute = [&] { return computeDifference(unit, from, to); };
    Memo *memo = this->memo();
    return memo ? Memo::answer(memo->differences, unit, a, b, compute) : compute();
}

std::optional<std::int64_t> Calendar::computeDifference(CalendarUnit unit, Instant from,
                                                        Instant to) const
{
    if (unit == CalendarUnit::day) {
        // ICU's own difference searches step by step (about 20 µs); the days between the two
        // local dates give the answer at once, corrected by one where the time of day of `to`
        // comes before that of `from`.
        if (!setInstant(*calendar_, millisOf(from).whole))
            return std::nullopt;
        // Counts local days, so the time of day plays no part yet. It has to be read before the
        // calendar is moved to `to`.
        const auto fromDay = field(*calendar_, UCAL_JULIAN_DAY);
        if (!setInstant(*calendar_, millisOf(to).whole))
            return std::nullopt;
        const auto toDay = field(*calendar_, UCAL_JULIAN_DAY);
        if (!fromDay || !toDay)
            return std::nullopt;
        std::int64_t days = static_cast<std::int64_t>(*toDay) - *fromDay;
        // From Monday 18:00 to Wednesday 09:00 the dates are 2 days apart, but two days on is
        // Wednesday 18:00, past the end, so the count drops to 1.
        if (to >= from) {
            while (days > 0) {
                const auto reached = adding(CalendarUnit::day, days, from);
                if (!reached)
                    return std::nullopt;
                if (*reached <= to)
                    break;
                --days;
            }
        } else {
            // The mirror case: from Wednesday 09:00 back to Monday 18:00 starts at -2, which lands
            // on Monday 09:00, too early, so the result is -1.
            while (days < 0) {
                const auto reached = adding(CalendarUnit::day, days, from);
                if (!reached)
                    return std::nullopt;
                if (*reached >= to)
                    break;
                ++days;
            }
        }
        return days;
    }
    if (!setInstant(*calendar_, millisOf(from).whole))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts from the calendar's current position and moves it along, which is why it was
    // placed at `from` just before.
    const std::int32_t count = calendar_->fieldDifference(
        millisOf(to).whole, unit == CalendarUnit::year ? UCAL_YEAR : UCAL_MONTH, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return count;
}

std::optional<Instant> Calendar::startOfDay(Instant instant) const
{
    const auto f = fields(instant);
    if (!f)
        return std::nullopt;
    const DateComponents dayStart{f->year, f->month, f->day, 0, 0, 0};
    // ICU finds the change that skips a midnight itself only for its own kinds of zones.
    const auto *systemZone = dynamic_cast<const SystemZone *>(&zone_.icuZone());
    // Asks form directly, since instant() would treat a skipped midnight differently: if clocks
    // jump from 00:00 to 01:00, the day starts at 01:00.
    if (!systemZone)
        return form(*calendar_, dayStart, UCAL_WALLTIME_NEXT_VALID);
    const auto midnight = form(*calendar_, dayStart, UCAL_WALLTIME_LAST);
    if (!midnight)
        return std::nullopt;
    const auto atMidnight = fields(*midnight);
    // Reading the fields back shows whether midnight exists on that day; if it does not, the
    // formed time lands later.
    if (!atMidnight || (atMidnight->hour == 0 && atMidnight->minute == 0))
        return midnight;
    // A change of offset skipped midnight: the day starts at the change.
    icu::TimeZoneTransition change;
    // The search includes the given instant, because midnight can land exactly on the change. When
    // clocks jump from 23:30 to 00:30 it lands on 01:00, and the change found reads 00:30, the
    // true start.
    if (!systemZone->getPreviousTransition(millisOf(*midnight).whole, true, change))
        return midnight;
    return instantFromMillis(change.getTime(), 0);
}

std::optional<bool> Calendar::isWeekend(Instant instant) const
{
    // Moves the shared calendar first, as isWeekend below answers for its current position.
    if (!withinCalendarSpan(instant) || !setInstant(*calendar_, millisOf(instant).whole))
        return std::nullopt;
    return calendar_->isWeekend() != 0;
}

bool Calendar::isWeekendDay(int weekday) const
{
    // The range test guards the index; a number outside 1 to 7 is simply no weekend day.
    return weekday >= 1 && weekday <= 7 && weekend_[static_cast<std::size_t>(weekday)];
}

int Calendar::workingDaysPerWeek() const
{
    // Relies on the table filled at construction: a weekend of Saturday and Sunday leaves 5.
    int count = 0;
    for (int weekday = 1; weekday <= 7; ++weekday)
        count += isWeekendDay(weekday) ? 0 : 1;
    return count;
}

std::optional<std::int64_t> Calendar::isoWeekOfYear(Instant instant) const
{
    // The week can belong to the neighbouring year: 1 January 2021 gives 53.
    if (!withinCalendarSpan(instant) || !setInstant(*isoCalendar_, millisOf(instant).whole))
        return std::nullopt;
    return field(*isoCalendar_, UCAL_WEEK_OF_YEAR);
}

std::optional<std::string> Calendar::weekdayName(Instant instant) const
{
    const auto f = fields(instant);
    if (!f)
        return std::nullopt;
    const std::string &name = namesLocale_.weekdayName(f->weekday);
    // A missing name is passed on as no answer rather than as empty text.
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace devev::platform
