#pragma once

#include "support/Expected.h"
#include "update/UpdateManifest.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace devev {

// The running system's version.
struct OsVersion
{
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
};

// What a verified manifest means for the running application.
struct UpdateDecision
{
    enum class Kind {
        // Newer, but this system is too old; `minimumMacOS` is the manifest's text as written.
        unsupported,
        upToDate,
        skipped,
        available,
    };
    Kind kind;
    std::string minimumMacOS;

    bool operator==(const UpdateDecision &) const = default;
};

namespace UpdateRules {

// version := piece ("." piece){0,3}, piece := ASCII digits, with spaces and tabs (Unicode space
// separators too, but no line breaks) allowed around the whole. Nothing for anything else.
std::optional<std::vector<std::int64_t>> parseVersion(std::string_view text);

// Missing positions read as 0, so 13 and 13.0.0 are the same version.
std::strong_ordering compare(const std::vector<std::int64_t> &a,
                             const std::vector<std::int64_t> &b);

// Builds alone order updates; a skipped build counts before the system check.
UpdateDecision decide(const UpdateManifest &manifest, std::int64_t runningBuild,
                      std::optional<std::int64_t> skippedBuild, OsVersion runningOS);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read 1 MiB at a time; a regular file
// only (anything else fails at once).
Expected<std::string, std::error_code> sha256Hex(const std::filesystem::path &file);

} // namespace UpdateRules

} // namespace devev
