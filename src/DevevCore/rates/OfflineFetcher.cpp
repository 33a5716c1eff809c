/*
 * Runs the completion before fetch returns, with error code 0.
 */
#include "rates/OfflineFetcher.h"

namespace devev {

void OfflineFetcher::fetch(Completion completion)
{
    completion(fail(FetchError::rates(0, "Offline mode")));
}

} // namespace devev
