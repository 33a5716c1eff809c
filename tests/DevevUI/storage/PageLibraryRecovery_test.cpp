#include "LibraryTestSupport.h"
#include "platform/FileSystemFaults.h"
#include "storage/NoteStore.h"
#include "testsupport/BytesRead.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

class PageLibraryRecoveryTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // A sheet file last written at the given second since 1970.
    void writeSheet(const QString &id, const QByteArray &text, qint64 modified)
    {
        writeBytes(pageFile(id), text);
        QFile file(pageFile(id));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }

    // A file last written at the given second since 1970.
    static void writeAt(const QString &path, const QByteArray &text, qint64 modified)
    {
        writeBytes(path, text);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }

    // A list this library was writing when the end of its process came: left under a temporary
    // name that carries the list's own content tag. Gives the name.
    QString writeOwnListCutShort(const QByteArray &list)
    {
        const QString name
            = QStringLiteral(".pages.json.k1l2m3-%1-.tmp").arg(platform::contentTag(list));
        writeAt(directory + QLatin1Char('/') + name, list, 1200);
        return name;
    }
    static QString idAt(const PageLibrary &library, std::size_t index)
    {
        return library.pages().at(index).id;
    }
};

constexpr char sheetA[] = "0A1B2C3D-0000-4000-8000-00000000000A";
constexpr char sheetB[] = "0A1B2C3D-0000-4000-8000-00000000000B";
constexpr char sheetC[] = "0A1B2C3D-0000-4000-8000-00000000000C";

TEST_F(PageLibraryRecoveryTest, AnUndecodableIndexGetsEverySheetFileBackOldestFirst)
{
    writeBytes(indexFile, "{\"pages\": [ broken");
    writeSheet(sheetB, "  Groceries\t\nmilk 2.40\n", 2000);
    writeSheet(sheetA, "", 1000);
    writeSheet(sheetC, "\n\nlater lines only", 3000);
    writeBytes(directory + QStringLiteral("/pages/notes.bak"), "not a sheet");
    writeBytes(directory + QStringLiteral("/pages/..txt"), "no usable identifier");

    const auto library = open();
    EXPECT_EQ(names(*library), (QStringList{"Sheet 1", "Recovered 1", "Groceries", "Recovered 2"}));
    EXPECT_EQ(idAt(*library, 1), sheetA);
    EXPECT_EQ(idAt(*library, 2), sheetB);
    EXPECT_EQ(idAt(*library, 3), sheetC);
    EXPECT_EQ(library->pages()[2].created, Instant(2000));
    EXPECT_EQ(library->selected()->name, "Sheet 1");
    EXPECT_EQ(library->recoveredCount(), 3u);
    EXPECT_EQ(library->recoveryNotice(), "Recovered 3 sheets missing from pages.json");
    EXPECT_EQ(library->indexProblem(), std::nullopt);
    EXPECT_EQ(library->text(sheetB), "  Groceries\t\nmilk 2.40\n");

    // The new index lists them, so the next start finds nothing more to recover.
    const auto again = open();
    EXPECT_EQ(names(*again), names(*library));
    EXPECT_EQ(again->recoveredCount(), 0u);
    EXPECT_EQ(again->recoveryNotice(), std::nullopt);
}

TEST_F(PageLibraryRecoveryTest, SheetFilesAUsableIndexDoesNotListComeBackAtEveryStart)
{
    // One listed sheet; a deletion that was pending when the last run ended; and a file the index
    // does not list (a version kept aside just before a process ended, or a sheet another
    // program added).
    writeBytes(indexFile, QByteArray(R"({"pages":[{"id":")") + sheetA
                              + R"(","name":"One","created":1}],"pendingDelete":[")" + sheetC
                              + R"("]})");
    writeSheet(sheetA, "listed", 1000);
    writeSheet(sheetB, "  Groceries\t\nmilk 2.40\n", 2000);
    writeSheet(sheetC, "deleted", 3000);
    {
        const auto library = open();
        ASSERT_EQ(names(*library), (QStringList{"One", "Groceries"}));
        EXPECT_EQ(idAt(*library, 1), sheetB);
        EXPECT_EQ(library->pages()[1].created, Instant(2000));
        EXPECT_EQ(library->recoveryNotice(), "Recovered 1 sheet missing from pages.json");
        // The deletion is made final, not undone.
        EXPECT_EQ(discarded, QStringList{pageFile(sheetC)});
        EXPECT_EQ(library->selected()->name, "One");
    }
    QFile::remove(pageFile(sheetC)); // where the discard (the Trash) put it
    EXPECT_EQ(names(*open()), (QStringList{"One", "Groceries"})); // listed now

    // Every start looks again.
    writeSheet(sheetC, "Trip\nfuel 80", 4000);
    const auto later = open();
    EXPECT_EQ(names(*later), (QStringList{"One", "Groceries", "Trip"}));
    EXPECT_EQ(later->recoveredCount(), 1u);
}

