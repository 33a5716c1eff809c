/*
 * Checks how the program's arguments become typed values: whole numbers, a colour, the launch
 * mode, the snapshot options and the check flags. Nearly every case is a table row that holds an
 * argument list or text beside the expected result, and a loop runs the rows through the function
 * under test. Argument lists go through one helper that builds the CommandLine, so a row holds
 * just what follows the program's path. A refused value is expected as an empty optional or, among
 * the snapshot options, as the default left in place. No state is shared between the tests.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <limits>

namespace devev {
namespace {

// Puts a program path in front, as a real argument list has one. The list is taken by value, so
// the insertion leaves the caller's row as it was and the trace still prints it without the path.
CommandLine line(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), "/opt/DEVEV.app/Contents/MacOS/DEVEV");
    return CommandLine(std::move(rest));
}

TEST(CommandLineIntArg, ReadsTheFirstOccurrencesValueAsAWholeDecimalNumber)
{
    struct Row
    {
        std::vector<std::string> args;
        std::optional<std::int64_t> expected;
    };
    // The two 64-bit limits are taken and the numbers one past them are refused, not wrapped or
    // clamped. An option is found even where it stands as another one's value: "--snapshot --font
    // 16" gives 16. In "--font --font 16" the first occurrence's value is the text "--font", which
    // is no number, and the search doesn't go on to the 16.
    const Row rows[] = {
        {{"--font", "16"}, 16},
        {{"--font", "+16"}, 16},
        {{"--font", "-3"}, -3},
        {{"--font", "0"}, 0},
        {{"--font", "-0"}, 0},
        {{"--font", "007"}, 7},
        {{"--font", "9223372036854775807"}, std::numeric_limits<std::int64_t>::max()},
        {{"--font", "-9223372036854775808"}, std::numeric_limits<std::int64_t>::min()},
        {{"--font", "9223372036854775808"}, std::nullopt},
        {{"--font", "-9223372036854775809"}, std::nullopt},
        {{"--font", ""}, std::nullopt},
        {{"--font", "+"}, std::nullopt},
        {{"--font", "-"}, std::nullopt},
        {{"--font", " 16"}, std::nullopt},
        {{"--font", "16 "}, std::nullopt},
        {{"--font", "1.5"}, std::nullopt},
        {{"--font", "0x10"}, std::nullopt},
        {{"--font", "1e3"}, std::nullopt},
        {{"--font", "+-1"}, std::nullopt},
        {{"--font", "١٦"}, std::nullopt}, // Arabic-Indic digits are no decimal digits here
        {{"--font"}, std::nullopt},       // the last element has no value
        {{}, std::nullopt},
        {{"--font=16"}, std::nullopt}, // no "=" forms
        {{"--fon", "16"}, std::nullopt},
        {{"--FONT", "16"}, std::nullopt},
        {{"--font", "16", "--font", "20"}, 16},
        {{"--font", "big", "--font", "20"}, std::nullopt}, // only the first occurrence counts
        {{"--snapshot", "--font", "16"}, 16},
        {{"--font", "--font", "16"}, std::nullopt},
    };
    for (const Row &row : rows) {
        // The rows share one expectation line, so a failure needs the arguments printed to tell
        // which row it was.
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(line(row.args).intArg("--font"), row.expected);
    }
}

TEST(CommandLineWordmarkColor, ReadsAnUnsigned32BitHexNumberAsRedGreenBlue)
{
    struct Row
    {
        const char *value;
        std::optional<QColor> expected;
    };
    // The low 24 bits make the colour: in "12ff8800" they are ff, 88 and 00, so 255, 136 and 0,
    // while a short "1" sets just the last blue bit. A minus sign passes only before zero, since
    // the number is unsigned. "100000000" is 2^32, the first value that no longer fits.
    const Row rows[] = {
        {"ff8800", QColor(255, 136, 0)},
        {"FF8800", QColor(255, 136, 0)},
        {"+ff8800", QColor(255, 136, 0)},
        {"12ff8800", QColor(255, 136, 0)}, // the top byte is ignored
        {"ffffffff", QColor(255, 255, 255)},
        {"1", QColor(0, 0, 1)},
        {"0", QColor(0, 0, 0)},
        {"-0", QColor(0, 0, 0)},
        {"-000", QColor(0, 0, 0)},
        {"-1", std::nullopt},
        {"#ff8800", std::nullopt},
        {"0xff8800", std::nullopt},
        {"112ff8800", std::nullopt}, // more than 32 bits
        {"100000000", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"ff 8800", std::nullopt},
        {"gg0000", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        const auto color = parseWordmarkColor(row.value);
        // QColor compares its colour model too: an opaque RGB colour.
        EXPECT_EQ(color, row.expected);
        // Refused rows give an empty optional, which must not be dereferenced.
        if (color) {
            EXPECT_EQ(color->alpha(), 255);
        }
    }
    EXPECT_FLOAT_EQ(parseWordmarkColor("ff8800")->greenF(), 136.0f / 255.0f);
}

TEST(CommandLineModes, AreChosenInOrderSelfTestSnapshotPreviewsInteractive)
{
    struct Row
    {
        std::vector<std::string> args;
        LaunchMode expected;
    };
    // The mode goes by rank, not by position: a snapshot with a value wins over previews on either
    // side of it. A "--snapshot" at the end has no value and drops out, so "--previews out
    // --snapshot" falls to previews. The self-test options rank first and need no value.
    const Row rows[] = {
        {{}, LaunchMode::interactive},
        {{"--launch-check"}, LaunchMode::interactive},
        {{"--snapshot", "shot.png"}, LaunchMode::snapshot},
        {{"--snapshot"}, LaunchMode::interactive}, // the last element: ignored
        {{"--previews", "out"}, LaunchMode::previews},
        {{"--previews"}, LaunchMode::interactive},
        {{"--snapshot", "shot.png", "--previews", "out"}, LaunchMode::snapshot},
        {{"--previews", "out", "--snapshot", "shot.png"}, LaunchMode::snapshot},
        {{"--previews", "out", "--snapshot"}, LaunchMode::previews},
        {{"--snapshot", "--font"}, LaunchMode::snapshot}, // the file is named like the option
        {{"--update-selftest", "KEY", "--snapshot", "shot.png"}, LaunchMode::updateSelfTest},
        {{"--update-selftest"}, LaunchMode::updateSelfTest},
        {{"--update-selftest-relaunched"}, LaunchMode::updateSelfTest},
        {{"--snapshot=shot.png"}, LaunchMode::interactive},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(chooseLaunchMode(line(row.args)), row.expected);
    }
    EXPECT_FALSE(isHeadless(LaunchMode::interactive));
    EXPECT_TRUE(isHeadless(LaunchMode::snapshot));
    EXPECT_TRUE(isHeadless(LaunchMode::previews));
    EXPECT_TRUE(isHeadless(LaunchMode::updateSelfTest));
}

TEST(CommandLineSnapshotOptions, ReplaceTheDefaultsOnlyWithValidValues)
{
    // The defaults are pinned to literal values first, because the later expectations compare
    // against this object and would follow a changed default unnoticed.
    const Snapshot::Options defaults;
    EXPECT_EQ(defaults.size, QSizeF(900, 640));
    EXPECT_EQ(defaults.fontSize, 18);
    EXPECT_EQ(defaults.decimals, 8);
    EXPECT_EQ(defaults.hoverLine, 7);
    EXPECT_TRUE(defaults.caretAtEnd);
    EXPECT_FALSE(defaults.reduceTransparency);
    EXPECT_FALSE(defaults.wordmarkColor);
    EXPECT_FALSE(defaults.pages);
    EXPECT_EQ(defaults.text.count('\n'), 14);

    EXPECT_EQ(snapshotOptions(line({"--snapshot", "a.png"})), defaults);

    // Width and height stand apart, with other options between them and one ahead of "--snapshot",
    // to show that order doesn't matter.
    const auto all = snapshotOptions(line({"--width", "1200", "--snapshot", "a.png", "--font", "22",
                                           "--decimals", "3", "--height", "800", "--pages",
                                           "--reduce-transparency", "--wordmark-color", "00ff00"}));
    EXPECT_EQ(all.size, QSizeF(1200, 800));
    EXPECT_EQ(all.fontSize, 22);
    EXPECT_EQ(all.decimals, 3);
    EXPECT_TRUE(all.pages);
    EXPECT_TRUE(all.reduceTransparency);
    EXPECT_EQ(all.wordmarkColor, QColor(0, 255, 0));

    // Out of range values pass through: the preferences clamp them.
    EXPECT_EQ(snapshotOptions(line({"--font", "400"})).fontSize, 400);
    // One valid dimension alone keeps the default size.
    EXPECT_EQ(snapshotOptions(line({"--width", "1200"})).size, defaults.size);
    EXPECT_EQ(snapshotOptions(line({"--height", "800"})).size, defaults.size);
    // "wide" is no number, so the height counts as given alone and the size stays at its default.
    EXPECT_EQ(snapshotOptions(line({"--width", "wide", "--height", "800"})).size, defaults.size);
    // Here "--font" is both the snapshot's file name and a font option without a value, so the
    // font size keeps its default.
    EXPECT_EQ(snapshotOptions(line({"--snapshot", "--font"})).fontSize, defaults.fontSize);
    EXPECT_EQ(snapshotOptions(line({"--wordmark-color", "#00ff00"})).wordmarkColor, std::nullopt);
    EXPECT_EQ(snapshotOptions(line({"--wordmark-color"})).wordmarkColor, std::nullopt);
}

TEST(CommandLineCheckFlags, SetTheDelegatesFlagsAndCombineFreely)
{
    struct Row
    {
        std::vector<std::string> args;
        CheckFlags expected;
    };
    // The expected fields are an optional number, which "--launch-check" sets to 2.0, and two
    // switches. "--shortcut-check" turns on the first switch, "--about-check" both, so adding the
    // former to the latter changes nothing in either order. Names must match whole:
    // "--launch-check=1" sets no flag.
    const Row rows[] = {
        {{}, {}},
        {{"--launch-check"}, {2.0, false, false}},
        {{"--shortcut-check"}, {std::nullopt, true, false}},
        {{"--about-check"}, {std::nullopt, true, true}},
        {{"--about-check", "--shortcut-check"}, {std::nullopt, true, true}},
        {{"--shortcut-check", "--about-check"}, {std::nullopt, true, true}},
        {{"--launch-check", "--about-check"}, {2.0, true, true}},
        {{"--launch-check=1"}, {}},
        {{"launch-check"}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(checkFlags(line(row.args)), row.expected);
    }
}

} // namespace
} // namespace devev
