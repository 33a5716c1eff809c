/*
 * Answers questions about the launch arguments and turns them into a launch mode, snapshot
 * settings and check flags. Each lookup searches the whole list afresh and marks nothing as used,
 * so options may come in any order. A missing or malformed value counts as absent: the default
 * stays and no error is reported.
 */
#include "app/CommandLine.h"

#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace devev {

namespace {

// The delay of the launch check, in seconds.
constexpr double launchCheckDelay = 2.0;

// Accepts ASCII digits only, whatever the locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

CommandLine::CommandLine(std::vector<std::string> args)
    : args_(std::move(args))
{ }

bool CommandLine::has(std::string_view option) const
{
    return std::find(args_.begin(), args_.end(), option) != args_.end();
}

std::optional<std::string> CommandLine::valueAfter(std::string_view option) const
{
    // The first occurrence decides, even if a later one has a value too. Whatever follows is taken
    // as the value, including text that is itself an option; an option at the very end has none.
    const auto found = std::find(args_.begin(), args_.end(), option);
    if (found == args_.end() || std::next(found) == args_.end())
        return std::nullopt;
    return *std::next(found);
}

std::optional<std::int64_t> CommandLine::intArg(std::string_view option) const
{
    const auto value = valueAfter(option);
    return value ? parseDecimalInteger(*value) : std::nullopt;
}

// Takes one optional sign and then digits only: "+12" gives 12 and "-7" gives -7, while "", "-",
// "1.5" and " 3" give nothing.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    // The plus has to go because std::from_chars does not accept one; a minus is put back below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    // Read as the magnitude with its sign in front, so that the smallest value fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error]
        = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // A number out of range ends here: 9223372036854775808 gives nothing, while the same digits
    // with a minus sign are still read.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

// Reads hexadecimal digits as one number with red, green and blue in its low three bytes: "FF8000"
// gives 255, 128 and 0. Shorter text fills from the blue end, so "F" is blue 15.
std::optional<QColor> parseWordmarkColor(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = text::hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(*digit);
        // Checked after each digit, so the value is below 2^32 before the next multiplication and
        // cannot overflow 64 bits however long the text is. Leading zeros are therefore harmless.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    // An unsigned number takes a minus sign only in front of zero.
    if (negative && value != 0)
        return std::nullopt;
    // Bits above the low 24 are dropped, so "80FF8000" gives the same colour as "FF8000".
    const int red = static_cast<int>((value >> 16) & 0xFF);
    const int green = static_cast<int>((value >> 8) & 0xFF);
    const int blue = static_cast<int>(value & 0xFF);
    return QColor(red, green, blue);
}

// The order of the tests is the priority when several options are given. The self-test options
// count by presence alone; the snapshot and previews options need a value after them, so either
// one as the last argument is passed over.
LaunchMode chooseLaunchMode(const CommandLine &commandLine)
{
    if (commandLine.has(options::updateSelfTest)
        || commandLine.has(options::updateSelfTestRelaunched))
        return LaunchMode::updateSelfTest;
    if (commandLine.valueAfter(options::snapshot))
        return LaunchMode::snapshot;
    if (commandLine.valueAfter(options::previews))
        return LaunchMode::previews;
    return LaunchMode::interactive;
}

bool isHeadless(LaunchMode mode)
{
    return mode != LaunchMode::interactive;
}

Snapshot::Options snapshotOptions(const CommandLine &commandLine)
{
    Snapshot::Options result;
    if (const auto font = commandLine.intArg(options::font))
        result.fontSize = *font;
    if (const auto decimals = commandLine.intArg(options::decimals))
        result.decimals = *decimals;
    // The size changes only when both numbers can be read; a width without a height leaves the
    // default size.
    if (const auto width = commandLine.intArg(options::width)) {
        if (const auto height = commandLine.intArg(options::height))
            result.size = QSizeF(static_cast<double>(*width), static_cast<double>(*height));
    }
    result.reduceTransparency = commandLine.has(options::reduceTransparency);
    result.pages = commandLine.has(options::pages);
    if (const auto value = commandLine.valueAfter(options::wordmarkColor)) {
        if (const auto color = parseWordmarkColor(*value))
            result.wordmarkColor = *color;
    }
    return result;
}

CheckFlags checkFlags(const CommandLine &commandLine)
{
    CheckFlags flags;
    if (commandLine.has(options::launchCheck))
        flags.quitAfterLaunch = launchCheckDelay;
    if (commandLine.has(options::shortcutCheck))
        flags.runShortcutCheck = true;
    // Sets both flags, so aboutCheckOnly does not leave here without runShortcutCheck. The launch
    // check is independent and may be set beside them.
    if (commandLine.has(options::aboutCheck)) {
        flags.runShortcutCheck = true;
        flags.aboutCheckOnly = true;
    }
    return flags;
}

} // namespace devev
