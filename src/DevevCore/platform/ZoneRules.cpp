/*
 * Turns a zone's compiled file or a POSIX TZ string into one ascending table of periods and
 * answers offset and transition lookups from it. Both factories end in appendFooterThrough, which
 * registers the rule's names, extends periods_ by the rule in footer_ and sets tableEnd_. Offset
 * lookups before tableEnd_ search periods_, with initial_ standing before its first entry; later
 * ones build a few years of periods from footer_ on the spot. Periods hold indexes into names_,
 * and the offsets handed out hold views into it, so the rules must outlive those offsets.
 */
#include "platform/ZoneRules.h"

#include "platform/CivilDays.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <limits>

namespace devev::platform {

using civil::civilYear;
using civil::daysFromCivil;
using civil::floorDivide;
using civil::secondsPerDay;

namespace {

// The footer's rule is spelt out as transitions through this year, so that lookups of the
// years people compute with are one binary search.
constexpr std::int64_t lastTabulatedYear = 2040;

// Reads big-endian fields of a TZif file.
class TzifReader
{
public:
    explicit TzifReader(std::string_view bytes)
        : bytes_(bytes)
    { }

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    // Failure is sticky: once a read asks for more than is left, ok_ stays false and later reads
    // return an empty view without moving pos_. Callers can therefore read a run of fields and
    // test ok() once at the end. pos_ never passes the end, so remaining() cannot wrap below zero.
    std::string_view take(std::size_t count)
    {
        if (!ok_ || count > remaining()) {
            ok_ = false;
            return {};
        }
        const std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }
    // Gathers the bytes in an unsigned value and then extends the sign: FF FF B9 B0 at width 4
    // becomes 0xFFFFB9B0 and, with the upper half filled, -18000. A failed read gives 0, so only
    // ok() tells it from a real zero.
    std::int64_t integer(std::size_t width)
    {
        const std::string_view part = take(width);
        if (part.size() != width)
            return 0;
        std::uint64_t value = 0;
        for (const char c : part)
            value = value << 8 | static_cast<unsigned char>(c);
        // Sign-extend from the field's width.
        if (width < 8 && (value >> (width * 8 - 1)) != 0)
            value |= ~std::uint64_t{0} << (width * 8);
        return static_cast<std::int64_t>(value);
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

struct TzifCounts
{
    std::int64_t isUtc = 0, isStandard = 0, leaps = 0, times = 0, types = 0, chars = 0;
};

// Reads 44 bytes: magic, version, 15 skipped bytes and six counts, whose order in the loop must
// stay the file's order. The bounds keep blockSize far from overflow and cap the loops in
// fromTzif. `version` is written only on success.
std::optional<TzifCounts> readHeader(TzifReader &reader, char &version)
{
    if (reader.take(4) != "TZif")
        return std::nullopt;
    const std::string_view versionByte = reader.take(1);
    reader.take(15);
    TzifCounts counts;
    for (std::int64_t *count : {&counts.isUtc, &counts.isStandard, &counts.leaps, &counts.times,
                                &counts.types, &counts.chars})
        *count = reader.integer(4);
    if (!reader.ok() || counts.types < 1 || counts.types > 256 || counts.chars < 1
        || counts.times < 0 || counts.times > 100000 || counts.chars > 100000 || counts.leaps < 0
        || counts.isUtc < 0 || counts.isStandard < 0 || counts.leaps > 100000 || counts.isUtc > 256
        || counts.isStandard > 256)
        return std::nullopt;
    version = versionByte.empty() ? '\0' : versionByte.front();
    return counts;
}

// Each transition takes its time and one index byte, each type 6 bytes. Two transitions, two types
// and 8 characters at width 8, with nothing else, give 2 * 9 + 2 * 6 + 8 = 38.
std::size_t blockSize(const TzifCounts &counts, std::size_t timeWidth)
{
    return static_cast<std::size_t>(counts.times * static_cast<std::int64_t>(timeWidth + 1)
                                    + counts.types * 6 + counts.chars
                                    + counts.leaps * static_cast<std::int64_t>(timeWidth + 4)
                                    + counts.isStandard + counts.isUtc);
}

struct LocalTimeType
{
    std::int32_t utcOffset = 0;
    bool isDaylight = false;
    std::string abbreviation;
};

} // namespace

// Equal names share one index, so periods can be compared by index instead of by text. Names are
// only appended, which keeps earlier indexes valid; a file brings at most 256 types and the footer
// two names, so 16 bits are enough.
std::uint16_t ZoneRules::nameIndex(std::string_view name)
{
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found != names_.end())
        return static_cast<std::uint16_t>(found - names_.begin());
    names_.emplace_back(name);
    return static_cast<std::uint16_t>(names_.size() - 1);
}

// The abbreviation is a view into names_, not a copy.
ZoneRules::Offset ZoneRules::offsetOf(const Period &period) const
{
    return {period.standard, period.daylight, names_[period.name]};
}

std::optional<ZoneRules> ZoneRules::fromTzif(std::string_view bytes)
{
    TzifReader reader(bytes);
    char version = '\0';
    auto counts = readHeader(reader, version);
    if (!counts)
        return std::nullopt;
    std::size_t timeWidth = 4;
    if (version >= '2') {
        // The 64-bit block and the footer follow the 32-bit block, which is only for old readers.
        reader.take(blockSize(*counts, 4));
        counts = readHeader(reader, version);
        if (!counts)
            return std::nullopt;
        timeWidth = 8;
    }
    // Files with leap seconds count time differently ("right/" zones); the system's plain zones
    // have none.
    if (counts->leaps != 0 || reader.remaining() < blockSize(*counts, timeWidth))
        return std::nullopt;

    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < counts->times; ++i) {
        times.push_back(reader.integer(timeWidth));
        // The lookups are binary searches over these times, so they must be strictly ascending; a
        // duplicate is refused as well.
        if (times.size() > 1 && times.back() <= times[times.size() - 2])
            return std::nullopt;
    }
    std::vector<std::uint8_t> typeIndices;
    for (std::int64_t i = 0; i < counts->times; ++i) {
        // integer() extends the sign even of a single byte: 200 comes back as -56, and the mask
        // restores 200.
        const auto index = reader.integer(1) & 0xff;
        if (index >= counts->types)
            return std::nullopt;
        typeIndices.push_back(static_cast<std::uint8_t>(index));
    }
    std::vector<std::pair<LocalTimeType, std::int64_t>> rawTypes;
    for (std::int64_t i = 0; i < counts->types; ++i) {
        const std::int64_t offset = reader.integer(4);
        const bool daylight = reader.integer(1) != 0;
        const std::int64_t nameAt = reader.integer(1) & 0xff;
        // A name position inside the character block keeps the substr below from throwing.
        if (offset < -maxZoneOffset || offset > maxZoneOffset || nameAt >= counts->chars)
            return std::nullopt;
        rawTypes.push_back({{static_cast<std::int32_t>(offset), daylight, {}}, nameAt});
    }
    const std::string_view chars = reader.take(static_cast<std::size_t>(counts->chars));
    // These flags are not used, but they must be stepped over to reach the footer.
    reader.take(static_cast<std::size_t>(counts->isStandard + counts->isUtc));
    if (!reader.ok())
        return std::nullopt;
    std::vector<LocalTimeType> types;
    for (auto &[type, nameAt] : rawTypes) {
        // A name runs from its position to the next zero byte, or to the end of the block if there
        // is none. Types may point into the middle of another's name.
        const std::string_view rest = chars.substr(static_cast<std::size_t>(nameAt));
        type.abbreviation = std::string(rest.substr(0, rest.find('\0')));
        types.push_back(std::move(type));
    }

