/*
 * Checks the tidying at launch: cleanUp reads the result of the last install, deletes leftover
 * downloads unless a newer build is pending, and moves the previous version to the Trash.
 * Leftovers lays out an application, its siblings and an Updates folder, and fills an environment
 * whose Trash and log the tests can inspect. Result and pending files have to be written before
 * cleanUp is called; folder listings and log lines are compared afterwards. The last test covers
 * the text form of a result and the file names in use.
 */
#include "UpdateTestSupport.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateLaunch.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

using testing::listTree;
using testing::TempFolder;
using testing::writeFile;

// An application beside the leftovers of an install, in a test run whose Trash is a folder.
struct Leftovers
{
    Leftovers(std::int64_t runningBuild, const std::string &bundleName = "DEVEV.app")
    {
        env.bundlePath = (folder / "Apps" / bundleName).string();
        env.runningBuild = runningBuild;
        env.updatesDirectory = folder / "Updates";
        env.trashDirectory = folder / "Trash";
        const auto trash = env.trashDirectory;
        env.trashItem = [trash](const std::filesystem::path &item) -> Expected<bool, UpdateError> {
            auto moved = UpdateInstaller::moveIntoFolder(item, trash);
            if (!moved)
                return moved.failure();
            return true;
        };
        // Captures this, so the object must not be copied or moved once built; the tests make it
        // in place.
        env.log.write
            = [this](UpdateLog::Level, const std::string &text) { logged.push_back(text); };
        // Beside the running application lie a previous version, an update copy and an unrelated
        // application: the first belongs in the Trash, the second is deleted and the third must
        // stay.
        std::filesystem::create_directories(env.bundlePath);
        std::filesystem::create_directories(folder / "Apps/.DEVEV-previous-51-AAAA.app");
        std::filesystem::create_directories(folder / "Apps/.DEVEV-update-BBBB.app");
        std::filesystem::create_directories(folder / "Apps/Other.app");
        writeFile(folder / "Updates/DEVEV-2.1-52.dmg", "image");
        writeFile(folder / "Updates/staging-CCCC/update-helper.sh", "script");
        std::filesystem::create_directories(folder / "Updates/mnt-DDDD");
        writeFile(folder / "Updates/last-update.log", "12:00:00 waiting for DEVEV to quit\n");
        writeFile(folder / "Updates/notes.txt", "keep");
    }

    void pending(const std::string &json)
    {
        writeFile(folder / "Updates/pending-update.json", json);
    }
    void result(const std::string &json)
    {
        writeFile(folder / "Updates/last-update-result.json", json);
    }

    TempFolder folder;
    UpdateEnvironment env;
    std::vector<std::string> logged;
};

// What is left of the Updates folder after cleanUp. Neither list has last-update-result.json, so
// the result file goes in both cases, while the log and the unrelated notes.txt stay in both.
const std::vector<std::string> downloadsRemoved = {"last-update.log", "notes.txt"};
const std::vector<std::string> downloadsKept = {"DEVEV-2.1-52.dmg",
                                                "last-update.log",
                                                "mnt-DDDD",
                                                "notes.txt",
                                                "pending-update.json",
                                                "staging-CCCC",
                                                "staging-CCCC/update-helper.sh"};

// Build 52 is running and the pending manifest also names 52, so nothing newer is waiting and the
// downloads go. The previous version gets a readable name in the Trash in place of its hidden one.
TEST(UpdateLaunch, AfterAnInstallTheResultIsReturnedAndEverythingTidied)
{
    Leftovers leftovers(52);
    leftovers.result("{\"outcome\":\"installed\",\"from\":51,\"to\":52,\"reason\":\"none\"}\n");
    leftovers.pending("{\"build\":52,\"version\":\"2.1\"}");
    const auto result = UpdateLaunch::cleanUp(leftovers.env);
    EXPECT_EQ(result, (UpdateResult{UpdateResult::Outcome::installed, 51, 52, "none"}));
    EXPECT_EQ(listTree(leftovers.folder / "Updates"), downloadsRemoved);
    EXPECT_EQ(listTree(leftovers.folder / "Apps"),
              (std::vector<std::string>{"DEVEV.app", "Other.app"}));
    EXPECT_EQ(listTree(leftovers.folder / "Trash"), std::vector<std::string>{"DEVEV build 51.app"});
    EXPECT_EQ(leftovers.logged,
              (std::vector<std::string>{"last update: installed",
                                        "moved the previous version to the Trash"}));
}

