// Every file the application reads from a folder another program may write to is read the same
// way: only a regular file reached inside that folder, and only up to its bound, is taken; a pipe,
// a device, a link out of the folder, a folder or a file past the bound is refused at once, never
// waited on. The table puts each of these in place of each such file.
#include "about/AboutAnimation.h"
#include "platform/UserDefaults.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateLaunch.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

// Far beyond what reading the largest file allowed takes on a loaded machine: a read still running
// then is one that blocks.
constexpr auto hangBound = 20s;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(native(path).toStdString());
}

bool placeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// A main queue on which nothing is ever posted: the rates service only reads its cache here.
class NoQueue final : public platform::MainQueue
{
public:
    bool isMainThread() const override { return true; }
    void post(std::function<void()>) override { }
};

QByteArray ratesCache()
{
    nlohmann::json rates = nlohmann::json::object();
    double rate = 1;
    for (const char *code : {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK",
                             "DKK", "PLN", "CZK", "HUF", "MXN", "BRL", "INR", "CNY", "KRW", "SGD"})
        rates[code] = rate++;
    const nlohmann::json fiat = {{"base", "USD"},
                                 {"fetchedAt", 1717581600},
                                 {"providerTimestamp", 1717545601},
                                 {"rates", rates}};
    return QByteArray::fromStdString(nlohmann::json{{"fiat", fiat}}.dump());
}

// The updater's launch clean-up over an updates folder, for an application beside `outside`.
std::optional<UpdateResult> cleanUpdates(const QString &folder, const QString &outside)
{
    UpdateEnvironment env;
    env.bundlePath = fsPath(outside + QStringLiteral("/DEVEV.app")).string();
    env.updatesDirectory = fsPath(folder);
    env.runningBuild = 1;
    return UpdateLaunch::cleanUp(env);
}

// One file the application reads: its name in its folder, its bound, bytes it takes, and whether
// it took what stands at that name (read on a thread of the test's own).
struct Reader
{
    const char *name;
    QString file;
    qint64 bound;
    QByteArray taken;
    char padding; // what the bytes may be padded with up to a size and still be taken
    std::function<bool(const QString &folder, const QString &outside)> takes;
};

std::vector<Reader> readers()
{
    const QString settingsDomain = QStringLiteral("local.roravazivav.devev");
    const QString oldDomain = QStringLiteral("local.vexlo.app");
    return {
        {"the rates cache", QStringLiteral("rates.json"), qint64(RatesService::largestCacheSize),
         ratesCache(), ' ',
         [](const QString &folder, const QString &) {
             RatesService rates(fsPath(folder + QStringLiteral("/rates.json")),
                                std::make_shared<OfflineFetcher>(), nullptr,
                                std::make_shared<NoQueue>());
             return rates.loadCache();
         }},
        {"the settings", settingsDomain + QStringLiteral(".json"),
         platform::UserDefaults::largestFile, R"({"fontSize": 15})", ' ',
         [settingsDomain](const QString &, const QString &) {
             return platform::UserDefaults(settingsDomain).stateAtStart()
                    == platform::UserDefaults::FileState::read;
         }},
        {"the former product's settings", oldDomain + QStringLiteral(".json"),
         platform::UserDefaults::largestFile, R"({"fontSize": 15})", ' ',
         [oldDomain](const QString &, const QString &) {
             return platform::UserDefaults::persistentDomain(oldDomain).has_value();
         }},
        {"the user's about.gif", QStringLiteral("about.gif"), AboutAnimation::largestCustomFile,
         AboutAnimation::makeGIF(16, 2, 0.1), '\0',
         [](const QString &folder, const QString &) {
             return AboutAnimation::customFrames(folder).has_value();
         }},
        {"the last update's result", QString::fromLatin1(UpdateLaunch::resultFileName),
         qint64(UpdateLaunch::largestBookkeepingFile),
         QByteArray::fromStdString(
             UpdateResult{UpdateResult::Outcome::installed, 1, 2, "none"}.encode()),
         ' ',
         [](const QString &folder, const QString &outside) {
             return cleanUpdates(folder, outside).has_value();
         }},
        {"the pending update's manifest", QString::fromLatin1(UpdateLaunch::pendingManifestName),
         qint64(UpdateLaunch::largestBookkeepingFile), R"({"build": 99})", ' ',
         [](const QString &folder, const QString &outside) {
             // A pending update newer than the running build keeps its download.
             const QString download = folder + QStringLiteral("/DEVEV-2.0-99.dmg");
             placeBytes(download, "image");
             cleanUpdates(folder, outside);
             return QFile::exists(download);
         }},
    };
}

