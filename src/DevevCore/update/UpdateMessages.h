#pragma once

#include <string>
#include <string_view>

// Every sentence the updater shows, so that each situation is worded the same everywhere.
namespace devev::UpdateMessages {

inline constexpr char checkFailed[]
    = "Couldn't check for updates. Check your connection and try again.";
inline constexpr char notVerified[] = "The update information couldn't be verified.";
inline constexpr char checksOff[] = "Update checks are turned off in this mode.";
inline constexpr char downloadFailed[]
    = "The update couldn't be downloaded. Please try again later.";
inline constexpr char verifyFailed[] = "The update couldn't be verified, so nothing was changed.";
inline constexpr char installFailed[] = "The update couldn't be installed, so nothing was changed.";
inline constexpr char dragToFinish[]
    = "DEVEV can't replace itself where it is. The new version is open in Finder: drag DEVEV into "
      "Applications, replace the old one if asked, then open it from there.";
inline constexpr char manualSteps[]
    = "The new version is open in Finder: quit DEVEV, drag DEVEV into Applications, replace the "
      "old one if asked, then open it from there.";
inline constexpr char notEnoughSpace[]
    = "There isn't enough free space to install the update. Free some space and try again.";
inline constexpr char manualMissing[]
    = "The downloaded update is no longer available. Choose Try Again to download it again.";
inline constexpr char couldntFinish[] = "The Update Couldn't Finish";
inline constexpr char oneMoreStep[] = "One More Step";

// "Needs macOS <version> or later."
std::string needsMacOS(std::string_view version);

// The user text for a reason code of the swap helper's result file (compared exactly).
std::string helperReason(std::string_view code);

} // namespace devev::UpdateMessages
