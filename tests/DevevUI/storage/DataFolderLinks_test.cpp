// Links planted in a data folder that others can write (another account sharing it, a sync tool
// bringing files): nothing of the user's outside the data folder is read, copied, written, moved
// or removed through them.
#include "LibraryTestSupport.h"
#include "platform/OpenWithin.h"
#include "storage/NoteStore.h"
#include "storage/PageIndexFile.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

constexpr char listedSheet[] = "5E1F0000-0000-4000-8000-00000000000A";
constexpr char linkedSheet[] = "5E1F0000-0000-4000-8000-00000000000B";

class DataFolderLinksTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // The user's own files beside the data folder.
    QString secret = home.path() + QStringLiteral("/secret.txt");
    QString key = home.path() + QStringLiteral("/.ssh/id_ed25519");
    QString docs = home.path() + QStringLiteral("/docs");
    QString pagesFolder = directory + QStringLiteral("/pages");

    void SetUp() override
    {
        writeBytes(secret, "API_TOKEN=s3cr3t\nmore\n");
        ::chmod(QFile::encodeName(secret).constData(), 0600);
        writeBytes(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n");
        QDir().mkpath(pagesFolder);
    }

    static void link(const QString &target, const QString &at)
    {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << at.toStdString();
    }

    static QByteArray indexListing(const char *id, const char *name, const QByteArray &extra = {})
    {
        return QByteArray(R"({"pages":[{"id":")") + id + R"(","name":")" + name
               + R"(","created":1}])" + extra + "}";
    }

    // Every byte of every regular file in the data folder (links are not followed).
    QByteArray allBytesInTheDataFolder() const
    {
        QByteArray all;
        QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            struct stat info
            { };
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
                all += readBytes(path);
        }
        return all;
    }

    static QStringList sortedEntries(const QString &folder)
    {
        QStringList entries = testing::folderEntries(folder);
        entries.sort();
        return entries;
    }
};

TEST_F(DataFolderLinksTest, NothingIsReadThroughASheetFileThatLinksOutOfTheDataFolder)
{
    writeBytes(indexFile, indexListing(linkedSheet, "Listed"));
    link(secret, pageFile(linkedSheet));
    link(secret, pagesFolder + QStringLiteral("/leak.txt"));
    // A link that stays inside the data folder is followed as before.
    writeBytes(directory + QStringLiteral("/kept/inside.txt"), "Inside line\n1 + 1\n");
    link(QStringLiteral("../kept/inside.txt"), pagesFolder + QStringLiteral("/inside.txt"));

    const auto library = open();
    EXPECT_EQ(names(*library), (QStringList{"Listed", "Inside line"}));
    EXPECT_EQ(library->skippedCount(), 1u);
    EXPECT_EQ(
        library->recoveryNotice(),
        QStringLiteral(
            "Recovered 1 sheet missing from pages.json; skipped 1 link out of the data folder"));
    EXPECT_EQ(library->text(QStringLiteral("inside")), QStringLiteral("Inside line\n1 + 1\n"));

    // The listed sheet whose file leads out reads as nothing, takes no edits and is not copied.
    const auto store = library->store(QString::fromLatin1(linkedSheet));
    EXPECT_EQ(store->load(), QString());
    EXPECT_EQ(store->status().kind, NoteStore::Status::Kind::readOnly);
    EXPECT_EQ(library->text(QString::fromLatin1(linkedSheet)), QString());
    store->textDidChange(QStringLiteral("typed"));
    store->flush();
    EXPECT_FALSE(library->duplicate(QString::fromLatin1(linkedSheet), clock).has_value());
    library->create(clock, false);

    EXPECT_FALSE(allBytesInTheDataFolder().contains("API_TOKEN"));
    EXPECT_EQ(readBytes(secret), "API_TOKEN=s3cr3t\nmore\n");
    EXPECT_TRUE(QFileInfo(pageFile(linkedSheet)).isSymLink());
    // Left out again at every start, and said so.
    EXPECT_EQ(open()->recoveryNotice(),
              QStringLiteral("Skipped 1 file in pages that links out of the data folder"));
}

TEST_F(DataFolderLinksTest, AnIndexThatLinksOutOfTheDataFolderIsNeitherReadNorCopiedNorReplaced)
{
    writeBytes(pageFile(listedSheet), "Groceries\nmilk 2.40\n");
    link(key, indexFile);

    auto library = open();
    EXPECT_EQ(names(*library), QStringList{"Groceries"}) << "the sheets are found all the same";
    EXPECT_EQ(library->indexProblem(),
              QStringLiteral(
                  "pages.json leads out of the data folder, so the list of sheets won't be saved"));
    library->create(clock, false);
    EXPECT_TRUE(QFileInfo(indexFile).isSymLink());
    EXPECT_EQ(QFileInfo(indexFile).symLinkTarget(), key);

    // The same when another program puts the link there while the library is open.
    library.reset();
    QFile::remove(indexFile);
    library = open();
    ASSERT_EQ(library->indexProblem(), std::nullopt);
    QFile::remove(indexFile);
    link(key, indexFile);
    library->create(clock, false);
    EXPECT_NE(library->indexProblem(), std::nullopt);
    EXPECT_TRUE(QFileInfo(indexFile).isSymLink());

    EXPECT_FALSE(allBytesInTheDataFolder().contains("PRIVATE KEY"));
    EXPECT_EQ(readBytes(key), "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n");
}

