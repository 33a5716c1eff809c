#include "StorageTestSupport.h"
#include "TrashTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace devev::platform {
namespace {

using testing::folderEntries;
using testing::HeldTestFolder;
using testing::readBytes;
using testing::readTrashInfo;
using testing::writeBytes;

// A sheet in a folder of the home volume; the home Trash ($XDG_DATA_HOME/Trash) not made yet.
class HomeTrashTest : public ::testing::Test
{
protected:
    testing::TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/library/pages");
    QString sheet = folder + QStringLiteral("/sheet.txt");
    QString trash = home.dataHome() + QStringLiteral("/Trash");

    void SetUp() override
    {
        QDir().mkpath(folder);
        writeBytes(sheet, "deleted sheet");
    }
    QString inFiles(const QString &name) const { return trash + QStringLiteral("/files/") + name; }
    QString inInfo(const QString &name) const
    {
        return trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    }
};

QDateTime wholeSecondsNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

TEST_F(HomeTrashTest, TakesTheFileAndItsInfoNamesTheFilesRealPlaceAndTheDeletionTime)
{
    // The folder is held through a link: the info file names where the file really was.
    const QString link = home.path() + QStringLiteral("/shortcut");
    ASSERT_TRUE(QFile::link(folder, link));
    const QByteArray realFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._-]+$"))
                    .match(QString::fromLatin1(realFolder))
                    .hasMatch())
        << "the temporary folder's path needs no escapes";
    const HeldTestFolder held(link);

    const QDateTime before = wholeSecondsNow();
    EXPECT_TRUE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_FALSE(QFileInfo::exists(sheet));
    EXPECT_EQ(readBytes(inFiles(QStringLiteral("sheet.txt"))), "deleted sheet");
    const auto info = readTrashInfo(inInfo(QStringLiteral("sheet.txt")));
    ASSERT_TRUE(info.wellFormed) << readBytes(inInfo(QStringLiteral("sheet.txt"))).toStdString();
    EXPECT_EQ(info.header, "[Trash Info]");
    EXPECT_EQ(info.path, realFolder + "/sheet.txt");
    const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(info.deletionDate),
                                                    QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    ASSERT_TRUE(deleted.isValid()) << info.deletionDate.toStdString();
    EXPECT_GE(deleted, before);
    EXPECT_LE(deleted, after);
    EXPECT_EQ(folderEntries(trash + QStringLiteral("/files")), QStringList{"sheet.txt"});
    EXPECT_EQ(folderEntries(trash + QStringLiteral("/info")), QStringList{"sheet.txt.trashinfo"});
}

// The Path decodes to the file's bytes, and holds raw only what needs no escape in a URL's path:
// a space, '%', a line break (which would end the line), '#', '?' and every byte past ASCII are
// escaped.
TEST_F(HomeTrashTest, TheInfoFilesPathIsPercentEncoded)
{
    struct Case
    {
        const char *name;
        const char *escaped; // the escapes it must hold
    };
    const Case cases[] = {
        {"a b.txt", "a%20b.txt"},
        {"100%.txt", "100%25.txt"},
        {"Grüße.txt", "Gr%C3%BC%C3%9Fe.txt"},
        {"two\nlines.txt", "two%0Alines.txt"},
        {"#1?.txt", "%231%3F.txt"},
        {"plain-name_1.txt", "plain-name_1.txt"},
    };
    const QRegularExpression urlPath(
        QStringLiteral("^(?:[A-Za-z0-9._~!$&'()*+,;=:@/-]|%[0-9A-F]{2})*$"));
    const HeldTestFolder held(folder);
    const QByteArray realFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromUtf8(row.name);
        writeBytes(folder + QLatin1Char('/') + name, row.name);
        ASSERT_TRUE(moveToTrash(held.get(), name));
        EXPECT_EQ(readBytes(inFiles(name)), row.name);
        const auto info = readTrashInfo(inInfo(name));
        ASSERT_TRUE(info.wellFormed);
        EXPECT_EQ(QByteArray::fromPercentEncoding(info.path), realFolder + '/' + row.name);
        EXPECT_TRUE(info.path.endsWith(QByteArray("/") + row.escaped)) << info.path.toStdString();
        EXPECT_TRUE(urlPath.match(QString::fromLatin1(info.path)).hasMatch())
            << info.path.toStdString();
    }
}

TEST_F(HomeTrashTest, ANameTakenInFilesOrInfoGoesToTheNextFreeOne)
{
    struct Case
    {
        const char *what;
        QStringList inFiles;
        QStringList inInfo;
        QString taken;
    };
    const Case cases[] = {
        {"taken in files", {"sheet.txt"}, {}, "sheet.txt.2"},
        {"taken in info", {}, {"sheet.txt.trashinfo"}, "sheet.txt.2"},
        {"the next taken in the other", {"sheet.txt"}, {"sheet.txt.2.trashinfo"}, "sheet.txt.3"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        QDir(trash).removeRecursively();
        for (const QString &name : row.inFiles)
            writeBytes(trash + QStringLiteral("/files/") + name, "earlier file");
        for (const QString &name : row.inInfo)
            writeBytes(trash + QStringLiteral("/info/") + name, "earlier info");
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
        const auto planted = testing::folderTree(trash);
        writeBytes(sheet, "deleted sheet");
        const HeldTestFolder held(folder);

        ASSERT_TRUE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));

        EXPECT_EQ(readBytes(inFiles(row.taken)), "deleted sheet");
        const auto info = readTrashInfo(inInfo(row.taken));
        ASSERT_TRUE(info.wellFormed);
        EXPECT_TRUE(info.path.endsWith("/library/pages/sheet.txt")) << info.path.toStdString();
        // What was there stays as it was.
        auto now = testing::folderTree(trash);
        now = testing::withoutEntry(now, "files/" + row.taken.toStdString());
        now = testing::withoutEntry(now, "info/" + row.taken.toStdString() + ".trashinfo");
        EXPECT_EQ(now, planted);
    }
}

