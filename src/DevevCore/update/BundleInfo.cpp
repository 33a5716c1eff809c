/*
 * Finds the application bundle around an executable by the shape of its path and reads identity,
 * version and build from its Info.plist. running() resolves the process's own path and passes it
 * to forExecutable(), which fills the dictionary that text() and the readers built on it consult.
 */
#include "update/BundleInfo.h"

#include "platform/FileBytes.h"

#include <charconv>
#include <system_error>

namespace devev {

BundleInfo BundleInfo::forExecutable(const std::filesystem::path &executable)
{
    BundleInfo bundle;
    const std::filesystem::path macOS = executable.parent_path();
    const std::filesystem::path contents = macOS.parent_path();
    const std::filesystem::path app = contents.parent_path();
    // Set before the layout test so that the early return already carries the executable's own
    // folder.
    bundle.bundlePath = macOS.string();
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents"
        || app.extension() != ".app")
        return bundle;
    bundle.bundlePath = app.string();
    bundle.isBundle = true;
    // An unreadable or unparsable plist leaves the dictionary empty but isBundle true, so
    // version() then gives an empty text, not "dev".
    if (auto bytes = platform::readFileBytes(contents / "Info.plist", plist::largestFile))
        bundle.info = plist::parse(*bytes).value_or(plist::Dictionary{});
    return bundle;
}

BundleInfo BundleInfo::running()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a path the result is the default one: no bundle, version "dev", build 0.
    if (error)
        return BundleInfo{};
    return forExecutable(executable);
}

std::optional<std::string> BundleInfo::text(const std::string &key) const
{
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : it->second;
}

std::string BundleInfo::identifier() const
{
    return text("CFBundleIdentifier").value_or("");
}

std::string BundleInfo::version() const
{
    if (!isBundle)
        return "dev";
    return text("CFBundleShortVersionString").value_or("");
}

std::int64_t BundleInfo::build() const
{
    return bundleBuildNumber(text("CFBundleVersion"));
}

// Rejects the whole text instead of reading a leading part: "+12" gives 12, while "1.2" and "12a"
// give 0. A result of 0 therefore does not tell a real zero from bad input.
std::int64_t bundleBuildNumber(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return 0;
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 0;
    for (char c : digits)
        if (c < '0' || c > '9')
            return 0;
    // Read with the sign so that the lowest 64-bit value still fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error]
        = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return 0;
    return value;
}

} // namespace devev