    ZoneRules rules;
    if (timeWidth == 8) {
        // The footer is a line enclosed in two newlines. With nothing between them footer_ stays
        // empty, and the last recorded period then has no rule after it.
        const std::string_view rest = reader.take(reader.remaining());
        if (rest.size() < 2 || rest.front() != '\n')
            return std::nullopt;
        const std::size_t close = rest.find('\n', 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view footer = rest.substr(1, close - 1);
        if (!footer.empty()) {
            rules.footer_ = PosixZoneRule::parse(footer);
            if (!rules.footer_)
                return std::nullopt;
        }
    }

    // TZif records whole offsets and a daylight-saving flag; the calendar wants the standard
    // part, which is the offset of the standard time around the daylight-saving period.
    std::vector<std::uint16_t> typeNames;
    for (const LocalTimeType &type : types)
        typeNames.push_back(rules.nameIndex(type.abbreviation));
    // Looks forward from a transition for the first period that is not daylight saving; nothing
    // when none follows.
    auto standardAfter = [&](std::size_t transition) -> std::optional<std::int32_t> {
        for (std::size_t i = transition; i < typeIndices.size(); ++i) {
            const LocalTimeType &type = types[typeIndices[i]];
            if (!type.isDaylight)
                return type.utcOffset;
        }
        return std::nullopt;
    };
    // Splits a type's whole offset. With standard time at -18000, a daylight type of -14400
    // becomes standard -18000 plus daylight 3600; a type without the flag keeps its whole offset
    // as standard.
    auto periodOf = [&](std::size_t typeIndex, std::optional<std::int32_t> standard) {
        const LocalTimeType &type = types[typeIndex];
        Period period;
        period.standard = type.utcOffset;
        period.name = typeNames[typeIndex];
        // A daylight-saving period below its standard time (Ireland's winter) is kept as a
        // standard offset: the calendar's daylight part is never negative.
        if (type.isDaylight && standard && *standard < type.utcOffset) {
            period.standard = *standard;
            period.daylight = type.utcOffset - *standard;
        } else if (type.isDaylight && !standard) {
            // With no standard time on either side to compare with, one hour of daylight saving is
            // assumed; the total stays the recorded offset.
            period.standard = type.utcOffset - 3600;
            period.daylight = 3600;
        }
        assert(period.daylight >= 0);
        return period;
    };
    // The first type is in force before the first transition. Its start is the lowest possible
    // value, so that every later period compares as newer.
    rules.initial_ = periodOf(0, standardAfter(0));
    rules.initial_.start = std::numeric_limits<std::int64_t>::min();
    // The standard time seen most recently wins over the one to come, and it survives a run of
    // daylight periods: after standard 0, offsets 3600 and then 7200 give daylight parts 3600 and
    // 7200. standardAfter serves only until a first standard time has been seen.
    std::optional<std::int32_t> lastStandard;
    if (!types.front().isDaylight)
        lastStandard = types.front().utcOffset;
    rules.periods_.reserve(times.size() + 64);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const LocalTimeType &type = types[typeIndices[i]];
        if (!type.isDaylight)
            lastStandard = type.utcOffset;
        Period period = periodOf(typeIndices[i], lastStandard ? lastStandard : standardAfter(i));
        period.start = times[i];
        rules.periods_.push_back(period);
    }
    // The table reaches at least one year past the last recorded transition: one in 2037 gives
    // 2040, one in 2087 gives 2088.
    const std::int64_t lastYear
        = times.empty() ? lastTabulatedYear
                        : std::max(lastTabulatedYear,
                                   civilYear(floorDivide(times.back(), secondsPerDay)) + 1);
    rules.appendFooterThrough(lastYear);
    return rules;
}

std::optional<ZoneRules> ZoneRules::fromPosix(std::string_view text)
{
    auto footer = PosixZoneRule::parse(text);
    if (!footer)
        return std::nullopt;
    ZoneRules rules;
    rules.footer_ = std::move(footer);
    // No history is known here, so standard time holds until the rule's first change in 1970.
    rules.initial_.start = std::numeric_limits<std::int64_t>::min();
    rules.initial_.standard = rules.footer_->standardOffset;
    rules.initial_.name = rules.nameIndex(rules.footer_->standardName);
    rules.appendFooterThrough(lastTabulatedYear);
    return rules;
}

// Must run before any lookup that uses footer_: footerPeriod is const and can only find names
// already registered here. Returning early for a rule without daylight saving leaves tableEnd_ at
// its maximum.
void ZoneRules::appendFooterThrough(std::int64_t lastYear)
{
    if (!footer_)
        return;
    // The footer's standard and daylight names are in the table of names before any lookup.
    nameIndex(footer_->standardName);
    // Without daylight saving the footer repeats the last period, which then holds for ever.
    if (!footer_->hasDaylight)
        return;
    nameIndex(footer_->daylightName);
    // Starts in the year of the last recorded transition, since the rule may still have a change
    // due later in that year.
    const std::int64_t from
        = periods_.empty() ? 1970 : civilYear(floorDivide(periods_.back().start, secondsPerDay));
    // The table ends for lookups at the start of lastYear, though changes are added through that
    // whole year. With 2040 that is 2208988800, and the extra year serves searches that begin
    // close to the limit.
    tableEnd_ = daysFromCivil(lastYear, 1, 1) * secondsPerDay;
    const Period standard = footerPeriod(false);
    const Period daylight = footerPeriod(true);
    // Periods below this count came from the file and are never replaced by the rule.
    const std::size_t recorded = periods_.size();
    auto sameOffsets = [](const Period &a, const Period &b) {
        return a.standard == b.standard && a.daylight == b.daylight && a.name == b.name;
    };
    for (std::int64_t year = from; year <= lastYear; ++year) {
        for (const auto &[at, startsDaylight] : footerChangesIn(year)) {
            Period period = startsDaylight ? daylight : standard;
            period.start = at;
            // A change at the same instant as the footer's previous one replaces it (the end of
            // a year of daylight saving meeting the start of the next).
            if (periods_.size() > recorded && periods_.back().start == at)
                periods_.pop_back();
            const Period &last = periods_.empty() ? initial_ : periods_.back();
            // Skips what the file has already recorded, and changes that alter nothing. With
            // daylight saving all year, the end pushes a standard period, the next start at the
            // same instant removes it, and the daylight period then equals the last one and is
            // dropped.
            if (period.start <= last.start || sameOffsets(period, last))
                continue;
            periods_.push_back(period);
        }
    }
}

// Needs footer_ to be set and its names registered. The split must match the one in fromTzif, or a
// rule that merely continues the recorded period would look like a change.
ZoneRules::Period ZoneRules::footerPeriod(bool daylight) const
{
    const PosixZoneRule &rule = *footer_;
    const std::string &name = daylight ? rule.daylightName : rule.standardName;
    const auto index = static_cast<std::uint16_t>(std::find(names_.begin(), names_.end(), name)
                                                  - names_.begin());
    Period period{0, daylight ? rule.daylightOffset : rule.standardOffset, 0, index};
    // A daylight-saving time below standard time (Ireland's winter) is kept as a standard offset.
    if (daylight && rule.daylightOffset > rule.standardOffset) {
        period.standard = rule.standardOffset;
        period.daylight = rule.daylightOffset - rule.standardOffset;
    }
    return period;
}

// Sorts the two changes by time. Where daylight saving runs from October to April, the end comes
// first in the calendar year.
std::array<std::pair<std::int64_t, bool>, 2> ZoneRules::footerChangesIn(std::int64_t year) const
{
    const PosixZoneRule &rule = *footer_;
    const std::int64_t starts = rule.daylightStartIn(year);
    const std::int64_t ends = rule.daylightEndIn(year);
    // A year's start comes before its end when both fall together, so that a rule with daylight
    // saving all year (its end meeting next year's start) stays in daylight saving.
    if (ends < starts)
        return {{{ends, false}, {starts, true}}};
    return {{{starts, true}, {ends, false}}};
}

std::vector<ZoneRules::Period> ZoneRules::footerPeriodsAround(std::int64_t utcSeconds) const
{
    const Period standard = footerPeriod(false);
    const Period daylight = footerPeriod(true);
    // The year is judged by standard time alone. Being off by one around New Year does no harm,
    // because the years on both sides are included.
    const std::int64_t year
        = civilYear(floorDivide(utcSeconds + footer_->standardOffset, secondsPerDay));
    std::vector<Period> periods;
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
        for (const auto &[at, startsDaylight] : footerChangesIn(y)) {
            // The first entry is the opposite of the first change, as a switch to daylight saving
            // is preceded by standard time. It gives callers a period for anything earlier.
            if (periods.empty()) {
                periods.push_back(startsDaylight ? standard : daylight);
                periods.back().start = std::numeric_limits<std::int64_t>::min();
            }
            Period period = startsDaylight ? daylight : standard;
            period.start = at;
            // Two changes at one instant leave only the later one, so no two entries share a
            // start.
            if (period.start == periods.back().start)
                periods.back() = period;
            else
                periods.push_back(period);
        }
    }
    return periods;
}

