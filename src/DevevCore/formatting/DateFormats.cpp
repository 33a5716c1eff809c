#include "formatting/DateFormats.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace devev::dateformats {

namespace {

// ICU's Gregorian calendar holds about ±5.8 million years; beyond that it pins the date to its
// limit and shows a wrong year, so such instants get no date text at all.
constexpr double maxSeconds = 1.8e14;

icu::Locale gregorianLocale(const platform::Locale &locale)
{
    icu::Locale result = locale.icuLocale();
    UErrorCode status = U_ZERO_ERROR;
    result.setKeywordValue("calendar", "gregorian", status);
    return result;
}

std::unique_ptr<icu::DateFormat> makeForLocale(Pattern pattern, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    switch (pattern) {
    case Pattern::weekdayDate:
    case Pattern::weekdayDateTime: {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator)
            return nullptr;
        const icu::UnicodeString skeleton(pattern == Pattern::weekdayDate ? u"EEEMMMMdy"
                                                                          : u"EEEMMMdyjmm");
        const icu::UnicodeString localized = generator->getBestPattern(skeleton, status);
        if (U_FAILURE(status))
            return nullptr;
        auto format = std::make_unique<icu::SimpleDateFormat>(localized, locale, status);
        if (U_FAILURE(status))
            return nullptr;
        return format;
    }
    case Pattern::shortTime:
    case Pattern::mediumTime:
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(
            pattern == Pattern::shortTime ? icu::DateFormat::kShort : icu::DateFormat::kMedium,
            locale));
    }
    return nullptr;
}

// Settings that make two formatters give the same texts. The calendar is always Gregorian; its
// locale (week rules) is part of the key so that a shared formatter is exactly a fresh one.
using Key = std::tuple<Pattern, std::string, std::string, std::string>;

Key keyOf(Pattern pattern, const platform::Locale &locale, const platform::Calendar &calendar,
          const platform::TimeZone &zone)
{
    return Key{pattern, locale.identifier(),
               calendar.locale() ? calendar.locale()->identifier() : std::string(),
               zone.identifier()};
}

// A sheet uses a handful of settings at a time (its locale, its zone and the zones of its zoned
// times); the cache starts afresh when far more have piled up, so it can never grow without end.
constexpr std::size_t maxCachedFormats = 256;

struct Cache
{
    std::mutex mutex;
    std::map<Key, std::shared_ptr<const icu::DateFormat>> formats;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

std::unique_ptr<icu::DateFormat> make(Pattern pattern, const platform::Locale &locale,
                                      const platform::Calendar &calendar,
                                      const platform::TimeZone &zone)
{
    auto format = makeForLocale(pattern, gregorianLocale(locale));
    if (!format)
        return nullptr;
    format->adoptCalendar(calendar.icuCalendar().clone());
    format->setTimeZone(zone.icuZone());
    return format;
}

std::shared_ptr<const icu::DateFormat> shared(Pattern pattern, const platform::Locale &locale,
                                              const platform::Calendar &calendar,
                                              const platform::TimeZone &zone)
{
    const Key key = keyOf(pattern, locale, calendar, zone);
    Cache &store = cache();
    {
        std::lock_guard lock(store.mutex);
        if (auto found = store.formats.find(key); found != store.formats.end())
            return found->second;
    }
    // Made outside the lock: it is the slow part, and two threads making the same one at once
    // merely make it twice.
    std::shared_ptr<const icu::DateFormat> format = make(pattern, locale, calendar, zone);
    if (!format)
        return nullptr;
    std::lock_guard lock(store.mutex);
    if (store.formats.size() >= maxCachedFormats)
        store.formats.clear();
    return store.formats.emplace(key, std::move(format)).first->second;
}

std::optional<std::string> text(const icu::DateFormat *format, Instant instant)
{
    const double seconds = instant.secondsSince1970;
    if (!format || !std::isfinite(seconds) || std::fabs(seconds) > maxSeconds)
        return std::nullopt;
    icu::UnicodeString formatted;
    format->format(seconds * 1000.0, formatted);
    formatted.findAndReplace(icu::UnicodeString(u'\u202F'), icu::UnicodeString(u' '));
    std::string utf8;
    formatted.toUTF8String(utf8);
    return utf8;
}

} // namespace devev::dateformats
