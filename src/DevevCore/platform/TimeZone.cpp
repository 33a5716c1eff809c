/*
 * Makes time zones from a name, the machine's setting or a fixed offset, and reads their offset at
 * an instant. The factories build an ICU zone and pass it to the constructor, which takes the
 * identifier from the zone itself. A named zone uses the system's file first and ICU's rules
 * second, and the machine's zone tries that same path before it settles for ICU's default object.
 */
#include "platform/TimeZone.h"

#include "platform/CalendarSpan.h"
#include "platform/SystemZone.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>

namespace devev::platform {

namespace {

constexpr std::int64_t maxFixedOffset = 18 * 3600;

// Expects 0 to 99, since the tens are written as a single character.
void appendTwoDigits(std::string &text, std::int64_t n)
{
    text.push_back(static_cast<char>('0' + n / 10));
    text.push_back(static_cast<char>('0' + n % 10));
}

} // namespace

TimeZone::TimeZone(std::unique_ptr<icu::TimeZone> zone)
{
    icu::UnicodeString id;
    zone->getID(id);
    id.toUTF8String(identifier_);
    zone_ = std::shared_ptr<const icu::TimeZone>(zone.release());
}

TimeZone TimeZone::utc()
{
    return TimeZone(std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone()));
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier)
{
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
    // Only identifiers of the zone database; ICU would also read custom ones ("GMT+5") and turn
    // every unknown one into "Etc/Unknown".
    UErrorCode status = U_ZERO_ERROR;
    // Serves only for the test below; the zone is loaded under the identifier as given, so an
    // alias keeps its own name.
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(id, canonical, isSystemID, status);
    if (U_FAILURE(status) || !isSystemID || canonical == UNICODE_STRING_SIMPLE("Etc/Unknown"))
        return std::nullopt;
    // The system's zone database is kept current; ICU's copy is as old as ICU.
    if (auto systemZone = SystemZone::load(identifier))
        return TimeZone(std::move(systemZone));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone)
        return std::nullopt;
    icu::UnicodeString made;
    zone->getID(made);
    // An ICU fallback zone carries another identifier than the one asked for, so a difference
    // means the name is unknown.
    if (made != id)
        return std::nullopt;
    return TimeZone(std::move(zone));
}

TimeZone TimeZone::current()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string identifier;
    id.toUTF8String(identifier);
    if (auto named = TimeZone::named(identifier))
        return *named;
    return TimeZone(std::move(zone));
}

std::optional<TimeZone> TimeZone::fixed(std::int64_t secondsFromUTC)
{
    if (secondsFromUTC < -maxFixedOffset || secondsFromUTC > maxFixedOffset)
        return std::nullopt;
    std::string name = "GMT";
    if (secondsFromUTC != 0) {
        // Digits come from the magnitude, so -12600 gives GMT-0330: 3 hours, then 1800 seconds as
        // 30 minutes.
        const std::int64_t magnitude = std::llabs(secondsFromUTC);
        name.push_back(secondsFromUTC < 0 ? '-' : '+');
        appendTwoDigits(name, magnitude / 3600);
        appendTwoDigits(name, magnitude % 3600 / 60);
        // Zones are equal by identifier, so odd seconds must show in it: 3601 gives GMT+010001,
        // distinct from GMT+0100.
        if (magnitude % 60 != 0)
            appendTwoDigits(name, magnitude % 60);
    }
    auto zone = std::make_unique<icu::SimpleTimeZone>(
        static_cast<int32_t>(secondsFromUTC * 1000),
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))));
    return TimeZone(std::move(zone));
}

std::optional<std::int64_t> TimeZone::secondsFromUTC(Instant at) const
{
    if (!withinCalendarSpan(at))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // The false says that the time is UTC. Flooring first puts -0.5 s at -1000 ms, within its own
    // second.
    zone_->getOffset(std::floor(at.secondsSince1970) * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return (static_cast<std::int64_t>(raw) + dst) / 1000;
}

} // namespace devev::platform
