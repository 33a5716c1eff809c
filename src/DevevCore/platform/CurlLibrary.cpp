/*
 * Loads libcurl at run time, fills a table of its function pointers and runs its global
 * initialisation. The table is handed out only when each lookup and the initialisation succeeded,
 * so a caller holding a non-null pointer may call its members without checking them. The first
 * call settles the outcome for the whole process.
 */
#include "platform/CurlLibrary.h"

#include <dlfcn.h>
#include <optional>

namespace devev::platform {

namespace {

template<typename Function>
bool find(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<CurlLibrary> load()
{
    // The library stays loaded for the life of the process.
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    CurlLibrary curl{};
    // The chain stops at the first name that is not found, leaving the later members null; such a
    // partial table is dropped below.
    const bool complete = find(library, "curl_easy_init", curl.easyInit)
                          && find(library, "curl_easy_cleanup", curl.easyCleanup)
                          && find(library, "curl_easy_setopt", curl.easySetopt)
                          && find(library, "curl_easy_getinfo", curl.easyGetinfo)
                          && find(library, "curl_easy_strerror", curl.easyStrerror)
                          && find(library, "curl_multi_init", curl.multiInit)
                          && find(library, "curl_multi_cleanup", curl.multiCleanup)
                          && find(library, "curl_multi_add_handle", curl.multiAddHandle)
                          && find(library, "curl_multi_remove_handle", curl.multiRemoveHandle)
                          && find(library, "curl_multi_perform", curl.multiPerform)
                          && find(library, "curl_multi_poll", curl.multiPoll)
                          && find(library, "curl_multi_wakeup", curl.multiWakeup)
                          && find(library, "curl_multi_timeout", curl.multiTimeout)
                          && find(library, "curl_multi_info_read", curl.multiInfoRead)
                          && find(library, "curl_slist_append", curl.slistAppend)
                          && find(library, "curl_slist_free_all", curl.slistFreeAll);
    CURLcode (*globalInit)(long) = nullptr;
    // Global initialisation comes last, once the table is complete, and before any handle can be
    // made from it.
    if (!complete || !find(library, "curl_global_init", globalInit)
        || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return std::nullopt;
    return curl;
}

} // namespace

const CurlLibrary *curlLibrary()
{
    // A function-local static: threads that arrive together wait for one load, and a failure is
    // remembered too, so it is not tried again.
    static const std::optional<CurlLibrary> library = load();
    return library ? &*library : nullptr;
}

} // namespace devev::platform
