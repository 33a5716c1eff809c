/*
 * Tests of three platform services: the named socket by which a second launch reaches the running
 * one, the facts read from an application's Info.plist, and the display preferences. The socket
 * and folder tests build what they need in a temporary folder of their own, so no test depends on
 * another's files. Within a test the order matters: a name is asked before anyone listens and
 * again afterwards, and one Info.plist is read, rewritten and finally removed. The preferences are
 * worked out from plain values passed in, so their table needs no real desktop.
 */
#include "platform/BundleInfo.h"
#include "platform/DesktopAccessibility.h"
#include "platform/SingleInstance.h"
#include "testsupport/ui/ReopenSocket.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

using platform::BundleInfo;
using platform::SingleInstance;

TEST(SingleInstanceServer, ASecondLaunchReachesTheFirstAndAsksForItsWindow)
{
    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");

    EXPECT_FALSE(SingleInstance::askToReopen(name, 200)); // nobody listens yet

    SingleInstance first;
    ASSERT_TRUE(first.listen(name));
    // The spy is attached before the first request, so its count starts at zero. Going from 1 to 2
    // shows that requests are not merged and that the listener still serves after its first one.
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    EXPECT_TRUE(askFromAnotherThread(name));
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_TRUE(askFromAnotherThread(name));
    EXPECT_EQ(reopened.count(), 2);

    // While the first lives nobody else takes its name.
    SingleInstance second;
    EXPECT_FALSE(second.listen(name));
    EXPECT_FALSE(second.isListening());
}

TEST(SingleInstanceServer, ARequestThatIsNotOursIsRefusedWithoutAWindow)
{
    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");
    SingleInstance first;
    ASSERT_TRUE(first.listen(name));
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    // An empty and a null QByteArray compare equal, so this checks that no bytes came back,
    // however the exchange ended.
    EXPECT_EQ(besideTheEventLoop([&] { return exchange(name, "quit\n"); }), QByteArray());
    EXPECT_EQ(reopened.count(), 0);
}

TEST(SingleInstanceServer, TheSocketOfAnInstanceThatIsGoneIsTakenOver)
{
    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");
    {
        // A socket file without a listener, as a crashed run leaves it.
        QFile stale(name);
        // Opening for writing is enough to create the empty file, and the end of the block closes
        // it before anyone listens on that path.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance;
    EXPECT_TRUE(instance.listen(name));
    // Listening without an error is not enough: the name taken over must also lead callers to the
    // new instance.
    EXPECT_TRUE(askFromAnotherThread(name));
}

TEST(BundleInfoPlist, ReadsStringsOfTheTopDictionaryOnly)
{
    // The text starts right after the opening parenthesis because an XML declaration may not
    // follow a line break. The nested version 999 stands before the outer 57, so a search that
    // ignored depth would return 999.
    const QByteArray plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleName</key><string>DEVEV</string>
    <key>Nested</key>
    <dict><key>CFBundleVersion</key><string>999</string></dict>
    <key>CFBundleShortVersionString</key>
    <string>1.4.2</string>
    <key>LSRequiresNative</key><true/>
    <key>Count</key><integer>3</integer>
    <key>CFBundleVersion</key><string>57</string>
    <key>Escaped</key><string>a &amp; b</string>
</dict>
</plist>)";
    struct Row
    {
        const char *key;
        // No value stands both for a missing key and for one whose value is not a string, such as
        // the integer 3 of Count.
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"CFBundleName", "DEVEV"}, {"CFBundleShortVersionString", "1.4.2"},
        {"CFBundleVersion", "57"}, {"Escaped", "a & b"},
        {"Count", std::nullopt},   {"LSRequiresNative", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(platform::plistString(plist, row.key), row.expected);
    }
    // The text breaks off inside the value: the "x" already seen must not be returned as a partial
    // result.
    EXPECT_EQ(platform::plistString("<plist><dict><key>A</key><string>x", "A"), std::nullopt);
    EXPECT_EQ(platform::plistString("not xml at all", "A"), std::nullopt);
}

