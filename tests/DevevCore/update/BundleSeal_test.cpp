/*
 * Exercises the seal over an application folder, the property list reader and writer, and the
 * identity read from Info.plist. The seal tests build a small bundle in a temporary folder, seal
 * it, alter one thing and expect verification to turn from success to failure. The same bundle
 * builder serves the identity test, which then overwrites Info.plist with text from the property
 * list writer, so that test depends on writer and reader agreeing.
 */
#include "UpdateTestSupport.h"
#include "update/BundleInfo.h"
#include "update/BundleSeal.h"
#include "update/PropertyList.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace devev {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Returns an unsealed bundle; a caller that wants to verify it has to seal it first. The folder
// must outlive the returned path, which points inside it.
std::filesystem::path makeBundle(const TempFolder &folder)
{
    const auto app = folder / "DEVEV.app";
    writeFile(app / "Contents/Info.plist", plist::write({{"CFBundleIdentifier", "x"}}));
    writeFile(app / "Contents/MacOS/DEVEV", "#!/bin/sh\n");
    ::chmod((app / "Contents/MacOS/DEVEV").c_str(), 0755);
    writeFile(app / "Contents/Resources/AboutClick.gif", "GIF89a");
    return app;
}

TEST(BundleSeal, AcceptsTheSealedFolderAndRejectsEveryChange)
{
    using Change = std::function<void(const std::filesystem::path &)>;
    // The first row swaps a newline for a carriage return, so the length stays the same and a size
    // check alone would miss it. The mode row leaves the content alone. The pipe has no writer, so
    // a verifier that simply opened it for reading would block instead of failing.
    const std::vector<std::pair<const char *, Change>> rows = {
        {"one byte of the executable",
         [](const auto &app) { writeFile(app / "Contents/MacOS/DEVEV", "#!/bin/sh\r"); }},
        {"executable bit dropped",
         [](const auto &app) { ::chmod((app / "Contents/MacOS/DEVEV").c_str(), 0644); }},
        {"file added", [](const auto &app) { writeFile(app / "Contents/extra", ""); }},
        {"file removed",
         [](const auto &app) {
             std::filesystem::remove(app / "Contents/Resources/AboutClick.gif");
         }},
        {"symbolic link added",
         [](const auto &app) { std::filesystem::create_symlink("/bin/sh", app / "Contents/sh"); }},
        {"folder link added",
         [](const auto &app) { std::filesystem::create_directory_symlink("/etc", app / "etc"); }},
        {"fifo added", [](const auto &app) { ::mkfifo((app / "Contents/pipe").c_str(), 0644); }},
        {"seal removed",
         [](const auto &app) { std::filesystem::remove(app / BundleSeal::sealPath); }},
        {"seal unreadable", [](const auto &app) { writeFile(app / BundleSeal::sealPath, "{"); }},
    };
    for (const auto &[name, change] : rows) {
        // A new folder for each row keeps one change from hiding the effect of the next.
        TempFolder folder;
        const auto app = makeBundle(folder);
        ASSERT_TRUE(BundleSeal::seal(app));
        const auto before = BundleSeal::verify(app);
        // The error is read only when the expectation fails, because the streamed part is not
        // evaluated on success; a successful result has no error to read.
        EXPECT_TRUE(before) << name << ": " << before.error().detail;
        change(app);
        EXPECT_FALSE(BundleSeal::verify(app)) << name;
    }
}

TEST(BundleSeal, RefusesToSealALink)
{
    TempFolder folder;
    const auto app = makeBundle(folder);
    // The link's target exists, so the refusal is about the link itself and not about a broken
    // path.
    std::filesystem::create_symlink("/bin/sh", app / "Contents/sh");
    EXPECT_FALSE(BundleSeal::seal(app));
}