bool ZoneRules::beyondTable(std::int64_t utcSeconds) const
{
    return utcSeconds >= tableEnd_;
}

ZoneRules::Offset ZoneRules::offsetAt(std::int64_t utcSeconds) const
{
    // upper_bound finds the first period starting after the instant, so an instant equal to a
    // start already has the new offset.
    auto lastStartedIn = [&](std::span<const Period> periods, const Period &before) {
        const auto after = std::upper_bound(
            periods.begin(), periods.end(), utcSeconds,
            [](std::int64_t at, const Period &period) { return at < period.start; });
        return after == periods.begin() ? before : *(after - 1);
    };
    if (beyondTable(utcSeconds)) {
        const auto periods = footerPeriodsAround(utcSeconds);
        return offsetOf(lastStartedIn(std::span(periods).subspan(1), periods.front()));
    }
    return offsetOf(lastStartedIn(periods_, initial_));
}

// Gives each change a moment on the wall clock and then searches as offsetAt does. Going from
// -18000 to -14400 at 07:00 UTC skips 02:00 to 03:00: with Side::before the change counts from
// 03:00, so 02:30 reads with -18000; with Side::after it counts from 02:00, so 02:30 reads with
// -14400. Going back at 06:00 UTC repeats 01:00 to 02:00, and the change counts from 02:00 or
// 01:00 in the same way.
ZoneRules::Offset ZoneRules::offsetAtWallTime(std::int64_t localSeconds, Side skipped,
                                              Side repeated) const
{
    // The wall-clock time at which each change takes effect: where the change skips times, a
    // skipped time read with the offset before it lies before that moment; where it repeats
    // times, a repeated time read with the offset before it, too.
    auto changeTakesEffect = [&](const Period &before, const Period &after) {
        const std::int32_t was = before.standard + before.daylight;
        const std::int32_t is = after.standard + after.daylight;
        const Side side = is >= was ? skipped : repeated;
        const bool readBefore = side == Side::before;
        if (is >= was)
            return after.start + (readBefore ? is : was);
        return after.start + (readBefore ? was : is);
    };
    // The search is written out because a change's moment depends on the period before it as well
    // as on its own. `low` ends as the number of changes that have taken effect.
    auto pick = [&](std::span<const Period> periods, const Period &initial) {
        std::size_t low = 0;
        std::size_t high = periods.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const Period &before = middle == 0 ? initial : periods[middle - 1];
            if (changeTakesEffect(before, periods[middle]) <= localSeconds)
                low = middle + 1;
            else
                high = middle;
        }
        return low == 0 ? initial : periods[low - 1];
    };
    // A wall-clock value differs from UTC by the offset being sought, so the switch to the
    // computed rule waits two days. The table still covers them, as it holds the changes of the
    // whole year after tableEnd_.
    if (beyondTable(localSeconds - 2 * secondsPerDay)) {
        const auto periods = footerPeriodsAround(localSeconds);
        return offsetOf(pick(std::span(periods).subspan(1), periods.front()));
    }
    return offsetOf(pick(periods_, initial_));
}