TEST_F(PageLibraryRecoveryTest, AnIndexAnotherProgramWroteMeanwhileIsMergedBeforeTheNextSave)
{
    writeBytes(indexFile, QByteArray(R"({"pages":[{"id":")") + sheetA
                              + R"(","name":"One","created":1},{"id":")" + sheetB
                              + R"(","name":"Old","created":2}]})");
    const auto library = open();
    // This run deletes "Old" for good ...
    library->removeForUndo(sheetB);
    library->finalizeDeletion();
    // ... while a sync tool brings a sheet from elsewhere, filed in a folder of its own: its file,
    // then an index that lists it, renamed into place. That index was made before the deletion.
    writeSheet(sheetC, "from the laptop", 1000);
    writeBytes(indexFile + QStringLiteral(".sync"),
               QByteArray(R"({"groups":[{"id":"G","name":"Synced","collapsed":false}],)")
                   + R"("pages":[{"id":")" + sheetA + R"(","name":"One","created":1},{"id":")"
                   + sheetB + R"(","name":"Old","created":2},{"id":")" + sheetC
                   + R"(","name":"Laptop","created":3,"group":"G"}]})");
    ASSERT_TRUE(QFile::rename(indexFile + QStringLiteral(".sync"), indexFile)
                || (QFile::remove(indexFile)
                    && QFile::rename(indexFile + QStringLiteral(".sync"), indexFile)));

    library->create(clock, false); // Ctrl+N writes the index
    ASSERT_EQ(names(*library), (QStringList{"Sheet 2", "One", "Laptop"}));
    EXPECT_EQ(library->pages()[2].group, "G");
    ASSERT_EQ(library->groups().size(), 1u);
    EXPECT_EQ(library->groups()[0].name, "Synced");
    const auto next = open();
    EXPECT_EQ(names(*next), names(*library));
    EXPECT_EQ(next->recoveredCount(), 0u);
    EXPECT_EQ(next->text(sheetC), "from the laptop");
}

TEST_F(PageLibraryRecoveryTest, AnIndexAnotherProgramSpoiledMeanwhileIsNeverReplacedUnseen)
{
    // Undecodable: a copy is kept aside, then the library's own list replaces it.
    {
        const auto library = open();
        library->rename(library->selectedID().value(), QStringLiteral("One"));
        writeBytes(indexFile, "{\"pages\": [ half written");
        library->create(clock, false);
        EXPECT_EQ(library->indexProblem(), std::nullopt);
        EXPECT_EQ(readBytes(directory + QStringLiteral("/pages.json.unreadable-20240605-100000")),
                  "{\"pages\": [ half written");
        EXPECT_EQ(names(*open()), (QStringList{"Sheet 2", "One"}));
    }
    // Unreadable: left as it is, and the status line says the list is not being kept.
    QDir(directory).removeRecursively();
    const auto library = open();
    writeBytes(indexFile, "{}");
    ASSERT_TRUE(QFile::setPermissions(indexFile, QFileDevice::WriteOwner));
    {
        const testing::PermissionChecks permissions;
        library->create(clock, false);
    }
    EXPECT_EQ(library->indexProblem(),
              "Couldn't read pages.json, so the list of sheets won't be saved");
    EXPECT_EQ(QFileInfo(indexFile).size(), 2);
}

