#include "app/DataFolderClaim.h"
#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <cstring>
#include <fcntl.h>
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
using namespace std::chrono_literals;

TEST(DataFolderLock, OneProcessHoldsAFolderUntilItLetsGo)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("data"); // made by the first attempt
    {
        DataFolderLock first(folder);
        EXPECT_EQ(first.tryTake(), Attempt::taken);
        EXPECT_TRUE(QFileInfo(first.path()).isFile());
        EXPECT_EQ(QFileInfo(first.path()).fileName(), ".devev.lock");

        // Another open file description is another holder, as another process is.
        DataFolderLock second(folder);
        EXPECT_EQ(second.tryTake(), Attempt::heldElsewhere);
        EXPECT_FALSE(second.isHeld());
    }
    DataFolderLock later(folder);
    EXPECT_EQ(later.tryTake(), Attempt::taken);
}

TEST(DataFolderLock, TheLockIsNotInheritedByChildPrograms)
{
    QTemporaryDir scratch;
    DataFolderLock lock(scratch.path());
    ASSERT_EQ(lock.tryTake(), Attempt::taken);
    // Every descriptor of this process on the lock file closes on exec.
    const QByteArray target = QFile::encodeName(QFileInfo(lock.path()).canonicalFilePath());
    int found = 0;
    for (int descriptor = 0; descriptor < 4096; ++descriptor) {
        char link[4096];
        const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(descriptor);
        const ssize_t size = ::readlink(fdPath.constData(), link, sizeof link);
        if (size <= 0 || QByteArray(link, size) != target)
            continue;
        ++found;
        EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_EQ(found, 1);
}

TEST(DataFolderLock, AFolderThatCannotBeMadeHasNoLock)
{
    QTemporaryDir scratch;
    QFile file(scratch.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DataFolderLock lock(scratch.filePath("file/data"));
    EXPECT_EQ(lock.tryTake(), Attempt::unavailable);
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
    DataFolderLock lock(scratch.path());
    ClaimRun run;
    EXPECT_TRUE(run.claim().claim(lock));
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(run.asked, 0);
}

TEST(DataFolderClaim, AHolderThatAnswersKeepsTheFolderAndTheLaunchStepsAside)
{
    QTemporaryDir scratch;
    DataFolderLock holder(scratch.path());
    ASSERT_EQ(holder.tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path());
    ClaimRun run;
    run.answer = [] { return true; };
    EXPECT_FALSE(run.claim().claim(lock));
    EXPECT_EQ(run.asked, 1);
    EXPECT_FALSE(lock.isHeld());
}

TEST(DataFolderClaim, AHolderThatNeverAnswersStillKeepsTheFolder)
{
    QTemporaryDir scratch;
    DataFolderLock holder(scratch.path());
    ASSERT_EQ(holder.tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path());
    ClaimRun run;
    const auto start = run.now;
    EXPECT_FALSE(run.claim().claim(lock));
    EXPECT_FALSE(lock.isHeld());
    // It waited its whole patience, asking once a second.
    EXPECT_GE(run.now - start, DataFolderClaim::patience);
    EXPECT_LT(run.now - start, DataFolderClaim::patience + DataFolderClaim::retryPause * 2);
    EXPECT_EQ(run.asked, 4);
}

TEST(DataFolderClaim, AFolderLetGoWhileWaitingIsTaken)
{
    QTemporaryDir scratch;
    std::optional<DataFolderLock> holder(std::in_place, scratch.path());
    ASSERT_EQ(holder->tryTake(), Attempt::taken);
    DataFolderLock lock(scratch.path());
    ClaimRun run;
    run.duringWait = [&] {
        if (run.now.time_since_epoch() >= 1500ms)
            holder.reset(); // the holder quits
    };
    EXPECT_TRUE(run.claim().claim(lock));
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(run.asked, 2);
}

TEST(DataFolderClaim, WithoutALockOnlyAnAnsweringInstanceStopsTheLaunch)
{
    QTemporaryDir scratch;
    QFile file(scratch.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool answers : {false, true}) {
        DataFolderLock lock(scratch.filePath("file/data"));
        ClaimRun run;
        run.answer = [answers] { return answers; };
        EXPECT_EQ(run.claim().claim(lock), !answers);
        EXPECT_EQ(run.asked, 1);
    }
}

// The process's temporary folder and runtime folder moved while it lives.
class RuntimePlaces
{
public:
    RuntimePlaces(const QString &temporary, const QByteArray &runtime)
        : temporary_(qgetenv("TMPDIR"))
        , runtime_(qgetenv("XDG_RUNTIME_DIR"))
        , hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(temporary));
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    ~RuntimePlaces()
    {
        qputenv("TMPDIR", temporary_);
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", runtime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    QByteArray temporary_;
    QByteArray runtime_;
    bool hadRuntime_;
};

mode_t modeOf(const QString &path)
{
    struct stat info
    { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(SingleInstanceSocket, LivesInAFolderOnlyItsUserCanEnter)
{
    QTemporaryDir scratch;
    const QString shared = scratch.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString own = QDir(shared).filePath(QStringLiteral("devev-%1").arg(::getuid()));

    // No runtime folder: a folder of its own in the temporary folder, for the owner alone.
    {
        const RuntimePlaces places(shared, {});
        const auto name = SingleInstance::serverName(scratch.filePath("data"));
        ASSERT_TRUE(name);
        EXPECT_EQ(QFileInfo(*name).absolutePath(), own);
        EXPECT_EQ(modeOf(own), 0700u);
    }
    // One of the user's that others may enter is narrowed first.
    ::chmod(QFile::encodeName(own).constData(), 0777);
    {
        const RuntimePlaces places(shared, {});
        EXPECT_TRUE(SingleInstance::serverName(scratch.filePath("data")));
        EXPECT_EQ(modeOf(own), 0700u);
    }
    // A link in its place (to a folder anyone could have made) is never followed.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("elsewhere")));
    ::chmod(QFile::encodeName(scratch.filePath("elsewhere")).constData(), 0700);
    ASSERT_TRUE(QFile::link(scratch.filePath("elsewhere"), own));
    {
        const RuntimePlaces places(shared, {});
        EXPECT_EQ(SingleInstance::serverName(scratch.filePath("data")), std::nullopt);
    }
    // A runtime folder that others may enter is not used either.
    ASSERT_TRUE(QFile::remove(own));
    const QString runtime = scratch.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0755);
    {
        const RuntimePlaces places(shared, QFile::encodeName(runtime));
        EXPECT_EQ(
            QFileInfo(SingleInstance::serverName(scratch.filePath("data")).value()).absolutePath(),
            own);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        EXPECT_EQ(
            QFileInfo(SingleInstance::serverName(scratch.filePath("data")).value()).absolutePath(),
            runtime);
    }
}

TEST(SingleInstanceSocket, AFolderOfAnotherUserIsNeverTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    QTemporaryDir scratch;
    const QString shared = scratch.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString own = QDir(shared).filePath(QStringLiteral("devev-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(own));
    ::chmod(QFile::encodeName(own).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    const RuntimePlaces places(shared, {});
    EXPECT_EQ(SingleInstance::serverName(scratch.filePath("data")), std::nullopt);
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
