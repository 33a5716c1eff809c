#pragma once

#include "platform/HttpSession.h"
#include "rates/RatesFetching.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devev {

// The network rate source: an ordered list of https addresses, tried one after the other until
// one answers with a success status. Own it through a std::shared_ptr: each attempt holds it
// weakly, so a fetcher let go meanwhile tries no further address.
class URLSessionRatesFetcher final :
    public RatesFetching,
    public std::enable_shared_from_this<URLSessionRatesFetcher>
{
public:
    // A session that waits at most `timeout` seconds for further data and abandons a whole
    // transfer after `timeout` + 5 seconds.
    URLSessionRatesFetcher(std::vector<std::string> urls, double timeout);
    // For tests that serve HTTPS themselves: their own time-outs and trusted certificate.
    URLSessionRatesFetcher(std::vector<std::string> urls,
                           platform::HttpSession::Configuration sessionConfiguration);

    // The daily fiat service's latest rates for the US dollar: the fiat fallback.
    static const std::string &endpoint();
    // Fiat: Coinbase, then the daily service. Crypto: CoinGecko, then Coinbase. 15 s time-outs.
    static std::shared_ptr<URLSessionRatesFetcher> fiat();
    static std::shared_ptr<URLSessionRatesFetcher> crypto();

    const std::vector<std::string> &urls() const { return urls_; }
    const platform::HttpSession &session() const { return session_; }

    void fetch(Completion completion) override;

private:
    void attempt(std::size_t index, std::optional<FetchError> lastError, Completion completion);

    platform::HttpSession session_;
    std::vector<std::string> urls_;
};

} // namespace devev