// The same for an index another program renames into place while the library writes its own:
// it comes out as the new one goes in, and goes back when it cannot be read.
TEST_F(PageLibraryRecoveryTest, AnIndexRenamedInDuringTheWriteIsNeverReplacedUnseen)
{
    const auto library = open();
    library->rename(library->selectedID().value(), QStringLiteral("One"));
    const QString theirs = directory + QStringLiteral("/theirs.json");
    writeBytes(theirs, R"({"pages":[]})");
    ASSERT_TRUE(QFile::setPermissions(theirs, QFileDevice::WriteOwner));
    bool renamedIn = false;
    library->beforeIndexPlaced = [&] {
        if (std::exchange(renamedIn, true))
            return;
        ASSERT_TRUE(QFile::remove(indexFile));
        ASSERT_TRUE(QFile::rename(theirs, indexFile));
    };
    {
        const testing::PermissionChecks permissions;
        library->create(clock, false);
    }
    EXPECT_EQ(library->indexProblem(),
              "Couldn't read pages.json, so the list of sheets won't be saved");
    ASSERT_TRUE(QFile::setPermissions(indexFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(indexFile), R"({"pages":[]})");
    // No temporary file is left beside it. Once it reads again (it lists no sheet), the list is
    // written again.
    EXPECT_EQ(testing::folderEntries(directory), (QStringList{"pages", "pages.json"}));
    library->create(clock, false);
    EXPECT_EQ(library->indexProblem(), std::nullopt);
    EXPECT_EQ(names(*open()), (QStringList{"Sheet 3", "Sheet 2", "One"}));
}

// An index another program renames into place while the library writes its own is taken in,
// whether the file system swaps files in one step or refuses renameat2's flags.
TEST_F(PageLibraryRecoveryTest, AnIndexRenamedInDuringTheWriteIsTakenInOnEveryFileSystem)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "flags refused" : "flags taken");
        QDir(directory).removeRecursively();
        const auto library = open();
        const QString one = library->selectedID().value();
        library->rename(one, QStringLiteral("One"));
        writeSheet(sheetB, "their text", 1000);
        const QString theirs = directory + QStringLiteral("/theirs.json");
        writeBytes(theirs, QByteArray(R"({"pages":[{"id":")") + one.toUtf8()
                               + R"(","name":"One","created":1},{"id":")" + sheetB
                               + R"(","name":"Theirs","created":2}]})");
        bool renamedIn = false;
        library->beforeIndexPlaced = [&] {
            if (std::exchange(renamedIn, true))
                return;
            ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(),
                               QFile::encodeName(indexFile).constData()),
                      0);
        };
        platform::FileSystemFaults faults;
        faults.refusesRenameFlags = refused;
        {
            const platform::ScopedFileSystemFaults installed(faults);
            library->create(clock, false);
        }
        EXPECT_TRUE(renamedIn);
        EXPECT_EQ(names(*library), (QStringList{"Sheet 2", "One", "Theirs"}));
        EXPECT_EQ(names(*open()), names(*library));
        EXPECT_EQ(testing::folderEntries(directory), (QStringList{"pages", "pages.json"}));
    }
}

TEST_F(PageLibraryRecoveryTest, AnUnlistedSheetFileOfAnySizeIsListedFromItsFirstLineAlone)
{
    // Sparse: quick to make, and it takes no room on the disk.
    const qint64 size = 64 * 1024 * 1024;
    writeSheet(sheetA, "Ledger\n1 + 1\n", 1000);
    {
        QFile file(pageFile(sheetA));
        ASSERT_TRUE(file.resize(size));
    }
    const auto before = testing::bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";
    const auto library = open();
    EXPECT_LT(*testing::bytesReadSoFar() - *before, 64u * 1024);
    EXPECT_EQ(names(*library), (QStringList{"Sheet 1", "Ledger"}));

    // Opened, it shows its beginning, read-only; nothing reads more than that beginning.
    const auto opening = *testing::bytesReadSoFar();
    auto store = library->store(sheetA);
    EXPECT_TRUE(store->load().startsWith(QStringLiteral("Ledger\n1 + 1")));
    EXPECT_EQ(store->status().kind, NoteStore::Status::Kind::readOnly);
    EXPECT_TRUE(library->text(sheetA).startsWith(QStringLiteral("Ledger\n")));
    EXPECT_LE(*testing::bytesReadSoFar() - opening,
              2u * static_cast<std::uint64_t>(NoteStore::readOnlyBeginningSize) + 64 * 1024);
}

