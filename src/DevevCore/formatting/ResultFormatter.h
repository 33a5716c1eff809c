#pragma once

#include "formatting/DateFormatterCache.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "values/Quantity.h"
#include "values/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devev {

// Turns answers into the texts drawn beside sheet lines, in the totals and in the selection sum.
// Numbers never follow the locale ("," groups thousands, "." is the decimal point, "−" the minus
// sign); the locale, calendar and zone serve dates and times only. A plain value whose copies
// share only the cache of ICU date formatters, which never changes a text. No operation fails:
// every value, NaN and the infinities included, has a text.
class ResultFormatter
{
public:
    // The decimal counts are clamped to 0...12; inch fractions other than 8, 16 or 32 become 0
    // (inches shown as decimals). Date formatters come from `dateFormatters`, which a caller that
    // formats across recalculations keeps; without one the formatter starts a cache of its own.
    ResultFormatter(int maxDecimals, int currencyDecimals, int cryptoDecimals, int inchFractions,
                    platform::Locale locale, platform::Calendar calendar,
                    std::shared_ptr<DateFormatterCache> dateFormatters = nullptr);

    int maxDecimals() const { return maxDecimals_; }
    const platform::Locale &locale() const { return locale_; }
    const platform::Calendar &calendar() const { return calendar_; }
    int currencyDecimals() const { return currencyDecimals_; }
    int cryptoDecimals() const { return cryptoDecimals_; }
    int inchFractions() const { return inchFractions_; }
    const std::shared_ptr<DateFormatterCache> &dateFormatters() const { return dateFormatters_; }

    // One real: 1,234.5, −0.25, 1.5e15, 4e−9, "not a number", "∞".
    std::string number(double x) const;
    std::string scientific(double x) const;

    std::string format(const Value &value) const;
    std::string format(const Quantity &quantity) const;

    // " (+1 day)", " (−2 days)" for a non-zero shift of days.
    static std::string dayShift(std::int64_t days);
    // Seconds as h:mm:ss with at least two digits each: 01:02:05.5, −00:01:30.
    std::string hms(double seconds) const;
    // Seconds in weeks, days, hours, minutes and seconds: 1 day 1 hour 1 min 1 s.
    std::string breakdown(double seconds) const;
    // Inches in steps of 1/inchFractions: "2 1/2", "0 3/8" (keepZeroWhole), "3/8"; nothing when
    // fractions are off, the value is not finite or huge, or it rounds to no step at all.
    std::optional<std::string> inchFraction(double inches, bool keepZeroWhole) const;
    // A count of 1/inchFractions steps as a whole number and a reduced fraction.
    std::string fractionText(std::int64_t steps, bool keepZeroWhole) const;
    // The value (in the first unit) split over two units: 5 ft 3 in, 5 ft 3 5/8 in.
    std::string mixed(const Quantity &quantity, const std::vector<std::string> &unitIds) const;

private:
    std::string plainText(const Quantity &quantity) const;
    std::string baseText(const Quantity &quantity, unsigned radix, const char *prefix) const;
    double durationSeconds(const Quantity &quantity) const;
    std::string dateText(const CalendarDate &date) const;
    std::string clockText(const ClockTime &clock) const;
    std::string dateTimeText(Instant instant) const;
    std::string zonedText(const ZonedTime &zoned) const;

    int maxDecimals_;
    platform::Locale locale_;
    platform::Calendar calendar_;
    int currencyDecimals_;
    int cryptoDecimals_;
    int inchFractions_;
    std::shared_ptr<DateFormatterCache> dateFormatters_;
};

} // namespace devev
