/*
 * Runs the real rates fetcher against a local HTTPS server to fix what it sends, which address it
 * tries next, and how each kind of failure is reported. The fixture sets up the server, a file
 * with its certificate, and fetchers with short time-outs; a test routes replies, fetches, then
 * compares the delivered result with the server's log of requests. Routes have to be set before
 * the fetch starts. The last two tests need no server: they read the settings of the standard
 * sources and the mapping from libcurl codes to failure kinds.
 */
#include "RatesTestSupport.h"
#include "money/RatesTable.h"
#include "rates/RatesService.h"
#include "rates/URLSessionRatesFetcher.h"

#include <charconv>
#include <chrono>
#include <curl/curl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace devev {
namespace {

using namespace std::chrono_literals;
using platform::HttpFailure;
using testing::Reply;
using testing::TemporaryFolder;
using testing::TestHttpsServer;

class RateSourceTest : public ::testing::Test
{
protected:
    // Has to stay ahead of trustedFile: members are initialised in the order they are declared,
    // and trustedFile writes into this folder.
    TemporaryFolder folder;
    TestHttpsServer server{testing::serverCertificate()};
    // The server's own certificate, written out as the trust file, is what lets the fetchers
    // accept a server that no public authority vouches for.
    std::string trustedFile
        = folder.write("server.pem", testing::serverCertificate().certificatePem).string();

    // A fetcher over the server's targets that trusts the server's certificate, with time-outs
    // short enough for a test.
    std::shared_ptr<URLSessionRatesFetcher> fetcherFor(const std::vector<std::string> &targets,
                                                       double requestTimeout = 2,
                                                       double resourceTimeout = 4)
    {
        std::vector<std::string> urls;
        // A target that starts with "/" is put on the test server; anything else is taken as a
        // complete address, which the plain-HTTP and refused-connection tests rely on.
        for (const auto &target : targets)
            urls.push_back(target.starts_with("/") ? server.url(target) : target);
        return std::make_shared<URLSessionRatesFetcher>(
            urls,
            platform::HttpSession::Configuration{requestTimeout, resourceTimeout, trustedFile});
    }

    // Targets in the order of the server's log, query included, so that a comparison covers both
    // which addresses were asked and in what order.
    std::vector<std::string> requestedTargets() const
    {
        std::vector<std::string> targets;
        for (const auto &request : server.requests())
            targets.push_back(request.target);
        return targets;
    }
};

TEST_F(RateSourceTest, PrimaryFailureFallsThroughToTheFallbackBody)
{
    server.route("/primary", Reply::with(500, "boom"));
    server.route("/fallback?currency=USD", Reply::with(200, R"({"ok":true})"));
    auto fetcher = fetcherFor({"/primary", "/fallback?currency=USD"});

    const auto delivery = testing::fetchAndWait(*fetcher);

    // The text after << is evaluated just when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(delivery.result.hasValue()) << delivery.result.error().localizedDescription();
    EXPECT_EQ(*delivery.result, R"({"ok":true})");
    EXPECT_EQ(delivery.calls, 1);
    // With an address to ask, the completion runs on a thread other than the caller's; compare the
    // case without addresses below, where it runs on the caller's.
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
    EXPECT_EQ(requestedTargets(), (std::vector<std::string>{"/primary", "/fallback?currency=USD"}));
}

// Whether a library whose file name begins with `name` is mapped into this process.
bool libraryMapped(const std::string &name)
{
    // Linux lists the process's mappings here, one a line, with the file's path at the end. If the
    // file can't be opened, the loop doesn't run and the answer is false.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.rfind('/');
        // Compares just the start of the file name, so "libcurl.so" also matches "libcurl.so.4".
        // Mappings without a file have no slash and are passed over.
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0)
            return true;
    }
    return false;
}