// What an earlier process left under temporary names in "pages" (its own write cut short, or
// another program's version swapped out as its write went in) is removed only when it holds
// nothing, or what the sheet's file holds; otherwise it is listed.
TEST_F(PageLibraryRecoveryTest, ASheetLeftoverIsRemovedOnlyWhenItsTextIsInPlace)
{
    constexpr char sheetE[] = "0A1B2C3D-0000-4000-8000-00000000000E";
    constexpr char sheetG[] = "0A1B2C3D-0000-4000-8000-00000000000F";
    writeBytes(indexFile, QByteArray(R"({"pages":[{"id":")") + sheetA
                              + R"(","name":"One","color":"4DABF7","created":1},{"id":")" + sheetE
                              + R"(","name":"Two","created":2}],"pendingDelete":[")" + sheetG
                              + R"("]})");
    writeSheet(sheetA, "kept", 1000);
    const QString pages = directory + QStringLiteral("/pages/");
    const auto leftover
        = [&](const char *id, const char *random, const QByteArray &text, qint64 modified) {
              const QString path = pages + QStringLiteral(".") + QString::fromLatin1(id)
                                   + QStringLiteral(".txt.") + QString::fromLatin1(random)
                                   + QStringLiteral(".tmp");
              writeAt(path, text, modified);
              return path;
          };
    // A listed sheet: another program's version, one the same as the sheet, one empty.
    leftover(sheetA, "k9f0a1", "their version", 1100);
    leftover(sheetA, "aa", "kept", 1200);
    leftover(sheetA, "bb", "", 1300);
    // A listed sheet without a file: its newest version takes its place.
    leftover(sheetE, "e1", "older e", 1400);
    leftover(sheetE, "e2", "newer e", 1500);
    // Unlisted: one without a file, one beside its file.
    leftover(sheetB, "3", "half", 3000);
    writeSheet(sheetC, "rent = 1200\n", 4000);
    leftover(sheetC, "k3j4h5", "rent = 1350\nonly here = 7\n", 5000);
    // A sheet whose deletion is made final now: its version goes with it.
    const QString deletedVersion = leftover(sheetG, "g1", "deleted version", 1600);
    // Not its own, or no plain file: all stay.
    const QString outside = home.path() + QStringLiteral("/outside.txt");
    writeBytes(outside, "precious");
    ASSERT_TRUE(
        QFile::link(outside, pages + QStringLiteral(".") + sheetC + QStringLiteral(".txt.ab.tmp")));
    ASSERT_TRUE(QDir().mkpath(pages + QStringLiteral(".") + sheetB + QStringLiteral(".txt.c.tmp")));
    writeBytes(pages + QStringLiteral(".notes.bak.tmp"), "someone else's");
    writeBytes(pages + QStringLiteral(".") + sheetB + QStringLiteral(".txt.UPPER.tmp"), "x");
    writeBytes(pages + sheetB + QStringLiteral(".txt.a1.tmp"), "x");

    const auto library = open();
    EXPECT_EQ(names(*library), (QStringList{"One", "One Disk Version", "Two", "Two Disk Version",
                                            "half", "rent = 1200", "rent = 1350"}));
    const auto textAt = [&](std::size_t index) { return library->text(idAt(*library, index)); };
    EXPECT_EQ(textAt(0), "kept");
    EXPECT_EQ(textAt(1), "their version");
    EXPECT_EQ(library->pages()[1].color, QStringLiteral("4DABF7"));
    EXPECT_EQ(library->pages()[1].created, clock);
    EXPECT_EQ(textAt(2), "newer e");
    EXPECT_EQ(idAt(*library, 2), sheetE);
    EXPECT_EQ(textAt(3), "older e");
    EXPECT_EQ(idAt(*library, 4), sheetB);
    EXPECT_EQ(textAt(4), "half");
    EXPECT_EQ(textAt(5), "rent = 1200\n");
    EXPECT_EQ(textAt(6), "rent = 1350\nonly here = 7\n");
    EXPECT_EQ(library->recoveryNotice(), "Recovered 5 sheets missing from pages.json");
    EXPECT_EQ(discarded, QStringList{deletedVersion});
    EXPECT_EQ(readBytes(directory + QStringLiteral("/deleted/") + sheetG + QStringLiteral(".txt")),
              "deleted version");

    QStringList expectedPages = {
        QStringLiteral(".") + sheetB + QStringLiteral(".txt.UPPER.tmp"),
        QStringLiteral(".") + sheetB + QStringLiteral(".txt.c.tmp"),
        QStringLiteral(".") + sheetC + QStringLiteral(".txt.ab.tmp"),
        QStringLiteral(".notes.bak.tmp"),
        QString::fromLatin1(sheetB) + QStringLiteral(".txt.a1.tmp"),
    };
    for (const auto &page : library->pages())
        expectedPages.push_back(page.id + QStringLiteral(".txt"));
    QStringList found = testing::folderEntries(pages);
    found.sort();
    expectedPages.sort();
    EXPECT_EQ(found, expectedPages);
    EXPECT_EQ(readBytes(outside), "precious");

    // Listed now, nothing is taken in twice.
    const auto again = open();
    EXPECT_EQ(names(*again), names(*library));
    EXPECT_EQ(again->recoveredCount(), 0u);
}

// An index an earlier process left under a temporary name: the sheets it lists with a file come
// in with their names and folders; one that is not an index is kept aside; and an index missing
// from its place gets the newest one back.
TEST_F(PageLibraryRecoveryTest, AnIndexLeftoverIsMergedWithItsNames)
{
    writeBytes(indexFile,
               QByteArray(R"({"pages":[{"id":")") + sheetA + R"(","name":"One","created":1}]})");
    writeSheet(sheetA, "one", 1000);
    writeSheet(sheetB, "milk 2.40\n", 2000);
    const QByteArray theirs
        = QByteArray(R"({"groups":[{"id":"F1","name":"Home","collapsed":false},)")
          + R"({"id":"F2","name":"Unused","collapsed":false}],"pages":[{"id":")" + sheetA
          + R"(","name":"Renamed","created":1},{"id":")" + sheetB
          + R"(","name":"Groceries","group":"F1","pinned":true,"created":2},)" + R"({"id":")"
          + sheetC + R"(","name":"No file","created":3}]})";
    writeAt(directory + QStringLiteral("/.pages.json.1x2y3z.tmp"), theirs, 1000);
    writeAt(directory + QStringLiteral("/.pages.json.4r5t6y.tmp"), "{\"pages\":[", 1100);
    writeAt(directory + QStringLiteral("/.pages.json.7u8i9o.tmp"), "", 1200);

    const auto library = open();
    EXPECT_EQ(names(*library), (QStringList{"One", "Groceries"}));
    const PageLibrary::Page groceries = library->pages()[1];
    EXPECT_EQ(groceries.id, sheetB);
    EXPECT_EQ(groceries.group, QStringLiteral("F1"));
    EXPECT_TRUE(groceries.pinned);
    ASSERT_EQ(library->groups().size(), 1u);
    EXPECT_EQ(library->groups()[0].name, "Home");
    QStringList entries = testing::folderEntries(directory);
    entries.sort();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], "pages");
    EXPECT_EQ(entries[1], "pages.json");
    EXPECT_TRUE(entries[2].startsWith("pages.json.unreadable-")) << entries[2].toStdString();
    EXPECT_EQ(readBytes(directory + QLatin1Char('/') + entries[2]), "{\"pages\":[");
    EXPECT_EQ(names(*open()), names(*library));

    // A write on a file system that cannot swap moves the index aside before the new one goes in:
    // cut short there, the index comes back from its temporary name.
    ASSERT_TRUE(QFile::rename(indexFile, directory + QStringLiteral("/.pages.json.a1b2c3.tmp")));
    EXPECT_EQ(names(*open()), names(*library));
    EXPECT_FALSE(testing::folderEntries(directory).contains(".pages.json.a1b2c3.tmp"));
}

