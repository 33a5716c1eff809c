#pragma once

#include "platform/Calendar.h"
#include "units/Units.h"
#include "values/EvalContext.h"
#include "values/Value.h"

#include <string>
#include <string_view>

// Calendars and contexts fixed by the tests themselves, so that no result depends on the
// machine's TZ or LANG.
namespace devev::calendartest {

inline platform::TimeZone zone(std::string_view identifier)
{
    return *platform::TimeZone::named(identifier);
}

inline platform::Calendar calendar(std::string_view zoneId = "UTC", const char *locale = "en_US")
{
    return platform::Calendar(zone(zoneId), platform::Locale(locale));
}

// Now is 2024-06-05T10:00:00Z, a Wednesday.
inline EvalContext context(std::string_view zoneId = "UTC", const char *locale = "en_US")
{
    return EvalContext(calendar(zoneId, locale), Instant(1717581600), std::nullopt, std::nullopt,
                       16, true);
}

// A length of time or any other amount in one unit of the table ("d", "h", "kg"), or a plain
// number for an empty id.
inline Quantity q(double value, std::string_view unitId = "")
{
    if (unitId.empty())
        return Quantity::number(value);
    return Quantity(value, CompoundUnit(Units::unit(unitId), 1));
}

// A mixed amount such as 1 month 2 days: its terms, and their sum in the first term's unit.
inline Quantity mixed(std::initializer_list<std::pair<double, std::string_view>> terms,
                      const EvalContext &ctx)
{
    std::vector<Quantity::Term> written;
    double sum = 0;
    const UnitRef first = Units::unit(terms.begin()->second);
    for (const auto &[value, id] : terms) {
        const UnitRef unit = Units::unit(id);
        written.push_back(Quantity::Term{value, unit});
        sum += value * *unit->factor(ctx) / *first->factor(ctx);
    }
    return Quantity(sum, CompoundUnit(first, 1), DisplayStyle(), std::move(written));
}

inline CalendarDate day(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth)
{
    return CalendarDate{year, month, dayOfMonth};
}

inline std::string unitOf(const Quantity &quantity)
{
    const UnitDef *unit = quantity.unit.single();
    return unit ? unit->id : quantity.unit.isNone() ? std::string() : quantity.unit.description();
}

} // namespace devev::calendartest