// Index 0 takes initial_ as its predecessor, so `periods` must be periods_; lists from
// footerPeriodsAround carry their own first entry.
ZoneRules::Transition ZoneRules::transitionAt(std::span<const Period> periods,
                                              std::size_t index) const
{
    const Period &before = index == 0 ? initial_ : periods[index - 1];
    return {periods[index].start, offsetOf(before), offsetOf(periods[index])};
}

std::optional<ZoneRules::Transition> ZoneRules::nextTransition(std::int64_t utcSeconds,
                                                               bool inclusive) const
{
    auto isAfter
        = [&](std::int64_t start) { return inclusive ? start >= utcSeconds : start > utcSeconds; };
    const auto found = std::find_if(periods_.begin(), periods_.end(),
                                    [&](const Period &period) { return isAfter(period.start); });
    if (found != periods_.end())
        return transitionAt(periods_, static_cast<std::size_t>(found - periods_.begin()));
    if (!footer_ || !footer_->hasDaylight)
        return std::nullopt;
    // Reached when the table has no later change. The computed periods include the following year,
    // so a time after the last change of 2040 finds the first of 2041.
    const auto periods = footerPeriodsAround(std::max(utcSeconds, tableEnd_));
    // Entry 0 only says what held before the first change and is no transition itself.
    for (std::size_t i = 1; i < periods.size(); ++i) {
        if (isAfter(periods[i].start))
            return Transition{periods[i].start, offsetOf(periods[i - 1]), offsetOf(periods[i])};
    }
    return std::nullopt;
}

