#pragma once

#include "StorageTestSupport.h"
#include "platform/Scheduler.h"
#include "storage/PageLibrary.h"

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace devev::testing {

// A library over a data folder in a temporary home, with a fixed clock, save timers that wait for
// the test to move time, and a discard function that only records the files it is given.
class LibraryFixture
{
protected:
    TemporaryHome home;
    QString directory = home.library();
    QString indexFile = directory + QStringLiteral("/pages.json");
    Instant clock{1717581600.25};
    QStringList discarded;
    std::shared_ptr<platform::ManualScheduler> timers
        = std::make_shared<platform::ManualScheduler>();
    // The largest index the libraries read and write: their own unless a test lowers it.
    std::optional<qint64> largestIndexSize;

    std::unique_ptr<PageLibrary> open()
    {
        return std::make_unique<PageLibrary>(
            directory, [this] { return clock; },
            [this](const platform::Folder &folder, const QString &name) {
                discarded.push_back(folder.pathOf(name));
            },
            timers, PageLibrary::FirstRunIndex::writtenAtOnce, largestIndexSize);
    }

    QString pageFile(const QString &id) const
    {
        return directory + QStringLiteral("/pages/") + id + QStringLiteral(".txt");
    }

    // The sheet names in list order.
    static QStringList names(const PageLibrary &library)
    {
        QStringList result;
        for (const auto &page : library.pages())
            result.push_back(page.name);
        return result;
    }

    // Replaces the index file by a marker. The library reads the index only when it starts, so
    // the marker stays until the next save, even one that writes the same bytes as before.
    void markIndex() { writeBytes(indexFile, "marker"); }
    bool savedSinceMark() const { return readBytes(indexFile) != "marker"; }

    // The expected index text with "%1", "%2"... replaced by the identifiers given.
    static QByteArray withIds(const char *text, const QStringList &ids)
    {
        QString filled = QString::fromUtf8(text);
        for (qsizetype i = ids.size(); i >= 1; --i)
            filled.replace(QLatin1Char('%') + QString::number(i), ids[i - 1]);
        return filled.toUtf8();
    }
};

} // namespace devev::testing
