/*
 * Checks the takeover of an older product's data folder and settings, from the decision to run at
 * all up to a whole launch. The folder tests call migrateData with real file operations, or with
 * StagedFiles, which fails chosen steps so that the fallbacks from move to copy and from copy to
 * an empty folder are reached. The settings tests write the old domain as a JSON file and read the
 * new one back through UserDefaults. Each test that touches the disk has its own TemporaryHome, so
 * nothing carries over from one to the next.
 */
#include "StorageTestSupport.h"
#include "storage/LegacyMigration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using namespace LegacyMigration;
using Json = nlohmann::json;
using testing::readBytes;
using testing::writeBytes;

// One row of the table below: the three inputs of shouldRun and the answer expected.
struct ShouldRunCase
{
    const char *name;
    ProcessEnvironment env;
    std::vector<std::string> arguments;
    // nullopt stands for a process without a bundle identifier.
    std::optional<std::string> bundleID;
    bool runs;
};

TEST(LegacyMigrationTest, RunsOnlyForTheReleasedApplication)
{
    const std::vector<std::string> plain{"/usr/bin/devev"};
    const std::string released = "local.roravazivav.devev";
    // The first row is the plain case that runs; each later row changes one input of it, so a
    // failing row points at one condition. An empty DEVEV_DATA_DIR counts as not set. `--previews`
    // is found even behind another argument, while an unknown flag stops nothing. The identifier
    // must match exactly: neither other letter case nor a longer name that begins with it will do.
    const ShouldRunCase cases[] = {
        {"plain launch", {}, plain, released, true},
        {"empty data folder variable", {{"DEVEV_DATA_DIR", ""}}, plain, released, true},
        {"isolated data folder", {{"DEVEV_DATA_DIR", "/tmp/x"}}, plain, released, false},
        {"previews anywhere", {}, {"/usr/bin/devev", "out", "--previews"}, released, false},
        {"launch check", {}, {"/usr/bin/devev", "--launch-check"}, released, false},
        {"flag-like argument", {}, {"/usr/bin/devev", "--snapshots"}, released, true},
        {"no bundle", {}, plain, std::nullopt, false},
        {"letter case differs", {}, plain, "local.roravazivav.DEVEV", false},
        {"development build", {}, plain, "local.roravazivav.devev.dev", false},
    };
    for (const ShouldRunCase &c : cases)
        EXPECT_EQ(shouldRun(c.env, c.arguments, c.bundleID), c.runs) << c.name;
}

// Holds the paths of both data folders and collects what the migration logs.
class MigrateDataTest : public ::testing::Test
{
protected:
    // Stays the first member: the paths below are initialised from it, in the order of
    // declaration.
    testing::TemporaryHome home;
    QString support = home.dataHome();
    QString oldFolder = support + QStringLiteral("/Vexlo");
    QString newFolder = support + QStringLiteral("/DEVEV");
    QStringList logged;
    // Collects the lines so that tests can compare the whole text; an empty list shows that
    // nothing was reported.
    Log log = [this](const QString &line) { logged.push_back(line); };

    // Makes only the parent folder. Neither product's folder exists until a test puts it there.
    void SetUp() override { QDir().mkpath(support); }

    // Two files at the top and one in a subfolder, so that a move or copy that stayed at the top
    // level would show.
    void fillOldFolder()
    {
        writeBytes(oldFolder + QStringLiteral("/pages.json"), R"({"pages":[]})");
        writeBytes(oldFolder + QStringLiteral("/pages/A.txt"), "sheet");
        writeBytes(oldFolder + QStringLiteral("/rates.json"), "{}");
    }
};

TEST_F(MigrateDataTest, TheOldFolderMovesWhenNothingStandsInItsWay)
{
    fillOldFolder();
    FileOperations files;
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::moved);
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_EQ(readBytes(newFolder + QStringLiteral("/pages/A.txt")), "sheet");
    EXPECT_EQ(readBytes(newFolder + QStringLiteral("/pages.json")), R"({"pages":[]})");
    EXPECT_TRUE(logged.isEmpty());

    // Now the old folder is gone and the new one exists, so two outcomes would fit; the existing
    // new folder decides.
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::newAlreadyExists);
}