std::optional<ZoneRules::Transition> ZoneRules::previousTransition(std::int64_t utcSeconds,
                                                                   bool inclusive) const
{
    auto isBefore
        = [&](std::int64_t start) { return inclusive ? start <= utcSeconds : start < utcSeconds; };
    if (beyondTable(utcSeconds)) {
        const auto periods = footerPeriodsAround(utcSeconds);
        // Walks from the latest change back to index 1, leaving out entry 0; if none fits, the
        // table is searched instead.
        for (std::size_t i = periods.size(); i-- > 1;) {
            if (isBefore(periods[i].start))
                return Transition{periods[i].start, offsetOf(periods[i - 1]), offsetOf(periods[i])};
        }
    }
    // Starts ascend, so those that qualify form a prefix, and its last element is the answer.
    const auto after
        = std::partition_point(periods_.begin(), periods_.end(),
                               [&](const Period &period) { return isBefore(period.start); });
    if (after == periods_.begin())
        return std::nullopt;
    return transitionAt(periods_, static_cast<std::size_t>(after - periods_.begin()) - 1);
}

// The rule's own standard offset is used, not the split of footerPeriod: for a rule whose daylight
// time lies below its standard time, this stays the higher one.
std::int32_t ZoneRules::currentStandardOffset() const
{
    if (footer_)
        return footer_->standardOffset;
    return periods_.empty() ? initial_.standard : periods_.back().standard;
}

// Without a rule only the last period counts: a zone that had daylight saving earlier but ended on
// standard time gives false.
bool ZoneRules::observesDaylightSaving() const
{
    if (footer_)
        return footer_->hasDaylight;
    return !periods_.empty() && periods_.back().daylight != 0;
}

// A recorded transition is listed even when its offsets equal those before it.
std::vector<ZoneRules::Transition> ZoneRules::transitions() const
{
    std::vector<Transition> result;
    for (std::size_t i = 0; i < periods_.size(); ++i)
        result.push_back(transitionAt(periods_, i));
    return result;
}

} // namespace devev::platform