// The end of a process cut short the first list this library wrote into an empty place (no index
// stood there: another program had removed it, or a link stood there that nothing is written
// through). Sheets deleted later, while no list could be written, have no file: the list comes
// back with its sheets that have one, names and folders as it had them, and no others.
TEST_F(PageLibraryRecoveryTest, AListCutShortWhereNoIndexStoodBringsBackOnlySheetsWithAFile)
{
    writeSheet(sheetA, "one", 1000);
    writeSheet(sheetC, "three", 1100);
    const QByteArray cutShort
        = QByteArray(R"({"groups":[{"id":"F1","name":"Home","collapsed":false}],"pages":[)")
          + R"({"id":")" + sheetA + R"(","name":"Kept","group":"F1","pinned":true,"created":1},)"
          + R"({"id":")" + sheetB + R"(","name":"Deleted since","created":2},)" + R"({"id":")"
          + sheetC + R"(","name":"Also kept","created":3}],"selected":")" + sheetB + R"("})";
    const QString leftover = writeOwnListCutShort(cutShort);

    const auto library = open();
    EXPECT_EQ(names(*library), (QStringList{"Kept", "Also kept"}));
    EXPECT_EQ(library->pages()[0].group, QStringLiteral("F1"));
    EXPECT_TRUE(library->pages()[0].pinned);
    EXPECT_FALSE(testing::folderEntries(directory).contains(leftover));
    EXPECT_EQ(names(*open()), names(*library));
}

// The same list where none of its sheets has a file (a new sheet the user was on) stays as it is,
// and the deletion it had made pending is made final: the deleted sheet's file is not listed.
TEST_F(PageLibraryRecoveryTest, AListCutShortWithNoSheetFileStaysAndItsPendingDeletionHolds)
{
    writeSheet(sheetC, "deleted, waiting to be made final", 1100);
    const QByteArray cutShort = QByteArray(R"({"pages":[{"id":")") + sheetA
                                + R"(","name":"Sheet 2","created":1}],"selected":")" + sheetA
                                + R"(","pendingDelete":[")" + sheetC + R"("]})";
    writeOwnListCutShort(cutShort);

    const auto library = open();
    EXPECT_EQ(names(*library), QStringList{"Sheet 2"});
    EXPECT_EQ(library->pages()[0].id, sheetA);
    EXPECT_FALSE(QFile::exists(pageFile(sheetC)));
    EXPECT_EQ(names(*open()), QStringList{"Sheet 2"});
}

// The end of a process cut short a list of this library's that made a deletion pending, and the
// list in place (another program's, put back) does not name that sheet: the deletion is made final
// all the same, and the sheet's file does not come back as an unlisted sheet.
TEST_F(PageLibraryRecoveryTest, ADeletionACutShortListMadePendingHoldsWhereTheListInPlaceLacksIt)
{
    writeBytes(indexFile,
               QByteArray(R"({"pages":[{"id":")") + sheetA + R"(","name":"One","created":1}]})");
    writeSheet(sheetA, "one", 1000);
    writeSheet(sheetC, "deleted, waiting to be made final", 1100);
    const QByteArray cutShort = QByteArray(R"({"pages":[{"id":")") + sheetA
                                + R"(","name":"One","created":1}],"selected":")" + sheetA
                                + R"(","pendingDelete":[")" + sheetC + R"("]})";
    writeOwnListCutShort(cutShort);

    const auto library = open();
    EXPECT_EQ(names(*library), QStringList{"One"});
    EXPECT_EQ(library->recoveredCount(), 0u);
    EXPECT_FALSE(QFile::exists(pageFile(sheetC)));
    EXPECT_EQ(names(*open()), QStringList{"One"});
}

