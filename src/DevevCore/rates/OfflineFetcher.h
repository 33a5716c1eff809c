#pragma once

#include "rates/RatesFetching.h"

namespace devev {

// The rate source of a run without network: every fetch fails at once, on the calling thread,
// with "Offline mode".
class OfflineFetcher final : public RatesFetching
{
public:
    void fetch(Completion completion) override;
};

} // namespace devev
