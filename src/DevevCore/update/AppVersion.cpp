/*
 * Words version labels for an offered update and decides whether a system meets a minimum version.
 * label() and runningLabel() apply the same equality test to the two version texts, so build
 * numbers appear on both sides or on neither. supports() splits the minimum at its dots, reads the
 * pieces through integerPiece() and compares the first three numbers with the system's.
 */
#include "update/AppVersion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace devev::AppVersion {

std::string label(const UpdateInfo &offer, const std::string &runningVersion)
{
    // The texts are compared as written, so "1.4" and "1.4.0" count as different. Offer 1.4 build
    // 12 against running 1.4 gives "1.4 (build 12)".
    if (offer.version == runningVersion)
        return offer.version + " (build " + std::to_string(offer.build) + ")";
    return offer.version;
}

std::string runningLabel(const UpdateInfo *offer, const std::string &runningVersion,
                         std::int64_t runningBuild)
{
    if (offer && offer->version == runningVersion)
        return runningVersion + " (build " + std::to_string(runningBuild) + ")";
    return runningVersion;
}

namespace {

std::optional<std::int64_t> integerPiece(std::string_view piece)
{
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
        piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
        piece.remove_suffix(1);
    if (piece.empty())
        return std::nullopt;
    // A sign, then ASCII digits only, within the 64-bit range.
    std::string_view digits = piece;
    if (digits.front() == '+' || digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // The sign is rebuilt because from_chars accepts a leading minus but not a plus.
    const std::string text = (piece.front() == '-' ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool supports(std::string_view minimum, const OsVersion &os)
{
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    // The bound includes the end so that a trailing dot yields one last empty piece. Empty pieces
    // are skipped: "14..2" reads as 14, 2.
    while (start <= minimum.size()) {
        const auto dot = minimum.find('.', start);
        const auto piece = minimum.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) {
            const auto number = integerPiece(piece);
            // One unreadable or overflowing piece makes the whole minimum count as met, even in
            // fourth place.
            if (!number)
                return true;
            numbers.push_back(*number);
        }
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (numbers.empty())
        return true;
    // Missing places become zero: "10.15" is compared as 10, 15, 0, so system 10.15.7 passes at
    // the third place.
    numbers.resize(std::max<std::size_t>(numbers.size(), 3), 0);
    const std::array<std::int64_t, 3> system{os.major, os.minor, os.patch};
    for (std::size_t i = 0; i < 3; ++i)
        if (numbers[i] != system[i])
            return numbers[i] < system[i];
    return true;
}

} // namespace devev::AppVersion