TEST_F(PageLibraryRecoveryTest, TextWhoseSheetFileBecameAFolderIsWrittenAsANewSheetAfterIt)
{
    const auto library = open();
    const QString one = library->selectedID().value();
    // A name from the index may hold a line break; the new sheet's name is one line.
    library->rename(one, QStringLiteral("Rent\nMay"));
    library->setColor(one, QStringLiteral("4DABF7"));
    std::vector<std::pair<QString, QString>> told;
    library->onUnwritableTextKept
        = [&](const PageLibrary::Page &sheet, const PageLibrary::Page &copy) {
              told.emplace_back(sheet.name, copy.name);
          };
    auto store = library->store(one);
    store->load();
    store->textDidChange(QStringLiteral("typed"));
    store->flush();
    // Another program puts a folder where the sheet's file was.
    ASSERT_TRUE(QFile::remove(pageFile(one)));
    ASSERT_TRUE(QDir().mkpath(pageFile(one)));

    store->textDidChange(QStringLiteral("typed, then more"));
    store->flush();
    ASSERT_EQ(names(*library), (QStringList{"Rent\nMay", "Rent May Copy"}));
    const PageLibrary::Page copy = library->pages()[1];
    EXPECT_EQ(readBytes(pageFile(copy.id)), "typed, then more");
    EXPECT_EQ(copy.color, QStringLiteral("4DABF7"));
    EXPECT_EQ(copy.created, clock);
    EXPECT_EQ(told, (std::vector<std::pair<QString, QString>>{{"Rent\nMay", "Rent May Copy"}}));
    // Nothing is left to write, so nothing holds up a quit; the sheet takes no more edits.
    EXPECT_TRUE(library->unsavedPages().empty());
    EXPECT_EQ(store->status().kind, NoteStore::Status::Kind::readOnly);
    store->textDidChange(QStringLiteral("ignored"));
    EXPECT_TRUE(library->unsavedPages().empty());
    EXPECT_TRUE(QFileInfo(pageFile(one)).isDir());
    EXPECT_EQ(names(*open()), names(*library));
}

// A file in the place of the sheets folder refuses every sheet's file: the typed text goes to a
// file of the data folder named after the sheet, and nothing is left to hold up a quit.
TEST_F(PageLibraryRecoveryTest, TextWhoseSheetsFolderBecameAFileIsWrittenInTheDataFolder)
{
    const auto library = open();
    const QString one = library->selectedID().value();
    library->rename(one, QStringLiteral("Rent/May"));
    const QString two = library->create(clock, false).id;
    library->rename(two, QStringLiteral("Rent/May"));
    auto first = library->store(one);
    auto second = library->store(two);
    first->load();
    second->load();
    first->textDidChange(QStringLiteral("rent = 1200"));
    first->flush();
    // Another program puts a file where the sheets folder was.
    const QString pages = directory + QStringLiteral("/pages");
    ASSERT_TRUE(QDir(pages).removeRecursively());
    writeBytes(pages, "not a folder");

    first->textDidChange(QStringLiteral("rent = 1200\nrent = 1250"));
    second->textDidChange(QStringLiteral("only typed"));
    ASSERT_EQ(library->unsavedPages().size(), 2u);
    first->flush();
    second->flush();
    EXPECT_TRUE(library->unsavedPages().empty());
    EXPECT_EQ(readBytes(directory + QStringLiteral("/unsaved/Rent May.txt")),
              "rent = 1200\nrent = 1250");
    EXPECT_EQ(readBytes(directory + QStringLiteral("/unsaved/Rent May 2.txt")), "only typed");
    EXPECT_EQ(first->status(),
              NoteStore::Status::readOnly(
                  "Written to \u201c\u2068unsaved/Rent May.txt\u2069\u201d in the data folder: "
                  "the pages folder takes no files"));
    EXPECT_EQ(second->statusText(),
              "Written to \u201c\u2068unsaved/Rent May 2.txt\u2069\u201d in the data folder: "
              "the pages folder takes no files");
    EXPECT_EQ(readBytes(pages), "not a folder");
    EXPECT_EQ(testing::folderEntries(directory + QStringLiteral("/unsaved"))
                  .filter(QStringLiteral(".tmp")),
              QStringList{});
}

