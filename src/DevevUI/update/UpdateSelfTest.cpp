#include "update/UpdateSelfTest.h"

#include <algorithm>
#include <cstdio>

namespace devev::UpdateSelfTest {

std::optional<int> runIfRequested(const std::vector<std::string> &arguments,
                                  const AppEnvironment::ProcessEnvironment &)
{
    const bool requested = std::any_of(arguments.begin(), arguments.end(), [](const auto &word) {
        return word == flag || word == relaunchedFlag;
    });
    if (!requested)
        return std::nullopt;
    // The updater is not part of this build: say so, and never report a pass.
    std::fputs("update self test failed: not available in this build\n", stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace devev::UpdateSelfTest
