/*
 * Fetches a rates document by walking an ordered address list. Each attempt starts the next from
 * its own reply when it fails, carrying the latest error along, and the completion receives either
 * the first successful body or the last error. The two factories differ only in their addresses
 * and share the standard time-out.
 */
#include "rates/URLSessionRatesFetcher.h"

#include "money/RateHosts.h"
#include "money/RatesTable.h"

namespace devev {

namespace {

constexpr double standardTimeout = 15;
// Whatever the session allows, no transfer may run this much longer than its data time-out.
constexpr double resourceAllowance = 5;
// The request's own limit; the session's shorter limits end a transfer first.
constexpr double requestTimeoutInterval = 60;

platform::HttpSession::Configuration configurationFor(double timeout)
{
    platform::HttpSession::Configuration configuration;
    configuration.requestTimeout = timeout;
    // With the standard 15 seconds, a whole transfer may take up to 20.
    configuration.resourceTimeout = timeout + resourceAllowance;
    return configuration;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

URLSessionRatesFetcher::URLSessionRatesFetcher(std::vector<std::string> urls, double timeout)
    : URLSessionRatesFetcher(std::move(urls), configurationFor(timeout))
{ }

URLSessionRatesFetcher::URLSessionRatesFetcher(
    std::vector<std::string> urls, platform::HttpSession::Configuration sessionConfiguration)
    : session_(std::move(sessionConfiguration))
    , urls_(std::move(urls))
{ }

const std::string &URLSessionRatesFetcher::endpoint()
{
    static const std::string address
        = "https://" + std::string(ratehosts::dailyFiat) + "/v6/latest/USD";
    return address;
}

std::shared_ptr<URLSessionRatesFetcher> URLSessionRatesFetcher::fiat()
{
    // The order is the preference: the second address is asked only after the first has failed.
    return std::make_shared<URLSessionRatesFetcher>(
        std::vector<std::string>{RatesTable::coinbaseURL(), endpoint()}, standardTimeout);
}

std::shared_ptr<URLSessionRatesFetcher> URLSessionRatesFetcher::crypto()
{
    return std::make_shared<URLSessionRatesFetcher>(
        std::vector<std::string>{CryptoTable::coinGeckoURL(), CryptoTable::coinbaseURL()},
        standardTimeout);
}

void URLSessionRatesFetcher::fetch(Completion completion)
{
    attempt(0, std::nullopt, std::move(completion));
}

void URLSessionRatesFetcher::attempt(std::size_t index, std::optional<FetchError> lastError,
                                     Completion completion)
{
    // The end of the chain of attempts. An empty address list arrives here at once, with no
    // earlier error to report.
    if (index >= urls_.size()) {
        completion(fail(lastError ? std::move(*lastError) : FetchError::rates(0)));
        return;
    }
    platform::HttpRequest request{
        urls_[index],
        {{"Accept", "application/json"}, {"User-Agent", "DEVEV"}},
        requestTimeoutInterval,
    };
    std::weak_ptr<URLSessionRatesFetcher> weakSelf = weak_from_this();
    session_.get(std::move(request), [weakSelf, index, completion = std::move(completion)](
                                         platform::HttpResult result) {
        if (result && isSuccess(result->status)) {
            // The body is passed on unparsed, so a success status ends the search even if the
            // caller then cannot read the content.
            completion(FetchResult(std::move(result->body)));
            return;
        }
        FetchError error = result ? FetchError::httpStatus(result->status)
                                  : FetchError::fromTransport(result.error());
        // The completion is called even when the fetcher is gone, so that the caller is not left
        // waiting for a reply.
        if (auto self = weakSelf.lock())
            self->attempt(index + 1, std::move(error), completion);
        else
            completion(fail(std::move(error)));
    });
}

} // namespace devev
