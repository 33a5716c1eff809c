/*
 * Checks how a file or folder on a volume reaches the Trash of that volume, and that links, other
 * accounts' folders and folders open to others are not used on the way. A table of planted Trash
 * folders is run on two roads, with the volume's top handed over or found from a mounted scratch
 * volume, and the folder tree is compared before and after. Further tests break the move off
 * before each of its changes, and try a bind mount and a whole application folder. Tests that
 * mount are skipped when the right to do so is refused.
 */
#include "StorageTestSupport.h"
#include "TrashTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "platform/Trash.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {
namespace {

using testing::folderTree;
using testing::HeldTestFolder;
using testing::makeFolder;
using testing::readBytes;
using testing::readTrashInfo;
using testing::withoutEntry;
using testing::writeBytes;

// The effective user, not the real one, since that is the account new files belong to; the Trash
// folders carry this number in their names.
QString userID()
{
    return QString::number(::geteuid());
}

// Where a volume's Trash takes the file, if it does.
enum class Landing { refused, ownTrash, sharedTrash };

// What another account (or an earlier accident) left in the volume's top folder before a sheet on
// it is deleted.
struct PlantedTrash
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char *what;
    bool needsAnotherAccount;
    std::function<void(const QString &top, const QString &uid)> plant;
    Landing landing;
};