TEST_F(DataFolderLinksTest, ASheetsFolderThatLinksOutIsReadButNeverActedOn)
{
    writeBytes(docs + QStringLiteral("/.draft.txt.abc.tmp"), "a draft being written");
    writeBytes(docs + QStringLiteral("/thesis.txt"), "My thesis");
    writeBytes(docs + QStringLiteral("/notes.txt"), "Notes\n2 + 2\n");
    writeBytes(docs + QStringLiteral("/other.txt"), "Other\n");
    QDir(pagesFolder).removeRecursively();
    link(docs, pagesFolder);
    const QByteArray index = indexListing("notes", "Notes", R"(,"pendingDelete":["thesis"])");
    writeBytes(indexFile, index);
    const QStringList docsBefore = sortedEntries(docs);

    const auto library = open();
    EXPECT_EQ(names(*library), QStringList{"Notes"}) << "nothing else of the folder is listed";
    EXPECT_EQ(library->indexProblem(),
              QStringLiteral("The pages folder leads out of the data folder, so sheets open "
                             "read-only"));
    EXPECT_TRUE(discarded.isEmpty());

    // The sheets read as they are, and take no edits.
    const auto store = library->store(QStringLiteral("notes"));
    EXPECT_EQ(store->load(), QStringLiteral("Notes\n2 + 2\n"));
    EXPECT_EQ(store->status(), NoteStore::Status::readOnly(*library->indexProblem()));
    store->textDidChange(QStringLiteral("typed"));
    store->flush();
    EXPECT_EQ(library->text(QStringLiteral("notes")), QStringLiteral("Notes\n2 + 2\n"));

    // Nothing the drawer does reaches the folder or the index.
    const QString created = library->create(clock, false).id;
    library->store(created)->textDidChange(QStringLiteral("new"));
    library->store(created)->flush();
    EXPECT_FALSE(library->duplicate(QStringLiteral("notes"), clock).has_value());
    ASSERT_TRUE(library->removeForUndo(QStringLiteral("notes")).has_value());
    library->finalizeDeletion();
    EXPECT_TRUE(discarded.isEmpty());

    EXPECT_EQ(sortedEntries(docs), docsBefore);
    EXPECT_EQ(readBytes(docs + QStringLiteral("/notes.txt")), "Notes\n2 + 2\n");
    EXPECT_EQ(readBytes(docs + QStringLiteral("/thesis.txt")), "My thesis");
    EXPECT_EQ(readBytes(indexFile), index);
}

// The folder replaced by a link while the library is open: a save refuses to write through it, and
// a deletion made final leaves the file there alone.
TEST_F(DataFolderLinksTest, ASheetsFolderThatComesToLinkOutWhileOpenIsNeverWrittenThrough)
{
    writeBytes(indexFile, indexListing("notes", "Notes"));
    writeBytes(pageFile("notes"), "Notes\n");
    const auto library = open();
    const QString second = library->create(clock, false).id;
    const auto store = library->store(QStringLiteral("notes"));
    ASSERT_EQ(store->load(), QStringLiteral("Notes\n"));
    ASSERT_TRUE(library->removeForUndo(second).has_value());

    writeBytes(docs + QStringLiteral("/notes.txt"), "the user's own notes");
    writeBytes(docs + QStringLiteral("/") + second + QStringLiteral(".txt"), "the user's own");
    ASSERT_TRUE(QDir().rename(pagesFolder, directory + QStringLiteral("/moved-away")));
    link(docs, pagesFolder);
    const QStringList docsBefore = sortedEntries(docs);

    store->textDidChange(QStringLiteral("Notes\ntyped"));
    store->flush();
    EXPECT_EQ(store->status(), NoteStore::Status::failed(QStringLiteral(
                                   "Not saved: its folder leads out of the data folder")));
    library->finalizeDeletion();
    EXPECT_TRUE(discarded.isEmpty());
    EXPECT_EQ(sortedEntries(docs), docsBefore);
    EXPECT_EQ(readBytes(docs + QStringLiteral("/notes.txt")), "the user's own notes");
}

