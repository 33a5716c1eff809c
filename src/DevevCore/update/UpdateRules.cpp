/*
 * Decides what a manifest means for the running application, and hashes a file. The decision
 * compares builds as plain numbers and needs version parsing only for the system requirement: the
 * text is trimmed, cut at its dots, read piece by piece and compared position by position. Hashing
 * stands apart; it works on one descriptor, which is closed on every way out once it is open.
 */
#include "update/UpdateRules.h"

#include "update/UpdateCrypto.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devev::UpdateRules {

namespace {

// Tab and the Unicode space separators; line breaks are not among them.
constexpr std::string_view spaceSeparators[] = {
    " ",      "\t",     "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
};

// Repeats until a whole pass removes nothing, because separators may be mixed in any order: "\t
// 13" loses its tab in the first pass and its space in the second.
std::string_view trimSpaces(std::string_view text)
{
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (std::string_view space : spaceSeparators) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

// The digit test comes first because from_chars would accept a leading minus. A number too large
// for 64 bits, such as 9223372036854775808, gives nothing.
std::optional<std::int64_t> parsePiece(std::string_view piece)
{
    if (piece.empty())
        return std::nullopt;
    for (char c : piece)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<std::int64_t>> parseVersion(std::string_view text)
{
    text = trimSpaces(text);
    std::vector<std::int64_t> parts;
    while (true) {
        // "13.5" yields 13, then 5, where no dot is left and the loop ends. "13." leaves an empty
        // last piece and is refused.
        const std::size_t dot = text.find('.');
        const auto value = parsePiece(text.substr(0, dot));
        if (!value || parts.size() == 4)
            return std::nullopt;
        parts.push_back(*value);
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare(const std::vector<std::int64_t> &a, const std::vector<std::int64_t> &b)
{
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t left = i < a.size() ? a[i] : 0;
        const std::int64_t right = i < b.size() ? b[i] : 0;
        // The first difference decides, by number and not by text, so 13.10 is above 13.9.
        if (left != right)
            return left <=> right;
    }
    return std::strong_ordering::equal;
}

UpdateDecision decide(const UpdateManifest &manifest, std::int64_t runningBuild,
                      std::optional<std::int64_t> skippedBuild, OsVersion runningOS)
{
    using Kind = UpdateDecision::Kind;
    if (runningBuild >= manifest.build)
        return {Kind::upToDate, {}};
    // Skipping build 120 also hides 119, while 121 is offered again. Zero or a negative number
    // counts as nothing skipped.
    if (skippedBuild && *skippedBuild > 0 && *skippedBuild >= manifest.build)
        return {Kind::skipped, {}};
    const auto minimum = parseVersion(manifest.minimumMacOS);
    const std::vector<std::int64_t> running = {runningOS.major, runningOS.minor, runningOS.patch};
    // A minimum that can't be parsed falls through to unsupported, so the update is not offered on
    // a guess.
    if (minimum && compare(running, *minimum) != std::strong_ordering::less)
        return {Kind::available, {}};
    return {Kind::unsupported, manifest.minimumMacOS};
}

Expected<std::string, std::error_code> sha256Hex(const std::filesystem::path &file)
{
    // A pipe or a device in the download's place is refused at once, never waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(std::error_code(errno, std::generic_category()));
    struct stat status
    { };
    // Asking the open descriptor, not the path, makes sure that the file checked is the file read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    updatecrypto::Sha256 hash;
    std::string chunk(1 << 20, '\0');
    while (true) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply
            // repeated.
            if (errno == EINTR)
                continue;
            // Saved before close, which may change errno.
            const std::error_code error(errno, std::generic_category());
            ::close(fd);
            return fail(error);
        }
        if (got == 0)
            break;
        hash.add(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return hash.finishHex();
}

} // namespace devev::UpdateRules