// The target is stored as given, and a relative one is resolved from the folder the link lies in.
// The assertion leaves only this function, so a caller goes on after a failure.
void plantLink(const QString &target, const QString &at)
{
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// A folder of the user's that looks like a Trash, for links to lead to.
void makeUsersFolder(const QString &top)
{
    // Owned by the user, closed to others and complete with files and info: the folder has no
    // fault of its own, so a refusal can only come from the link that leads to it.
    makeFolder(top + QStringLiteral("/mine"), 0700);
    makeFolder(top + QStringLiteral("/mine/files"), 0700);
    makeFolder(top + QStringLiteral("/mine/info"), 0700);
}

// The mode is for the outer folder alone; files and info stay closed, so a row with an open mode
// tests that one folder.
void makeOwnTrash(const QString &trash, mode_t mode = 0700)
{
    makeFolder(trash, mode);
    makeFolder(trash + QStringLiteral("/files"), 0700);
    makeFolder(trash + QStringLiteral("/info"), 0700);
}

// Each row after the first departs from a plain volume in one respect. A bad own Trash is refused
// outright, as there is no other place on the volume to turn to; a bad shared one leads to the
// user's own Trash instead. The tests take rows by their index.
const PlantedTrash plantedTrashes[] = {
    {"NothingPlanted", false, [](const QString &, const QString &) {}, Landing::ownTrash},
    {"OwnTrashALinkToAFolderOfTheUsers", false,
     [](const QString &top, const QString &uid) {
         makeUsersFolder(top);
         plantLink(QStringLiteral("mine"), top + QStringLiteral("/.Trash-") + uid);
     },
     Landing::refused},
    {"OwnTrashAnotherAccountsFolder", true,
     [](const QString &top, const QString &uid) {
         makeOwnTrash(top + QStringLiteral("/.Trash-") + uid);
         testing::giveToAnotherAccount(top + QStringLiteral("/.Trash-") + uid);
     },
     Landing::refused},
    {"OwnTrashOpenToEveryAccount", false,
     [](const QString &top, const QString &uid) {
         // Whoever may write to a folder may rename or replace what lies in it, so closed folders
         // for files and info inside do not make up for an open one around them.
         makeOwnTrash(top + QStringLiteral("/.Trash-") + uid, 0777);
     },
     Landing::refused},
    {"OwnTrashOpenToItsGroup", false,
     [](const QString &top, const QString &uid) {
         // Access for the group alone, 0770, is already too much.
         makeOwnTrash(top + QStringLiteral("/.Trash-") + uid, 0770);
     },
     Landing::refused},
    {"FilesALink", false,
     [](const QString &top, const QString &uid) {
         makeUsersFolder(top);
         const QString trash = top + QStringLiteral("/.Trash-") + uid;
         makeFolder(trash, 0700);
         // Resolved from within the Trash folder, "../mine/files" leads to mine/files below the
         // top. The Trash folder itself is sound here, so the check has to reach its parts too.
         plantLink(QStringLiteral("../mine/files"), trash + QStringLiteral("/files"));
         makeFolder(trash + QStringLiteral("/info"), 0700);
     },
     Landing::refused},
    {"InfoALink", false,
     [](const QString &top, const QString &uid) {
         makeUsersFolder(top);
         const QString trash = top + QStringLiteral("/.Trash-") + uid;
         makeFolder(trash, 0700);
         makeFolder(trash + QStringLiteral("/files"), 0700);
         plantLink(QStringLiteral("../mine/info"), trash + QStringLiteral("/info"));
     },
     Landing::refused},
    {"InfoAnotherAccountsFolder", true,
     [](const QString &top, const QString &uid) {
         const QString trash = top + QStringLiteral("/.Trash-") + uid;
         makeOwnTrash(trash);
         // Only info changes hands; the Trash folder and its files folder stay the user's, so each
         // part has to be checked for its owner.
         testing::giveToAnotherAccount(trash + QStringLiteral("/info"));
     },
     Landing::refused},
    // The administrator's ".Trash" is taken only when sound; else the user's own one.
    {"SharedTrashWithoutTheStickyBit", false,
     [](const QString &top, const QString &uid) {
         // Without the sticky bit any account could rename or delete another's folder in here. The
         // user's folder inside is sound, so the missing bit alone decides.
         makeFolder(top + QStringLiteral("/.Trash"), 0777);
         makeOwnTrash(top + QStringLiteral("/.Trash/") + uid);
     },
     Landing::ownTrash},
    {"SharedTrashALink", false,
     [](const QString &top, const QString &uid) {
         // The link's target has the right mode and a sound folder for the user, so the row fails
         // only by .Trash being a link.
         makeFolder(top + QStringLiteral("/admin"), 01777);
         makeOwnTrash(top + QStringLiteral("/admin/") + uid);
         plantLink(QStringLiteral("admin"), top + QStringLiteral("/.Trash"));
     },
     Landing::ownTrash},
    {"UsersFolderInSharedTrashALink", false,
     [](const QString &top, const QString &uid) {
         makeUsersFolder(top);
         makeFolder(top + QStringLiteral("/.Trash"), 01777);
         plantLink(QStringLiteral("../mine"), top + QStringLiteral("/.Trash/") + uid);
     },
     Landing::ownTrash},
    {"UsersFolderInSharedTrashAnotherAccounts", true,
     [](const QString &top, const QString &uid) {
         makeFolder(top + QStringLiteral("/.Trash"), 01777);
         makeOwnTrash(top + QStringLiteral("/.Trash/") + uid);
         testing::giveToAnotherAccount(top + QStringLiteral("/.Trash/") + uid);
     },
     Landing::ownTrash},
    {"SoundSharedTrash", false,
     [](const QString &top, const QString &uid) {
         // Mode 01777 lets each account make its own folder here, while the sticky bit keeps
         // others from renaming or removing it.
         makeFolder(top + QStringLiteral("/.Trash"), 01777);
         makeOwnTrash(top + QStringLiteral("/.Trash/") + uid);
     },
     Landing::sharedTrash},
    {"SoundSharedTrashWithoutTheUsersFolder", false,
     [](const QString &top, const QString &) {
         // The user's folder does not exist yet, so the move has to make it, closed to others,
         // instead of falling back to the own Trash.
         makeFolder(top + QStringLiteral("/.Trash"), 01777);
     },
     Landing::sharedTrash},
};

// How the volume is had: a folder of the home volume given as its top (the checks, without a
// mount), or a tmpfs of its own, whose top the Trash finds from the file's folder (the whole road).
enum class Road { givenTop, mountedVolume };

// The parameter is an index into plantedTrashes and the road to take.
class VolumeTrashTest : public ::testing::TestWithParam<std::tuple<int, Road>>
{
protected:
    testing::TemporaryHome home;
    // The paths build on one another, so home, top, folder and sheet have to keep this order.
    QString top = home.path() + QStringLiteral("/volume");
    // The sheet lies two folders below the volume's top.
    QString folder = top + QStringLiteral("/shared/pages");
    QString sheet = folder + QStringLiteral("/sheet.txt");

    const PlantedTrash &planted() const { return plantedTrashes[std::get<0>(GetParam())]; }
    Road road() const { return std::get<1>(GetParam()); }

    // Makes only the top. A mount hides what lay at that place before, so the sheet and the
    // planted folders are made later, inside onVolume.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(top)); }

    // Runs the body on the volume; skips the test when none can be had.
    void onVolume(const std::function<void()> &body)
    {
        if (road() == Road::givenTop) {
            body();
            return;
        }
        // The skip leaves only this function, and an assertion in the body leaves only the body. A
        // test should therefore keep everything that depends on the volume inside the body.
        if (const auto refused = testing::onScratchVolume(top, body))
            GTEST_SKIP() << "a volume of its own needs the right to mount (" << *refused << ")";
    }

    // Deletes the sheet through the road under test.
    bool trashSheet()
    {
        // Only the path is given here, so moveToTrash has to find the volume's top by itself.
        if (road() == Road::mountedVolume)
            return moveToTrash(sheet);
        // Both folders are held in named objects, so they stay open until the move has returned.
        const HeldTestFolder heldFolder(folder);
        const HeldTestFolder heldTop(top);
        return moveToVolumeTrash(heldFolder.get(), QStringLiteral("sheet.txt"), heldTop.get());
    }
};

TEST_P(VolumeTrashTest, PlantedTrashFoldersAreNeverUsed)
{
    if (planted().needsAnotherAccount && ::geteuid() != 0)
        GTEST_SKIP() << "another account's folder is made only when the tests run as root";
    onVolume([&] {
        writeBytes(sheet, "deleted sheet");
        planted().plant(top, userID());
        // Taken after planting, so that the planted folders and links are part of what must not
        // change.
        const auto before = folderTree(top);

        const bool moved = trashSheet();
        const auto after = folderTree(top);

        EXPECT_FALSE(QFileInfo::exists(home.dataHome())) << "the home Trash is for its volume only";
        if (planted().landing == Landing::refused) {
            EXPECT_FALSE(moved);
            EXPECT_EQ(after, before) << "nothing made, written or moved";
            return;
        }
        ASSERT_TRUE(moved);
        // Relative to the top, like the sheet's own entry, so that it can be struck from both
        // trees. What remains must match, which also shows that a shared Trash passed over, or a
        // link's target, was left untouched.
        const std::string trash = planted().landing == Landing::sharedTrash
                                      ? ".Trash/" + userID().toStdString()
                                      : ".Trash-" + userID().toStdString();
        // Everything but the Trash taken is as it was, the sheet gone.
        EXPECT_EQ(withoutEntry(after, trash),
                  withoutEntry(withoutEntry(before, trash), "shared/pages/sheet.txt"));
        const QString taken = top + QLatin1Char('/') + QString::fromStdString(trash);
        EXPECT_EQ(readBytes(taken + QStringLiteral("/files/sheet.txt")), "deleted sheet");
        const auto info = readTrashInfo(taken + QStringLiteral("/info/sheet.txt.trashinfo"));
        ASSERT_TRUE(info.wellFormed);
        EXPECT_EQ(info.header, "[Trash Info]");
        EXPECT_EQ(info.path, "shared/pages/sheet.txt"); // from the volume's top
        // Exactly one entry in each folder: no half-written or temporary file stays behind.
        EXPECT_EQ(testing::folderEntries(taken + QStringLiteral("/files")),
                  QStringList{"sheet.txt"});
        EXPECT_EQ(testing::folderEntries(taken + QStringLiteral("/info")),
                  QStringList{"sheet.txt.trashinfo"});
        // lstat does not follow links, so a link in place of a folder would fail the directory
        // check. The mask 077 keeps the rights of group and others: 0700 leaves 0, while 0770
        // would leave 070.
        for (const QString &part :
             {taken, taken + QStringLiteral("/files"), taken + QStringLiteral("/info")}) {
            struct stat info
            { };
            ASSERT_EQ(::lstat(QFile::encodeName(part).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << part.toStdString();
            EXPECT_EQ(info.st_uid, ::geteuid()) << part.toStdString();
            EXPECT_EQ(info.st_mode & 077, 0u) << part.toStdString();
        }
    });
}

// The range follows the size of the table, so a new row is run on both roads without a change
// here.
INSTANTIATE_TEST_SUITE_P(Planted, VolumeTrashTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(plantedTrashes))),
                                            ::testing::Values(Road::givenTop, Road::mountedVolume)),
                         [](const auto &info) {
                             return std::string(plantedTrashes[std::get<0>(info.param)].what)
                                    + (std::get<1>(info.param) == Road::givenTop
                                           ? "_GivenTop"
                                           : "_MountedVolume");
                         });