TEST_F(MigrateDataTest, NothingMovesWhenTheNewFolderOrNoOldFolderIsThere)
{
    FileOperations files;
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::nothingToMove);

    // A plain file at the old name is not a data folder: it is left untouched.
    writeBytes(oldFolder, "a file, not a folder");
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::nothingToMove);
    EXPECT_EQ(readBytes(oldFolder), "a file, not a folder");
    EXPECT_FALSE(QFileInfo::exists(newFolder));

    // The file has to go first, as fillOldFolder needs a folder at the same path.
    QFile::remove(oldFolder);
    fillOldFolder();
    // The new name is judged more strictly than the old one: whatever stands there, file or empty
    // folder, blocks the migration, so that nothing of the new product is replaced.
    writeBytes(newFolder, "even a file counts");
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::newAlreadyExists);
    QFile::remove(newFolder);
    QDir().mkpath(newFolder);
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::newAlreadyExists);
    EXPECT_TRUE(QFileInfo::exists(oldFolder + QStringLiteral("/pages/A.txt")));
    EXPECT_TRUE(logged.isEmpty());
}

// Stages failures of the real operations and records the order of the calls.
class StagedFiles : public FileOperations
{
public:
    // With both flags left false the real operations run and only their order is recorded.
    bool failMove = false;
    bool failCopy = false;
    QStringList calls;

    platform::FileFailure moveItem(const QString &from, const QString &to) override
    {
        calls.push_back(QStringLiteral("move"));
        // The text comes back in the log line, between the parentheses, so the tests can tell that
        // the reason is passed on.
        if (failMove)
            return QStringLiteral("Invalid cross-device link");
        return FileOperations::moveItem(from, to);
    }
    platform::FileFailure copyItem(const QString &from, const QString &to) override
    {
        calls.push_back(QStringLiteral("copy"));
        if (!failCopy)
            return FileOperations::copyItem(from, to);
        // A copy that breaks off half-way.
        QDir().mkpath(to);
        // This leftover is what the failed-copy test relies on: if the partial copy were not
        // cleared away, the new folder would not be empty.
        writeBytes(to + QStringLiteral("/pages.json"), "partial");
        return QStringLiteral("No space left on device");
    }
    platform::FileFailure createFolder(const QString &path) override
    {
        // Records only the last part of the path, since the temporary home's own path is not known
        // beforehand.
        calls.push_back(QStringLiteral("create ") + QFileInfo(path).fileName());
        return FileOperations::createFolder(path);
    }
};

TEST_F(MigrateDataTest, AFailedMoveFallsBackToACopy)
{
    fillOldFolder();
    StagedFiles files;
    files.failMove = true;
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::copied);
    EXPECT_EQ(readBytes(newFolder + QStringLiteral("/pages/A.txt")), "sheet");
    // Unlike a move, the copy leaves the old folder in place with its content.
    EXPECT_EQ(readBytes(oldFolder + QStringLiteral("/pages/A.txt")), "sheet");
    EXPECT_EQ(logged, QStringList{"DEVEV: could not move the old data folder (Invalid "
                                  "cross-device link); copying instead"});
}

TEST_F(MigrateDataTest, AFailedCopyStartsEmptyAndRemovesThePartialCopy)
{
    fillOldFolder();
    StagedFiles files;
    files.failMove = true;
    files.failCopy = true;
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::failed);
    // The new folder is there but without the partial pages.json. As it exists, a later
    // migrateData call would answer newAlreadyExists and leave the old data where it is.
    EXPECT_TRUE(QFileInfo(newFolder).isDir());
    EXPECT_TRUE(testing::folderEntries(newFolder).isEmpty());
    EXPECT_EQ(readBytes(oldFolder + QStringLiteral("/pages/A.txt")), "sheet");
    EXPECT_EQ(logged,
              (QStringList{"DEVEV: could not move the old data folder (Invalid cross-device link); "
                           "copying instead",
                           "DEVEV: could not copy the old data folder (No space left on device); "
                           "starting empty"}));
}