struct Planting
{
    const char *name;
    // Puts something at `path` of the folder for the reader; `outside` is a folder beside it.
    std::function<bool(const Reader &, const QString &path, const QString &outside)> place;
    bool taken;
    bool needsRoot = false;
};

QByteArray padded(const Reader &reader, qint64 size)
{
    QByteArray bytes = reader.taken;
    bytes.append(QByteArray(size - bytes.size(), reader.padding));
    return bytes;
}

std::vector<Planting> plantings()
{
    return {
        {"a regular file right at the bound",
         [](const Reader &reader, const QString &path, const QString &) {
             return placeBytes(path, padded(reader, reader.bound));
         },
         true},
        {"a link to a file inside the folder",
         [](const Reader &reader, const QString &path, const QString &) {
             const QString target = QFileInfo(path).dir().filePath(QStringLiteral("mine"));
             return placeBytes(target, reader.taken) && QFile::link(QStringLiteral("mine"), path);
         },
         true},
        {"a pipe",
         [](const Reader &, const QString &path, const QString &) {
             return ::mkfifo(native(path), 0600) == 0;
         },
         false},
        {"a device",
         [](const Reader &, const QString &path, const QString &) {
             return ::mknod(native(path), S_IFCHR | 0600, makedev(1, 5)) == 0; // /dev/zero's
         },
         false, true},
        {"a link to an endless device",
         [](const Reader &, const QString &path, const QString &) {
             return ::symlink("/dev/zero", native(path)) == 0;
         },
         false},
        {"a link to a file outside the folder",
         [](const Reader &reader, const QString &path, const QString &outside) {
             const QString target = QDir(outside).filePath(QStringLiteral("private"));
             return placeBytes(target, reader.taken) && QFile::link(target, path);
         },
         false},
        {"a folder",
         [](const Reader &, const QString &path, const QString &) { return QDir().mkdir(path); },
         false},
        {"a file one byte past the bound",
         [](const Reader &reader, const QString &path, const QString &) {
             return placeBytes(path, padded(reader, reader.bound + 1));
         },
         false},
    };
}

// Restores a variable of the process environment when it goes.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char *name, const QByteArray &value)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (wasSet_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray saved_;
    bool wasSet_;
};

TEST(FolderReads, OnlyARegularFileInsideTheFolderAndWithinTheBoundIsTaken)
{
    const bool root = ::geteuid() == 0;
    for (const Reader &reader : readers()) {
        for (const Planting &planting : plantings()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + planting.name);
            if (planting.needsRoot && !root) {
                std::cout << "skipped without root: " << reader.name << ", " << planting.name
                          << "\n";
                continue;
            }
            QTemporaryDir folder;
            QTemporaryDir outside;
            // The settings are looked for in the config folder: here, the folder of the row.
            const EnvironmentVariable config("XDG_CONFIG_HOME", native(folder.path()));
            const QString path = QDir(folder.path()).filePath(reader.file);
            ASSERT_TRUE(planting.place(reader, path, outside.path()));

            auto reading = std::async(std::launch::async,
                                      [&] { return reader.takes(folder.path(), outside.path()); });
            const bool finished = reading.wait_for(hangBound) == std::future_status::ready;
            if (!finished) {
                // A writer that comes and goes lets a reader waiting for one go on.
                const int writer = ::open(native(path), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            EXPECT_TRUE(finished) << "the read waited";
            EXPECT_EQ(reading.get(), planting.taken);
        }
    }
}

} // namespace
} // namespace devev::testing
