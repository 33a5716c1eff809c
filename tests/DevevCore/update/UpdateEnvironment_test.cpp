#include "UpdateTestSupport.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>
#include <sstream>

namespace devev {
namespace {

using testing::TempFolder;

BundleInfo devevBundle(const std::string &identifier = UpdateEnvironment::bundleIdentifier,
                       const std::string &path = "/home/me/Downloads/DEVEV.app")
{
    BundleInfo bundle;
    bundle.bundlePath = path;
    bundle.isBundle = true;
    bundle.info = {{"CFBundleIdentifier", identifier},
                   {"CFBundleShortVersionString", "2.0"},
                   {"CFBundleVersion", "51"}};
    return bundle;
}

UpdatePlatform testPlatform()
{
    UpdatePlatform platform;
    platform.homeFolder = "/home/me";
    platform.cachesFolder = "/home/me/.cache";
    platform.userTrashFolder = "/home/me/.local/share/Trash";
    return platform;
}

struct Live
{
    UpdateEnvironment env;
    std::string errors;
};

Live live(const EnvironmentMap &variables, std::vector<std::string> arguments = {"DEVEV"},
          const BundleInfo &bundle = devevBundle())
{
    std::ostringstream errors;
    UpdateEnvironment env
        = UpdateEnvironment::live(arguments, variables, bundle, testPlatform(), errors);
    return {std::move(env), errors.str()};
}

const std::string validKey = testing::testPublicKeyBase64();

TEST(UpdateEnvironment, DisabledReasonsAndFeed)
{
    struct Row
    {
        const char *name;
        EnvironmentMap variables;
        std::vector<std::string> arguments;
        std::string identifier;
        std::optional<std::string> reason;
        std::string feed;
    };
    const std::string defaultFeed = UpdateEnvironment::defaultFeed();
    const std::string id = UpdateEnvironment::bundleIdentifier;
    const std::vector<Row> rows = {
        {"plain run", {}, {"DEVEV"}, id, std::nullopt, defaultFeed},
        {"offline 0", {{"DEVEV_OFFLINE", "0"}}, {"DEVEV"}, id, "offline", defaultFeed},
        {"offline empty", {{"DEVEV_OFFLINE", ""}}, {"DEVEV"}, id, "offline", defaultFeed},
        {"check run over offline",
         {{"DEVEV_OFFLINE", ""}},
         {"DEVEV", "--launch-check"},
         id,
         "check run",
         defaultFeed},
        {"snapshot", {}, {"DEVEV", "--snapshot", "x.png"}, id, "check run", defaultFeed},
        {"empty data folder is no test mode",
         {{"DEVEV_DATA_DIR", ""}, {"DEVEV_UPDATE_FEED", "file:///f.json"}},
         {"DEVEV"},
         id,
         std::nullopt,
         defaultFeed},
        {"test mode without a feed",
         {{"DEVEV_DATA_DIR", "/d"}},
         {"DEVEV"},
         id,
         "test mode without a feed",
         defaultFeed},
        {"test mode, unparsable feed",
         {{"DEVEV_DATA_DIR", "/d"}, {"DEVEV_UPDATE_FEED", "a b"}},
         {"DEVEV"},
         id,
         "test mode without a feed",
         defaultFeed},
        {"test mode with a feed, other bundle",
         {{"DEVEV_DATA_DIR", "/d"}, {"DEVEV_UPDATE_FEED", "file:///f.json"}},
         {"DEVEV"},
         "org.example.other",
         "not the DEVEV bundle",
         "file:///f.json"},
        {"test mode, offline, no feed",
         {{"DEVEV_DATA_DIR", "/d"}, {"DEVEV_OFFLINE", "1"}},
         {"DEVEV"},
         id,
         "offline",
         defaultFeed},
        {"no identifier", {}, {"DEVEV"}, "", "not the DEVEV bundle", defaultFeed},
    };
    for (const Row &row : rows) {
        const Live result = live(row.variables, row.arguments, devevBundle(row.identifier));
        EXPECT_EQ(result.env.disabledReason, row.reason) << row.name;
        EXPECT_EQ(result.env.feedURL, row.feed) << row.name;
    }
}

TEST(UpdateEnvironment, RunningApplicationAndFolders)
{
    const Live normal = live({});
    EXPECT_FALSE(normal.env.testMode);
    EXPECT_EQ(normal.env.runningVersion, "2.0");
    EXPECT_EQ(normal.env.runningBuild, 51);
    EXPECT_EQ(normal.env.bundleID, UpdateEnvironment::bundleIdentifier);
    EXPECT_EQ(normal.env.bundlePath, "/home/me/Downloads/DEVEV.app");
    EXPECT_EQ(normal.env.updatesDirectory, "/home/me/.cache/DEVEV/Updates");
    EXPECT_EQ(normal.env.trashDirectory, "/home/me/.local/share/Trash");
    EXPECT_EQ(normal.env.relaunchCommand, std::vector<std::string>{"devev_open"});
    EXPECT_TRUE(normal.env.relaunchArguments.empty());
    EXPECT_FALSE(normal.env.demoPublicKeyBase64);
    EXPECT_EQ(normal.env.osVersion.major, 13);

    const Live test = live({{"DEVEV_DATA_DIR", "/data"}, {"DEVEV_UPDATE_FEED", "file:///f"}});
    EXPECT_TRUE(test.env.testMode);
    EXPECT_EQ(test.env.updatesDirectory, "/data/Updates");
    EXPECT_EQ(test.env.trashDirectory, "/data/Trash");
    const Live trash = live({{"DEVEV_DATA_DIR", "/data"}, {"DEVEV_UPDATE_TRASH", "/bin/t"}});
    EXPECT_EQ(trash.env.trashDirectory, "/bin/t");

    BundleInfo sparse = devevBundle();
    sparse.info.erase("CFBundleShortVersionString");
    sparse.info["CFBundleVersion"] = "4.2";
    const Live missing = live({}, {"DEVEV"}, sparse);
    EXPECT_EQ(missing.env.runningVersion, "");
    EXPECT_EQ(missing.env.runningBuild, 0);
}

TEST(UpdateEnvironment, TestKey)
{
    const EnvironmentMap testRun
        = {{"DEVEV_DATA_DIR", "/data"}, {"DEVEV_UPDATE_FEED", "file:///feed.json"}};
    const auto with = [&](EnvironmentMap extra) {
        EnvironmentMap variables = testRun;
        variables.merge(extra);
        return variables;
    };
    const std::string key31 = updatecrypto::encodeBase64(std::string(31, 'k'));
    struct Row
    {
        const char *name;
        EnvironmentMap variables;
        std::string bundlePath;
        std::string refusal; // empty: accepted or silently absent
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"no key", testRun, "/home/me/DEVEV.app", "", false},
        {"normal run",
         {{"DEVEV_UPDATE_TEST_KEY", validKey}},
         "/home/me/DEVEV.app",
         "it needs isolated test mode (DEVEV_DATA_DIR)",
         false},
        {"no feed",
         {{"DEVEV_DATA_DIR", "/data"}, {"DEVEV_UPDATE_TEST_KEY", validKey}},
         "/home/me/DEVEV.app",
         "it needs DEVEV_UPDATE_FEED",
         false},
        {"31 bytes", with({{"DEVEV_UPDATE_TEST_KEY", key31}}), "/home/me/DEVEV.app",
         "not a 32 byte base64 key", false},
        {"padded key", with({{"DEVEV_UPDATE_TEST_KEY", " " + validKey}}), "/home/me/DEVEV.app",
         "not a 32 byte base64 key", false},
        {"user Applications", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}),
         "/home/me/Applications/DEVEV.app",
         "the app is in an Applications folder; run a copy from elsewhere", false},
        {"system Applications", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}),
         "/tmp/../Applications/./DEVEV.app",
         "the app is in an Applications folder; run a copy from elsewhere", false},
        {"opt", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}), "/opt/devev/DEVEV.app",
         "the app is in an Applications folder; run a copy from elsewhere", false},
        {"usr", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}), "/usr/lib/devev/DEVEV.app",
         "the app is in an Applications folder; run a copy from elsewhere", false},
        {"usr by a way round", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}),
         "/home/../usr/local/DEVEV.app",
         "the app is in an Applications folder; run a copy from elsewhere", false},
        {"usrlocal lookalike", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}), "/usrx/DEVEV.app", "",
         true},
        {"Applications2", with({{"DEVEV_UPDATE_TEST_KEY", validKey}}), "/Applications2/DEVEV.app",
         "", true},
    };
    for (const Row &row : rows) {
        const Live result = live(row.variables, {"DEVEV"}, devevBundle("x", row.bundlePath));
        const std::string expectedErrors
            = row.refusal.empty() ? "" : "DEVEV_UPDATE_TEST_KEY ignored: " + row.refusal + "\n";
        EXPECT_EQ(result.errors, expectedErrors) << row.name;
        EXPECT_EQ(result.env.demoPublicKeyBase64.has_value(), row.accepted) << row.name;
    }
}

