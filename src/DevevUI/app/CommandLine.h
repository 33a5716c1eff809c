#pragma once

#include "snapshot/Snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>

namespace devev {

// The process's command line, read once at start: a flat list of whole elements, the program
// path first. An option is an element exactly equal to its text (no "=" forms, no abbreviations);
// an option that takes a value takes the element right after its first occurrence, whatever that
// element looks like.
class CommandLine
{
public:
    explicit CommandLine(std::vector<std::string> args);

    const std::vector<std::string> &args() const { return args_; }

    // Whether the option is present anywhere.
    bool has(std::string_view option) const;
    // The element after the option's first occurrence; absent when the option is missing or last.
    std::optional<std::string> valueAfter(std::string_view option) const;
    // The value after the option's first occurrence read as a decimal integer; absent when there
    // is none or it is not one (a later repetition never counts).
    std::optional<std::int64_t> intArg(std::string_view option) const;

private:
    std::vector<std::string> args_;
};

// A decimal integer: an optional "+" or "-", then one or more digits and nothing else, within the
// signed 64-bit range.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// The "--wordmark-color" value: an unsigned 32-bit number in base 16 (optional "+", no "#" or
// "0x"; a "-" only when the value is zero), red in bits 16-23, green 8-15, blue 0-7, the top byte
// ignored; an opaque sRGB colour.
std::optional<QColor> parseWordmarkColor(std::string_view text);

// The one mode a process runs in, chosen in this order.
enum class LaunchMode {
    updateSelfTest, // "--update-selftest" or "--update-selftest-relaunched"
    snapshot,       // "--snapshot" followed by an output file
    previews,       // "--previews" followed by an output folder
    interactive,
};
LaunchMode chooseLaunchMode(const CommandLine &commandLine);

// Whether the mode draws without a display (the platform must be chosen before the application
// object exists).
bool isHeadless(LaunchMode mode);

// The screenshot's settings: the defaults, replaced by the options present.
Snapshot::Options snapshotOptions(const CommandLine &commandLine);

// What the check options ask of the application delegate. They combine freely.
struct CheckFlags
{
    std::optional<double> quitAfterLaunch; // "--launch-check": seconds until the launch check
    bool runShortcutCheck = false;         // "--shortcut-check" or "--about-check"
    bool aboutCheckOnly = false;           // "--about-check"

    bool operator==(const CheckFlags &) const = default;
};
CheckFlags checkFlags(const CommandLine &commandLine);

namespace options {
inline constexpr std::string_view updateSelfTest = "--update-selftest";
inline constexpr std::string_view updateSelfTestRelaunched = "--update-selftest-relaunched";
inline constexpr std::string_view snapshot = "--snapshot";
inline constexpr std::string_view previews = "--previews";
inline constexpr std::string_view launchCheck = "--launch-check";
inline constexpr std::string_view shortcutCheck = "--shortcut-check";
inline constexpr std::string_view aboutCheck = "--about-check";
inline constexpr std::string_view font = "--font";
inline constexpr std::string_view decimals = "--decimals";
inline constexpr std::string_view width = "--width";
inline constexpr std::string_view height = "--height";
inline constexpr std::string_view reduceTransparency = "--reduce-transparency";
inline constexpr std::string_view pages = "--pages";
inline constexpr std::string_view wordmarkColor = "--wordmark-color";
} // namespace options

} // namespace devev
