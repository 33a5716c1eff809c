#pragma once

#include <curl/curl.h>

namespace devev::platform {

// The libcurl functions the HTTP session uses, from the library loaded when the first transfer
// starts: a program that never fetches (and the launch of one that does) never maps libcurl and the
// libraries it brings, some thirty, which would cost every launch several milliseconds.
struct CurlLibrary
{
    CURL *(*easyInit)();
    void (*easyCleanup)(CURL *);
    CURLcode (*easySetopt)(CURL *, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...);
    const char *(*easyStrerror)(CURLcode);
    CURLM *(*multiInit)();
    CURLMcode (*multiCleanup)(CURLM *);
    CURLMcode (*multiAddHandle)(CURLM *, CURL *);
    CURLMcode (*multiRemoveHandle)(CURLM *, CURL *);
    CURLMcode (*multiPerform)(CURLM *, int *);
    CURLMcode (*multiPoll)(CURLM *, curl_waitfd[], unsigned int, int, int *);
    CURLMcode (*multiWakeup)(CURLM *);
    CURLMcode (*multiTimeout)(CURLM *, long *);
    CURLMsg *(*multiInfoRead)(CURLM *, int *);
    curl_slist *(*slistAppend)(curl_slist *, const char *);
    void (*slistFreeAll)(curl_slist *);
};

// libcurl, loaded and initialised on first use; null when it cannot be loaded (not installed, or
// lacking a function). Any thread may ask; it is loaded once.
const CurlLibrary *curlLibrary();

} // namespace devev::platform