TEST(UpdateEnvironment, TestRelaunchCarriesTheTestVariables)
{
    const Live result = live({{"DEVEV_DATA_DIR", "/data dir"},
                              {"DEVEV_UPDATE_FEED", "file:///feed.json"},
                              {"DEVEV_UPDATE_TEST_KEY", validKey},
                              {"DEVEV_UPDATE_TRASH", "/trash"},
                              {"DEVEV_OFFLINE", ""}});
    EXPECT_EQ(result.env.demoPublicKeyBase64, validKey);
    EXPECT_EQ(result.env.relaunchCommand,
              (std::vector<std::string>{"devev_open", "-n", "--env", "DEVEV_DATA_DIR=/data dir",
                                        "--env", "DEVEV_UPDATE_FEED=file:///feed.json", "--env",
                                        "DEVEV_UPDATE_TEST_KEY=" + validKey, "--env",
                                        "DEVEV_OFFLINE=", "--env", "DEVEV_UPDATE_TRASH=/trash"}));
    EXPECT_TRUE(result.env.relaunchArguments.empty());
}

TEST(UpdateEnvironment, AllowedAddresses)
{
    UpdateEnvironment env;
    for (bool testMode : {false, true}) {
        env.testMode = testMode;
        EXPECT_TRUE(env.allows("HTTPS://roravazivav.com/devev/update.json"));
        EXPECT_FALSE(env.allows("http://roravazivav.com/devev/update.json"));
        EXPECT_FALSE(env.allows("/devev/update.json"));
        EXPECT_EQ(env.allows("file:///tmp/update.json"), testMode);
    }
}

