#include "app/DataFolderClaim.h"
#include "platform/DataFolderLock.h"
#include "platform/PrivateFolders.h"
#include "platform/SingleInstance.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// One writer per data folder, and a socket for the window's way back that only its user can
// reach.
namespace devev::testing {
namespace {

using platform::DataFolderLock;
using platform::SingleInstance;
using Attempt = DataFolderLock::Attempt;
using Outcome = DataFolderClaim::Outcome;
using namespace std::chrono_literals;

// A data folder and the user's own folder for the locks by key.
struct LockPlaces
{
    LockPlaces() { QDir().mkpath(privateFolder); }

    QTemporaryDir scratch;
    const QString folder = scratch.filePath("data");
    const QString privateFolder = scratch.filePath("own");
};

TEST(DataFolderLock, OneProcessHoldsAFolderUntilItLetsGo)
{
    LockPlaces places; // the data folder is made by the first attempt
    {
        DataFolderLock first(places.folder, QStringList{places.privateFolder});
        EXPECT_EQ(first.tryTake(), Attempt::taken);
        EXPECT_TRUE(QFileInfo(first.path()).isFile());
        EXPECT_EQ(QFileInfo(first.path()).fileName(), ".devev.lock");

        // Another open file description is another holder, as another process is.
        DataFolderLock second(places.folder, QStringList{places.privateFolder});
        EXPECT_EQ(second.tryTake(), Attempt::heldElsewhere);
        EXPECT_FALSE(second.isHeld());
        // Without a folder of its own, the lock in the data folder still says so.
        DataFolderLock third(places.folder, QStringList());
        EXPECT_EQ(third.tryTake(), Attempt::heldElsewhere);
    }
    DataFolderLock later(places.folder, QStringList{places.privateFolder});
    EXPECT_EQ(later.tryTake(), Attempt::taken);
}

TEST(DataFolderLock, TheLocksAreNotInheritedByChildPrograms)
{
    LockPlaces places;
    DataFolderLock lock(places.folder, QStringList{places.privateFolder});
    ASSERT_EQ(lock.tryTake(), Attempt::taken);
    // Every descriptor of this process on a lock file closes on exec.
    const QString canonicalScratch = QFileInfo(places.scratch.path()).canonicalFilePath();
    int found = 0;
    for (int descriptor = 0; descriptor < 4096; ++descriptor) {
        char link[4096];
        const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(descriptor);
        const ssize_t size = ::readlink(fdPath.constData(), link, sizeof link);
        if (size <= 0 || !QFile::decodeName(QByteArray(link, size)).startsWith(canonicalScratch))
            continue;
        ++found;
        EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    }
    // The data folder itself, the lock file in it, the ones by inode and by path in the folder of
    // the user's own.
    EXPECT_EQ(found, 4);
}

// What may stand in the place of the lock file, or keep it from being made. The states a user can
// make of their own files; another user's file (mode 000 or not) and a read-only data folder stop
// only a user who is not root, as the run check shows.
TEST(DataFolderLock, AFolderWhoseLockFileCannotBeUsedIsStillHeldByOneProcess)
{
    struct Row
    {
        const char *what;
        std::function<void(const LockPlaces &)> arrange;
    };
    const Row rows[] = {
        {"a link to a file",
         [](const LockPlaces &p) {
             QFile target(p.scratch.filePath("target"));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("kept");
             target.close();
             ASSERT_TRUE(QFile::link(target.fileName(), p.folder + "/.devev.lock"));
         }},
        {"a link to nothing",
         [](const LockPlaces &p) {
             ASSERT_TRUE(QFile::link(p.scratch.filePath("target"), p.folder + "/.devev.lock"));
         }},
        {"a folder",
         [](const LockPlaces &p) { ASSERT_TRUE(QDir().mkpath(p.folder + "/.devev.lock")); }},
        {"a file without permissions",
         [](const LockPlaces &p) {
             QFile file(p.folder + "/.devev.lock");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0), 0);
         }},
        {"a data folder that cannot be written, with its sheets' folder writable",
         [](const LockPlaces &p) {
             ASSERT_TRUE(QDir().mkpath(p.folder + "/pages"));
             ASSERT_EQ(::chmod(QFile::encodeName(p.folder).constData(), 0555), 0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places;
        ASSERT_TRUE(QDir().mkpath(places.folder));
        row.arrange(places);
        const QByteArray targetBefore = [&] {
            QFile target(places.scratch.filePath("target"));
            return target.open(QIODevice::ReadOnly) ? target.readAll() : QByteArray("none");
        }();
        {
            DataFolderLock first(places.folder, QStringList{places.privateFolder});
            EXPECT_EQ(first.tryTake(), Attempt::taken);
            DataFolderLock second(places.folder, QStringList{places.privateFolder});
            EXPECT_EQ(second.tryTake(), Attempt::heldElsewhere);
            // Another path to the same folder is the same folder.
            ASSERT_TRUE(QFile::link(places.folder, places.scratch.filePath("link")));
            DataFolderLock third(places.scratch.filePath("link"),
                                 QStringList{places.privateFolder});
            EXPECT_EQ(third.tryTake(), Attempt::heldElsewhere);
        }
        DataFolderLock later(places.folder, QStringList{places.privateFolder});
        EXPECT_EQ(later.tryTake(), Attempt::taken);
        // What the link points to is never made or written.
        QFile target(places.scratch.filePath("target"));
        EXPECT_EQ(target.open(QIODevice::ReadOnly) ? target.readAll() : QByteArray("none"),
                  targetBefore);
        ::chmod(QFile::encodeName(places.folder).constData(), 0700);
    }
}

TEST(DataFolderLock, AFolderRemovedAndMadeAnewStaysWithItsHolder)
{
    LockPlaces places;
    DataFolderLock holder(places.folder, QStringList{places.privateFolder});
    ASSERT_EQ(holder.tryTake(), Attempt::taken);
    ASSERT_TRUE(QDir(places.folder).removeRecursively());

    DataFolderLock lock(places.folder, QStringList{places.privateFolder});
    EXPECT_EQ(lock.tryTake(), Attempt::heldElsewhere);
    EXPECT_FALSE(lock.isHeld());
    // The launch that stepped aside made the folder anew, empty but for its lock file.
    EXPECT_EQ(QDir(places.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".devev.lock"});
}

// Another program may rename its copy of the lock file over the one the holder locked (as a sync
// tool writes), remove it, or put a folder or a link in its place. The folder itself stays locked:
// a second launch that shares no folder of the user's own with the holder (another account's, or
// one given other runtime, temporary and cache folders) still finds it held, and learns whose it
// is.
TEST(DataFolderLock, AHeldFolderStaysWithItsHolderWhateverBecomesOfItsLockFile)
{
    struct Row
    {
        const char *what;
        std::function<void(const QString &lockFile)> arrange;
    };
    const auto writeFile = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("synced");
    };
    const Row rows[] = {
        {"renamed over by a fresh file",
         [&](const QString &lockFile) {
             writeFile(lockFile + ".sync");
             ASSERT_EQ(::rename(QFile::encodeName(lockFile + ".sync").constData(),
                                QFile::encodeName(lockFile).constData()),
                       0);
         }},
        {"removed", [](const QString &lockFile) { ASSERT_TRUE(QFile::remove(lockFile)); }},
        {"replaced by a folder",
         [](const QString &lockFile) {
             ASSERT_TRUE(QFile::remove(lockFile));
             ASSERT_TRUE(QDir().mkpath(lockFile));
         }},
        {"replaced by a link to nothing",
         [](const QString &lockFile) {
             ASSERT_TRUE(QFile::remove(lockFile));
             ASSERT_TRUE(QFile::link(lockFile + ".gone", lockFile));
         }},
        {"replaced by a link to a file",
         [&](const QString &lockFile) {
             writeFile(lockFile + ".target");
             ASSERT_TRUE(QFile::remove(lockFile));
             ASSERT_TRUE(QFile::link(lockFile + ".target", lockFile));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        LockPlaces places;
        const QString otherOwn = places.scratch.filePath("other-own");
        ASSERT_TRUE(QDir().mkpath(otherOwn));
        {
            DataFolderLock first(places.folder, QStringList{places.privateFolder});
            ASSERT_EQ(first.tryTake(), Attempt::taken);
            EXPECT_TRUE(first.holdsFolder());
            EXPECT_TRUE(first.holdsLockFile());
            row.arrange(first.path());
            for (const QStringList &own : {QStringList(), QStringList{otherOwn}}) {
                DataFolderLock second(places.folder, own);
                EXPECT_EQ(second.tryTake(), Attempt::heldElsewhere) << own.size();
                EXPECT_FALSE(second.isHeld());
                EXPECT_EQ(second.holderAccount(), std::optional<uid_t>(::geteuid()));
            }
        }
        DataFolderLock later(places.folder, QStringList());
        EXPECT_EQ(later.tryTake(), Attempt::taken);
    }
}

// A lock file that cannot be used at all leaves the folder itself to keep other launches out; the
// launch holds it without the lock file, which earlier versions know alone. A folder that cannot
// be made has no lock of its own, unless its path can be held.
TEST(DataFolderLock, WithoutAnyLockFileOnlyTheFolderOrItsPathHoldsIt)
{
    LockPlaces places;
    ASSERT_TRUE(QDir().mkpath(places.folder + "/.devev.lock"));
    DataFolderLock lock(places.folder, QStringList());
    EXPECT_EQ(lock.tryTake(), Attempt::taken);
    EXPECT_TRUE(lock.holdsFolder());
    EXPECT_FALSE(lock.holdsLockFile());
    EXPECT_FALSE(lock.holdsOwnClaims());
    DataFolderLock second(places.folder, QStringList());
    EXPECT_EQ(second.tryTake(), Attempt::heldElsewhere);

    QFile file(places.scratch.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DataFolderLock beneathAFile(places.scratch.filePath("file/data"), QStringList());
    EXPECT_EQ(beneathAFile.tryTake(), Attempt::unavailable);
    DataFolderLock byPath(places.scratch.filePath("file/data"), QStringList{places.privateFolder});
    EXPECT_EQ(byPath.tryTake(), Attempt::taken);
    EXPECT_TRUE(byPath.holdsOwnClaims());
    EXPECT_FALSE(byPath.holdsFolder());
}

// What a launch as another user (nobody) finds: its attempt and which locks it then held.
struct OtherUsersAttempt
{
    Attempt attempt = Attempt::unavailable;
    bool holdsFolder = false;
    bool holdsLockFile = false;
    bool operator==(const OtherUsersAttempt &) const = default;
};

std::optional<OtherUsersAttempt> attemptAsNobody(const QString &folder)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        DataFolderLock lock(folder, QStringList());
        const char found[3]
            = {char(lock.tryTake()), char(lock.holdsFolder()), char(lock.holdsLockFile())};
        [[maybe_unused]] const auto told = ::write(answer[1], found, sizeof found);
        ::_exit(0);
    }
    ::close(answer[1]);
    char found[3] = {};
    const bool told = child > 0 && ::read(answer[0], found, sizeof found) == sizeof found;
    ::close(answer[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (!told)
        return std::nullopt;
    return OtherUsersAttempt{Attempt(found[0]), found[1] != 0, found[2] != 0};
}

// An account that may write the folder but not read it cannot lock the folder itself: it finds the
// holder in the system's table of locks, also when the lock file is gone. Running first, it holds
// the lock file alone, and knows it.
TEST(DataFolderLock, AnAccountThatCannotReadTheFolderStillFindsItHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to launch as another user (nobody)";
    LockPlaces places;
    ASSERT_EQ(::chmod(QFile::encodeName(places.scratch.path()).constData(), 0711), 0);
    ASSERT_TRUE(QDir().mkpath(places.folder));
    ASSERT_EQ(::chmod(QFile::encodeName(places.folder).constData(), 0733), 0);

    EXPECT_EQ(attemptAsNobody(places.folder), (OtherUsersAttempt{Attempt::taken, false, true}));
    DataFolderLock first(places.folder, QStringList());
    ASSERT_EQ(first.tryTake(), Attempt::taken);
    EXPECT_EQ(attemptAsNobody(places.folder),
              (OtherUsersAttempt{Attempt::heldElsewhere, false, false}));
    ASSERT_TRUE(QFile::remove(first.path()));
    EXPECT_EQ(attemptAsNobody(places.folder),
              (OtherUsersAttempt{Attempt::heldElsewhere, false, false}));
}

// Launches of one user that were given different folders of their own (a terminal without the
// login session's runtime folder, another temporary folder) still keep each other out when the
// folder's lock file cannot be used: they meet in the cache folder they share. The one that runs
// knows it holds the folder without its lock file.
TEST(DataFolderLock, LaunchesGivenDifferentFoldersOfTheirOwnMeetInTheOneTheyShare)
{
    struct LockFileState
    {
        const char *what;
        std::function<void(const QString &lockFile)> arrange;
    };
    const LockFileState states[] = {
        {"a folder", [](const QString &lockFile) { ASSERT_TRUE(QDir().mkpath(lockFile)); }},
        {"a link to nothing",
         [](const QString &lockFile) { ASSERT_TRUE(QFile::link(lockFile + ".gone", lockFile)); }},
    };
    struct Environments
    {
        const char *what;
        platform::EnvironmentVariables first, second;
    };
    for (const LockFileState &state : states) {
        LockPlaces places;
        const QByteArray scratch = QFile::encodeName(places.scratch.path());
        for (const char *folder : {"/run", "/tmp-a", "/tmp-b", "/home"})
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(scratch + folder)));
        ::chmod((scratch + "/run").constData(), 0700);
        ::chmod((scratch + "/tmp-a").constData(), 01777);
        ::chmod((scratch + "/tmp-b").constData(), 01777);
        const std::string home = (scratch + "/home").toStdString();
        const std::string temporaryA = (scratch + "/tmp-a").toStdString();
        const std::string temporaryB = (scratch + "/tmp-b").toStdString();
        const Environments pairs[] = {
            {"with and without the login session's runtime folder",
             {{"XDG_RUNTIME_DIR", (scratch + "/run").toStdString()},
              {"TMPDIR", temporaryA},
              {"HOME", home}},
             {{"TMPDIR", temporaryA}, {"HOME", home}}},
            {"different temporary folders",
             {{"TMPDIR", temporaryA}, {"HOME", home}},
             {{"TMPDIR", temporaryB}, {"HOME", home}}},
        };
        ASSERT_TRUE(QDir().mkpath(places.folder));
        state.arrange(places.folder + "/.devev.lock");
        for (const Environments &pair : pairs) {
            for (const bool swapped : {false, true}) {
                SCOPED_TRACE(std::string(state.what) + ", " + pair.what
                             + (swapped ? ", the second first" : ""));
                const auto &first = swapped ? pair.second : pair.first;
                const auto &second = swapped ? pair.first : pair.second;
                DataFolderLock running(places.folder, platform::lockFolders(first));
                ASSERT_EQ(running.tryTake(), Attempt::taken);
                EXPECT_FALSE(running.holdsLockFile());
                DataFolderLock other(places.folder, platform::lockFolders(second));
                EXPECT_EQ(other.tryTake(), Attempt::heldElsewhere);
                EXPECT_FALSE(other.isHeld());
            }
        }
    }
}

// The lock file in the data folder is made as the folder's other files are (0666 less the umask),
// so that another account that may write the folder can lock it too; one this user's earlier
// versions made for the owner alone gets that access once this user holds it.
TEST(DataFolderLock, TheLockFileHasTheAccessOfTheFoldersOtherFiles)
{
    struct Row
    {
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const Row rows[] = {
        {022, std::nullopt, 0644}, {002, std::nullopt, 0664}, {077, std::nullopt, 0600},
        {022, 0600, 0644},         {002, 0600, 0664},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << row.umask);
        LockPlaces places;
        ASSERT_TRUE(QDir().mkpath(places.folder));
        const QByteArray lockFile = QFile::encodeName(places.folder + "/.devev.lock");
        if (row.existing) {
            const int made = ::open(lockFile.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE(made, 0);
            ::fchmod(made, *row.existing);
            ::close(made);
        }
        const mode_t before = ::umask(row.umask);
        DataFolderLock lock(places.folder, QStringList());
        const Attempt attempt = lock.tryTake();
        ::umask(before);
        ASSERT_EQ(attempt, Attempt::taken);
        EXPECT_TRUE(lock.holdsLockFile());
        struct stat info
        { };
        ASSERT_EQ(::lstat(lockFile.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.expected);
    }
}

// The system's table of locks tells the account of the process that holds the lock file.
TEST(DataFolderLock, TheAccountOfTheHolderIsKnown)
{
    LockPlaces places;
    DataFolderLock lock(places.folder, QStringList());
    EXPECT_EQ(lock.holderAccount(), std::nullopt);
    ASSERT_EQ(lock.tryTake(), Attempt::taken);
    DataFolderLock other(places.folder, QStringList());
    EXPECT_EQ(other.holderAccount(), std::optional<uid_t>(::geteuid()));
}

// A claim over a clock that moves only when it waits.
struct ClaimRun
{
    std::chrono::steady_clock::time_point now{};
    int asked = 0;
    std::function<bool()> answer = [] { return false; };
    std::function<void()> duringWait = [] {};

    DataFolderClaim claim()
    {
        DataFolderClaim claim;
        claim.now = [this] { return now; };
        claim.pause = [this](std::chrono::milliseconds time) {
            now += time;
            duringWait();
        };
        claim.askToReopen = [this] {
            ++asked;
            return answer();
        };
        return claim;
    }
};

TEST(DataFolderClaim, AFreeFolderIsTakenWithoutAsking)
{
    QTemporaryDir scratch;
    DataFolderLock lock(scratch.path(), QStringList());
    ClaimRun run;
    EXPECT_EQ(run.claim().claim(lock), Outcome::claimed);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(run.asked, 0);
}

TEST(DataFolderClaim, AHolderThatAnswersKeepsTheFolderAndTheLaunchStepsAside)
{
    QTemporaryDir scratch;
    DataFolderLock holder(scratch.path(), QStringList());
    ASSERT_EQ(holder.tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path(), QStringList());
    ClaimRun run;
    run.answer = [] { return true; };
    EXPECT_EQ(run.claim().claim(lock), Outcome::reopened);
    EXPECT_EQ(run.asked, 1);
    EXPECT_FALSE(lock.isHeld());
}

TEST(DataFolderClaim, AHolderThatNeverAnswersStillKeepsTheFolder)
{
    QTemporaryDir scratch;
    DataFolderLock holder(scratch.path(), QStringList());
    ASSERT_EQ(holder.tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path(), QStringList());
    ClaimRun run;
    const auto start = run.now;
    EXPECT_EQ(run.claim().claim(lock), Outcome::stepAside);
    EXPECT_FALSE(lock.isHeld());
    // It waited its whole patience, asking once a second.
    EXPECT_GE(run.now - start, DataFolderClaim::patience);
    EXPECT_LT(run.now - start, DataFolderClaim::patience + DataFolderClaim::retryPause * 2);
    EXPECT_EQ(run.asked, 4);
}

TEST(DataFolderClaim, AFolderLetGoWhileWaitingIsTaken)
{
    QTemporaryDir scratch;
    std::optional<DataFolderLock> holder(std::in_place, scratch.path(), QStringList());
    ASSERT_EQ(holder->tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path(), QStringList());
    ClaimRun run;
    run.duringWait = [&] {
        if (run.now.time_since_epoch() >= 1500ms)
            holder.reset(); // the holder quits
    };
    EXPECT_EQ(run.claim().claim(lock), Outcome::claimed);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(run.asked, 2);
}

// Held by the locks in the user's own folders alone, the folder is this launch's, but another
// account's launch could still run beside it: the launch runs and says so.
TEST(DataFolderClaim, WithoutItsLockFileTheFolderIsHeldUnprotected)
{
    LockPlaces places;
    ASSERT_TRUE(QDir().mkpath(places.folder + "/.devev.lock"));
    DataFolderLock lock(places.folder, QStringList{places.privateFolder});
    ClaimRun run;
    EXPECT_EQ(run.claim().claim(lock), Outcome::unprotected);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(run.asked, 0);
}

TEST(DataFolderClaim, WithoutALockOnlyAnAnsweringInstanceStopsTheLaunch)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(QDir().mkpath(scratch.filePath(".devev.lock")));
    for (const bool answers : {false, true}) {
        DataFolderLock lock(scratch.path(), QStringList());
        ClaimRun run;
        run.answer = [answers] { return answers; };
        EXPECT_EQ(run.claim().claim(lock), answers ? Outcome::reopened : Outcome::unprotected);
        EXPECT_EQ(run.asked, 1);
    }
}

// Another user (nobody) listening under the socket's name and answering as the application would.
class SquatterProcess
{
public:
    explicit SquatterProcess(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray native = QFile::encodeName(path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
            if (server < 0
                || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::listen(server, 4) != 0)
                ::_exit(3);
            ::chmod(native.constData(), 0777);
            [[maybe_unused]] const auto told = ::write(ready[1], "r", 1);
            const int client = ::accept(server, nullptr, nullptr);
            char request[64];
            [[maybe_unused]] const auto got = ::read(client, request, sizeof request);
            [[maybe_unused]] const auto sent = ::write(client, "ok\n", 3);
            ::close(client);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        listening_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~SquatterProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

TEST(SingleInstanceSocket, AnAnswerFromAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user (nobody)";
    QTemporaryDir scratch;
    ::chmod(QFile::encodeName(scratch.path()).constData(), 0777);
    const QString name = scratch.filePath("socket");
    const SquatterProcess squatter(name);
    ASSERT_TRUE(squatter.listening());
    EXPECT_FALSE(SingleInstance::askToReopen(name, 2000));
}

} // namespace
} // namespace devev::testing