// Build 51 still runs, so the pending 52 is newer and its image and staging folder are kept. The
// result is returned all the same, and its file is removed.
TEST(UpdateLaunch, AfterAFailedSwapThePendingUpdateIsKept)
{
    Leftovers leftovers(51);
    leftovers.result(
        "{\"outcome\":\"failed\",\"from\":51,\"to\":52,\"reason\":\"move_old_failed\"}\n");
    leftovers.pending("{\"build\":52}");
    const auto result = UpdateLaunch::cleanUp(leftovers.env);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UpdateResult::Outcome::failed);
    EXPECT_EQ(result->message(),
              "DEVEV couldn't make room for the new version, so nothing was changed.");
    EXPECT_EQ(listTree(leftovers.folder / "Updates"), downloadsKept);
}

TEST(UpdateLaunch, DownloadsGoUnlessAPendingBuildIsNewer)
{
    // The running build is 51, so a pending 52 keeps the downloads and 51 does not. 52.0 counts as
    // 52, but 51.5 is refused for its fraction although it is greater than 51. A build written as
    // text, or a file that cannot be parsed, is treated like no pending update at all.
    const std::vector<std::tuple<const char *, std::optional<std::string>, bool>> rows = {
        {"no pending manifest", std::nullopt, false},
        {"build as text", "{\"build\":\"52\"}", false},
        {"not an object", "[52]", false},
        {"unreadable", "{", false},
        {"same build", "{\"build\":51}", false},
        {"newer build", "{\"build\":52}", true},
        {"newer build as a whole float", "{\"build\":52.0}", true},
        {"fractional build", "{\"build\":51.5}", false},
    };
    for (const auto &[name, pending, kept] : rows) {
        Leftovers leftovers(51);
        if (pending)
            leftovers.pending(*pending);
        EXPECT_EQ(UpdateLaunch::cleanUp(leftovers.env), std::nullopt) << name;
        EXPECT_EQ(listTree(leftovers.folder / "Updates"), kept ? downloadsKept : downloadsRemoved)
            << name;
        EXPECT_EQ(leftovers.logged,
                  std::vector<std::string>{"moved the previous version to the Trash"})
            << name;
    }
}

TEST(UpdateLaunch, UnreadableResultIsDeletedAndLogged)
{
    // An unknown outcome, a build given as text, a missing reason and text that is not JSON: one
    // bad field is enough to reject the whole result.
    for (const char *bytes :
         {"{\"outcome\":\"done\",\"from\":51,\"to\":52,\"reason\":\"none\"}",
          "{\"outcome\":\"installed\",\"from\":\"51\",\"to\":52,\"reason\":\"none\"}",
          "{\"outcome\":\"installed\",\"from\":51,\"to\":52}", "not json"}) {
        Leftovers leftovers(52);
        leftovers.result(bytes);
        EXPECT_EQ(UpdateLaunch::cleanUp(leftovers.env), std::nullopt) << bytes;
        EXPECT_FALSE(std::filesystem::exists(leftovers.folder / "Updates/last-update-result.json"));
        ASSERT_FALSE(leftovers.logged.empty());
        EXPECT_EQ(leftovers.logged.front(), "last update: unreadable") << bytes;
    }
}

TEST(UpdateLaunch, OutsideAnApplicationFolderNothingIsTouched)
{
    // The name bin lacks the .app ending, which alone makes cleanUp leave everything in place, the
    // result file included.
    Leftovers leftovers(52, "bin");
    leftovers.result("{\"outcome\":\"installed\",\"from\":51,\"to\":52,\"reason\":\"none\"}");
    const auto before = listTree(leftovers.folder.path());
    EXPECT_EQ(UpdateLaunch::cleanUp(leftovers.env), std::nullopt);
    EXPECT_EQ(listTree(leftovers.folder.path()), before);
    EXPECT_TRUE(leftovers.logged.empty());
}

