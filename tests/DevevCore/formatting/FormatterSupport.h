/*
 * Turns plain literals into the objects that formatting tests need. makeFormatter passes one
 * settings struct on through calendarIn and zone to a ResultFormatter, so a test names just the
 * settings it changes, while amount pairs a number with whatever unit finds for an id.
 */
#pragma once

#include "formatting/ResultFormatter.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/TimeZone.h"
#include "units/Units.h"

#include <limits>
#include <memory>
#include <string>
#include <unicode/timezone.h>

namespace devev::testing {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

inline platform::TimeZone zone(const char *identifier)
{
    // ICU gives ownership of the new zone to the caller; an unknown identifier yields a GMT zone,
    // not null.
    return platform::TimeZone(std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier))));
}

inline platform::Calendar calendarIn(const char *zoneId, const char *localeId = "en_US")
{
    return platform::Calendar(zone(zoneId), platform::Locale(localeId));
}

struct FormatterSettings
{
    int maxDecimals = 8;
    int currencyDecimals = 2;
    int cryptoDecimals = 8;
    int inchFractions = 0;
    const char *locale = "en_US";
    const char *zone = "UTC";
};

inline ResultFormatter makeFormatter(const FormatterSettings &settings = {})
{
    return ResultFormatter(settings.maxDecimals, settings.currencyDecimals, settings.cryptoDecimals,
                           settings.inchFractions, platform::Locale(settings.locale),
                           calendarIn(settings.zone, settings.locale));
}

inline UnitRef unit(const char *id)
{
    // Currencies are tried only when the first lookup finds nothing, so an id known to both gives
    // the first.
    auto found = Units::unit(id);
    return found ? found : Units::currencyUnit(id);
}

inline Quantity amount(double value, const char *unitId, DisplayStyle style = {})
{
    return Quantity(value, CompoundUnit(unit(unitId), 1), std::move(style));
}

} // namespace devev::testing
