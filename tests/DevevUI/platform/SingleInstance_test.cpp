#include "platform/SingleInstance.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/ReopenSocket.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

// The socket a second launch asks for the window, over the faults a launch meets in the field:
// sockets left by killed instances, names that do not fit, instances too busy to answer.
namespace devev::testing {
namespace {

using platform::SingleInstance;

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

TEST(SingleInstanceSocket, IsForItsOwnerAloneAndGoesWithTheInstance)
{
    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");
    {
        SingleInstance instance;
        ASSERT_TRUE(instance.listen(name));
        struct stat info
        { };
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
        // Nothing of its making is left beside it.
        EXPECT_EQ(entriesOf(scratch.path()), QStringList{"instance"});
        EXPECT_FALSE(instance.listen(name)); // once is enough
    }
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
    EXPECT_FALSE(SingleInstance::askToReopen(name, 200));
}

TEST(SingleInstanceSocket, ASocketLeftByAKilledInstanceIsTakenOver)
{
    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");
    {
        // Bound and listened on, then gone without removing it, as a killed instance leaves it.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(name);
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(dead, 1), 0);
        ::close(dead);
    }
    ASSERT_TRUE(QFileInfo::exists(name));
    EXPECT_FALSE(SingleInstance::askToReopen(name, 200));

    SingleInstance instance;
    QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
    ASSERT_TRUE(instance.listen(name));
    EXPECT_TRUE(askFromAnotherThread(name));
    EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstanceSocket, ANameTooLongForASocketAddressIsNeverCutShort)
{
    QTemporaryDir scratch;
    const QString longName = scratch.filePath(QString(120, QLatin1Char('s')));
    ASSERT_GT(QFile::encodeName(longName).size(), qsizetype(sizeof(sockaddr_un::sun_path)));
    // The name a launch would reach if the long one were cut to fit.
    const QString cutShort = QString::fromLocal8Bit(
        QFile::encodeName(longName).left(sizeof(sockaddr_un::sun_path) - 1));
    SingleInstance other;
    ASSERT_TRUE(other.listen(cutShort));
    QSignalSpy reopened(&other, &SingleInstance::reopenRequested);

    EXPECT_FALSE(askFromAnotherThread(longName));
    SingleInstance instance;
    EXPECT_FALSE(instance.listen(longName));
    EXPECT_FALSE(instance.isListening());
    EXPECT_EQ(reopened.count(), 0);
    EXPECT_EQ(entriesOf(scratch.path()), QStringList{QFileInfo(cutShort).fileName()});
}

// An instance listening on the socket of a data folder of its own, and the requests for its window.
class SingleInstanceListening : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(instance.listen(name)); }

    QTemporaryDir scratch;
    const QString name = scratch.filePath("instance");
    SingleInstance instance;
    QSignalSpy reopened{&instance, &SingleInstance::reopenRequested};
};

TEST_F(SingleInstanceListening, AnInstanceTooBusyToAnswerIsNotTakenForAnswering)
{

    // Its event loop does not run: the launch's request waits unread, and the launch gives up.
    EXPECT_FALSE(SingleInstance::askToReopen(name, 50));
    // Once free again it reads the request of the launch that has gone: the window comes back, and
    // the answer nobody waits for any more costs the instance nothing.
    EXPECT_TRUE(spinUntil([&] { return reopened.count() == 1; }, 10000));
    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(askFromAnotherThread(name));
    EXPECT_EQ(reopened.count(), 2);
}

// Fills the listener's queue of waiting connections; the connections made.
std::vector<int> fillQueue(const QString &name)
{
    std::vector<int> waiting;
    for (int socket; waiting.size() < 1000 && (socket = knock(name)) >= 0;)
        waiting.push_back(socket);
    return waiting;
}

TEST_F(SingleInstanceListening, AListenerWithAFullQueueIsKnockedAtAgainWhileTheStepLasts)
{
    const std::vector<int> waiting = fillQueue(name);
    ASSERT_LT(waiting.size(), 1000u);
    ASSERT_EQ(knock(name), -1);

    // A busy live instance keeps its name.
    SingleInstance second;
    EXPECT_FALSE(second.listen(name));
    // Asked without its event loop running, it cannot take the launch in time.
    EXPECT_FALSE(SingleInstance::askToReopen(name, 50));
    // Once it takes its waiting connections, a launch still knocking gets in and is answered. The
    // launch knocks first for a while without the event loop, as it would meet a busy instance.
    auto asking
        = std::async(std::launch::async, [&] { return SingleInstance::askToReopen(name, 10000); });
    EXPECT_EQ(asking.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    spinUntil([&] { return asking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              15000);
    EXPECT_TRUE(asking.get());
    EXPECT_EQ(reopened.count(), 1);
    for (const int socket : waiting)
        ::close(socket);
}

TEST_F(SingleInstanceListening, OnlyTheRequestForTheWindowIsAnswered)
{
    struct Row
    {
        QByteArray request;
        QByteArray answer;
    };
    const Row rows[] = {
        {"reopen\n", "ok\n"},
        {"reopen\nand more\n", "ok\n"}, // the first line is the request
        {"reopen", ""},                 // no whole line before the end
        {"reopen\r\n", ""},
        {"REOPEN\n", ""},
        {QByteArray(200, 'r'), ""}, // too long to be a request
        {QByteArray(100, 'r') + "\n", ""},
        {"\n", ""},
    };
    int asked = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.request.toStdString());
        const QByteArray answer = besideTheEventLoop([&] { return exchange(name, row.request); });
        EXPECT_EQ(answer, row.answer);
        asked += row.answer.isEmpty() ? 0 : 1;
        EXPECT_EQ(reopened.count(), asked);
    }
}

TEST_F(SingleInstanceListening, RunningOutOfDescriptorsDoesNotEndTheListening)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int waiting = knock(name);
    ASSERT_GE(waiting, 0);
    // No descriptor is left for the connection the instance is woken for.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit none = limit;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The listener is woken for the waiting connection as soon as the event loop runs.
    spinEventLoop(20);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ::close(waiting);

    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(askFromAnotherThread(name, 5000));
    EXPECT_EQ(reopened.count(), 1);
}

} // namespace
} // namespace devev::testing
