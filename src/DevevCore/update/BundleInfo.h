#pragma once

#include "update/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace devev {

// The application folder the program runs from ("DEVEV.app", with the executable at
// "Contents/MacOS/DEVEV") and its information dictionary. Version and build come from there at run
// time, so a copy can be relabelled and resealed without a rebuild. A program outside such a
// folder runs as version "dev", build 0.
struct BundleInfo
{
    // "<folder>/DEVEV.app", or the executable's own folder when it is not inside a bundle.
    std::string bundlePath;
    bool isBundle = false;
    // Empty when there is no bundle or its Info.plist cannot be read.
    plist::Dictionary info;

    // The bundle of an executable at "<bundle>/Contents/MacOS/<name>".
    static BundleInfo forExecutable(const std::filesystem::path &executable);
    // The bundle of this process (/proc/self/exe).
    static BundleInfo running();

    // The text of a key, or nothing when missing or not text.
    std::optional<std::string> text(const std::string &key) const;
    std::string identifier() const;
    // "CFBundleShortVersionString"; "dev" outside a bundle, empty when a bundle lacks it.
    std::string version() const;
    // "CFBundleVersion" read as a decimal integer (an optional sign, then ASCII digits only);
    // 0 when missing, not such a number, or out of range.
    std::int64_t build() const;
};

// The build number of a "CFBundleVersion" text, by the rule of `BundleInfo::build()`.
std::int64_t bundleBuildNumber(const std::optional<std::string> &text);

} // namespace devev