TEST_F(HomeTrashTest, OnlyARegularFileIsMoved)
{
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.txt");
    writeBytes(elsewhere, "not in the folder");
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/subfolder")));
    const auto before = testing::folderTree(home.path());
    const HeldTestFolder held(folder);

    for (const char *name : {"link.txt", "subfolder", "missing.txt", "..", ".", "", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(moveToTrash(held.get(), QString::fromUtf8(name)));
    }
    EXPECT_EQ(testing::folderTree(home.path()), before); // nothing moved, no Trash made
}

// The two ways a file goes in: renameat2 without replacing, or, where the file system refuses its
// flags, a second name and then the first name removed.
class HomeTrashMoveTest : public HomeTrashTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool flagsRefused() const { return GetParam(); }

    // Calls `act` (once) at the change after the info file is whole: the moment of the move.
    std::function<void(long)> atTheMove(std::function<void()> act)
    {
        return [this, act = std::move(act), done = false](long) mutable {
            if (!done && readBytes(inInfo(QStringLiteral("sheet.txt"))).endsWith('\n')) {
                done = true;
                act();
            }
        };
    }
};

TEST_P(HomeTrashMoveTest, AFailedMoveTakesItsInfoFileBack)
{
    FileSystemFaults faults;
    faults.refusesRenameFlags = flagsRefused();
    // Another program removes the file just before it would move.
    faults.beforeChange = atTheMove([&] { ::unlink(QFile::encodeName(sheet).constData()); });
    const ScopedFileSystemFaults installed(faults);
    const HeldTestFolder held(folder);

    EXPECT_FALSE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));
    EXPECT_EQ(folderEntries(trash + QStringLiteral("/files")), QStringList());
    EXPECT_EQ(folderEntries(trash + QStringLiteral("/info")), QStringList());
}

TEST_P(HomeTrashMoveTest, ANameTakenAtTheLastMomentIsNeverReplaced)
{
    FileSystemFaults faults;
    faults.refusesRenameFlags = flagsRefused();
    // Another program puts its own file under the chosen name just before the move.
    faults.beforeChange
        = atTheMove([&] { writeBytes(inFiles(QStringLiteral("sheet.txt")), "theirs"); });
    const ScopedFileSystemFaults installed(faults);
    const HeldTestFolder held(folder);

    EXPECT_TRUE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));
    EXPECT_FALSE(QFileInfo::exists(sheet));
    EXPECT_EQ(readBytes(inFiles(QStringLiteral("sheet.txt"))), "theirs");
    EXPECT_EQ(readBytes(inFiles(QStringLiteral("sheet.txt.2"))), "deleted sheet");
    EXPECT_EQ(folderEntries(trash + QStringLiteral("/info")), QStringList{"sheet.txt.2.trashinfo"});
}

// The process may end at any change it makes: the file is then where it was, whole, and nothing
// of the Trash is made or written after the end.
TEST_P(HomeTrashMoveTest, AnEndAtEachChangeLeavesTheFileWhereItWas)
{
    long changesOfAWholeMove = 0;
    {
        ASSERT_FALSE(QFileInfo::exists(home.dataHome()));
        FileSystemFaults faults;
        faults.refusesRenameFlags = flagsRefused();
        const ScopedFileSystemFaults installed(faults);
        const HeldTestFolder held(folder);
        ASSERT_TRUE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));
        changesOfAWholeMove = faults.changesMade;
    }
    // The data home, the Trash, files, info; the info file made, written; the move (or a link and
    // a removal).
    ASSERT_GE(changesOfAWholeMove, flagsRefused() ? 8 : 7);

    for (long end = 1; end <= changesOfAWholeMove; ++end) {
        SCOPED_TRACE(end);
        QDir(home.dataHome()).removeRecursively();
        writeBytes(sheet, "deleted sheet");
        FileSystemFaults faults;
        faults.refusesRenameFlags = flagsRefused();
        faults.endsBeforeChange = end;
        const ScopedFileSystemFaults installed(faults);
        const HeldTestFolder held(folder);

        EXPECT_FALSE(moveToTrash(held.get(), QStringLiteral("sheet.txt")));
        EXPECT_EQ(readBytes(sheet), "deleted sheet");
        if (end == 1) {
            EXPECT_FALSE(QFileInfo::exists(home.dataHome()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RenameFlags, HomeTrashMoveTest, ::testing::Values(false, true),
                         [](const auto &info) {
                             return info.param ? std::string("Refused") : std::string("Honoured");
                         });

} // namespace
} // namespace devev::platform
