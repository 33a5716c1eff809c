#include "platform/Calendar.h"

#include <unicode/gregocal.h>

#include <stdexcept>

namespace devev::platform {

Calendar::Calendar(TimeZone zone, std::optional<Locale> locale)
    : zone_(std::move(zone)), locale_(std::move(locale))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale &icuLocale = locale_ ? locale_->icuLocale() : icu::Locale::getRoot();
    calendar_ = std::make_unique<icu::GregorianCalendar>(zone_.icuZone(), icuLocale, status);
    if (U_FAILURE(status))
        throw std::runtime_error("the Gregorian calendar is not available");
    calendar_->setLenient(false);
}

Calendar::Calendar(const Calendar &other)
    : zone_(other.zone_), locale_(other.locale_), calendar_(other.calendar_->clone())
{}

Calendar &Calendar::operator=(const Calendar &other)
{
    if (this != &other) {
        zone_ = other.zone_;
        locale_ = other.locale_;
        calendar_.reset(other.calendar_->clone());
    }
    return *this;
}

Calendar::Calendar(Calendar &&) noexcept = default;
Calendar &Calendar::operator=(Calendar &&) noexcept = default;
Calendar::~Calendar() = default;

} // namespace devev::platform