// The process may end at any change in a volume's Trash too: the file is then where it was.
TEST(VolumeTrashFaults, AnEndAtEachChangeLeavesTheFileWhereItWas)
{
    testing::TemporaryHome home;
    const QString top = home.path() + QStringLiteral("/volume");
    const QString folder = top + QStringLiteral("/pages");
    const QString sheet = folder + QStringLiteral("/sheet.txt");
    // Each run starts from a fresh tree with just the sheet in it. The faults are installed after
    // that, so that setting the scene is not counted, and they are declared before the guard that
    // installs them, so that they outlive it.
    const auto trashOnce = [&](std::optional<long> end) {
        QDir(top).removeRecursively();
        writeBytes(sheet, "deleted sheet");
        FileSystemFaults faults;
        faults.endsBeforeChange = end;
        const ScopedFileSystemFaults installed(faults);
        const HeldTestFolder heldFolder(folder);
        const HeldTestFolder heldTop(top);
        const bool moved
            = moveToVolumeTrash(heldFolder.get(), QStringLiteral("sheet.txt"), heldTop.get());
        return std::make_pair(moved, faults.changesMade.load());
    };
    // A run without an end counts the changes, which gives the loop below its bound.
    const auto [movedWhole, changesOfAWholeMove] = trashOnce(std::nullopt);
    ASSERT_TRUE(movedWhole);
    // Guards the loop: were the steps no longer counted, it would run too few times and pass
    // without testing them.
    ASSERT_GE(changesOfAWholeMove,
              6); // .Trash-<uid>, files, info; the info file made, written; the move

    // Counted from 1, each run ends before the change of that number. With the six changes listed
    // above, 1 ends before any folder is made, and 6 ends with the info file written but the sheet
    // not yet moved.
    for (long end = 1; end <= changesOfAWholeMove; ++end) {
        SCOPED_TRACE(end);
        EXPECT_FALSE(trashOnce(end).first);
        EXPECT_EQ(readBytes(sheet), "deleted sheet");
        // Only here must no trace be left; later ends may leave parts of a Trash behind, as long
        // as the sheet stays.
        if (end == 1) {
            EXPECT_EQ(testing::folderEntries(top), QStringList{"pages"});
        }
    }
}

