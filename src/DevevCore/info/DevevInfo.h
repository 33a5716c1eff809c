#pragma once

// The product's own constants, shared by the engine and the application.
namespace devev::DevevInfo {

// The application's name: menu and window titles, update alerts.
inline constexpr char appName[] = "DEVEV";
// The credit line of the About window.
inline constexpr char credit[] = "";

} // namespace devev::DevevInfo