// The application makes its fetchers at launch; libcurl (and the thirty libraries it brings) is
// loaded by the first fetch, on the fetch's own thread, not by them.
TEST_F(RateSourceTest, LibcurlIsLoadedByTheFirstFetchNotByMakingAFetcher)
{
    // What is mapped is state of the whole process, so the test means something only if it runs
    // before any other fetch, or in a process of its own.
    if (libraryMapped("libcurl.so"))
        GTEST_SKIP() << "an earlier test of this process loaded libcurl";
    server.route("/rates", Reply::with(200, "{}"));
    auto fetcher = fetcherFor({"/rates"});
    // Checked after the fetcher exists and before it fetches; a library loaded by the constructor
    // would show up here.
    EXPECT_FALSE(libraryMapped("libcurl.so"));

    const auto delivery = testing::fetchAndWait(*fetcher);
    ASSERT_TRUE(delivery.result.hasValue()) << delivery.result.error().localizedDescription();
    EXPECT_TRUE(libraryMapped("libcurl.so"));
}

TEST_F(RateSourceTest, EachAddressIsAskedWithOnePlainGet)
{
    // The first address redirects to a page that fails, so the redirect is followed and its 503
    // counts as the failure of the first address; the fetcher then goes on to "/third". The cookie
    // is set to see whether it comes back in either later request.
    server.route("/first",
                 Reply::with(302).header("Location", "/second").header("Set-Cookie", "id=42"));
    server.route("/second", Reply::with(503));
    server.route("/third", Reply::with(200, "{}"));
    auto fetcher = fetcherFor({"/first", "/third"});

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_TRUE(delivery.result.hasValue());
    const auto requests = server.requests();
    ASSERT_EQ(requestedTargets(), (std::vector<std::string>{"/first", "/second", "/third"}));
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("accept"), "application/json");
        // Nothing is remembered between requests, not even the cookie of the redirect.
        EXPECT_FALSE(request.header("cookie").has_value()) << request.target;
        EXPECT_FALSE(request.header("if-none-match").has_value());
        EXPECT_FALSE(request.header("if-modified-since").has_value());
    }
}

TEST_F(RateSourceTest, AllAddressesFailingReportTheLastError)
{
    // The primary times out, the fallback answers 404: the 404 is what counts.
    server.route("/slow", Reply::with(200, "{}").after(3000ms));
    server.route("/missing", Reply::with(404, "no"));
    // The primary would answer after 3 s but may take 0.3 s, so it is given up with a time-out
    // before the fallback is asked.
    auto fetcher = fetcherFor({"/slow", "/missing"}, 0.3, 1);

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_FALSE(delivery.result.hasValue());
    // Compares the error as a whole: the primary's time-out must leave no trace in what is
    // delivered.
    EXPECT_EQ(delivery.result.error(), FetchError::rates(404, "HTTP 404"));
    EXPECT_EQ(RatesService::describe(delivery.result.error()), "HTTP 404");
}

