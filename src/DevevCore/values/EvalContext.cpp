/*
 * Builds the settings a calculation runs with and settles whether numeric dates put the month
 * first. An explicit choice wins; otherwise a locale's date pattern decides.
 */
#include "values/EvalContext.h"

#include <bit>
#include <cstdint>

namespace devev {

EvalContext::EvalContext(platform::Calendar calendar, Instant now, std::optional<RatesTable> rates,
                         std::optional<CryptoTable> crypto, double emBasePixels,
                         std::optional<bool> monthFirstDates)
    : ConversionTables{std::move(rates), std::move(crypto), emBasePixels}
    , calendar(std::move(calendar))
    , now(now)
{
    if (monthFirstDates) {
        this->monthFirstDates = *monthFirstDates;
    } else {
        // Reads the member, because the parameter of the same name has been moved from.
        const auto &locale = this->calendar.locale();
        this->monthFirstDates = localeIsMonthFirst(locale ? *locale : platform::Locale::current());
    }
}

bool EvalContext::localeIsMonthFirst(const platform::Locale &locale)
{
    return patternIsMonthFirst(locale.datePattern("MMdd").value_or("MM/dd"));
}

bool EvalContext::sameApartFromClock(const EvalContext &a, const EvalContext &b)
{
    // A new field that affects results must be added here, or contexts that differ in it would
    // count as the same. The em size is compared by its bits, so a NaN matches an identical NaN,
    // and 0 differs from −0.
    return a.calendar.timeZone() == b.calendar.timeZone()
           && a.calendar.locale() == b.calendar.locale() && a.rates == b.rates
           && a.crypto == b.crypto
           && std::bit_cast<std::uint64_t>(a.emBasePixels)
                  == std::bit_cast<std::uint64_t>(b.emBasePixels)
           && a.monthFirstDates == b.monthFirstDates;
}

bool EvalContext::patternIsMonthFirst(std::string_view pattern)
{
    const auto month = pattern.find('M');
    const auto day = pattern.find('d');
    if (month == std::string_view::npos || day == std::string_view::npos)
        return true;
    // In "dd.MM." the day is at 0 and the month at 3, so the answer is false.
    return month < day;
}

} // namespace devev
