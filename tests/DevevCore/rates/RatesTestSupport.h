#pragma once

#include "money/Currencies.h"
#include "rates/RatesFetching.h"
#include "testsupport/net/TestHttpsServer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devev::testing {

// A source whose replies the test hands out itself, as often and on whatever thread it likes.
class ManualFetcher final : public RatesFetching
{
public:
    void fetch(Completion completion) override { completions.push_back(std::move(completion)); }

    std::vector<Completion> completions;
};

// One certificate for the whole test program: making keys is the slow part.
inline const TestCertificate &serverCertificate()
{
    static const TestCertificate certificate = TestCertificate::make();
    return certificate;
}

// What one fetch delivered, and on which thread.
struct Delivery
{
    FetchResult result = FetchResult(std::string());
    std::thread::id thread;
    int calls = 0;
};

// Runs one fetch and waits for its completion (at most `limit`); counts the completion's calls
// for a moment longer, so that a second call would be seen.
inline Delivery fetchAndWait(RatesFetching &fetcher,
                             std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        Delivery delivery;
    };
    auto shared = std::make_shared<Shared>();
    fetcher.fetch([shared](FetchResult result) {
        std::lock_guard lock(shared->mutex);
        if (++shared->delivery.calls == 1) {
            shared->delivery.result = std::move(result);
            shared->delivery.thread = std::this_thread::get_id();
        }
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, limit, [&] { return shared->delivery.calls > 0; });
    shared->done.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return shared->delivery.calls > 1; });
    return shared->delivery;
}

// Rates per US dollar of 24 catalogue currencies, as the services might give them.
inline std::vector<std::pair<std::string, double>> sampleFiatRates()
{
    return {{"USD", 1},    {"EUR", 0.92}, {"GBP", 0.79},  {"JPY", 156.5}, {"CHF", 0.89},
            {"CAD", 1.37}, {"AUD", 1.51}, {"NZD", 1.63},  {"SEK", 10.5},  {"NOK", 10.6},
            {"DKK", 6.87}, {"PLN", 3.95}, {"CZK", 22.8},  {"HUF", 358},   {"INR", 83.4},
            {"CNY", 7.24}, {"MXN", 17.1}, {"BRL", 5.15},  {"ZAR", 18.6},  {"SGD", 1.35},
            {"HKD", 7.81}, {"KRW", 1370}, {"TRY", 32.25}, {"ILS", 3.71}};
}

// A Coinbase exchange-rates body; rates are texts, as that service writes them. `extra` adds
// entries as given (coins among them).
inline std::string coinbaseBody(const std::vector<std::pair<std::string, double>> &rates,
                                const nlohmann::json &extra = nlohmann::json::object())
{
    nlohmann::json table = extra;
    for (const auto &[code, rate] : rates)
        table[code] = nlohmann::json(rate).dump();
    return nlohmann::json{{"data", {{"currency", "USD"}, {"rates", table}}}}.dump();
}

// The daily fiat service's body, with its data time.
inline std::string dailyBody(const std::vector<std::pair<std::string, double>> &rates,
                             double updatedAt)
{
    nlohmann::json table = nlohmann::json::object();
    for (const auto &[code, rate] : rates)
        table[code] = rate;
    return nlohmann::json{{"result", "success"},
                          {"base_code", "USD"},
                          {"time_last_update_unix", updatedAt},
                          {"rates", table}}
        .dump();
}

// A CoinGecko simple-price body for the first `coins` coins of the catalogue, priced 1000, 100,
// 10, ... US dollars, all updated at `updatedAt`.
inline std::string coinGeckoBody(std::size_t coins, double updatedAt)
{
    nlohmann::json body = nlohmann::json::object();
    double price = 1000;
    for (std::size_t index = 0; index < coins; ++index) {
        body[Currencies::crypto()[index].geckoId]
            = {{"usd", price}, {"last_updated_at", updatedAt}};
        price /= 10;
    }
    return body.dump();
}

} // namespace devev::testing
