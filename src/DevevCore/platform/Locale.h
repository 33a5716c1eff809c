#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/locid.h>

namespace devev::platform {

// A locale by its identifier ("en_US", "de", "he_IL").
//
// The locale's date data (pattern generator, weekday names) cost far more to load than to use,
// so a Locale loads them once, on first use, and shares them with its copies; a calendar or a
// context that keeps its locale pays the loading once, not on every keystroke. The shared data
// are safe to use from several threads.
class Locale
{
public:
    explicit Locale(const std::string &identifier);

    // The process's locale (from the environment, as ICU reads it).
    static Locale current();

    const std::string &identifier() const { return identifier_; }
    const icu::Locale &icuLocale() const { return locale_; }

    // The locale's date pattern for a template of pattern letters ("MMdd" gives "MM/dd" in en_US
    // and "dd/MM" in en_GB); nothing when the locale's data give none.
    std::optional<std::string> datePattern(std::string_view skeleton) const;

    // The full, stand-alone-in-a-date weekday name ("EEEE"): 1 = Sunday … 7 = Saturday, in the
    // Gregorian calendar; empty for a weekday outside 1…7 or without data.
    const std::string &weekdayName(int weekday) const;

    bool operator==(const Locale &other) const { return identifier_ == other.identifier_; }

private:
    struct DateData;

    std::string identifier_;
    icu::Locale locale_;
    std::shared_ptr<DateData> dateData_;
};

} // namespace devev::platform