TEST(UpdateTrash, Names)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a/.DEVEV-previous-52-0C6F7C1E-8F6B-4E55-9E7D-2B1C3D4E5F60.app", "DEVEV build 52"},
        {"/a/.DEVEV-previous-x-0C6F.app", "DEVEV-previous-x-0C6F"},
        {"/a/.DEVEV-update-0C6F.app", "DEVEV-update-0C6F"},
        {"/a/DEVEV.app", "DEVEV"},
        {"/a/DEVEV.app/", "DEVEV"},
    };
    for (const auto &[path, name] : rows)
        EXPECT_EQ(UpdateInstaller::trashName(path), name) << path;

    TempFolder folder;
    EXPECT_EQ(UpdateInstaller::uniqueName("DEVEV build 52", folder.path()),
              folder / "DEVEV build 52.app");
    std::filesystem::create_directory(folder / "DEVEV build 52.app");
    EXPECT_EQ(UpdateInstaller::uniqueName("DEVEV build 52", folder.path()),
              folder / "DEVEV build 52 2.app");
    std::filesystem::create_symlink("nowhere", folder / "DEVEV build 52 2.app");
    EXPECT_EQ(UpdateInstaller::uniqueName("DEVEV build 52", folder.path()),
              folder / "DEVEV build 52 3.app");
}

TEST(UpdateTrash, MovingIntoATestTrashFolder)
{
    TempFolder folder;
    const auto trash = folder / "not/yet/Trash";
    for (int i = 0; i < 2; ++i)
        std::filesystem::create_directories(folder / ("copy" + std::to_string(i))
                                            / ".DEVEV-previous-52-AAAA.app");
    const auto first
        = UpdateInstaller::moveIntoFolder(folder / "copy0/.DEVEV-previous-52-AAAA.app", trash);
    const auto second
        = UpdateInstaller::moveIntoFolder(folder / "copy1/.DEVEV-previous-52-AAAA.app", trash);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, trash / "DEVEV build 52.app");
    EXPECT_EQ(*second, trash / "DEVEV build 52 2.app");
    EXPECT_TRUE(std::filesystem::is_directory(*second));
    EXPECT_FALSE(UpdateInstaller::moveIntoFolder(folder / "missing.app", trash));
}

TEST(UpdateTrash, UserTrashRenamesTheItemAndItsInfoFile)
{
    TempFolder folder;
    const auto files = folder / "Trash/files";
    const auto info = folder / "Trash/info";
    std::filesystem::create_directories(files);
    std::filesystem::create_directories(info);
    std::filesystem::create_directory(folder / ".DEVEV-previous-51-B.app");
    // Moves the way a freedesktop Trash does: the item under its own name, plus an info file.
    const UserTrashMover mover = [&](const std::filesystem::path &item)
        -> Expected<std::optional<std::filesystem::path>, UpdateError> {
        const auto where = files / item.filename();
        std::filesystem::rename(item, where);
        testing::writeFile(info / (item.filename().string() + ".trashinfo"), "[Trash Info]\n");
        return std::optional(where);
    };
    const auto moved = UpdateInstaller::moveToUserTrash(folder / ".DEVEV-previous-51-B.app", mover);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, files / "DEVEV build 51.app");
    EXPECT_TRUE(std::filesystem::exists(info / "DEVEV build 51.app.trashinfo"));
    EXPECT_FALSE(std::filesystem::exists(info / ".DEVEV-previous-51-B.app.trashinfo"));

    const UserTrashMover failing = [](const std::filesystem::path &)
        -> Expected<std::optional<std::filesystem::path>, UpdateError> {
        return fail(UpdateError::file("no Trash"));
    };
    EXPECT_FALSE(UpdateInstaller::moveToUserTrash(folder / "x.app", failing));
    EXPECT_FALSE(UpdateInstaller::moveToUserTrash(folder / "x.app", nullptr));
}

TEST(UpdateTrash, FreeSpaceOfAVolume)
{
    TempFolder folder;
    const auto free = UpdateInstaller::availableCapacity(folder.path());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    EXPECT_FALSE(UpdateInstaller::availableCapacity(folder / "missing/deeper"));
}

} // namespace
} // namespace devev
