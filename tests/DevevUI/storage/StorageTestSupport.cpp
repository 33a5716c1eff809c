/*
 * Fixtures for tests that touch real files: a throwaway home, whole-file reads and writes, exact
 * modification times and permission checks that hold even for root. A test environment keeps one
 * Qt application alive around the whole run. The home and the permission guard both save process
 * state on construction and put it back on destruction, so they are meant to live as locals of a
 * test. Helpers that assert return nothing, and a fatal failure in one leaves only that helper,
 * not the test that called it.
 */
#include "StorageTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace devev::testing {

namespace {

// The storage code needs an event loop for its save timers, so the tests run inside a
// QCoreApplication, made once before the first test.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast SetUp().
        static int argc = 1;
        static char name[] = "ui_storage_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// Registration happens during static initialisation, ahead of the test run; GoogleTest owns the
// environment and deletes it, so this pointer must not be freed.
[[maybe_unused]] const auto *registered = ::testing::AddGlobalTestEnvironment(new QtApplication);

constexpr const char *environmentNames[]
    = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DEVEV_DATA_DIR"};

// One bit per capability number: 1, 2 and 3 give 2 | 4 | 8 = 14, all in the low word.
std::uint64_t fileOverrideBits()
{
    return (std::uint64_t{1} << CAP_DAC_OVERRIDE) | (std::uint64_t{1} << CAP_DAC_READ_SEARCH)
           | (std::uint64_t{1} << CAP_FOWNER);
}

// Version 3 of the capability interface carries 64 bits as two 32-bit halves, hence two data
// entries; pid 0 means the calling thread.
struct Capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
};

} // namespace

TemporaryHome::TemporaryHome(const QString &under)
    : dir_(under.isEmpty() ? QTemporaryDir()
                           : QTemporaryDir(under + QStringLiteral("/ui_storage_tests-XXXXXX")))
{
    // An unset variable is saved as nullopt, apart from one set to an empty value, so the
    // destructor can restore either exactly.
    for (const char *name : environmentNames) {
        if (qEnvironmentVariableIsSet(name))
            saved_.emplace_back(name, qgetenv(name));
        else
            saved_.emplace_back(name, std::nullopt);
    }
    qputenv("HOME", QFile::encodeName(path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qunsetenv("DEVEV_DATA_DIR");
}

TemporaryHome::~TemporaryHome()
{
    // Folders a test made read-only must not keep the temporary folder from going.
    QDir(path()).removeRecursively();
    for (const auto &[name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString memoryFileSystem()
{
    const QByteArray folder = "/dev/shm";
    struct statfs volume
    { };
    // The folder's presence is not enough: it must be a tmpfs that this process can create entries
    // in.
    if (::statfs(folder.constData(), &volume) != 0 || volume.f_type != TMPFS_MAGIC
        || ::access(folder.constData(), W_OK | X_OK) != 0)
        return {};
    return QString::fromLatin1(folder);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void setModified(const QString &path, std::int64_t seconds, std::int64_t nanoseconds)
{
    // UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void setModified(const QString &path, std::chrono::system_clock::time_point when)
{
    // For example, 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
    const auto since1970
        = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    setModified(path, since1970 / 1'000'000'000, since1970 % 1'000'000'000);
}

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

PermissionChecks::PermissionChecks()
{
    // Without root there is nothing to drop, and dropped_ stays false so the destructor does
    // nothing.
    if (geteuid() != 0)
        return;
    Capabilities caps;
    if (syscall(SYS_capget, &caps.header, caps.data) != 0)
        return;
    savedEffective_[0] = caps.data[0].effective;
    savedEffective_[1] = caps.data[1].effective;
    const std::uint64_t bits = fileOverrideBits();
    // Only the effective set shrinks, for example 0xffffffff to 0xfffffff1; the permitted set
    // keeps the bits, which is what lets the destructor raise them again.
    caps.data[0].effective &= ~static_cast<std::uint32_t>(bits);
    caps.data[1].effective &= ~static_cast<std::uint32_t>(bits >> 32);
    dropped_ = syscall(SYS_capset, &caps.header, caps.data) == 0;
}

PermissionChecks::~PermissionChecks()
{
    if (!dropped_)
        return;
    // The current sets are read afresh so that only the effective words are replaced.
    Capabilities caps;
    if (syscall(SYS_capget, &caps.header, caps.data) != 0)
        return;
    caps.data[0].effective = savedEffective_[0];
    caps.data[1].effective = savedEffective_[1];
    syscall(SYS_capset, &caps.header, caps.data);
}

} // namespace devev::testing
