#pragma once

#include "rates/RatesFetching.h"

namespace devev::testing {

// A rate source that never answers: the tables come from the cache file a test writes, and no
// fetch result arrives to change them during the test.
class SilentFetcher final : public RatesFetching
{
public:
    void fetch(Completion) override { }
};

} // namespace devev::testing