// The sheets folder moved away and a file put in its place, then put back: a text written to the
// data folder meanwhile comes back into its sheet in the same run, and the sheet takes edits
// again; one whose run ended before comes back listed as a sheet at the next start.
TEST_F(PageLibraryRecoveryTest, TextWrittenInTheDataFolderComesBackWithThePagesFolder)
{
    const QString pages = directory + QStringLiteral("/pages");
    const QString away = home.path() + QStringLiteral("/pages-away");
    QString one;
    {
        const auto library = open();
        one = library->selectedID().value();
        const QString two = library->create(clock, false).id;
        library->rename(two, QStringLiteral("Budget"));
        auto first = library->store(one);
        auto second = library->store(two);
        first->load();
        second->load();
        first->textDidChange(QStringLiteral("rent = 1200"));
        first->flush();
        ASSERT_TRUE(QDir().rename(pages, away));
        writeBytes(pages, "not a folder");

        first->textDidChange(QStringLiteral("rent = 1200\nrent = 1250"));
        second->textDidChange(QStringLiteral("groceries = 80"));
        first->flush();
        second->flush();
        ASSERT_EQ(readBytes(directory + QStringLiteral("/unsaved/Sheet 1.txt")),
                  "rent = 1200\nrent = 1250");
        ASSERT_EQ(first->status().kind, NoteStore::Status::Kind::readOnly);
        EXPECT_EQ(first->takeChangedText(), std::nullopt) << "not while the folder is away";
        EXPECT_EQ(first->load(), "rent = 1200\nrent = 1250");

        // Back in the same run: the first sheet's text goes into its own file.
        ASSERT_TRUE(QFile::remove(pages));
        ASSERT_TRUE(QDir().rename(away, pages));
        EXPECT_EQ(first->takeChangedText(), "rent = 1200\nrent = 1250");
        EXPECT_EQ(first->status(), NoteStore::Status::edited());
        first->flush();
        EXPECT_EQ(first->status(), NoteStore::Status::saved());
        EXPECT_EQ(readBytes(pageFile(one)), "rent = 1200\nrent = 1250");
        EXPECT_FALSE(QFile::exists(directory + QStringLiteral("/unsaved/Sheet 1.txt")));
        first->textDidChange(QStringLiteral("rent = 1300"));
        EXPECT_EQ(first->status(), NoteStore::Status::edited()) << "it takes edits again";
        first->flush();
        // The run ends before the second sheet's text is taken back.
    }
    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Budget", "Sheet 1", "Budget Copy"}));
    EXPECT_EQ(next->text(next->pages().back().id), "groceries = 80");
    EXPECT_EQ(next->text(one), "rent = 1300");
    EXPECT_FALSE(QFile::exists(directory + QStringLiteral("/unsaved")));
    EXPECT_EQ(next->recoveryNotice(), "Recovered 1 sheet missing from pages.json");
}

TEST_F(PageLibraryRecoveryTest, AnUnreadableIndexIsKeptAndEachStartOpensTheSheetWrittenLast)
{
    const struct
    {
        const char *name;
        bool folder; // a folder in the index's place, else a file without read permission
    } rows[] = {{"a folder", true}, {"no permission", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(directory).removeRecursively();
        testing::PermissionChecks permissions;
        if (row.folder) {
            ASSERT_TRUE(QDir().mkpath(indexFile));
        } else {
            writeBytes(indexFile, "{}");
            QFile::setPermissions(indexFile, QFileDevice::WriteOwner);
        }
        QString firstSheet;
        {
            const auto library = open();
            ASSERT_EQ(library->indexProblem(),
                      "Couldn't read pages.json, so the list of sheets won't be saved");
            firstSheet = library->selectedID().value();
            auto store = library->store(firstSheet);
            store->textDidChange(QStringLiteral("first session"));
            store->flush();
            EXPECT_EQ(store->status(), NoteStore::Status::saved());
        }
        const auto next = open();
        EXPECT_EQ(next->indexProblem(),
                  "Couldn't read pages.json, so the list of sheets won't be saved");
        ASSERT_EQ(next->selectedID(), firstSheet);
        EXPECT_EQ(next->selected()->name, "first session");
        EXPECT_EQ(next->text(firstSheet), "first session");
        // The index itself is left exactly as it was.
        EXPECT_EQ(QFileInfo(indexFile).isDir(), row.folder);
        if (!row.folder) {
            EXPECT_EQ(QFileInfo(indexFile).size(), 2);
        }
    }
}

TEST_F(PageLibraryRecoveryTest, AFailedIndexWriteIsReportedUntilAWriteSucceeds)
{
    const auto library = open();
    std::vector<std::optional<QString>> reported;
    library->onIndexProblem
        = [&](const std::optional<QString> &problem) { reported.push_back(problem); };
    // A folder where the index belongs: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(indexFile));
    ASSERT_TRUE(QDir().mkpath(indexFile));
    library->rename(library->selectedID().value(), QStringLiteral("Budget"));
    ASSERT_TRUE(library->indexProblem());
    EXPECT_TRUE(library->indexProblem()->startsWith("Sheet list not saved: "))
        << library->indexProblem()->toStdString();
    EXPECT_EQ(names(*library), QStringList{"Budget"});

    ASSERT_TRUE(QDir(indexFile).removeRecursively());
    library->rename(library->selectedID().value(), QStringLiteral("Budget 2025"));
    EXPECT_EQ(library->indexProblem(), std::nullopt);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0]);
    EXPECT_EQ(reported[1], std::nullopt);
    EXPECT_TRUE(readBytes(indexFile).contains("Budget 2025"));
}

