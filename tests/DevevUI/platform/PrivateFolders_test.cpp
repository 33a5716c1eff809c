#include "platform/DataFolderKeys.h"
#include "platform/PrivateFolders.h"
#include "platform/SingleInstance.h"
#include "testsupport/ui/EnvironmentOverride.h"
#include "testsupport/ui/ReopenSocket.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

// The folder of the user's own that holds the claims on data folders and the sockets of the
// window's way back, over what another user of the machine can arrange in the shared folders.
namespace devev::testing {
namespace {

using platform::DataFolderKeys;

constexpr uid_t otherUser = 65534; // nobody

mode_t modeOf(const QString &path)
{
    struct stat info
    { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

void makeFolder(const QString &path, mode_t mode)
{
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void giveToOtherUser(const QString &path)
{
    EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), otherUser, otherUser), 0);
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

// A machine of its own: a shared temporary folder (sticky, as /tmp is), a home, and no login
// session's runtime folder unless a test gives one.
class ScratchMachine
{
public:
    ScratchMachine()
    {
        makeFolder(temporary, 01777);
        makeFolder(home, 0755);
    }

    QString inTemporary() const
    {
        return QDir(temporary).filePath(QStringLiteral("devev-%1").arg(::getuid()));
    }
    QString inCache() const { return platform::privateFolderCandidates().last(); }

    QTemporaryDir scratch;
    const QString temporary = scratch.filePath("tmp");
    const QString home = scratch.filePath("home");

private:
    const EnvironmentOverride environment_{{"TMPDIR", QFile::encodeName(temporary)},
                                           {"HOME", QFile::encodeName(home)},
                                           {"XDG_RUNTIME_DIR", std::nullopt},
                                           {"XDG_CACHE_HOME", std::nullopt}};
};

TEST(PrivateFolder, IsInTheTemporaryFolderUnlessAnotherUserCouldTamperWithIt)
{
    struct Row
    {
        const char *what;
        std::function<void(ScratchMachine &)> arrange;
        bool inTemporary;
        bool needsRoot = false;
    };
    const Row rows[] = {
        {"nothing there yet", [](ScratchMachine &) {}, true},
        {"a folder of the user's open to others",
         [](ScratchMachine &m) { makeFolder(m.inTemporary(), 0777); }, true},
        {"a link to a folder of the user's",
         [](ScratchMachine &m) {
             makeFolder(m.scratch.filePath("elsewhere"), 0700);
             ASSERT_TRUE(QFile::link(m.scratch.filePath("elsewhere"), m.inTemporary()));
         },
         false},
        {"a link to nothing",
         [](ScratchMachine &m) {
             ASSERT_TRUE(QFile::link(m.scratch.filePath("nothing"), m.inTemporary()));
         },
         false},
        {"a file",
         [](ScratchMachine &m) {
             QFile file(m.inTemporary());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         false},
        {"another user's folder open to all",
         [](ScratchMachine &m) {
             makeFolder(m.inTemporary(), 0777);
             giveToOtherUser(m.inTemporary());
         },
         false, true},
        {"another user's folder closed to others",
         [](ScratchMachine &m) {
             makeFolder(m.inTemporary(), 0700);
             giveToOtherUser(m.inTemporary());
         },
         false, true},
        {"a temporary folder anyone may rename things in (no sticky bit)",
         [](ScratchMachine &m) {
             ASSERT_EQ(::chmod(QFile::encodeName(m.temporary).constData(), 0777), 0);
         },
         false},
        {"a temporary folder of another user",
         [](ScratchMachine &m) { giveToOtherUser(m.temporary); }, false, true},
    };
    for (const Row &row : rows) {
        if (row.needsRoot && !runsAsRoot())
            continue;
        SCOPED_TRACE(row.what);
        ScratchMachine machine;
        row.arrange(machine);
        const QString cache = machine.inCache();
        ASSERT_TRUE(cache.startsWith(machine.home + "/.cache/devev-")) << cache.toStdString();

        const auto own = platform::ownPrivateFolder();
        ASSERT_TRUE(own);
        EXPECT_EQ(*own, row.inTemporary ? machine.inTemporary() : cache);
        EXPECT_EQ(modeOf(*own), 0700u);
        EXPECT_EQ(platform::existingPrivateFolders(), QStringList{*own});
        // A link is never followed: nothing is made where it points.
        EXPECT_FALSE(QFileInfo::exists(machine.scratch.filePath("nothing")));
    }
}

TEST(PrivateFolder, IsNeverWhereASocketWouldNotFit)
{
    ScratchMachine machine;
    const QString &scratch = machine.scratch.path();
    // A temporary folder of about 70 characters holds the socket.
    const QString deep = scratch + "/" + QString(70 - scratch.size() - 1, QLatin1Char('t'));
    makeFolder(deep, 01777);
    {
        const EnvironmentOverride longer{{"TMPDIR", QFile::encodeName(deep)}};
        const auto own = platform::ownPrivateFolder();
        ASSERT_TRUE(own);
        EXPECT_EQ(QFileInfo(*own).absolutePath(), deep);
    }
    // One of 100 does not; nothing is made there.
    const QString deeper = scratch + "/" + QString(100 - scratch.size() - 1, QLatin1Char('u'));
    makeFolder(deeper, 01777);
    const EnvironmentOverride longer{{"TMPDIR", QFile::encodeName(deeper)}};
    EXPECT_EQ(platform::ownPrivateFolder(), machine.inCache());
    EXPECT_TRUE(QDir(deeper).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(PrivateFolder, IsInTheLoginSessionsRuntimeFolderWhenNoOneElseCanWriteThere)
{
    ScratchMachine machine;
    const QString runtime = machine.scratch.filePath("run");
    makeFolder(runtime, 0700);
    const EnvironmentOverride session{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime)}};
    EXPECT_EQ(platform::ownPrivateFolder(), runtime + "/devev");
    EXPECT_EQ(modeOf(runtime + "/devev"), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    EXPECT_EQ(platform::ownPrivateFolder(), machine.inTemporary());
    EXPECT_EQ(platform::existingPrivateFolders(), QStringList{machine.inTemporary()});
}

// The claims on a data folder are kept in every candidate of a launch's environment that is such a
// folder, so that launches given other runtime or temporary folders still share one; a candidate
// that another user could tamper with is left out.
TEST(PrivateFolder, TheClaimsAreKeptInEveryUsableCandidate)
{
    ScratchMachine machine;
    const QString runtime = machine.scratch.filePath("run");
    makeFolder(runtime, 0700);
    const platform::EnvironmentVariables environment{
        {"XDG_RUNTIME_DIR", QFile::encodeName(runtime).toStdString()},
        {"TMPDIR", QFile::encodeName(machine.temporary).toStdString()},
        {"HOME", QFile::encodeName(machine.home).toStdString()}};
    const QStringList all{runtime + "/devev", machine.inTemporary(), machine.inCache()};
    EXPECT_EQ(platform::privateFolderCandidates(environment), all);
    EXPECT_EQ(platform::lockFolders(environment), all);
    for (const QString &folder : all)
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();

    ASSERT_EQ(::chmod(QFile::encodeName(machine.temporary).constData(), 0777), 0);
    EXPECT_EQ(platform::lockFolders(environment),
              (QStringList{runtime + "/devev", machine.inCache()}));
}

TEST(PrivateFolder, LookingForARunningInstanceMakesNothing)
{
    ScratchMachine machine;
    EXPECT_TRUE(platform::existingPrivateFolders().isEmpty());
    EXPECT_FALSE(
        platform::SingleInstance::askHolderToReopen(machine.scratch.filePath("data"), 200));
    EXPECT_FALSE(QFileInfo::exists(machine.inTemporary()));
    EXPECT_FALSE(QFileInfo::exists(machine.home + "/.cache"));
}

// The instance that holds a folder is found whichever of the folder's keys it listens under, and
// in whichever folder of the user's own: one launch may have found the temporary folder usable,
// a later one only the cache folder.
TEST(PrivateFolder, TheHolderIsFoundByEitherKeyInAnyFolderOfTheUsers)
{
    ScratchMachine machine;
    const QString data = machine.scratch.filePath("data");
    makeFolder(data, 0700);
    const DataFolderKeys keys = DataFolderKeys::of(data);
    ASSERT_TRUE(keys.byInode);
    const QString own = platform::ownPrivateFolder().value();
    makeFolder(machine.home + "/.cache", 0700);
    makeFolder(machine.inCache(), 0700);
    for (const QString &name : {QDir(own).filePath(*keys.byInode), QDir(own).filePath(keys.byPath),
                                QDir(machine.inCache()).filePath(keys.byPath)}) {
        SCOPED_TRACE(name.toStdString());
        platform::SingleInstance instance;
        ASSERT_TRUE(instance.listen(name));
        QSignalSpy reopened(&instance, &platform::SingleInstance::reopenRequested);
        EXPECT_TRUE(besideTheEventLoop(
            [&] { return platform::SingleInstance::askHolderToReopen(data, 1000); }));
        EXPECT_EQ(reopened.count(), 1);
    }
}

// A holder reached under one key that does not answer (busy, or stopped) is not asked again under
// the other: the launch would wait as long once more.
TEST(PrivateFolder, AHolderReachedThatDoesNotAnswerEndsTheAsking)
{
    ScratchMachine machine;
    const QString data = machine.scratch.filePath("data");
    makeFolder(data, 0700);
    const DataFolderKeys keys = DataFolderKeys::of(data);
    const QString own = platform::ownPrivateFolder().value();
    // Listening, never accepting: a connection waits in its queue unanswered.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(QDir(own).filePath(*keys.byInode));
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    platform::SingleInstance answering;
    ASSERT_TRUE(answering.listen(QDir(own).filePath(keys.byPath)));
    QSignalSpy reopened(&answering, &platform::SingleInstance::reopenRequested);

    EXPECT_FALSE(
        besideTheEventLoop([&] { return platform::SingleInstance::askHolderToReopen(data, 100); }));
    EXPECT_EQ(reopened.count(), 0);
    ::close(silent);
}

TEST(DataFolderKeysTest, AreTheSameWhateverWayThePathIsWrittenAndShortEnoughForASocket)
{
    QTemporaryDir scratch;
    QDir(scratch.path()).mkpath("sheets");
    QDir(scratch.path()).mkpath("other");
    const QString sheets = scratch.filePath("sheets");
    ASSERT_TRUE(QFile::link(sheets, scratch.filePath("link")));
    const DataFolderKeys keys = DataFolderKeys::of(sheets);
    ASSERT_TRUE(keys.byInode);
    EXPECT_EQ(keys.all(), (QStringList{*keys.byInode, keys.byPath}));
    for (const QString &key : keys.all())
        EXPECT_EQ(key.size(), DataFolderKeys::length);

    for (const QString &same :
         {sheets + "/", scratch.filePath("other/../sheets"), scratch.filePath("link")}) {
        SCOPED_TRACE(same.toStdString());
        EXPECT_EQ(DataFolderKeys::of(same).all(), keys.all());
    }
    const DataFolderKeys other = DataFolderKeys::of(scratch.filePath("other"));
    EXPECT_NE(other.byInode, keys.byInode);
    EXPECT_NE(other.byPath, keys.byPath);

    // A folder not made yet has its key by path; made anew where one was removed, the same one.
    const DataFolderKeys later = DataFolderKeys::of(scratch.filePath("later"));
    EXPECT_EQ(later.byInode, std::nullopt);
    EXPECT_NE(later.byPath, keys.byPath);
    ASSERT_TRUE(QDir(sheets).removeRecursively());
    EXPECT_EQ(DataFolderKeys::of(sheets).byPath, keys.byPath);
    ASSERT_TRUE(QDir().mkpath(sheets));
    EXPECT_EQ(DataFolderKeys::of(sheets).byPath, keys.byPath);
}

} // namespace
} // namespace devev::testing