// A file the library writes gets the permissions of a new file, or the reading and writing bits of
// the user's own file it replaces: never set-ID, sticky or execute bits, never a link target's.
TEST_F(DataFolderLinksTest, WrittenFilesTakeOnlyTheReadAndWriteBitsOfTheUsersOwnFile)
{
    const mode_t umask = ::umask(022);
    const mode_t fresh = 0644;
    auto modeOf = [](const QString &path) {
        struct stat info
        { };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return static_cast<mode_t>(info.st_mode & 07777);
    };
    struct Row
    {
        const char *what;
        mode_t standing; // 0: nothing stands there
        bool asLink;
        bool othersFile;
        mode_t expected;
    };
    const Row rows[] = {
        {"nothing there", 0, false, false, fresh},
        {"own file, private", 0600, false, false, 0600},
        {"own file, shared with the group", 0660, false, false, 0660},
        {"own file with every bit", 06777, false, false, 0666},
        {"a link to an executable", 0755, true, false, fresh},
        {"another account's file", 0666, false, true, fresh},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.othersFile && ::geteuid() != 0)
            continue; // only root can leave a file of another account here
        QDir(directory).removeRecursively();
        QDir().mkpath(directory);
        const QString target = directory + QStringLiteral("/target.json");
        if (row.standing != 0) {
            writeBytes(row.asLink ? target : indexFile, R"({"pages":[]})");
            const QString file = row.asLink ? target : indexFile;
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), row.standing), 0);
            if (row.othersFile) {
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
            }
            if (row.asLink) {
                link(QStringLiteral("target.json"), indexFile);
            }
        }
        const auto library = open();
        library->create(clock, false);
        EXPECT_FALSE(QFileInfo(indexFile).isSymLink());
        EXPECT_EQ(modeOf(indexFile), row.expected);
        if (row.asLink) {
            EXPECT_EQ(modeOf(target), row.standing) << "the link's target is left alone";
        }

        // A sheet's file and a copy of it.
        const QString sheet = library->selectedID().value();
        if (row.standing != 0 && !row.asLink) {
            writeBytes(pageFile(sheet), "x");
            ASSERT_EQ(::chmod(QFile::encodeName(pageFile(sheet)).constData(), row.standing), 0);
            if (row.othersFile) {
                ASSERT_EQ(::chown(QFile::encodeName(pageFile(sheet)).constData(), 65534, 65534), 0);
            }
        }
        const auto store = library->store(sheet);
        store->load();
        store->textDidChange(QStringLiteral("typed"));
        store->flush();
        ASSERT_EQ(store->status(), NoteStore::Status::saved());
        EXPECT_EQ(modeOf(pageFile(sheet)), row.expected);
        const auto copy = library->duplicate(sheet, clock);
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(modeOf(pageFile(copy->id)), fresh) << "a copy is a new file";
    }
    ::umask(umask);
}

// Without the kernel's help, every link on the way counts as leading out; with it, only those that
// do.
TEST_F(DataFolderLinksTest, OpeningWithinAFolderFollowsOnlyLinksThatStayInside)
{
    writeBytes(directory + QStringLiteral("/kept/inside.txt"), "inside");
    link(QStringLiteral("../kept/inside.txt"), pagesFolder + QStringLiteral("/inside.txt"));
    link(secret, pagesFolder + QStringLiteral("/absolute.txt"));
    link(QStringLiteral("../../secret.txt"), pagesFolder + QStringLiteral("/climbing.txt"));
    writeBytes(pagesFolder + QStringLiteral("/plain.txt"), "plain");
    link(home.path(), directory + QStringLiteral("/elsewhere"));

    struct Row
    {
        const char *path;
        bool insideWithKernel;
        bool insideWithoutLinks;
    };
    const Row rows[] = {
        {"pages/plain.txt", true, true},        {"pages/inside.txt", true, false},
        {"pages/absolute.txt", false, false},   {"pages/climbing.txt", false, false},
        {"elsewhere/secret.txt", false, false},
    };
    const int folder = ::open(QFile::encodeName(directory).constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = directory + QLatin1Char('/') + QString::fromLatin1(row.path);
        EXPECT_EQ(platform::reachWithin(path, directory), row.insideWithKernel
                                                              ? platform::PathReach::inside
                                                              : platform::PathReach::outside);
        const int fd = platform::openBeneathFollowingNoLink(folder, row.path, O_RDONLY);
        EXPECT_EQ(fd >= 0, row.insideWithoutLinks);
        if (fd >= 0) {
            ::close(fd);
        } else {
            EXPECT_TRUE(platform::leadsOut(errno)) << errno;
        }
    }
    ::close(folder);
    EXPECT_EQ(platform::reachWithin(directory + QStringLiteral("/pages/missing.txt"), directory),
              platform::PathReach::nothing);
    EXPECT_EQ(platform::reachWithin(secret, directory), platform::PathReach::outside)
        << "a path that does not lie in the folder";
}

} // namespace
} // namespace devev
