#pragma once

#include "update/UpdateRules.h"
#include "update/UpdateState.h"

#include <cstdint>
#include <string>
#include <string_view>

// How the windows name versions beside an offered update.
namespace devev::AppVersion {

// The offer's version; followed by " (build N)" when it reads the same as the running version.
std::string label(const UpdateInfo &offer, const std::string &runningVersion);
// The running version; followed by " (build N)" when an offer reads the same.
std::string runningLabel(const UpdateInfo *offer, const std::string &runningVersion,
                         std::int64_t runningBuild);
// Whether a system of version `os` meets the minimum. A minimum that is empty or not made of
// integers counts as met; a fourth number is ignored.
bool supports(std::string_view minimum, const OsVersion &os);

} // namespace devev::AppVersion
