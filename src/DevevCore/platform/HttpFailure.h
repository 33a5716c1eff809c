#pragma once

#include <string>

namespace devev::platform {

// Why an HTTP transfer ended without a response: the failures of the client itself (network,
// name lookup, TLS, redirects, time-outs), as opposed to an answer with an error status.
enum class HttpFailure {
    notConnectedToInternet, // no route to any network
    networkConnectionLost,  // the connection broke off, or closed before a complete answer
    dnsLookupFailed,        // the name server could not be asked
    cannotFindHost,         // the host name does not resolve
    timedOut,               // no data for too long, or the whole transfer took too long
    cannotConnectToHost,    // the host refused or did not answer the connection
    secureConnectionFailed, // TLS handshake or certificate verification failed
    insecureAddress,        // an address or a redirect that is not https
    tooManyRedirects,
    badAddress,
    cancelled, // the session ended before the transfer did
    other,
};

struct HttpTransportError
{
    HttpFailure kind = HttpFailure::other;
    std::string message; // the client's own words, for logs; never shown as it is

    bool operator==(const HttpTransportError &) const = default;
};

// The failure kind of a libcurl result code; `osErrno` is the system error of the last
// connection attempt (0 when unknown), which tells "no network at all" from a refused connection.
HttpFailure classifyCurlFailure(int curlCode, long osErrno);

} // namespace devev::platform
