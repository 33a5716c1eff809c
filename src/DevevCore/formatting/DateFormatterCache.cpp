#include "formatting/DateFormatterCache.h"

#include <unicode/datefmt.h>

namespace devev {

std::shared_ptr<const icu::DateFormat>
DateFormatterCache::formatter(dateformats::Pattern pattern, const platform::Locale &locale,
                              const platform::Calendar &calendar, const platform::TimeZone &zone)
{
    Key key{pattern, locale.identifier(),
            calendar.locale() ? calendar.locale()->identifier() : std::string(), zone.identifier()};
    {
        std::lock_guard lock(mutex_);
        if (auto found = formats_.find(key); found != formats_.end())
            return found->second;
    }
    // Made outside the lock: it is the slow part, and two threads making the same one at once
    // merely make it twice.
    std::shared_ptr<const icu::DateFormat> format
        = dateformats::make(pattern, locale, calendar, zone);
    if (!format)
        return nullptr;
    std::lock_guard lock(mutex_);
    if (formats_.size() >= maxFormatters)
        formats_.clear();
    return formats_.emplace(std::move(key), std::move(format)).first->second;
}

std::size_t DateFormatterCache::size() const
{
    std::lock_guard lock(mutex_);
    return formats_.size();
}

} // namespace devev