TEST(UpdateLaunch, StaleSiblingsNeverIncludeTheKeptApplication)
{
    for (const std::string keepSuffix : {"", "/", "/./"}) {
        TempFolder folder;
        const auto apps = folder / "Apps";
        std::filesystem::create_directories(apps / ".DEVEV-update-KEEP.app");
        std::filesystem::create_directories(apps / ".DEVEV-update-GONE.app");
        std::filesystem::create_directories(apps / ".DEVEV-previous-51-X.app");
        writeFile(apps / ".DEVEV-update-file", "not an app");
        // Spells the kept path in odd ways: the last suffix gives
        // folder//./Apps//.DEVEV-update-KEEP.app. A plain text comparison with a tidy path would
        // miss the match and delete the copy that has to stay.
        const std::string keeping
            = (folder.path().string() + "/" + keepSuffix + "Apps//.DEVEV-update-KEEP.app");
        UpdateInstaller::removeStaleSiblings(apps.string(), keeping, nullptr, {});
        EXPECT_EQ(listTree(apps),
                  (std::vector<std::string>{".DEVEV-previous-51-X.app", ".DEVEV-update-KEEP.app",
                                            ".DEVEV-update-file"}))
            << keeping;
    }
}

TEST(UpdateLaunch, FailedTrashMovesAreLoggedAndLeaveTheCopy)
{
    Leftovers leftovers(52);
    // Replaces the working move with one that fails. The copy must then stay where it was, and the
    // error's detail ends up after the colon in the log line.
    leftovers.env.trashItem = [](const std::filesystem::path &) -> Expected<bool, UpdateError> {
        return fail(UpdateError::file("Trash full"));
    };
    UpdateLaunch::cleanUp(leftovers.env);
    EXPECT_TRUE(std::filesystem::exists(leftovers.folder / "Apps/.DEVEV-previous-51-AAAA.app"));
    EXPECT_EQ(leftovers.logged, std::vector<std::string>{
                                    "couldn't move the previous version to the Trash: Trash full"});
}

TEST(UpdateResult, DecodeAndPlaces)
{
    const UpdateResult timeout{UpdateResult::Outcome::timeout, 51, 52, "quit_timeout"};
    EXPECT_EQ(UpdateResult::decode(timeout.encode()), timeout);
    EXPECT_EQ(UpdateResult::decode(
                  "{\"reason\":\"x\",\"extra\":1,\"to\":2,\"from\":1,\"outcome\":\"failed\"}"),
              (UpdateResult{UpdateResult::Outcome::failed, 1, 2, "x"}));
    // Outcome names are case-sensitive, builds must be whole numbers, a null reason is not
    // accepted as an empty one, and 18446744073709551615, which is 2 to the 64th minus 1, is too
    // large for a signed 64-bit build.
    for (const char *bad : {"{\"outcome\":\"Installed\",\"from\":1,\"to\":2,\"reason\":\"\"}",
                            "{\"outcome\":\"installed\",\"from\":1.5,\"to\":2,\"reason\":\"\"}",
                            "{\"outcome\":\"installed\",\"from\":1,\"to\":2,\"reason\":null}",
                            "{\"outcome\":\"installed\",\"from\":1,\"to\":18446744073709551615,"
                            "\"reason\":\"\"}"})
        EXPECT_FALSE(UpdateResult::decode(bad)) << bad;
    EXPECT_EQ(UpdateLaunch::diskImageURL("/u", "2.1", 52), "/u/DEVEV-2.1-52.dmg");
    EXPECT_EQ(UpdateLaunch::resultURL("/u"), "/u/last-update-result.json");
    EXPECT_EQ(UpdateLaunch::pendingManifestURL("/u"), "/u/pending-update.json");
}

} // namespace
} // namespace devev
