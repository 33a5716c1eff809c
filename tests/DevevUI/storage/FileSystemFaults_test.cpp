/*
 * Checks how atomic writes, staged files and folder moves behave when the file system fails or
 * lacks features. Each test sets the fields of a FileSystemFaults object and installs it for a
 * scope through ScopedFileSystemFaults, so the platform calls made in that scope meet those
 * faults. The results are then judged by the bytes and identities found on disk, as well as by
 * what the calls return.
 */
#include "StorageTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/Folder.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {
namespace {

using testing::readBytes;
using testing::writeBytes;

class FileSystemFaultsTest : public ::testing::Test
{
protected:
    // The order of these members matters: each initializer uses the one declared before it.
    testing::TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/files");
    QString file = folder + QStringLiteral("/sheet.txt");

    void SetUp() override { QDir().mkpath(folder); }
};

// A process that ends at any change of a write leaves the file whole: the old text until the
// rename, the new one after it.
TEST_F(FileSystemFaultsTest, AnEndAtEachChangeOfAWriteLeavesTheOldFileWhole)
{
    // Counted in a run with no fault set, so that the loop below can stop at each change in turn
    // without a fixed number here.
    long changesOfAWholeWrite = 0;
    {
        FileSystemFaults faults;
        const ScopedFileSystemFaults installed(faults);
        writeBytes(file, "old");
        ASSERT_EQ(writeFileAtomically(file, "new"), std::nullopt);
        changesOfAWholeWrite = faults.changesMade;
    }
    ASSERT_GE(changesOfAWholeWrite, 4); // create, write, sync, rename

    for (long end = 1; end <= changesOfAWholeWrite; ++end) {
        SCOPED_TRACE(end);
        writeBytes(file, "old");
        FileSystemFaults faults;
        faults.endsBeforeChange = end;
        const ScopedFileSystemFaults installed(faults);
        const bool failed = writeFileAtomically(file, "new").has_value();
        EXPECT_TRUE(faults.ended);
        // Whole, old or new: an end after the rename (at the folder's sync) leaves the new file.
        EXPECT_EQ(readBytes(file), failed ? "old" : "new");
        // If a whole write made 5 changes, ends 1 to 4 would report failure and leave "old", while
        // end 5 would come after the rename, report success and leave "new".
        EXPECT_EQ(failed, end < changesOfAWholeWrite);
        // The end is lasting: later changes in the same scope fail with EIO too, as nothing more
        // can be done by a process that is gone.
        EXPECT_EQ(Folder::openPath(folder)->moveWithoutReplacing(QStringLiteral("sheet.txt"),
                                                                 QStringLiteral("sheet.moved")),
                  EIO);
    }
}

TEST_F(FileSystemFaultsTest, RefusedRenameFlagsAndWholeSecondTimes)
{
    writeBytes(file, "first");
    const QString other = folder + QStringLiteral("/other.txt");
    writeBytes(other, "second");

    FileSystemFaults faults;
    faults.refusesRenameFlags = true;
    faults.timestampSeconds = 2;
    const ScopedFileSystemFaults installed(faults);
    const auto files = Folder::openPath(folder);
    ASSERT_TRUE(files);
    // An exchange needs a rename flag, so it reports the refusal and leaves both files alone
    // instead of imitating the swap in several steps.
    EXPECT_EQ(files->exchange(QStringLiteral("sheet.txt"), QStringLiteral("other.txt")), EINVAL);
    EXPECT_EQ(readBytes(file), "first");

    auto staged = StagedFile::write(*files, QStringLiteral("sheet.txt"), "third");
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->replaceDestination(), std::nullopt);
    const FileIdentity written = staged->identity();
    EXPECT_EQ(readBytes(file), "third");
    EXPECT_EQ(written.modifiedNanoseconds, 0);
    EXPECT_EQ(written.modifiedSeconds % 2, 0);
    // The identity kept by the staged file must equal one read afresh from the path, even with
    // times cut to even seconds.
    EXPECT_EQ(fileIdentity(file), written);
}

// Whether the file system takes renameat2's flags or not, a version another program renames over
// the destination after the new file was staged is given back, never replaced unseen; a folder
// renamed there in between stays where it is.
TEST_F(FileSystemFaultsTest, WhatStandsAtTheDestinationIsGivenBackWhetherOrNotFlagsAreRefused)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "flags refused" : "flags taken");
        // The second pass must start without a destination, or the first placing would find the
        // file left by the pass before.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        FileSystemFaults faults;
        faults.refusesRenameFlags = refused;
        const ScopedFileSystemFaults installed(faults);
        const auto files = Folder::openPath(folder);
        ASSERT_TRUE(files);
        const QString name = QStringLiteral("sheet.txt");

        auto first = StagedFile::write(*files, name, "first");
        ASSERT_TRUE(first);
        auto placed = first->putInPlace();
        ASSERT_TRUE(placed);
        // The outer value tells whether placing succeeded, the inner one what stood at the
        // destination: here nothing.
        EXPECT_FALSE(placed->has_value());
        EXPECT_EQ(readBytes(file), "first");

        auto second = StagedFile::write(*files, name, "second");
        ASSERT_TRUE(second);
        const QString theirs = folder + QStringLiteral("/theirs");
        writeBytes(theirs, "another program's");
        // Taken under the old name: the rename keeps the file itself, so the version given back
        // must still match it.
        const auto other = fileIdentity(theirs);
        ASSERT_EQ(
            ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(file).constData()),
            0);
        placed = second->putInPlace();
        ASSERT_TRUE(placed);
        ASSERT_TRUE(placed->has_value());
        EXPECT_EQ(readBytes(file), "second");
        EXPECT_EQ(readBytes(files->pathOf((*placed)->name)), "another program's");
        EXPECT_EQ((*placed)->identity, other);
        // The displaced version lies under a temporary name from which its destination,
        // "sheet.txt", can be read back.
        EXPECT_EQ(parseTemporaryName((*placed)->name)->destination, name);
        QFile::remove(files->pathOf((*placed)->name));

        ASSERT_TRUE(QFile::remove(file) && QDir().mkpath(file));
        auto third = StagedFile::write(*files, name, "third");
        ASSERT_TRUE(third);
        placed = third->putInPlace();
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error(), "Is a directory");
        EXPECT_TRUE(QFileInfo(file).isDir());
        // After the refusal the staged text is still whole under its temporary name.
        EXPECT_EQ(readBytes(files->pathOf(third->name())), "third");
    }
}

} // namespace
} // namespace devev::platform
