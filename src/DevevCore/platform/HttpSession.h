#pragma once

#include "platform/HttpFailure.h"
#include "support/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev::platform {

struct HttpRequest
{
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // The longest wait for further data that this request allows, in seconds; the session's own
    // limit applies when it is shorter.
    double timeoutInterval = 60;
};

// A finished exchange: the final response after any redirects.
struct HttpResponse
{
    int status = 0;
    std::string body; // possibly empty
};

// How a transfer hands over its body and treats a refused redirect, beyond the defaults.
struct HttpReceiving
{
    // When set, the body is handed over here piece by piece, with the length the server announced
    // (-1 when it did not), instead of being collected in the response. Returning false stops the
    // transfer at once; it then ends with a failure.
    std::function<bool(std::string_view piece, std::int64_t announcedLength)> receiveBody;
    // A redirect to an address that is not https is never followed. By default the transfer then
    // fails (`insecureAddress`); with this set, the redirect response itself is the result (its
    // status, no body).
    bool refusedRedirectIsResponse = false;
};

using HttpResult = Expected<HttpResponse, HttpTransportError>;

// An ephemeral HTTPS client: GET only, https only (redirects too), certificates always verified,
// nothing kept between transfers (no cookies, no cache, no credentials). Transfers run on one
// worker thread per session, several at a time; each completion runs exactly once, on that
// thread. Destroying the session cancels what is still running (completions then receive
// `HttpFailure::cancelled`).
class HttpSession
{
public:
    struct Configuration
    {
        // The longest wait for further data (also for the connection to be made), in seconds.
        double requestTimeout = 60;
        // The longest time one whole transfer may take, redirects included, in seconds.
        double resourceTimeout = 7 * 24 * 3600;
        // Trust only the certificates of this PEM file instead of the system's. Meant for tests
        // that serve HTTPS themselves; verification stays on.
        std::optional<std::string> trustedCertificatesFile;
    };

    using Completion = std::function<void(HttpResult)>;

    explicit HttpSession(Configuration configuration);
    ~HttpSession();

    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    const Configuration &configuration() const { return configuration_; }

    // Starts a GET of the request's address. Callable from any thread, also from a completion.
    void get(HttpRequest request, Completion completion);
    void get(HttpRequest request, HttpReceiving receiving, Completion completion);

private:
    struct Engine;

    Configuration configuration_;
    std::shared_ptr<Engine> engine_;
};

} // namespace devev::platform