TEST(BundleInfoFolder, AnInstalledCopyReadsItsInformationAndABareBinaryIsADevelopmentBuild)
{
    QTemporaryDir scratch;
    const QString contents = scratch.filePath("DEVEV.app/Contents");
    QDir().mkpath(contents + "/MacOS");
    writeFileText(contents + "/Info.plist",
                  "<plist><dict><key>CFBundleShortVersionString</key><string>2.0</string>"
                  "<key>CFBundleVersion</key><string>61</string>"
                  "<key>CFBundleIdentifier</key><string>local.roravazivav.devev</string>"
                  "</dict></plist>");

    // No executable is created at this path, so the result rests on the path and the list: the
    // bundle is the folder that holds Contents.
    const BundleInfo installed = BundleInfo::forExecutable(contents + "/MacOS/DEVEV");
    EXPECT_EQ(installed.version, "2.0");
    EXPECT_EQ(installed.build, 61);
    EXPECT_EQ(installed.identifier, "local.roravazivav.devev");
    EXPECT_EQ(installed.bundlePath, scratch.filePath("DEVEV.app"));
    EXPECT_EQ(installed.resourcesPath, contents + "/Resources");
    EXPECT_TRUE(installed.isBundled());

    const BundleInfo bare = BundleInfo::forExecutable(scratch.filePath("build/src/DEVEV/DEVEV"));
    EXPECT_EQ(bare.version, "dev");
    EXPECT_EQ(bare.build, 0);
    // The identifier equals the installed one, so it cannot tell the two kinds of build apart;
    // isBundled() does.
    EXPECT_EQ(bare.identifier, "local.roravazivav.devev");
    EXPECT_FALSE(bare.isBundled());

    // The build number is read as the updater reads it: text that is not a whole number is 0.
    for (const auto &[text, build] : std::vector<std::pair<QString, std::int64_t>>{
             {"sixty", 0}, {" 42", 0}, {"4.2", 0}, {"+42", 42}, {"-3", -3}}) {
        writeFileText(contents + "/Info.plist", "<plist><dict><key>CFBundleVersion</key><string>"
                                                    + text + "</string></dict></plist>");
        // A sign is accepted but a leading space is not, and "4.2" gives 0 rather than 4. Each
        // call must read the list afresh, since the path stays the same.
        EXPECT_EQ(BundleInfo::forExecutable(contents + "/MacOS/DEVEV").build, build)
            << text.toStdString();
    }
    // A folder without its list is no installed copy.
    QFile::remove(contents + "/Info.plist");
    // The folders are all still there, so the list alone decides.
    EXPECT_FALSE(BundleInfo::forExecutable(contents + "/MacOS/DEVEV").isBundled());

    // This test program is no installed copy.
    EXPECT_EQ(BundleInfo::current().version, "dev");
}

TEST(DisplayPreferences, FollowTheDesktopUnlessTheVariablesSayZeroOrOne)
{
    using platform::DesktopReading;
    using platform::DisplayPreferences;
    struct Row
    {
        // The first value tells of compositing and the second of animations, while the expected
        // pair says what to reduce, so false on the left becomes true on the right. An unset value
        // reduces nothing.
        DesktopReading desktop;
        std::map<std::string, std::string> env;
        DisplayPreferences expected;
    };
    const Row rows[] = {
        {{}, {}, {false, false}},
        {{false, std::nullopt}, {}, {true, false}}, // no compositor: solid windows
        {{true, std::nullopt}, {}, {false, false}},
        {{std::nullopt, false}, {}, {false, true}}, // animations off: reduce motion
        {{std::nullopt, true}, {}, {false, false}},
        {{false, false},
         {{"DEVEV_REDUCE_TRANSPARENCY", "0"}, {"DEVEV_REDUCE_MOTION", "0"}},
         {false, false}},
        {{true, true},
         {{"DEVEV_REDUCE_TRANSPARENCY", "1"}, {"DEVEV_REDUCE_MOTION", "1"}},
         {true, true}},
        {{false, false},
         {{"DEVEV_REDUCE_TRANSPARENCY", "yes"}, {"DEVEV_REDUCE_MOTION", ""}},
         {true, true}},
        {{}, {{"DEVEV_REDUCE_TRANSPARENCY", "1 "}}, {false, false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.env));
        // Only the exact texts "0" and "1" override the desktop: "yes" and an empty text leave its
        // answer standing, and "1 " with its trailing space counts for nothing.
        EXPECT_EQ(platform::displayPreferences(row.desktop, row.env), row.expected);
    }
}

TEST(DisplayPreferences, TheOffscreenDisplaySaysNothing)
{
    platform::DesktopAccessibility desktop;
    desktop.refresh();
    // Unknown must stay distinct from false, which would ask for solid windows.
    EXPECT_FALSE(desktop.reading().compositing.has_value());
}

} // namespace
} // namespace devev::testing
