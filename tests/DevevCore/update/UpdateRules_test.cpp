/*
 * Checks the rules that decide whether an update is offered, along with the file digest and the
 * user-facing messages. Most tests walk a table of inputs and expected results, and print the
 * row's name or input when it fails, so a new case is usually one more row. The decision table
 * starts from the shared sample manifest and overrides the fields that matter; the digest test is
 * the one that touches the disk.
 */
#include "UpdateTestSupport.h"
#include "update/UpdateMessages.h"
#include "update/UpdateRules.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace devev {
namespace {

using Parts = std::vector<std::int64_t>;

TEST(UpdateRules, VersionGrammar)
{
    // A version is one to four dot-separated decimal numbers. Blanks at either end are dropped,
    // including tabs, U+00A0 and U+3000, but a newline or an inner space makes it invalid. Leading
    // zeros vanish, so "01.002" gives 1 and 2. Only ASCII digits count, so the Arabic-Indic digits
    // in the last row are refused, and twenty nines are refused because they don't fit in 64 bits.
    const std::vector<std::pair<std::string, std::optional<Parts>>> rows = {
        {"13", Parts{13}},
        {"13.0", Parts{13, 0}},
        {"13.4.1", Parts{13, 4, 1}},
        {"1.2.3.4", Parts{1, 2, 3, 4}},
        {" 14.2 ", Parts{14, 2}},
        {"\t14.2\t", Parts{14, 2}},
        {"\u00A014.2\u3000", Parts{14, 2}},
        {"01.002", Parts{1, 2}},
        {"", std::nullopt},
        {".13", std::nullopt},
        {"13.", std::nullopt},
        {"13..1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"v13", std::nullopt},
        {"13.x", std::nullopt},
        {"13.0-beta", std::nullopt},
        {"+13", std::nullopt},
        {"13. 1", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"14.2\n", std::nullopt},
        {"\u0661\u0663", std::nullopt},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(UpdateRules::parseVersion(text), expected) << "'" << text << "'";
}

TEST(UpdateRules, VersionOrder)
{
    // Missing parts count as zero, so 13 equals 13.0.0. Parts are compared as numbers from the
    // left, and the first difference decides: 14.0 beats 13.99.
    EXPECT_EQ(UpdateRules::compare({13}, {13, 0, 0}), std::strong_ordering::equal);
    EXPECT_EQ(UpdateRules::compare({13, 1}, {13, 0, 9}), std::strong_ordering::greater);
    EXPECT_EQ(UpdateRules::compare({14, 0}, {13, 99}), std::strong_ordering::greater);
    EXPECT_EQ(UpdateRules::compare({13, 0, 1}, {13, 1}), std::strong_ordering::less);
}

TEST(UpdateRules, Decide)
{
    using Kind = UpdateDecision::Kind;
    struct Row
    {
        const char *name;
        std::int64_t manifestBuild;
        std::string minimum;
        std::int64_t running;
        std::optional<std::int64_t> skipped;
        OsVersion os;
        // Holds the kind and a text, which is the manifest's minimum version when the system is
        // unsupported and empty otherwise.
        UpdateDecision expected;
    };
    // The rows fix the order of the checks. A build not above the running one is up to date; next,
    // a skipped build at or above the offer hides it, so 50 hides 43 but 42 does not; the system
    // version comes last. That is why build 43 with minimum "99" is skipped, not unsupported. A
    // minimum that can't be parsed counts as unsupported and is passed on unchanged, blanks
    // included.
    const std::vector<Row> rows = {
        {"same build", 42, "13.0", 42, std::nullopt, {13, 0, 0}, {Kind::upToDate, ""}},
        {"older offer", 41, "13.0", 42, std::nullopt, {13, 0, 0}, {Kind::upToDate, ""}},
        {"skipped 0 never skips", 43, "13.0", 42, 0, {13, 0, 0}, {Kind::available, ""}},
        {"skipped newer", 43, "13.0", 42, 50, {13, 0, 0}, {Kind::skipped, ""}},
        {"skipped older", 43, "13.0", 42, 42, {13, 0, 0}, {Kind::available, ""}},
        {"skipped before the system", 43, "99", 42, 43, {13, 0, 0}, {Kind::skipped, ""}},
        {"equal system", 43, "13.0", 42, std::nullopt, {13, 0, 0}, {Kind::available, ""}},
        {"too old", 43, "14.1", 42, std::nullopt, {14, 0, 5}, {Kind::unsupported, "14.1"}},
        {"unparsable minimum", 43, " x ", 42, std::nullopt, {14, 0, 5}, {Kind::unsupported, " x "}},
    };
    for (const Row &row : rows) {
        UpdateManifest manifest = testing::sampleManifest();
        manifest.build = row.manifestBuild;
        manifest.minimumMacOS = row.minimum;
        // Not a valid version, which shows that the decision rests on build numbers and not on
        // this text.
        manifest.version = "something else";
        EXPECT_EQ(UpdateRules::decide(manifest, row.running, row.skipped, row.os), row.expected)
            << row.name;
    }
}

TEST(UpdateRules, FileDigest)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "devev-digest-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const auto digestOf = [&](const std::string &content) {
        const std::string path = folder + "/file";
        // The temporary stream is closed at the end of this statement, so all the content is in
        // the file before it is hashed.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return UpdateRules::sha256Hex(path);
    };
    // The well-known SHA-256 of empty input, so an empty file is hashed like any other and is not
    // an error.
    EXPECT_EQ(digestOf("").value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Exactly 1 MiB and one byte more, so a reader that works in blocks is tried both with an even
    // end and with a short last piece.
    for (std::size_t size : {std::size_t(1) << 20, (std::size_t(1) << 20) + 1}) {
        std::string content(size, '\0');
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte
        // 256 is 1. Pieces read twice or out of order are then more likely to change the digest.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + i / 251);
        EXPECT_EQ(digestOf(content).value(), updatecrypto::sha256Hex(content)) << size;
    }
    // A file that can't be read gives no digest, which is different from the digest of an empty
    // file.
    EXPECT_FALSE(UpdateRules::sha256Hex(folder + "/missing"));
    std::filesystem::remove_all(folder);
}

TEST(UpdateMessages, BuiltTexts)
{
    EXPECT_EQ(UpdateMessages::needsMacOS("14.1"), "Needs macOS 14.1 or later.");
    // The version is inserted as it is, so an empty one leaves two spaces in a row.
    EXPECT_EQ(UpdateMessages::needsMacOS(""), "Needs macOS  or later.");
    // Codes must match exactly. Other case, a trailing space, an empty code or an unknown one all
    // fall back to the general text.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"quit_timeout", "DEVEV took too long to quit, so nothing was changed."},
        {"move_old_failed",
         "DEVEV couldn't make room for the new version, so nothing was changed."},
        {"move_new_failed",
         "The new version couldn't be moved into place, so your current version was put back."},
        {"restore_failed", "The new version couldn't be moved into place."},
        {"QUIT_TIMEOUT", "Something stopped the update, so nothing was changed."},
        {"quit_timeout ", "Something stopped the update, so nothing was changed."},
        {"", "Something stopped the update, so nothing was changed."},
        {"none", "Something stopped the update, so nothing was changed."},
    };
    for (const auto &[code, text] : rows)
        EXPECT_EQ(UpdateMessages::helperReason(code), text) << code;
}

} // namespace
} // namespace devev