// The copy takes the folder's tree as it is, links as links (never what they lead to), and fails
// at once at a pipe, which it would otherwise wait on for a writer.
TEST_F(MigrateDataTest, TheCopyKeepsLinksAsLinksAndFailsAtOnceAtAPipe)
{
    fillOldFolder();
    writeBytes(home.path() + QStringLiteral("/secret"), "private");
    // The link leads out of the old folder. Reading B.txt would give the same bytes for a link and
    // for a copy of its target, so the check below asks for the link's target instead.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/secret"),
                            oldFolder + QStringLiteral("/pages/B.txt")));
    FileOperations files;
    ASSERT_EQ(files.copyItem(oldFolder, newFolder), std::nullopt);
    EXPECT_EQ(readBytes(newFolder + QStringLiteral("/pages/A.txt")), "sheet");
    EXPECT_EQ(readBytes(newFolder + QStringLiteral("/rates.json")), "{}");
    EXPECT_EQ(QFileInfo(newFolder + QStringLiteral("/pages/B.txt")).symLinkTarget(),
              home.path() + QStringLiteral("/secret"));

    // Clears the first copy, so that the failure expected next comes from the pipe and not from a
    // folder already in the way.
    files.removeItem(newFolder);
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(oldFolder + QStringLiteral("/pages/C.txt")).constData(), 0600),
        0);
    EXPECT_EQ(files.copyItem(oldFolder, newFolder), "Operation not supported");
}

// The new folder's parent is made before the move, which does not make it itself.
TEST_F(MigrateDataTest, TheNewFoldersParentIsMadeBeforeTheMove)
{
    fillOldFolder();
    StagedFiles files;
    EXPECT_EQ(migrateData(support, files, log), DataOutcome::moved);
    // "data" is the last part of the data home, the parent of the new folder. The step is asked
    // for even though SetUp has already made that folder.
    EXPECT_EQ(files.calls, (QStringList{"create data", "move"}));

    // The real move into a folder whose parent is missing fails, which is what the step avoids.
    FileOperations plain;
    // The source exists after the migration above, so the error can only be about the missing
    // target folder.
    EXPECT_EQ(plain.moveItem(newFolder, home.path() + QStringLiteral("/missing/DEVEV")),
              "No such file or directory");
}

// Covers the settings, which are one JSON file per domain in the configuration home.
class MigratePreferencesTest : public ::testing::Test
{
protected:
    testing::TemporaryHome home;
    QString oldFile = home.configHome() + QStringLiteral("/local.vexlo.app.json");

    void writeOldDomain(const QByteArray &json) { writeBytes(oldFile, json); }
};

TEST_F(MigratePreferencesTest, OldSettingsAreCopiedWithTheWindowFrameRenamed)
{
    // Mixes a number, strings, an array and a null, to show that values pass through with their
    // types and that only the window frame's key is rewritten.
    writeOldDomain(
        R"({"fontSize":18,"NSWindow Frame VexloMainWindow":"10 20 800 600 0 0 1440 900 ",)"
        R"("snakeStyle":"neon","recent":[1,2],"blank":null})");
    platform::UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    defaults.set(32, "inchFractions"); // not a known key: no reason to skip
    EXPECT_TRUE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));

    // A second object for the same domain, so that the checks do not rest on what `defaults` holds
    // in memory.
    const platform::UserDefaults reread(QStringLiteral("local.roravazivav.devev"));
    EXPECT_EQ(reread.integer("fontSize"), 18);
    // The value stays as it was down to its trailing space.
    EXPECT_EQ(reread.object("NSWindow Frame DevevMainWindow"), Json("10 20 800 600 0 0 1440 900 "));
    EXPECT_EQ(reread.object("NSWindow Frame VexloMainWindow"), std::nullopt);
    EXPECT_EQ(reread.object("snakeStyle"), Json("neon"));
    EXPECT_EQ(reread.object("recent"), Json::array({1, 2}));
    // A null in the old file reads as no setting at all.
    EXPECT_EQ(reread.object("blank"), std::nullopt);
    EXPECT_EQ(reread.integer("inchFractions"), 32);
    EXPECT_FALSE(QFile::exists(oldFile));
}

