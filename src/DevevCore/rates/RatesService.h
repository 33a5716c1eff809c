#pragma once

#include "money/RatesTable.h"
#include "platform/Locale.h"
#include "platform/MainQueue.h"
#include "platform/TimeZone.h"
#include "rates/RatesFetching.h"
#include "support/Instant.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace devev {

// The running application's exchange rates: the current fiat table and crypto table, filled from
// the cache file at launch and refreshed from two rate sources on request. Each source has its
// own line (state and generation); a reply counts only while its line is refreshing and carries
// the line's current generation, so a late or repeated reply changes nothing. Every fresh table
// is saved to the cache, and currency codes seen for the first time are taught to the units.
// Main thread only: replies from other threads are moved there through the main queue.
class RatesService
{
public:
    struct State
    {
        enum class Kind { failed, idle, refreshing };

        Kind kind = Kind::idle;
        std::string message; // the text shown for a failure; empty otherwise

        static State idle() { return {}; }
        static State refreshing() { return {Kind::refreshing, {}}; }
        static State failed(std::string message) { return {Kind::failed, std::move(message)}; }

        // "idle", "refreshing" or failed("…").
        std::string text() const;

        bool operator==(const State &) const = default;
    };

    using Clock = std::function<Instant()>;

    static Instant currentTime();

    // Nothing is read or fetched yet. `cryptoFetcher` may be null (no crypto line).
    RatesService(std::filesystem::path cacheURL, std::shared_ptr<RatesFetching> fetcher,
                 std::shared_ptr<RatesFetching> cryptoFetcher,
                 std::shared_ptr<platform::MainQueue> mainQueue, Clock now = currentTime);
    ~RatesService();

    RatesService(const RatesService &) = delete;
    RatesService &operator=(const RatesService &) = delete;

    // Takes the tables of the cache file, whatever their age; true when at least one was taken.
    // The file is read only as a regular file reached inside its folder (the data folder), of at
    // most largestCacheSize bytes, and never waited on: anything else reads as no cache.
    bool loadCache();
    // Starts the fetches of the lines that are not refreshing; true when at least one started.
    bool refresh();
    // Writes both current tables to the cache file, through a new file made inside its folder and
    // renamed into place (never through a link); failures are ignored.
    void saveCache() const;
    // The largest cache file read: both tables, with every code a currency can have, take far
    // less. A larger file is taken for a damaged one.
    static constexpr std::size_t largestCacheSize = 4 * 1024 * 1024;

    bool isRefreshing() const;
    const std::optional<RatesTable> &table() const { return table_; }
    const std::optional<CryptoTable> &crypto() const { return crypto_; }
    const State &state() const { return state_; }
    const State &cryptoState() const { return cryptoState_; }
    const std::filesystem::path &cacheURL() const { return cacheURL_; }

    // Called after every change of a line's state or tables.
    std::function<void()> onChange;
    // Called before a table teaches the units currency codes they did not know (the unit tables
    // are shared with evaluations on other threads, which must end first).
    std::function<void()> beforeUnitsChange;

    // The rates button's title and its tooltip.
    std::string shortStatus() const;
    std::string tooltip() const;
    // "just now", "5 mins ago", "1 hour ago", "400 days ago".
    static std::string friendlyAge(Instant time, Instant now);
    // The short text of a fetch failure, kept in a failed line.
    static std::string describe(const FetchError &error);

    // The locale and zone of the tooltip's dates; the process's current ones unless set.
    void setDateDisplay(platform::Locale locale, platform::TimeZone zone);

private:
    enum class Line { fiat, crypto };

    RatesFetching::Completion replyHandler(Line line, std::uint64_t generation);
    void completeFiat(FetchResult result, std::uint64_t generation);
    void completeCrypto(FetchResult result, std::uint64_t generation);
    void install(RatesTable table);
    void changed() const;
    std::string dateText(Instant time) const;

    std::optional<RatesTable> table_;
    std::optional<CryptoTable> crypto_;
    State state_;
    State cryptoState_;
    const std::filesystem::path cacheURL_;
    const std::shared_ptr<RatesFetching> fetcher_;
    const std::shared_ptr<RatesFetching> cryptoFetcher_;
    const std::shared_ptr<platform::MainQueue> mainQueue_;
    const Clock now_;
    std::uint64_t generation_ = 0;
    std::uint64_t cryptoGeneration_ = 0;
    std::optional<platform::Locale> displayLocale_;
    std::optional<platform::TimeZone> displayZone_;
    // Replies hold this weakly: once the service is gone they find nothing and do nothing.
    const std::shared_ptr<RatesService *> self_;
};

} // namespace devev
