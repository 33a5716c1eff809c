/*
 * Keeps the current fiat and crypto tables and moves each through its own cycle: a refresh marks
 * the line as refreshing and raises its generation, the fetcher's reply is brought to the main
 * thread, and the matching complete method parses it, stores the table, writes the cache and
 * notifies. Tables read from the cache file are filtered and then take the place of the current
 * ones without touching the line states. Fiat tables, fetched or cached, pass through one install
 * step, which teaches new currency codes before the table becomes current.
 */
#include "rates/RatesService.h"

#include "money/Currencies.h"
#include "platform/FileBytes.h"
#include "rates/RatesCacheFile.h"
#include "units/Units.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace devev {

std::string RatesService::State::text() const
{
    switch (kind) {
    case Kind::idle:
        return "idle";
    case Kind::refreshing:
        return "refreshing";
    case Kind::failed:
        break;
    }
    return "failed(\"" + message + "\")";
}

Instant RatesService::currentTime()
{
    // The duration is converted to seconds as a double, so fractions of a second are kept.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Instant(std::chrono::duration<double>(sinceEpoch).count());
}

RatesService::RatesService(std::filesystem::path cacheURL, std::shared_ptr<RatesFetching> fetcher,
                           std::shared_ptr<RatesFetching> cryptoFetcher,
                           std::shared_ptr<platform::MainQueue> mainQueue, Clock now)
    : cacheURL_(std::move(cacheURL))
    , fetcher_(std::move(fetcher))
    , cryptoFetcher_(std::move(cryptoFetcher))
    , mainQueue_(std::move(mainQueue))
    , now_(std::move(now))
    , self_(std::make_shared<RatesService *>(this))
{ }

RatesService::~RatesService() = default;

bool RatesService::isRefreshing() const
{
    return state_.kind == State::Kind::refreshing || cryptoState_.kind == State::Kind::refreshing;
}

void RatesService::changed() const
{
    if (onChange)
        onChange();
}

void RatesService::setDateDisplay(platform::Locale locale, platform::TimeZone zone)
{
    displayLocale_ = std::move(locale);
    displayZone_ = std::move(zone);
}

bool RatesService::refresh()
{
    bool started = false;
    if (state_.kind != State::Kind::refreshing) {
        // State and generation are set before the fetch starts, because a reply given on the main
        // thread may run inside fetch itself; completeFiat would drop it if the line were not yet
        // refreshing.
        state_ = State::refreshing();
        ++generation_;
        started = true;
        fetcher_->fetch(replyHandler(Line::fiat, generation_));
    }
    if (cryptoFetcher_ && cryptoState_.kind != State::Kind::refreshing) {
        cryptoState_ = State::refreshing();
        ++cryptoGeneration_;
        started = true;
        cryptoFetcher_->fetch(replyHandler(Line::crypto, cryptoGeneration_));
    }
    if (!started)
        return false;
    // One notification covers both lines, sent after both have been handled.
    changed();
    return true;
}

RatesFetching::Completion RatesService::replyHandler(Line line, std::uint64_t generation)
{
    std::weak_ptr<RatesService *> weakSelf = self_;
    // The queue is captured by itself, not reached through the service, because a reply may arrive
    // on another thread after the service is gone. The weak pointer is locked only inside the
    // handler, on the main thread: locking keeps the pointer's cell alive, not the service.
    std::shared_ptr<platform::MainQueue> queue = mainQueue_;
    return [weakSelf, queue, line, generation](FetchResult result) {
        auto handle = [weakSelf, line, generation, result = std::move(result)]() mutable {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (line == Line::fiat)
                (*self)->completeFiat(std::move(result), generation);
            else
                (*self)->completeCrypto(std::move(result), generation);
        };
        if (queue->isMainThread())
            handle();
        else
            queue->post(std::move(handle));
    };
}