TEST(PropertyList, ReadsTextKeysAndMarksOtherValues)
{
    // Covers both numeric character forms: hexadecimal 263A gives the symbol and decimal 65 gives
    // the letter A.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
  <key>CFBundleIdentifier</key><string>local.roravazivav.devev</string>
  <key>CFBundleName</key><string>A &amp; B &#x263A; &#65;</string>
  <key>Empty</key><string/>
  <key>Number</key><integer>42</integer>
  <key>Nested</key><dict><key>a</key><array><string>x</string><true/></array></dict>
</dict>
</plist>
)";
    const auto dictionary = plist::parse(xml);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->at("CFBundleIdentifier"), "local.roravazivav.devev");
    EXPECT_EQ(dictionary->at("CFBundleName"), "A & B \u263A A");
    EXPECT_EQ(dictionary->at("Empty"), "");
    // The key is kept with an empty optional, which sets a value that is not text apart from a
    // missing key, for which at() would throw, and from the empty text above.
    EXPECT_EQ(dictionary->at("Number"), std::nullopt);
    EXPECT_EQ(dictionary->at("Nested"), std::nullopt);

    // The key and the value both hold characters that XML reserves, so the round trip fails unless
    // each side is escaped and decoded.
    const std::map<std::string, std::string> texts = {{"a<b", "x & y"}, {"CFBundleVersion", "52"}};
    const auto round = plist::parse(plist::write(texts));
    ASSERT_TRUE(round);
    EXPECT_EQ(round->at("a<b"), "x & y");
    EXPECT_EQ(round->at("CFBundleVersion"), "52");

    for (const char *bad : {"", "bplist00", "<plist><array></array></plist>",
                            "<plist><dict><key>a</key></dict></plist>",
                            "<plist><dict><key>a</key><string>x</dict></plist>",
                            "<plist><dict></dict></plist>trailing"})
        EXPECT_FALSE(plist::parse(bad)) << bad;
}

TEST(BundleInfo, ReadsTheRunningFolderAndFallsBackOutsideOne)
{
    TempFolder folder;
    const auto app = makeBundle(folder);
    writeFile(app / "Contents/Info.plist",
              plist::write({{"CFBundleIdentifier", "local.roravazivav.devev"},
                            {"CFBundleShortVersionString", "2.1"},
                            {"CFBundleVersion", "52"}}));
    // The bundle path is three levels above the executable: DEVEV, MacOS and Contents are
    // stripped.
    const BundleInfo inside = BundleInfo::forExecutable(app / "Contents/MacOS/DEVEV");
    EXPECT_TRUE(inside.isBundle);
    EXPECT_EQ(inside.bundlePath, app.string());
    EXPECT_EQ(inside.identifier(), "local.roravazivav.devev");
    EXPECT_EQ(inside.version(), "2.1");
    EXPECT_EQ(inside.build(), 52);

    // This path was not created, so the answer comes from the shape of the path. Without a bundle
    // around it, the executable's own folder stands in as the bundle path.
    const BundleInfo outside = BundleInfo::forExecutable(folder / "bin/DEVEV");
    EXPECT_FALSE(outside.isBundle);
    EXPECT_EQ(outside.bundlePath, (folder / "bin").string());
    EXPECT_EQ(outside.version(), "dev");
    EXPECT_EQ(outside.build(), 0);
    EXPECT_EQ(outside.identifier(), "");

    // This test program is no application folder.
    const BundleInfo running = BundleInfo::running();
    EXPECT_FALSE(running.isBundle);
    EXPECT_EQ(running.version(), "dev");
    EXPECT_EQ(running.build(), 0);
}

TEST(BundleInfo, BuildNumberText)
{
    // The whole text must be a number, so 42a gives 0 and not 42. One past the largest 64-bit
    // value also gives 0 instead of being clamped, which makes it equal to a missing build.
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> rows = {
        {"42", 42},
        {"+42", 42},
        {"-3", -3},
        {"007", 7},
        {"42a", 0},
        {"4.2", 0},
        {" 42", 0},
        {"", 0},
        {"+", 0},
        {std::nullopt, 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(bundleBuildNumber(text), expected) << text.value_or("(missing)");
}

} // namespace
} // namespace devev
