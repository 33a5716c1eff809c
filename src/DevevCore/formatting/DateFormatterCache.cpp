/*
 * Keeps formatters by pattern, locale, calendar locale and zone, and with each the texts it has
 * already produced. One mutex guards the whole map, but it is released while a formatter is made
 * or a text is formatted. After each such gap the map is searched again, since other threads may
 * have filled or emptied it.
 */
#include "formatting/DateFormatterCache.h"

#include <bit>
#include <unicode/datefmt.h>

namespace devev {

DateFormatterCache::Key DateFormatterCache::keyOf(dateformats::Pattern pattern,
                                                  const platform::Locale &locale,
                                                  const platform::Calendar &calendar,
                                                  const platform::TimeZone &zone) const
{
    return Key{pattern, locale.identifier(),
               calendar.locale() ? calendar.locale()->identifier() : std::string(),
               zone.identifier()};
}

// Called with the lock held and returns with it held, also when null. The pointer is good only
// until the lock is released, because another call may then clear the map.
DateFormatterCache::Entry *DateFormatterCache::entry(Key key, std::unique_lock<std::mutex> &lock,
                                                     dateformats::Pattern pattern,
                                                     const platform::Locale &locale,
                                                     const platform::Calendar &calendar,
                                                     const platform::TimeZone &zone)
{
    if (auto found = formats_.find(key); found != formats_.end())
        return &found->second;
    // Made outside the lock: it is the slow part, and two threads making the same one at once
    // merely make it twice.
    lock.unlock();
    std::shared_ptr<const icu::DateFormat> format
        = dateformats::make(pattern, locale, calendar, zone);
    lock.lock();
    if (!format)
        return nullptr;
    // Another thread may have added this key during the gap; its entry, with any texts it has
    // gathered, wins and the new formatter is dropped.
    if (auto found = formats_.find(key); found != formats_.end())
        return &found->second;
    // At the limit everything goes at once, texts included. Formatters still in use elsewhere live
    // on through their shared pointers.
    if (formats_.size() >= maxFormatters)
        formats_.clear();
    return &formats_.emplace(std::move(key), Entry{std::move(format), {}}).first->second;
}

std::shared_ptr<const icu::DateFormat>
DateFormatterCache::formatter(dateformats::Pattern pattern, const platform::Locale &locale,
                              const platform::Calendar &calendar, const platform::TimeZone &zone)
{
    std::unique_lock lock(mutex_);
    const Entry *found
        = entry(keyOf(pattern, locale, calendar, zone), lock, pattern, locale, calendar, zone);
    // The shared pointer is copied before the lock is released, so the caller's formatter outlives
    // its entry.
    return found ? found->format : nullptr;
}

std::optional<std::string> DateFormatterCache::text(dateformats::Pattern pattern,
                                                    const platform::Locale &locale,
                                                    const platform::Calendar &calendar,
                                                    const platform::TimeZone &zone, Instant instant)
{
    // Keyed by the exact bits of the double: 0.0 and -0.0 get separate texts, and a NaN can be
    // found again although it never equals itself.
    const auto bits = std::bit_cast<std::uint64_t>(instant.secondsSince1970);
    const Key key = keyOf(pattern, locale, calendar, zone);
    std::unique_lock lock(mutex_);
    const Entry *found = entry(key, lock, pattern, locale, calendar, zone);
    if (!found)
        return dateformats::text(nullptr, instant);
    // A remembered text may be nothing, which spares a second attempt for an instant that has no
    // date text.
    if (auto text = found->texts.find(bits); text != found->texts.end())
        return text->second;
    // Formatted outside the lock, with the formatter held: the entry may go meanwhile.
    const std::shared_ptr<const icu::DateFormat> format = found->format;
    lock.unlock();
    std::optional<std::string> text = dateformats::text(format.get(), instant);
    lock.lock();
    // The entry may have been cleared or rebuilt during the gap. The text is kept only if the
    // entry still holds the formatter that made it.
    if (auto again = formats_.find(key);
        again != formats_.end() && again->second.format == format) {
        if (again->second.texts.size() >= maxTexts)
            again->second.texts.clear();
        // If another thread stored this instant first, its text stays and this one is only
        // returned.
        again->second.texts.emplace(bits, text);
    }
    return text;
}

std::size_t DateFormatterCache::size() const
{
    std::lock_guard lock(mutex_);
    return formats_.size();
}

} // namespace devev