void RatesService::completeFiat(FetchResult result, std::uint64_t generation)
{
    // After reply 1 is handled the line is no longer refreshing, so a second reply 1 stops here;
    // once a new refresh has made the generation 2, a late reply 1 fails the first test.
    if (generation != generation_ || state_.kind != State::Kind::refreshing)
        return;
    if (!result) {
        // Only the state changes on failure: the previous table stays current and usable.
        state_ = State::failed(describe(result.error()));
        changed();
        return;
    }
    auto parsed = RatesTable::parseProvider(*result, now_());
    if (!parsed) {
        state_ = State::failed(parsed.error().description());
        changed();
        return;
    }
    RatesTable fresh = std::move(*parsed);
    // Coinbase lists fewer currencies than the daily service: codes the previous table had keep
    // their previous rate rather than vanishing from sheets that use them.
    if (fresh.source == "Coinbase" && table_) {
        // Adds only missing codes. With old rates A=2 and B=3 and a fresh A=4, the result is A=4
        // and B=3.
        for (const auto &[code, rate] : table_->rates)
            fresh.rates.try_emplace(code, rate);
    }
    // The table must be installed before saving, since saveCache writes the members, and the state
    // set before notifying, so that a listener sees the finished line.
    install(std::move(fresh));
    saveCache();
    state_ = State::idle();
    changed();
}

void RatesService::completeCrypto(FetchResult result, std::uint64_t generation)
{
    if (generation != cryptoGeneration_ || cryptoState_.kind != State::Kind::refreshing)
        return;
    if (!result) {
        cryptoState_ = State::failed(describe(result.error()));
        changed();
        return;
    }
    auto parsed = CryptoTable::parse(*result, now_());
    if (!parsed) {
        cryptoState_ = State::failed(parsed.error().description());
        changed();
        return;
    }
    crypto_ = std::move(*parsed);
    saveCache();
    cryptoState_ = State::idle();
    changed();
}

void RatesService::install(RatesTable table)
{
    // The whole table is scanned before anything is learned, because the hook must run ahead of
    // the first change to the units; a table of known codes skips it.
    const bool teaches = std::any_of(table.rates.begin(), table.rates.end(), [](const auto &entry) {
        return !Currencies::isKnown(entry.first);
    });
    if (teaches && beforeUnitsChange)
        beforeUnitsChange();
    for (const auto &[code, rate] : table.rates) {
        if (Currencies::learnCode(code))
            Units::currencyUnit(code);
    }
    // Moved last, since the loop above still reads the table.
    table_ = std::move(table);
}

bool RatesService::loadCache()
{
    // A file larger than any two tables could be is damaged, and is not read at all. Anyone who
    // can write to the data folder may have put a pipe, a device or a link to another account's
    // file there: the cache is read only as a regular file reached inside its folder, without
    // waiting.
    const auto bytes = platform::readRegularFileWithin(
        cacheURL_.parent_path(), cacheURL_.filename().string(), largestCacheSize);
    if (!bytes)
        return false;
    // The file is read by the rules of a fetched table: anyone who could write to the data folder
    // may have written it. An entry no service would send is dropped and the rest kept.
    bool took = false;
    const auto takeFiat = [&](const RatesTable &stored) {
        RatesTable usable = stored.withUsableRates();
        // A stored table that is not valid after filtering leaves the current one in place.
        if (!usable.isValid())
            return;
        install(std::move(usable));
        took = true;
    };
    if (auto contents = ratescache::decode(*bytes)) {
        // The two tables are judged separately, so an unusable one does not cost the other.
        if (contents->fiat)
            takeFiat(*contents->fiat);
        if (contents->crypto) {
            if (CryptoTable usable = contents->crypto->withUsablePrices(); usable.isValid()) {
                crypto_ = std::move(usable);
                took = true;
            }
        }
    } else if (auto older = ratescache::decodeOlderForm(*bytes)) {
        // Tried only when the current form cannot be decoded; this form yields a fiat table alone.
        takeFiat(*older);
    }
    if (took)
        changed();
    return took;
}

void RatesService::saveCache() const
{
    // Both tables go into every save, so a refresh of one line does not erase the other's stored
    // table.
    const auto bytes = ratescache::encode({table_, crypto_});
    if (!bytes)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(cacheURL_.parent_path(), ignored);
    platform::writeFileAtomically(cacheURL_, *bytes);
}

} // namespace devev
