/*
 * Exercises the file layer on real files below a temporary home: atomic writes, bounded and UTF-8
 * reads, staged placement, set-aside copies and the trash. Each test starts from an empty folder
 * and builds the state it needs there. Failures come back as values, a system description for
 * writes and folder creation and a kind for reads, so the tests compare exact texts and kinds.
 * Some also list the folder afterwards, because a leftover temporary would not show in a return
 * value.
 */
#include "StorageTestSupport.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/StandardFolders.h"
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {
namespace {

using testing::readBytes;
using testing::writeBytes;

class PlatformFilesTest : public ::testing::Test
{
protected:
    // Must stay the first member: folder and file are initialised from it in declaration order.
    testing::TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/files");
    QString file = folder + QStringLiteral("/sheet.txt");

    void SetUp() override { QDir().mkpath(folder); }
};

TEST_F(PlatformFilesTest, AtomicWriteReplacesTheFileAndKeepsItsPermissions)
{
    // Longer than the replacement, so an overwrite that failed to truncate would leave a visible
    // tail.
    writeBytes(file, "old text that is longer");
    // 0640 differs from the usual 0644 or 0600 of a newly created file, so a replacement that kept
    // its own creation mode would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    EXPECT_EQ(writeFileAtomically(file, "new"), std::nullopt);
    EXPECT_EQ(readBytes(file), "new");
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(testing::folderEntries(folder), QStringList{"sheet.txt"});
}

TEST_F(PlatformFilesTest, AWriteCutShortLeavesTheOldFileWholeAndSaysWhy)
{
    writeBytes(file, "old");
    FileFailure failure;
    {
        // 100 bytes against a limit of 8 make the write fail part-way. The block ends the limit
        // before the checks run.
        const testing::FileSizeLimit fullDisk(8);
        failure = writeFileAtomically(file, QByteArray(100, 'x'));
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "File too large");
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(testing::folderEntries(folder), QStringList{"sheet.txt"}); // no temporary left
}

TEST_F(PlatformFilesTest, WriteAndFolderFailuresCarryTheSystemsDescription)
{
    EXPECT_EQ(writeFileAtomically(folder + QStringLiteral("/missing/sheet.txt"), "x"),
              "No such file or directory");
    // A plain file in the middle of the path gives a different system error from the missing
    // parent above.
    writeBytes(folder + QStringLiteral("/plain"), "x");
    EXPECT_EQ(createFolderPath(folder + QStringLiteral("/plain/pages")), "Not a directory");
    EXPECT_EQ(createFolderPath(folder + QStringLiteral("/a/b/c")), std::nullopt);
    // Repeating the call covers a path that already exists, which counts as success.
    EXPECT_EQ(createFolderPath(folder + QStringLiteral("/a/b/c")), std::nullopt);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/a/b/c")).isDir());
}

TEST_F(PlatformFilesTest, ReadOnlyFolderRefusesTheWrite)
{
    writeBytes(file, "old");
    // Write permission is taken from the folder, not from the file: creating or renaming an entry
    // needs it on the folder, so the file's own mode does not help.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    FileFailure failure;
    {
        const testing::PermissionChecks checks;
        failure = writeFileAtomically(file, "new");
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(failure, "Permission denied");
    EXPECT_EQ(readBytes(file), "old");
}

struct ReadCase
{
    const char *name;
    std::function<void(const QString &path)> prepare;
    // Empty means the read must succeed, and only then is text compared.
    std::optional<ReadFailure::Kind> failure;
    QString text;
};

TEST_F(PlatformFilesTest, Utf8ReadsTellMissingUnreadableAndInvalidApart)
{
    // The bytes ED A0 80 would decode to U+D800, which UTF-8 forbids, and E2 82 is the euro sign
    // without its last byte AC. The pipe matters because a plain open for reading would block
    // until a writer appeared.
    const ReadCase cases[] = {
        {"missing", [](const QString &) {}, ReadFailure::Kind::missing, {}},
        {"beneath a plain file",
         [](const QString &path) {
             // Turns the case's own folder into a plain file, so the path runs through a
             // non-folder. That still has to count as missing, not as unreadable.
             const QString parent = QFileInfo(path).absolutePath();
             QDir(parent).removeRecursively();
             writeBytes(parent, "x");
         },
         ReadFailure::Kind::missing,
         {}},
        {"a folder in its place",
         [](const QString &path) { QDir().mkpath(path); },
         ReadFailure::Kind::unreadable,
         {}},
        {"a pipe in its place",
         [](const QString &path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         ReadFailure::Kind::unreadable,
         {}},
        {"invalid byte",
         [](const QString &path) { writeBytes(path, "ab\xff"); },
         ReadFailure::Kind::notUtf8,
         {}},
        {"encoded surrogate",
         [](const QString &path) { writeBytes(path, "\xed\xa0\x80"); },
         ReadFailure::Kind::notUtf8,
         {}},
        {"cut multi-byte character",
         [](const QString &path) { writeBytes(path, "1 \xe2\x82"); },
         ReadFailure::Kind::notUtf8,
         {}},
        {"byte-order mark kept", [](const QString &path) { writeBytes(path, "\xef\xbb\xbfhi"); },
         std::nullopt, QStringLiteral("\uFEFFhi")},
        {"empty", [](const QString &path) { writeBytes(path, ""); }, std::nullopt, QString()},
        {"text", [](const QString &path) { writeBytes(path, "15% off $80\n\xe2\x82\xac"); },
         std::nullopt, QStringLiteral("15% off $80\n€")},
    };
    int n = 0;
    for (const ReadCase &c : cases) {
        // Each case gets its own folder, case1, case2 and so on, since some leave a folder or a
        // pipe where the next would need a file.
        const QString path = folder + QStringLiteral("/case%1/sheet.txt").arg(++n);
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.prepare(path);
        // 1024 is above the size of every case, so the bound plays no part here.
        const auto read = readUtf8File(path, 1024);
        if (c.failure) {
            ASSERT_FALSE(read.hasValue()) << c.name;
            EXPECT_EQ(read.error().kind, *c.failure) << c.name;
        } else {
            ASSERT_TRUE(read.hasValue()) << c.name;
            EXPECT_EQ(*read, c.text) << c.name;
        }
    }
}

TEST_F(PlatformFilesTest, AFilePutInPlaceGivesBackWhatStoodThere)
{
    const auto files = Folder::openPath(folder);
    ASSERT_TRUE(files);
    const QString name = QFileInfo(file).fileName();
    // Nothing there: it simply goes in.
    auto first = StagedFile::write(*files, name, "first");
    ASSERT_TRUE(first);
    auto placed = first->putInPlace();
    ASSERT_TRUE(placed);
    // There are two layers: the outer one tells whether the placement worked, the inner one holds
    // what was displaced and is empty if the name was free.
    EXPECT_FALSE(placed->has_value());
    // An equal identity shows that the staged file itself took the name, not a copy of it.
    EXPECT_EQ(fileIdentity(file), first->identity());

    // Another program renames its file in after the next one was staged: it is swapped out, not
    // lost.
    auto second = StagedFile::write(*files, name, "second");
    ASSERT_TRUE(second);
    writeBytes(folder + QStringLiteral("/other"), "other");
    const auto other = fileIdentity(folder + QStringLiteral("/other"));
    // The old file is removed first because QFile::rename refuses to overwrite an existing one.
    ASSERT_TRUE(QFile::remove(file) && QFile::rename(folder + QStringLiteral("/other"), file));
    placed = second->putInPlace();
    ASSERT_TRUE(placed && placed->has_value());
    EXPECT_EQ(readBytes(file), "second");
    EXPECT_EQ((*placed)->identity, other);
    EXPECT_EQ(readBytes(files->pathOf((*placed)->name)), "other");
    // Swapping back returns "other" to its name and leaves "second" under the displaced name,
    // which is then deleted.
    EXPECT_EQ(files->exchange((*placed)->name, name), 0);
    EXPECT_EQ(readBytes(file), "other");
    QFile::remove(files->pathOf((*placed)->name));

    // A folder at the destination stays where it is, and so does the staged file.
    ASSERT_TRUE(QFile::remove(file) && QDir().mkpath(file));
    auto third = StagedFile::write(*files, name, "third");
    ASSERT_TRUE(third);
    placed = third->putInPlace();
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Is a directory");
    EXPECT_TRUE(QFileInfo(file).isDir());
    // Taken now, because third is moved from below.
    const QString staged = files->pathOf(third->name());
    EXPECT_EQ(readBytes(staged), "third");
    {
        const auto ended = std::move(*third);
    }
    EXPECT_FALSE(QFileInfo::exists(staged)); // removed once given up
}

TEST_F(PlatformFilesTest, ReadsStopAtTheirBound)
{
    writeBytes(file, "0123456789");
    // The bound is inclusive: ten bytes pass a bound of 10, while 9 refuses the file instead of
    // cutting it.
    EXPECT_EQ(*readWholeFile(file, 10), "0123456789");
    const auto large = readWholeFile(file, 9);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().kind, ReadFailure::Kind::tooLarge);
    // This read does cut, and reports the full size so that the caller can tell 4 bytes from 10.
    const auto beginning = readFileBeginning(file, 4);
    ASSERT_TRUE(beginning);
    EXPECT_EQ(beginning->bytes, "0123");
    EXPECT_EQ(beginning->fileSize, 10);
}

TEST_F(PlatformFilesTest, UnreadableFilesAreKeptAsideUnderAFreshName)
{
    const QString index = folder + QStringLiteral("/pages.json");
    const Instant when(1717581600.75); // 2024-06-05 10:00:00.75 UTC
    EXPECT_EQ(keepUnreadableCopy(index, "first", when), std::nullopt);
    // The same second would give the same name, so the later copy gets "-2" and the first is not
    // overwritten.
    EXPECT_EQ(keepUnreadableCopy(index, "second", when), std::nullopt);
    EXPECT_EQ(readBytes(index + QStringLiteral(".unreadable-20240605-100000")), "first");
    EXPECT_EQ(readBytes(index + QStringLiteral(".unreadable-20240605-100000-2")), "second");
    EXPECT_FALSE(QFile::exists(index));
}

TEST_F(PlatformFilesTest, TrashTakesTheFileEvenBeforeTheDataFolderExists)
{
    ASSERT_FALSE(QFileInfo::exists(home.dataHome()));
    writeBytes(file, "deleted sheet");
    const QString workingFolder = QDir::currentPath();
    // With the working folder here, trash folders created from a relative path would show up in
    // the listing below.
    ASSERT_TRUE(QDir::setCurrent(folder));

    EXPECT_TRUE(moveToTrash(file));
    // The working folder belongs to the whole process, so it is put back before any check.
    QDir::setCurrent(workingFolder);

    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readBytes(userDataHome() + QStringLiteral("/Trash/files/sheet.txt")),
              "deleted sheet");
    EXPECT_TRUE(testing::folderEntries(folder).isEmpty()); // no "files"/"info" beside it
    EXPECT_FALSE(moveToTrash(file));
}

} // namespace
} // namespace devev::platform
