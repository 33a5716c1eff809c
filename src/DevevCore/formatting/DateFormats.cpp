/*
 * Builds ICU formatters for the four patterns and turns instants into UTF-8 text with them. A
 * formatter is first made for a Gregorian form of the locale, then given its own calendar and the
 * zone. ICU failures while making one come back as null, which the text function accepts and
 * answers with nothing.
 */
#include "formatting/DateFormats.h"

#include "platform/CalendarSpan.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace devev::dateformats {

namespace {

icu::Locale gregorianLocale(const platform::Locale &locale)
{
    icu::Locale result = locale.icuLocale();
    UErrorCode status = U_ZERO_ERROR;
    // Overrides any calendar the locale itself asks for, so that patterns and names come from its
    // Gregorian data.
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
        // A skeleton names the wanted fields, not their order: the generator picks order and
        // punctuation for the locale. The "j" stands for the locale's preferred hour form, 12 or
        // 24 hours.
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

} // namespace

std::unique_ptr<icu::DateFormat> make(Pattern pattern, const platform::Locale &locale,
                                      const platform::Calendar &calendar,
                                      const platform::TimeZone &zone)
{
    auto format = makeForLocale(pattern, gregorianLocale(locale));
    if (!format)
        return nullptr;
    // The formatter owns the clone, so the caller's calendar stays unchanged. The zone must be set
    // afterwards, because it is stored in the formatter's calendar and adopting another one would
    // replace it.
    format->adoptCalendar(calendar.icuCalendar().clone());
    format->setTimeZone(zone.icuZone());
    return format;
}

std::optional<std::string> text(const icu::DateFormat *format, Instant instant)
{
    const double seconds = instant.secondsSince1970;
    // Beyond the calendar's span ICU pins the date to its limit and shows a wrong year, so such
    // instants get no date text at all.
    if (!format || !platform::withinCalendarSpan(seconds))
        return std::nullopt;
    icu::UnicodeString formatted;
    // ICU counts dates in milliseconds since 1970, so 1.5 seconds is passed as 1500.
    format->format(seconds * 1000.0, formatted);
    formatted.findAndReplace(icu::UnicodeString(u'\u202F'), icu::UnicodeString(u' '));
    std::string utf8;
    formatted.toUTF8String(utf8);
    return utf8;
}

} // namespace devev::dateformats
