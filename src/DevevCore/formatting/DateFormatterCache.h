#pragma once

#include "formatting/DateFormats.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace devev {

// The ICU date formatters of answers, made once per set of settings and then reused. Making one
// costs about a millisecond while using one costs microseconds, and a sheet is re-formatted on
// every keystroke; so whoever formats across recalculations (the notebook) keeps one cache and
// hands it to every `ResultFormatter` it builds. A cached formatter is never changed after it is
// made, so every text is byte-identical to the text of a freshly made formatter.
class DateFormatterCache
{
public:
    DateFormatterCache() = default;
    DateFormatterCache(const DateFormatterCache &) = delete;
    DateFormatterCache &operator=(const DateFormatterCache &) = delete;

    // The formatter for these settings, made on first use; null when ICU cannot make one. Safe to
    // call from several threads; the formatter itself is only ever used through its const
    // operations.
    std::shared_ptr<const icu::DateFormat> formatter(dateformats::Pattern pattern,
                                                     const platform::Locale &locale,
                                                     const platform::Calendar &calendar,
                                                     const platform::TimeZone &zone);

    // `dateformats::text` of that formatter at the instant. The texts are kept beside their
    // formatter: a sheet shows the same few dates and times many times over, and formatting
    // one costs microseconds where finding it costs a lookup.
    std::optional<std::string> text(dateformats::Pattern pattern, const platform::Locale &locale,
                                    const platform::Calendar &calendar,
                                    const platform::TimeZone &zone, Instant instant);

    std::size_t size() const;

    // A sheet uses a handful of settings at a time (its locale, its zone and the zones of its
    // zoned times); the cache starts afresh when far more have piled up, so it never grows
    // without end.
    static constexpr std::size_t maxFormatters = 256;
    // A formatter's kept texts start afresh past this many.
    static constexpr std::size_t maxTexts = 4096;

private:
    // Settings that make two formatters give the same texts. The calendar is always Gregorian;
    // its locale (week rules) is part of the key so that a cached formatter is exactly a fresh
    // one.
    using Key = std::tuple<dateformats::Pattern, std::string, std::string, std::string>;

    struct Entry
    {
        std::shared_ptr<const icu::DateFormat> format;
        // By the bits of the instant's seconds.
        std::unordered_map<std::uint64_t, std::optional<std::string>> texts;
    };
    Key keyOf(dateformats::Pattern pattern, const platform::Locale &locale,
              const platform::Calendar &calendar, const platform::TimeZone &zone) const;
    // The entry for the key, its formatter made on first use; null when ICU cannot make one.
    // Called with the lock held; unlocks it while making a formatter.
    Entry *entry(Key key, std::unique_lock<std::mutex> &lock, dateformats::Pattern pattern,
                 const platform::Locale &locale, const platform::Calendar &calendar,
                 const platform::TimeZone &zone);

    mutable std::mutex mutex_;
    std::map<Key, Entry> formats_;
};

} // namespace devev