TEST_F(MigratePreferencesTest, SettingsOfTheNewProductAreNeverOverwritten)
{
    writeOldDomain(R"({"fontSize":18})");
    platform::UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    // One known key in the new domain is enough to refuse the whole migration: fontSize is not
    // merged in, although the new domain lacks it, and the old file stays.
    defaults.set("{{0, 0}, {600, 400}}", "NSWindow Frame DevevMainWindow");
    EXPECT_FALSE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    EXPECT_EQ(defaults.object("fontSize"), std::nullopt);
    EXPECT_TRUE(QFile::exists(oldFile));
}

TEST_F(MigratePreferencesTest, AMissingOrEmptyOldDomainCopiesNothing)
{
    // Three old domains with nothing to take: no file, an object without keys, and JSON that
    // breaks off after a key. None of them may leave a file for the new domain behind.
    platform::UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_FALSE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    writeOldDomain("{}");
    EXPECT_FALSE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    writeOldDomain("{\"fontSize\":");
    EXPECT_FALSE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    EXPECT_FALSE(
        QFileInfo::exists(home.configHome() + QStringLiteral("/local.roravazivav.devev.json")));
}

// The copied settings must be on the disk before the old ones go; otherwise a later launch tries
// again.
TEST_F(MigratePreferencesTest, TheOldDomainStaysWhenTheCopyCannotBeSaved)
{
    writeOldDomain(R"({"fontSize":18})");
    const QString newFile = home.configHome() + QStringLiteral("/local.roravazivav.devev.json");
    // A folder at the file's path makes the save fail, whatever rights the tests run with.
    QDir().mkpath(newFile); // the new domain's file cannot be written
    {
        // The scope ends this object before the second try, which then starts from what is on the
        // disk and not from values the failed try may have left in memory.
        platform::UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
        EXPECT_FALSE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    }
    EXPECT_EQ(readBytes(oldFile), R"({"fontSize":18})");

    // With the obstacle gone the same call succeeds, which it can only do because the old file was
    // kept.
    QDir(newFile).removeRecursively();
    platform::UserDefaults defaults(QStringLiteral("local.roravazivav.devev"));
    EXPECT_TRUE(migratePreferences(defaults, QStringLiteral("local.vexlo.app")));
    EXPECT_EQ(platform::UserDefaults(QStringLiteral("local.roravazivav.devev")).integer("fontSize"),
              18);
}

// Runs the real entry point, which joins the launch check, the folder and the settings.
TEST(LegacyMigrationLaunchTest, ALaunchTakesOverFolderAndSettingsOnce)
{
    const testing::TemporaryHome home;
    writeBytes(home.dataHome() + QStringLiteral("/Vexlo/note.txt"), "old sheet");
    writeBytes(home.configHome() + QStringLiteral("/local.vexlo.app.json"), R"({"maxDecimals":4})");
    const std::vector<std::string> arguments{"/usr/bin/devev"};
    const std::optional<std::string> bundle = "local.roravazivav.devev";

    // An isolated data folder turns the whole takeover down, so the old folder must still be there
    // for the launch that follows.
    EXPECT_FALSE(runAtLaunch({{"DEVEV_DATA_DIR", home.path().toStdString()}}, arguments, bundle));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Vexlo")));

    // The same arguments and bundle with an empty environment: the variable alone made the
    // difference.
    EXPECT_TRUE(runAtLaunch({}, arguments, bundle));
    EXPECT_EQ(readBytes(home.dataHome() + QStringLiteral("/DEVEV/note.txt")), "old sheet");
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Vexlo")));
    EXPECT_EQ(
        platform::UserDefaults(QStringLiteral("local.roravazivav.devev")).integer("maxDecimals"),
        4);
    EXPECT_FALSE(QFileInfo::exists(home.configHome() + QStringLiteral("/local.vexlo.app.json")));
}

} // namespace
} // namespace devev