// A bind mount keeps its volume's device: its own root is still the top its files can be renamed
// within.
TEST(VolumeTrashTop, ABindMountsTopIsItsOwnRoot)
{
    testing::TemporaryHome home;
    const QString top = home.path() + QStringLiteral("/volume");
    ASSERT_TRUE(QDir().mkpath(top));
    const QString bound = top + QStringLiteral("/bound");
    const auto refused = testing::onScratchVolume(top, [&] {
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/inner/pages")));
        ASSERT_TRUE(QDir().mkpath(bound));
        // Shows inner a second time at bound, with the same device number as the volume around it.
        // Linux refuses a rename from one mount to another even on one file system, so a top found
        // by device number alone would lie too high.
        ASSERT_EQ(::mount(QFile::encodeName(top + QStringLiteral("/inner")).constData(),
                          QFile::encodeName(bound).constData(), nullptr, MS_BIND, nullptr),
                  0);
        writeBytes(bound + QStringLiteral("/pages/sheet.txt"), "deleted sheet");

        EXPECT_TRUE(moveToTrash(bound + QStringLiteral("/pages/sheet.txt")));
        const QString trash = bound + QStringLiteral("/.Trash-") + userID();
        EXPECT_EQ(readBytes(trash + QStringLiteral("/files/sheet.txt")), "deleted sheet");
        const auto info = readTrashInfo(trash + QStringLiteral("/info/sheet.txt.trashinfo"));
        ASSERT_TRUE(info.wellFormed);
        // Counted from the bind mount's root; from the outer top it would be
        // bound/pages/sheet.txt.
        EXPECT_EQ(info.path, "pages/sheet.txt");
        EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("/.Trash-") + userID()));
    });
    if (refused)
        GTEST_SKIP() << "a volume of its own needs the right to mount (" << *refused << ")";
}

