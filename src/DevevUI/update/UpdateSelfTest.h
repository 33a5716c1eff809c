#pragma once

#include "app/AppEnvironment.h"

#include <optional>
#include <string>
#include <vector>

// The updater's end-to-end test, run from the command line on a copy of the application.
namespace devev::UpdateSelfTest {

inline constexpr char flag[] = "--update-selftest";
inline constexpr char relaunchedFlag[] = "--update-selftest-relaunched";

// Nothing when neither flag is among the arguments; otherwise runs the test and gives the
// process's exit status.
std::optional<int> runIfRequested(const std::vector<std::string> &arguments,
                                  const AppEnvironment::ProcessEnvironment &processEnv);

} // namespace devev::UpdateSelfTest