TEST_F(PageLibraryRecoveryTest, SheetFilesWithoutAnUsableListComeBackAsFromAnUndecodableOne)
{
    const struct
    {
        const char *name;
        std::optional<QByteArray> index;
    } rows[] = {{"no index", std::nullopt}, {"an index listing no sheet", R"({"pages": []})"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(directory).removeRecursively();
        if (row.index)
            writeBytes(indexFile, *row.index);
        writeSheet(sheetA, "Groceries\nmilk 2.40", 1000);
        writeSheet(sheetB, "", 2000);

        const auto library = open();
        EXPECT_EQ(names(*library), (QStringList{"Sheet 1", "Groceries", "Recovered 1"}));
        EXPECT_EQ(idAt(*library, 1), sheetA);
        EXPECT_EQ(library->recoveryNotice(), "Recovered 2 sheets missing from pages.json");
        EXPECT_EQ(library->text(sheetA), "Groceries\nmilk 2.40");
        EXPECT_EQ(names(*open()), names(*library)); // the new index lists them
    }
}

TEST_F(PageLibraryRecoveryTest, ADataFolderRemovedWhileOpenGetsItsListBackWithTheNextSave)
{
    const auto library = open();
    const QString first = library->selectedID().value();
    library->rename(first, QStringLiteral("Budget"));
    const QString second = library->create(clock, false).id;
    library->rename(second, QStringLiteral("Trip"));

    ASSERT_TRUE(QDir(directory).removeRecursively());
    auto store = library->store(second);
    store->textDidChange(QStringLiteral("fuel 80"));
    store->flush();
    ASSERT_EQ(store->status(), NoteStore::Status::saved());

    const auto next = open();
    EXPECT_EQ(names(*next), (QStringList{"Trip", "Budget"}));
    EXPECT_EQ(next->selectedID(), second);
    EXPECT_EQ(next->text(second), "fuel 80");
    EXPECT_EQ(next->recoveredCount(), 0u);
}

TEST_F(PageLibraryRecoveryTest, AnotherProgramsVersionOfASheetIsKeptAsASheetAfterIt)
{
    const auto library = open();
    const QString one = library->selectedID().value();
    library->rename(one, QStringLiteral("One"));
    library->setColor(one, QStringLiteral("4DABF7"));
    library->create(clock, false); // a second sheet, placed before it
    library->select(one);
    std::vector<std::pair<QString, QString>> told;
    library->onChangedVersionKept
        = [&](const PageLibrary::Page &sheet, const PageLibrary::Page &kept) {
              told.emplace_back(sheet.name, kept.name);
          };

    auto store = library->store(one);
    store->textDidChange(QStringLiteral("typed in DEVEV"));
    store->flush();
    for (const char *outside : {"written by another program\n", "and again\n"}) {
        writeBytes(pageFile(one), outside);
        store->textDidChange(QStringLiteral("typed in DEVEV, then more"));
        store->flush();
        EXPECT_EQ(store->status(), NoteStore::Status::saved());
        EXPECT_EQ(readBytes(pageFile(one)), "typed in DEVEV, then more");
    }

    EXPECT_EQ(names(*library),
              (QStringList{"Sheet 2", "One", "One Disk Version 2", "One Disk Version"}));
    const PageLibrary::Page kept = library->pages()[3];
    EXPECT_EQ(readBytes(pageFile(kept.id)), "written by another program\n");
    EXPECT_EQ(readBytes(pageFile(library->pages()[2].id)), "and again\n");
    EXPECT_EQ(kept.color, QStringLiteral("4DABF7"));
    EXPECT_EQ(kept.created, clock);
    EXPECT_EQ(library->selectedID(), one);
    EXPECT_EQ(told, (std::vector<std::pair<QString, QString>>{{"One", "One Disk Version"},
                                                              {"One", "One Disk Version 2"}}));
    EXPECT_EQ(names(*open()), names(*library));
}

TEST_F(PageLibraryRecoveryTest, TheUnsavedSheetsAreThoseWhoseEditsCouldNotBeWritten)
{
    const auto library = open();
    const QString first = library->selectedID().value();
    const QString second = library->create(clock, false).id;
    library->store(first)->textDidChange(QStringLiteral("short"));
    library->store(second)->textDidChange(QStringLiteral("x").repeated(100));
    EXPECT_EQ(library->unsavedPages().size(), 2u); // both still wait
    {
        const testing::FileSizeLimit fullDisk(50);
        library->flushAll();
    }
    ASSERT_EQ(library->unsavedPages().size(), 1u);
    EXPECT_EQ(library->unsavedPages()[0].id, second);
    library->flushAll();
    EXPECT_TRUE(library->unsavedPages().empty());
}

} // namespace
} // namespace devev