// The updater's previous application folder goes the same way.
TEST(VolumeTrashFolders, AFolderOnAVolumeGoesToItsOwnTrashAndNeverThroughAPlantedOne)
{
    testing::TemporaryHome home;
    const QString top = home.path() + QStringLiteral("/volume");
    ASSERT_TRUE(QDir().mkpath(top));
    const QString previous = top + QStringLiteral("/Apps/.DEVEV-previous-51-B.app");
    const auto refused = testing::onScratchVolume(top, [&] {
        writeBytes(previous + QStringLiteral("/Contents/Info.plist"), "plist");
        // A link to a folder is not moved.
        plantLink(QStringLiteral(".DEVEV-previous-51-B.app"),
                  top + QStringLiteral("/Apps/link.app"));
        // The link leads to a folder that could be moved, so it is refused for being a link.
        EXPECT_FALSE(moveFolderToTrash(top + QStringLiteral("/Apps/link.app")));

        makeUsersFolder(top);
        plantLink(QStringLiteral("mine"), top + QStringLiteral("/.Trash-") + userID());
        const auto before = folderTree(top);
        EXPECT_FALSE(moveFolderToTrash(previous));
        // The failed attempt leaves the folder in place, and nothing has been put into mine
        // through the planted link.
        EXPECT_EQ(folderTree(top), before);

        // Removes the link itself and not the folder it leads to. The same call can then succeed,
        // which shows that the link was the reason for the refusal.
        ASSERT_TRUE(QFile::remove(top + QStringLiteral("/.Trash-") + userID()));
        // For a folder the answer is its new place, or nullopt on failure, not just true or false.
        const auto place = moveFolderToTrash(previous);
        const QString trash = top + QStringLiteral("/.Trash-") + userID();
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(*place, trash + QStringLiteral("/files/.DEVEV-previous-51-B.app"));
        EXPECT_EQ(readBytes(*place + QStringLiteral("/Contents/Info.plist")), "plist");
        EXPECT_FALSE(QFileInfo::exists(previous));
        const auto info
            = readTrashInfo(trash + QStringLiteral("/info/.DEVEV-previous-51-B.app.trashinfo"));
        ASSERT_TRUE(info.wellFormed);
        EXPECT_EQ(info.path, "Apps/.DEVEV-previous-51-B.app");
    });
    if (refused)
        GTEST_SKIP() << "a volume of its own needs the right to mount (" << *refused << ")";
}

} // namespace
} // namespace devev::platform
