// The texts of the rates button: its title, its tooltip and the words for a failed fetch.

#include "money/Currencies.h"
#include "money/RateHosts.h"
#include "rates/RatesService.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace devev {

namespace {

// A whole number of units, in plain digits.
std::string wholeDigits(double count)
{
    // The largest double has 309 digits before the point, so the buffer holds any finite count.
    std::array<char, 512> digits{};
    auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), count,
                                      std::chars_format::fixed, 0);
    if (error != std::errc())
        return "?";
    return std::string(digits.data(), end);
}

std::string ago(double count, const char *unit)
{
    // The singular is used only for exactly 1, which works because callers pass truncated counts:
    // 1 gives "1 hour ago", 5 gives "5 hours ago".
    return wholeDigits(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

std::string decimal(std::size_t value)
{
    // A 64-bit value has at most 20 digits, so the conversion cannot run out of room and its error
    // can be dropped.
    std::array<char, 24> digits{};
    auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)error;
    return std::string(digits.data(), end);
}

// The name of the daily fiat service, as its tables carry it.
std::string dailyServiceName()
{
    return std::string(ratehosts::dailyFiat);
}

} // namespace

std::string RatesService::friendlyAge(Instant time, Instant now)
{
    const double age = now.secondsSince1970 - time.secondsSince1970;
    if (!(age >= 60)) // also a negative age (a clock running behind) and NaN
        return "just now";
    // Ages are cut down, not rounded: 3599 seconds gives 59 minutes, and 7199 seconds still gives
    // 1 hour.
    if (age < 3600)
        return ago(std::trunc(age / 60), "min");
    if (age < 86400)
        return ago(std::trunc(age / 3600), "hour");
    return ago(std::trunc(age / 86400), "day");
}

std::string RatesService::shortStatus() const
{
    // A running refresh on either line hides both the age and an earlier failure.
    if (isRefreshing())
        return "Updating rates\u2026";
    // The later of the two provider times is shown, so one fresh table is enough to make the
    // status look recent.
    std::optional<Instant> newest;
    if (table_)
        newest = table_->providerTimestamp;
    if (crypto_)
        newest
            = newest ? std::max(*newest, crypto_->providerTimestamp) : crypto_->providerTimestamp;
    if (newest)
        return "Rates updated " + friendlyAge(*newest, now_());
    // Reached only when there is no table at all: after a failed refresh, tables already held keep
    // showing their age.
    if (state_.kind == State::Kind::failed)
        return "Rates unavailable, click to retry";
    return "Rates not loaded, click to load";
}

std::string RatesService::dateText(Instant time) const
{
    const icu::Locale locale
        = displayLocale_ ? displayLocale_->icuLocale() : icu::Locale::getDefault();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // ICU may fail to create a formatter; the date is then left empty and the rest of the tooltip
    // still appears.
    if (!format)
        return {};
    if (displayZone_)
        format->setTimeZone(displayZone_->icuZone());
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, so 1.5 seconds becomes 1500.
    format->format(static_cast<UDate>(time.secondsSince1970 * 1000.0), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::string RatesService::tooltip() const
{
    std::string text = "Indicative rates. Not for accounting or trading.\n";

    text += "Fiat: Coinbase (near real-time), " + dailyServiceName() + " (daily) as fallback";
    if (table_) {
        // When the table's age is only its fetch time, the text says so instead of presenting it
        // as the provider's data time. In the other branch a table without a source is credited to
        // the daily service.
        if (table_->ageIsFetchTime()) {
            text += ". From Coinbase, fetched " + dateText(table_->fetchedAt)
                    + " (Coinbase gives no data time)";
        } else {
            text += ". From " + table_->source.value_or(dailyServiceName()) + ", data time "
                    + dateText(table_->providerTimestamp);
        }
    }
    text += "\n";

    // A crypto table can come from the cache even without a crypto fetcher, so either one brings
    // up this section.
    if (cryptoFetcher_ || crypto_) {
        text += "Crypto (" + decimal(Currencies::crypto().size())
                + " coins): CoinGecko, Coinbase as fallback";
        if (crypto_) {
            text += ". From " + crypto_->source + ", data time "
                    + dateText(crypto_->providerTimestamp);
            if (crypto_->source == "Coinbase")
                text += " (Coinbase gives no data time; fetch time shown)";
        }
        text += "\n";
    }

    text += "Refreshes on launch, hourly, and when clicked. Only plain requests for USD prices "
            "are sent.";
    return text;
}

std::string RatesService::describe(const FetchError &error)
{
    // Errors without a transport cause, such as an HTTP status, bring their own text; only
    // transport failures are shortened below.
    if (!error.transport)
        return error.localizedDescription();
    switch (*error.transport) {
    case platform::HttpFailure::notConnectedToInternet:
    case platform::HttpFailure::networkConnectionLost:
        return "Offline";
    case platform::HttpFailure::dnsLookupFailed:
    case platform::HttpFailure::cannotFindHost:
        return "Can't reach server";
    case platform::HttpFailure::timedOut:
        return "Timed out";
    default:
        return "Network error";
    }
}

} // namespace devev