TEST_F(RateSourceTest, AnswersThatAreNotPlainSuccessesFail)
{
    server.route("/final", Reply::with(200, "{}"));
    server.route("/not-found", Reply::with(404));
    struct Case
    {
        // Names the case in SCOPED_TRACE, so that a failure in the loop tells which reply caused
        // it.
        const char *name;
        Reply reply;
        std::optional<FetchError> error; // absent: the fetch succeeds
        const char *describedAs;
    };
    // The redirect cases differ just in where they lead. Cutting the five letters "https" down to
    // "http" keeps host and port, so the scheme is what makes that target fail, although "/final"
    // would answer 200.
    const std::vector<Case> cases = {
        {"not modified", Reply::with(304), FetchError::httpStatus(304), "HTTP 304"},
        {"server error", Reply::with(500, "x"), FetchError::httpStatus(500), "HTTP 500"},
        {"redirect to http",
         Reply::with(302).header("Location", server.url("/final").replace(0, 5, "http")),
         FetchError{HttpFailure::insecureAddress, 0, ""}, "Network error"},
        {"redirect to a missing page", Reply::with(301).header("Location", "/not-found"),
         FetchError::httpStatus(404), "HTTP 404"},
        {"redirect to https", Reply::with(302).header("Location", "/final"), std::nullopt, ""},
        {"closed without an answer", Reply::hangUp(),
         FetchError{HttpFailure::networkConnectionLost, 0, ""}, "Offline"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Sets "/case" anew on each pass, and the new fetcher has that one address, so no fallback
        // can cover up the reply under test.
        server.route("/case", testCase.reply);
        auto fetcher = fetcherFor({"/case"});
        const auto delivery = testing::fetchAndWait(*fetcher);
        if (!testCase.error) {
            ASSERT_TRUE(delivery.result.hasValue());
            EXPECT_EQ(*delivery.result, "{}");
            continue;
        }
        ASSERT_FALSE(delivery.result.hasValue());
        const FetchError &error = delivery.result.error();
        EXPECT_EQ(error.transport, testCase.error->transport);
        EXPECT_EQ(error.code, testCase.error->code);
        // The description is compared for status errors, where it is shown to the user. For
        // transport failures its wording is left open, and the kind and the shown text are what
        // count.
        if (error.isRatesDomain()) {
            EXPECT_EQ(error.description, testCase.error->description);
        }
        EXPECT_EQ(RatesService::describe(error), testCase.describedAs);
    }
}

// Success depends on the status, not on the content: a 200 without a body is delivered as a string
// of length zero, not as an error, and it is up to the receiver to make sense of it.
TEST_F(RateSourceTest, AnEmptyBodyIsStillABody)
{
    server.route("/empty", Reply::with(200));
    auto fetcher = fetcherFor({"/empty"});

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_TRUE(delivery.result.hasValue());
    EXPECT_EQ(*delivery.result, "");
}

TEST_F(RateSourceTest, NoAddressesFailAtOnceWithTheBareRatesError)
{
    auto fetcher = fetcherFor({});
    // A limit of 0 ms works because the completion runs inside fetch() itself. fetchAndWait takes
    // its lock only after fetch() returns, so a completion on the same thread can't block on it.
    const auto delivery = testing::fetchAndWait(*fetcher, 0ms);

    ASSERT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    ASSERT_FALSE(delivery.result.hasValue());
    // No address was tried, so there is no status or cause to tell: code 0 with no description,
    // which describe() turns into the general sentence below.
    EXPECT_EQ(delivery.result.error(), FetchError::rates(0));
    EXPECT_EQ(RatesService::describe(delivery.result.error()),
              "The operation couldn\u2019t be completed. (DevevRates error 0.)");
}

TEST_F(RateSourceTest, ASilentServerTimesOut)
{
    // The wait for an answer (0.3 s) ends the fetch, long before the limit on the whole transfer
    // (12 s) would: the time tells one limit from the other with room for a loaded machine.
    server.route("/silent", Reply::with(200, "{}").after(30s));
    auto fetcher = fetcherFor({"/silent"}, 0.3, 12);

    const auto started = std::chrono::steady_clock::now();
    // The helper waits up to 30 s, longer than both of the fetcher's limits, so that it is the
    // fetcher and not the helper that ends the wait.
    const auto delivery = testing::fetchAndWait(*fetcher, 30s);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(delivery.result.hasValue());
    EXPECT_EQ(delivery.result.error().transport, HttpFailure::timedOut);
    EXPECT_EQ(RatesService::describe(delivery.result.error()), "Timed out");
    // The elapsed time also holds the 50 ms in which fetchAndWait listens for a second call. The
    // lower bound shows that the fetcher did wait; the upper one lies well below the 12 s limit.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 6s);
}

TEST_F(RateSourceTest, ATransferThatKeepsTricklingEndsAtTheWholeTransferLimit)
{
    // Data keeps coming, so the wait for further data never runs out; the limit on the whole
    // transfer (0.6 s) ends it, long before the whole body (20 s) has come.
    server.route("/trickle", Reply::with(200, std::string(400, ' ')).trickling(50ms));
    // With something arriving about every 50 ms, the 0.5 s wait for data keeps starting over. The
    // 400 characters would take 400 * 50 ms = 20 s, so the 0.6 s limit comes first.
    auto fetcher = fetcherFor({"/trickle"}, 0.5, 0.6);

    const auto started = std::chrono::steady_clock::now();
    const auto delivery = testing::fetchAndWait(*fetcher, 30s);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(delivery.result.hasValue());
    // Both limits report the same kind, so the elapsed time has to show which one ended the
    // transfer.
    EXPECT_EQ(delivery.result.error().transport, HttpFailure::timedOut);
    EXPECT_GE(elapsed, 550ms);
    // Far enough under 20 s to show that the body was cut off and not read to its end.
    EXPECT_LT(elapsed, 6s);
}

TEST_F(RateSourceTest, AnUntrustedCertificateIsRefused)
{
    server.route("/rates", Reply::with(200, "{}"));
    const auto stranger = testing::TestCertificate::make();
    // Built by hand because fetcherFor always trusts the server's certificate. Here the trust file
    // holds a newly made one that the server doesn't use.
    auto fetcher = std::make_shared<URLSessionRatesFetcher>(
        std::vector<std::string>{server.url("/rates")},
        platform::HttpSession::Configuration{2, 4,
                                             folder.write("other.pem", stranger.certificatePem)});

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_FALSE(delivery.result.hasValue());
    EXPECT_EQ(delivery.result.error().transport, HttpFailure::secureConnectionFailed);
    EXPECT_EQ(RatesService::describe(delivery.result.error()), "Network error");
    // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
    // server's log must stay empty.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RateSourceTest, PlainHttpAddressesAreNeverAsked)
{
    server.route("/rates", Reply::with(200, "{}"));
    auto fetcher = fetcherFor({server.url("/rates").replace(0, 5, "http")});

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_FALSE(delivery.result.hasValue());
    // The kind matters here: it says that the address was turned down for its scheme, and not that
    // a connection was tried and failed.
    EXPECT_EQ(delivery.result.error().transport, HttpFailure::insecureAddress);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RateSourceTest, ARefusedConnectionIsANetworkError)
{
    // A port that was free a moment ago and has no listener now.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the kernel to pick a free one at bind().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), length), 0);
    // Reads back the port the kernel picked. length goes in as the size of the buffer and comes
    // out as the size of the address.
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(probe);
    char port[8];
    // The port comes in network byte order, hence ntohs. It has at most five digits, so eight
    // characters are enough. to_chars writes no terminating null, so the text is taken up to the
    // end pointer it returns.
    const auto portEnd = std::to_chars(port, port + sizeof port, ntohs(address.sin_port)).ptr;
    const std::string url = "https://127.0.0.1:" + std::string(port, portEnd) + "/";
    auto fetcher = fetcherFor({url});

    const auto delivery = testing::fetchAndWait(*fetcher);

    ASSERT_FALSE(delivery.result.hasValue());
    // This is the ECONNREFUSED row of the table in the last test, reached here through a real
    // connection.
    EXPECT_EQ(delivery.result.error().transport, HttpFailure::cannotConnectToHost);
    EXPECT_EQ(RatesService::describe(delivery.result.error()), "Network error");
}

TEST_F(RateSourceTest, SeveralFetchesRunAtOnce)
{
    server.route("/slow", Reply::with(200, R"("slow")").after(300ms));
    server.route("/fast", Reply::with(200, R"("fast")"));
    auto slow = fetcherFor({"/slow"});
    auto fast = fetcherFor({"/fast"});

    std::promise<std::string> slowBody;
    // The callback holds the promise by reference and runs on another thread, so the test has to
    // wait for the slow body before slowBody goes out of scope.
    slow->fetch([&](FetchResult result) { slowBody.set_value(result ? *result : "failed"); });
    const auto fastDelivery = testing::fetchAndWait(*fast);
    auto slowFuture = slowBody.get_future();

    ASSERT_TRUE(fastDelivery.result.hasValue());
    EXPECT_EQ(*fastDelivery.result, R"("fast")");
    // A wait of 0 ms just polls. The fast fetch, along with the helper's extra 50 ms, must be over
    // before the slow reply's 300 ms are; if fetches ran one after another, the slow body would
    // already be here.
    EXPECT_EQ(slowFuture.wait_for(0ms), std::future_status::timeout);
    ASSERT_EQ(slowFuture.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(slowFuture.get(), R"("slow")");
}

TEST_F(RateSourceTest, AFetcherLetGoTriesNoFurtherAddress)
{
    // The 200 ms delay keeps the primary unanswered while the fetcher is let go below. The 500
    // would otherwise send it on to the fallback.
    server.route("/primary", Reply::with(500).after(200ms));
    server.route("/fallback", Reply::with(200, "{}"));
    auto fetcher = fetcherFor({"/primary", "/fallback"});

    std::promise<FetchResult> delivered;
    int calls = 0;
    fetcher->fetch([&](FetchResult result) {
        // Setting a promise twice throws, so a second call is just counted, and the check on calls
        // below reports it.
        if (++calls == 1)
            delivered.set_value(std::move(result));
    });
    // Drops the test's only reference while the fetch is under way. The completion must still be
    // called, once, or the wait below would run out.
    fetcher.reset();
    auto future = delivered.get_future();

    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    const FetchResult result = future.get();
    ASSERT_FALSE(result.hasValue());
    // Neither the 500 nor the fallback's body may be delivered: letting go counts as cancelling.
    EXPECT_EQ(result.error().transport, HttpFailure::cancelled);
    EXPECT_EQ(calls, 1);
    // Leaves time for the primary's 200 ms delay to pass and for a wrongly sent fallback request
    // to reach the log; checking at once could miss it.
    std::this_thread::sleep_for(300ms);
    for (const auto &request : server.requests())
        EXPECT_NE(request.target, "/fallback");
}

TEST(StandardRateSources, AskTheServicesInOrderWithFifteenSecondLimits)
{
    // Only the settings are read; nothing is fetched, so the test needs no network. The order of
    // the addresses is the order in which they are tried.
    const auto fiat = URLSessionRatesFetcher::fiat();
    EXPECT_EQ(fiat->urls(),
              (std::vector<std::string>{"https://api.coinbase.com/v2/exchange-rates?currency=USD",
                                        "https://open.er-api.com/v6/latest/USD"}));
    EXPECT_EQ(fiat->urls()[1], URLSessionRatesFetcher::endpoint());

    const auto crypto = URLSessionRatesFetcher::crypto();
    ASSERT_EQ(crypto->urls().size(), 2u);
    // Start and end are checked and the ids between them left open, so coins can be added to the
    // catalogue without touching this test as long as bitcoin stays first.
    EXPECT_TRUE(crypto->urls()[0].starts_with(
        "https://api.coingecko.com/api/v3/simple/price?ids=bitcoin,"));
    EXPECT_TRUE(crypto->urls()[0].ends_with("&vs_currencies=usd&include_last_updated_at=true"));
    EXPECT_EQ(crypto->urls()[1], "https://api.coinbase.com/v2/exchange-rates?currency=USD");

    for (const auto &fetcher : {fiat, crypto}) {
        // 15 s is the longest wait for data, 20 s the limit on a whole transfer, the same two
        // limits that the time-out tests above shorten.
        EXPECT_EQ(fetcher->session().configuration().requestTimeout, 15);
        EXPECT_EQ(fetcher->session().configuration().resourceTimeout, 20);
        // A trust file of their own is for the fetchers made by these tests; the standard sources
        // must not carry one.
        EXPECT_FALSE(fetcher->session().configuration().trustedCertificatesFile.has_value());
    }
}

// Calls the mapping directly, for codes that are hard to bring about with a real server. Only
// constants are used from curl.h.
TEST(HttpFailureKinds, FollowTheClientsResultCodes)
{
    struct Case
    {
        CURLcode code;
        // The system's error number separates cases that libcurl reports with one code:
        // CURLE_COULDNT_CONNECT means no connection to the internet with ENETUNREACH or ENETDOWN,
        // but an unreachable host with ECONNREFUSED. The other rows pass 0.
        long osErrno;
        HttpFailure kind;
    };
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, HttpFailure::cannotFindHost},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, HttpFailure::dnsLookupFailed},
        {CURLE_OPERATION_TIMEDOUT, 0, HttpFailure::timedOut},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, HttpFailure::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ENETDOWN, HttpFailure::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, HttpFailure::cannotConnectToHost},
        {CURLE_RECV_ERROR, 0, HttpFailure::networkConnectionLost},
        {CURLE_GOT_NOTHING, 0, HttpFailure::networkConnectionLost},
        {CURLE_PEER_FAILED_VERIFICATION, 0, HttpFailure::secureConnectionFailed},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, HttpFailure::insecureAddress},
        {CURLE_TOO_MANY_REDIRECTS, 0, HttpFailure::tooManyRedirects},
        {CURLE_WRITE_ERROR, 0, HttpFailure::other},
    };
    for (const auto &testCase : cases) {
        // classifyCurlFailure gets both numbers; the last row, CURLE_WRITE_ERROR, shows a code
        // that ends up as other.
        EXPECT_EQ(platform::classifyCurlFailure(testCase.code, testCase.osErrno), testCase.kind)
            << "libcurl code " << testCase.code;
    }
}

} // namespace
} // namespace devev
