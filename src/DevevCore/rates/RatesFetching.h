#pragma once

#include "rates/FetchError.h"
#include "support/Expected.h"

#include <functional>
#include <string>

namespace devev {

// The response body of a rate source, or why there is none.
using FetchResult = Expected<std::string, FetchError>;

// A source of one rate table's raw bytes. Parsing them is the caller's business.
class RatesFetching
{
public:
    using Completion = std::function<void(FetchResult)>;

    virtual ~RatesFetching() = default;

    // Calls the completion exactly once, on any thread: a network source on its own worker
    // thread, a source without network possibly at once on the caller's thread, before this
    // returns. Callers must not assume either.
    virtual void fetch(Completion completion) = 0;
};

} // namespace devev
