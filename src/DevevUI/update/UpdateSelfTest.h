#pragma once

#include "app/AppEnvironment.h"

#include <optional>
#include <string>
#include <vector>

// The updater's end-to-end test, run from the command line on a copy of the application.
namespace devev::UpdateSelfTest {

inline constexpr char flag[] = "--update-selftest";
inline constexpr char relaunchedFlag[] = "--update-selftest-relaunched";
// Written into the data folder by the relaunched half: the running build and the swap's outcome.
inline constexpr char markerName[] = "update-selftest-relaunched.txt";

// Nothing when neither flag is among the arguments; otherwise runs the test (its half after the
// relaunch with the second flag) and gives the process's exit status: 2 for a refusal, 1 for a
// failure, 0 once the swap script runs (or the marker is written).
std::optional<int> runIfRequested(const std::vector<std::string> &arguments,
                                  const AppEnvironment::ProcessEnvironment &processEnv);

} // namespace devev::UpdateSelfTest
