/*
 * Exercises how a page library comes up from whatever its data folder holds: nothing, an older
 * single note, a usable index, a damaged or oversized one, or one that cannot be read. Each test
 * lays files down through the fixture, opens a library, then compares both the loaded sheets and
 * the exact bytes left on disk, since the rules concern what may be rewritten as much as what is
 * read. The fixture's fixed clock makes times and the names of set-aside copies predictable, and
 * its discard list shows which sheet files the library gave up. Where one test opens a library
 * several times, the folder is emptied or the earlier library is released first.
 */
#include "LibraryTestSupport.h"
#include "storage/PageIndexFile.h"
#include "testsupport/BytesRead.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

// Adds to the shared library fixture a way to look for damaged indexes that were kept aside.
// LibraryFixture is a protected base, so the test bodies reach its folder, clock and helpers as
// their own members.
class PageLibraryLoadingTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // Matches by the name's fixed beginning and returns bare file names, so a caller has to put
    // the directory in front before opening one. An empty list means that nothing was set aside.
    QStringList asideCopies() const
    {
        return QDir(directory).entryList({QStringLiteral("pages.json.unreadable-*")}, QDir::Files);
    }
};

// The whole index expected after a first run, byte for byte: keys in alphabetical order, a space
// on both sides of each colon, an empty list spread over three lines and no newline at the end.
// The sheet's identifier is random, so %1 stands for it in both places, as the sheet's id and as
// the selection. The created time has to equal the fixture's clock.
constexpr const char *firstRunIndex = "{\n"
                                      "  \"groups\" : [\n"
                                      "\n"
                                      "  ],\n"
                                      "  \"pages\" : [\n"
                                      "    {\n"
                                      "      \"created\" : 1717581600.25,\n"
                                      "      \"id\" : \"%1\",\n"
                                      "      \"name\" : \"Sheet 1\",\n"
                                      "      \"pinned\" : false\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"selected\" : \"%1\"\n"
                                      "}";

// Covers the plain first run, where the index is on disk as soon as the library is open. The other
// tests lean on this result: a library that had to start afresh is recognised by its one sheet
// named Sheet 1 and by this index.
TEST_F(PageLibraryLoadingTest, AFirstRunMakesOneSelectedSheetAndWritesTheIndex)
{
    const auto library = open();
    ASSERT_EQ(library->pages().size(), 1u);
    const PageLibrary::Page &first = library->pages().front();
    EXPECT_EQ(first.name, "Sheet 1");
    EXPECT_EQ(first.created, clock);
    // One check for three things: not pinned, no colour and no folder. The last two are optionals,
    // so they count as true here as soon as they hold a value, even an empty one.
    EXPECT_FALSE(first.pinned || first.color || first.group);
    // Identifiers are UUIDs in upper case without braces, grouped 8-4-4-4-12. The sheet's file
    // takes its name from the identifier, so the form matters on disk as well as in the index.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(first.id)
                    .hasMatch())
        << first.id.toStdString();
    EXPECT_EQ(library->selectedID(), first.id);
    EXPECT_TRUE(library->groups().empty());

    EXPECT_EQ(readBytes(indexFile), withIds(firstRunIndex, {first.id}));
    // The sheets folder is made at once but stays empty: a sheet has no file until there is text
    // to store, and asking for the text of such a sheet gives an empty string instead of a
    // failure.
    EXPECT_TRUE(QFileInfo(directory + QStringLiteral("/pages")).isDir());
    EXPECT_TRUE(testing::folderEntries(directory + QStringLiteral("/pages")).isEmpty());
    EXPECT_EQ(library->text(first.id), QString());
}

// The launch lists an empty first sheet once its window is on screen; whatever comes first of
// that, a save or a flush writes the same index, and a first run with something to lose writes it
// at once.
TEST_F(PageLibraryLoadingTest, AFirstRunIndexThatWaitsIsWrittenByTheFirstWriteOrFlush)
{
    // Opens a library as the launch does, with the first index held back. The discard callback
    // merely records the path, so a test can see what was given up while the file stays where it
    // is.
    const auto waiting = [this] {
        return std::make_unique<PageLibrary>(
            directory, [this] { return clock; },
            [this](const platform::Folder &folder, const QString &name) {
                discarded.push_back(folder.pathOf(name));
            },
            timers, PageLibrary::FirstRunIndex::waits);
    };
    using Write = std::function<void(PageLibrary &)>;
    // Each of these calls alone has to bring the waiting index to disk. They are run one by one on
    // a fresh folder, because after the first of them nothing would be left waiting for the next.
    const std::pair<const char *, Write> writes[] = {
        {"writeWaitingIndex", [](PageLibrary &library) { library.writeWaitingIndex(); }},
        {"flushAll", [](PageLibrary &library) { library.flushAll(); }},
        {"flushAllSilently", [](PageLibrary &library) { library.flushAllSilently(); }},
    };
    for (const auto &[name, write] : writes) {
        // Without this the index written in the previous round would be found and loaded, and the
        // library would not be on a first run. The previous library is gone by now, as it lives
        // inside the loop body.
        QDir(directory).removeRecursively();
        const auto library = waiting();
        ASSERT_EQ(library->pages().size(), 1u) << name;
        EXPECT_EQ(library->selectedID(), library->pages().front().id) << name;
        // While the index waits, the library is already complete in memory, with its sheet listed
        // and selected, and the sheets folder exists. The index file is the one thing missing.
        EXPECT_TRUE(library->indexWaits()) << name;
        EXPECT_FALSE(QFileInfo::exists(indexFile)) << name;
        EXPECT_TRUE(QFileInfo(directory + QStringLiteral("/pages")).isDir()) << name;
        write(*library);
        EXPECT_FALSE(library->indexWaits()) << name;
        EXPECT_EQ(readBytes(indexFile), withIds(firstRunIndex, {library->pages().front().id}))
            << name;
        // Written once: a later flush leaves it alone.
        markIndex();
        library->flushAll();
        EXPECT_FALSE(savedSinceMark()) << name;
    }

    // Any save meanwhile writes it, with the change.
    QDir(directory).removeRecursively();
    {
        const auto library = waiting();
        const QString first = library->pages().front().id;
        // A change does not write the plain first index and then a second one with the change: by
        // the time rename returns, the wait is over and the file holds the new name.
        library->rename(first, QStringLiteral("Budget"));
        EXPECT_FALSE(library->indexWaits());
        EXPECT_TRUE(readBytes(indexFile).contains("\"Budget\""));
    }

    // The older single sheet taken over is listed at once, and so is a first sheet that replaces
    // an index kept aside.
    QDir(directory).removeRecursively();
    // With a note to take over there is something to lose, so the request to wait is overruled.
    // The single "id" key in the file shows that the note became the one sheet and no empty sheet
    // was added beside it.
    writeBytes(directory + QStringLiteral("/note.txt"), "rent = $1,200");
    {
        const auto library = waiting();
        EXPECT_FALSE(library->indexWaits());
        EXPECT_EQ(readBytes(indexFile).count("\"id\""), 1);
    }
    QDir(directory).removeRecursively();
    // Damaged bytes where the index should be also overrule the wait. The new index is the
    // ordinary first-run one, so the outcome matches a normal first run except that the index is
    // written during opening.
    writeBytes(indexFile, "truncated {");
    {
        const auto library = waiting();
        EXPECT_FALSE(library->indexWaits());
        EXPECT_EQ(readBytes(indexFile), withIds(firstRunIndex, {library->pages().front().id}));
    }
}

// The note becomes the first sheet while no index exists. Once there is one, the note is no longer
// looked at, which is why the second half changes it and expects neither the sheet nor the index
// to follow.
TEST_F(PageLibraryLoadingTest, TheOlderSingleSheetIsTakenOverOnce)
{
    writeBytes(directory + QStringLiteral("/note.txt"), "rent = $1,200\nrent * 12");
    QString firstID;
    {
        const auto library = open();
        firstID = library->pages().front().id;
        EXPECT_EQ(readBytes(pageFile(firstID)), "rent = $1,200\nrent * 12");
        EXPECT_EQ(library->text(firstID), "rent = $1,200\nrent * 12");
    }
    // Taking over is a copy: the older file keeps its bytes, so whatever still reads it finds
    // them.
    EXPECT_EQ(readBytes(directory + QStringLiteral("/note.txt")), "rent = $1,200\nrent * 12");

    writeBytes(directory + QStringLiteral("/note.txt"), "changed later");
    // Keeps the bytes of the index so that the second opening can be shown to write nothing,
    // beyond merely loading the same sheet.
    const QByteArray index = readBytes(indexFile);
    const auto again = open();
    ASSERT_EQ(again->pages().size(), 1u);
    EXPECT_EQ(again->pages().front().id, firstID);
    EXPECT_EQ(readBytes(pageFile(firstID)), "rent = $1,200\nrent * 12");
    EXPECT_EQ(readBytes(indexFile), index);
}

// Takes over a 64 MiB note and bounds what the process itself reads meanwhile to under 1 MiB. The
// copy still has the full length, so a takeover that loaded the text into memory and wrote it out
// again would fail here.
TEST_F(PageLibraryLoadingTest, AnOlderSingleSheetTooLargeToReadWholeIsTakenOverUnread)
{
    // Sparse: quick to make, and it takes no room on the disk.
    const QString note = directory + QStringLiteral("/note.txt");
    writeBytes(note, "Ledger\n");
    {
        // The inner scope closes the file before the library opens it. Growing a file with resize
        // leaves the bytes after "Ledger\n" reading as zeros.
        QFile file(note);
        ASSERT_TRUE(file.resize(64 * 1024 * 1024));
    }
    // The count covers the whole process, so it is taken right before opening and compared right
    // after. The call to text further down reads the sheet and would spoil the figure if it came
    // earlier.
    const auto before = testing::bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";
    const auto library = open();
    EXPECT_LT(*testing::bytesReadSoFar() - *before, 1024u * 1024);
    const QString first = library->pages().front().id;
    EXPECT_EQ(QFileInfo(pageFile(first)).size(), 64 * 1024 * 1024);
    EXPECT_TRUE(library->text(first).startsWith(QStringLiteral("Ledger")));
    EXPECT_EQ(QFileInfo(note).size(), 64 * 1024 * 1024);
    EXPECT_TRUE(QFileInfo::exists(indexFile)); // listed at once
}

// Two sheets that between them cover the optional keys: A sets pinned, color and group, B leaves
// all three out. B is selected although it is second, so falling back to the first sheet would
// show. The text is compact where the library writes indented lines, so any rewrite changes the
// bytes.
constexpr const char *twoSheets
    = R"({"pages":[{"id":"A","name":"Budget","created":1700000000,"pinned":true,"color":"FF6B6B","group":"G"},)"
      R"({"id":"B","name":"Trip","created":1700000001.5}],)"
      R"("groups":[{"id":"G","name":"Home","collapsed":true}],"selected":"B"})";

TEST_F(PageLibraryLoadingTest, AUsableIndexLoadsAsWrittenWithoutBeingRewritten)
{
    writeBytes(indexFile, twoSheets);
    const auto library = open();
    ASSERT_EQ(library->pages().size(), 2u);
    // Compares whole records, so a field that is loaded wrongly fails even if no test names it.
    // For B the missing keys become no colour, no folder and not pinned.
    EXPECT_EQ(library->pages()[0],
              (PageLibrary::Page{"A", "Budget", QStringLiteral("FF6B6B"), Instant(1700000000),
                                 QStringLiteral("G"), true}));
    EXPECT_EQ(library->pages()[1], (PageLibrary::Page{"B", "Trip", std::nullopt,
                                                      Instant(1700000001.5), std::nullopt, false}));
    EXPECT_EQ(library->groups(), (std::vector<PageLibrary::Group>{{"G", "Home", true}}));
    EXPECT_EQ(library->selectedID(), "B");
    EXPECT_EQ(readBytes(indexFile), twoSheets);
}

// One row of the table below: the bytes put in the index's place and the sheets expected from
// them. No names means that the library has to start afresh with Sheet 1.
struct IndexCase
{
    const char *name;
    QByteArray index;
    // The sheet names that load, or nothing for a first run.
    std::optional<QStringList> names;
};

TEST_F(PageLibraryLoadingTest, IndexesAreReadByTheirRules)
{
    // The rows follow two levels of strictness. A required key that is missing or a known key of
    // the wrong type spoils the whole index, even when the other entries are sound. An identifier
    // that cannot name a file in the sheets folder costs just its own sheet, and the rest still
    // load. Null is treated like a missing key, and unknown keys are passed over.
    const IndexCase cases[] = {
        {"no pinned key", R"({"pages":[{"id":"A","name":"One","created":1}]})", QStringList{"One"}},
        {"nulls count as missing",
         R"({"pages":[{"id":"A","name":"One","created":1,"color":null,"group":null,"pinned":null}],)"
         R"("groups":null,"selected":null,"pendingDelete":null})",
         QStringList{"One"}},
        {"unknown keys ignored",
         R"({"version":3,"pages":[{"id":"A","name":"One","created":1,"emoji":"x"}]})",
         QStringList{"One"}},
        {"integer and real times",
         R"({"pages":[{"id":"A","name":"1","created":-5},)"
         R"({"id":"B","name":"2","created":1.5e9}]})",
         QStringList{"1", "2"}},
        {"no pages", R"({"pages":[],"groups":[{"id":"G","name":"Kept?","collapsed":false}]})",
         std::nullopt},
        {"no created", R"({"pages":[{"id":"A","name":"One"}]})", std::nullopt},
        {"created as text", R"({"pages":[{"id":"A","name":"One","created":"2024"}]})",
         std::nullopt},
        {"pinned as number", R"({"pages":[{"id":"A","name":"One","created":1,"pinned":1}]})",
         std::nullopt},
        {"name as number", R"({"pages":[{"id":"A","name":7,"created":1}]})", std::nullopt},
        {"folder without collapsed",
         R"({"pages":[{"id":"A","name":"One","created":1}],"groups":[{"id":"G","name":"F"}]})",
         std::nullopt},
        {"pendingDelete of numbers",
         R"({"pages":[{"id":"A","name":"One","created":1}],"pendingDelete":[1]})", std::nullopt},
        {"no pages key", R"({"groups":[]})", std::nullopt},
        {"an array", R"([{"id":"A","name":"One","created":1}])", std::nullopt},
        {"truncated", R"({"pages":[{"id":"A","name":"One","created":1}],"sel)", std::nullopt},
        {"not UTF-8", "{\"pages\":[{\"id\":\"A\",\"name\":\"\xff\",\"created\":1}]}", std::nullopt},
        {"empty file", "", std::nullopt},
        // A sheet whose identifier names no file of the sheets folder is left out alone.
        {"identifier leaving the folder",
         R"({"pages":[{"id":"../../notes","name":"One","created":1},)"
         R"({"id":"B","name":"Two","created":2}]})",
         QStringList{"Two"}},
        {"absolute identifier",
         R"({"pages":[{"id":"B","name":"Two","created":2},)"
         R"({"id":"/etc/passwd","name":"One","created":1}]})",
         QStringList{"Two"}},
        {"identifier with a slash",
         R"({"pages":[{"id":"a/b","name":"One","created":1},{"id":"B","name":"Two","created":2}]})",
         QStringList{"Two"}},
        {"identifier ..",
         R"({"pages":[{"id":"..","name":"One","created":1},{"id":"B","name":"Two","created":2}]})",
         QStringList{"Two"}},
        {"empty identifier",
         R"({"pages":[{"id":"","name":"One","created":1},{"id":"B","name":"Two","created":2}]})",
         QStringList{"Two"}},
        {"only unusable identifiers", R"({"pages":[{"id":"a/b","name":"One","created":1}]})",
         std::nullopt},
        {"time out of range", R"({"pages":[{"id":"A","name":"One","created":1e999}]})",
         std::nullopt},
    };
    for (const IndexCase &c : cases) {
        // The clock stands still, so every damaged row sets its copy aside under the same name.
        // Emptying the folder keeps that name free and lets the count of one below hold for each
        // row.
        QDir(directory).removeRecursively();
        writeBytes(indexFile, c.index);
        const auto library = open();
        // A usable index stays untouched on disk even when a sheet was left out of it: for the row
        // with the slash, Two alone loads, yet the entry for One remains in the file.
        if (c.names) {
            EXPECT_EQ(names(*library), *c.names) << c.name;
            EXPECT_EQ(readBytes(indexFile), c.index) << c.name << ": rewritten";
            continue;
        }
        EXPECT_EQ(names(*library), QStringList{"Sheet 1"}) << c.name;
        // Folders do not outlive a fresh start either: the row with no pages decodes and has a
        // folder named Kept?, and still the library comes up without any.
        EXPECT_TRUE(library->groups().empty()) << c.name;
        EXPECT_EQ(readBytes(indexFile), withIds(firstRunIndex, {library->pages().front().id}))
            << c.name;
        // An index that could not be decoded is kept aside; one that decodes is not.
        const QStringList aside = asideCopies();
        // Picks out the two rows that reach this point with an index that decodes: the one with an
        // empty list of pages and the one whose sole sheet has an unusable identifier. The other
        // row containing a/b has names and left the loop body above. A new row that decodes but
        // gives no sheets has to be added to this condition.
        if (c.index.startsWith(R"({"pages":[],)") || c.index.contains("a/b")) {
            EXPECT_TRUE(aside.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(aside.size(), 1) << c.name;
            // The stamp is the fixture's clock read as UTC to the whole second: 1717581600.25 is
            // 10:00:00 on 5 June 2024, and the fraction is dropped.
            EXPECT_EQ(aside.front(), "pages.json.unreadable-20240605-100000") << c.name;
            EXPECT_EQ(readBytes(directory + QLatin1Char('/') + aside.front()), c.index) << c.name;
        }
    }
}

// Size alone decides here. The file starts like a good index and is one byte over the limit, and
// the 64 KiB bound on what the process reads shows that it is set aside without being loaded.
TEST_F(PageLibraryLoadingTest, AnIndexLargerThanAnyListIsMovedAsideUnread)
{
    // Sparse: quick to make, and it takes no room on the disk.
    writeBytes(indexFile, R"({"pages":[{"id":"A","name":"One","created":1}],"x":")");
    {
        QFile file(indexFile);
        ASSERT_TRUE(file.resize(PageLibrary::Index::largestFileSize + 1));
    }
    const auto before = testing::bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";
    const auto library = open();
    EXPECT_LT(*testing::bytesReadSoFar() - *before, 64u * 1024);
    EXPECT_EQ(names(*library), QStringList{"Sheet 1"});
    // Once the oversized file is out of the way and a fresh index is written, opening counts as
    // having gone well, so no problem is reported.
    EXPECT_EQ(library->indexProblem(), std::nullopt);
    EXPECT_EQ(readBytes(indexFile), withIds(firstRunIndex, {library->pages().front().id}));
    // Kept whole beside the new index.
    EXPECT_EQ(asideCopies(), QStringList{"pages.json.unreadable-20240605-100000"});
    EXPECT_EQ(
        QFileInfo(directory + QStringLiteral("/pages.json.unreadable-20240605-100000")).size(),
        PageLibrary::Index::largestFileSize + 1);
}

// A sheet in an unknown folder becomes loose, and an unknown selection falls back to the first
// sheet: "gone" gives no group, Z gives A. The file keeps both stale references, since loading by
// itself is no reason to write.
TEST_F(PageLibraryLoadingTest, DanglingReferencesAreRepairedInMemoryOnly)
{
    const QByteArray index
        = R"({"pages":[{"id":"A","name":"One","created":1,"group":"gone"},)"
          R"({"id":"B","name":"Two","created":2,"group":"G"}],)"
          R"("groups":[{"id":"G","name":"F","collapsed":false}],"selected":"Z"})";
    writeBytes(indexFile, index);
    const auto library = open();
    EXPECT_EQ(library->pages()[0].group, std::nullopt);
    EXPECT_EQ(library->pages()[1].group, "G");
    EXPECT_EQ(library->selectedID(), "A");
    EXPECT_EQ(library->selected()->name, "One");
    EXPECT_EQ(readBytes(indexFile), index);
}

TEST_F(PageLibraryLoadingTest, ADeletionPendingAtTheLastEndBecomesFinal)
{
    // The four pending identifiers each take another way: C has a file and is not listed, B is
    // still listed among the sheets, D has no file, and ../x would lead out of the sheets folder
    // to the x.txt written below.
    writeBytes(indexFile, R"({"pages":[{"id":"A","name":"One","created":1},)"
                          R"({"id":"B","name":"Two","created":2}],)"
                          R"("selected":"A","pendingDelete":["C","B","D","../x"]})");
    writeBytes(pageFile("B"), "still listed");
    writeBytes(pageFile("C"), "deleted");
    writeBytes(directory + QStringLiteral("/x.txt"), "outside the sheets folder");
    // The files were written before the index that records the deletion, as the library writes
    // them.
    const auto before = std::chrono::system_clock::now() - std::chrono::minutes(1);
    testing::setModified(pageFile("B"), before);
    testing::setModified(pageFile("C"), before);
    const auto library = open();

    EXPECT_EQ(discarded, QStringList{pageFile("C")}); // D has no file, B is listed, ../x is refused
    EXPECT_TRUE(QFile::exists(pageFile("B")));
    // With the deletion settled the index is written again without its pendingDelete key, so the
    // next opening has nothing left to finish. B keeps its entry, because being listed outweighs
    // being named as pending.
    EXPECT_EQ(readBytes(indexFile), "{\n"
                                    "  \"groups\" : [\n"
                                    "\n"
                                    "  ],\n"
                                    "  \"pages\" : [\n"
                                    "    {\n"
                                    "      \"created\" : 1,\n"
                                    "      \"id\" : \"A\",\n"
                                    "      \"name\" : \"One\",\n"
                                    "      \"pinned\" : false\n"
                                    "    },\n"
                                    "    {\n"
                                    "      \"created\" : 2,\n"
                                    "      \"id\" : \"B\",\n"
                                    "      \"name\" : \"Two\",\n"
                                    "      \"pinned\" : false\n"
                                    "    }\n"
                                    "  ],\n"
                                    "  \"selected\" : \"A\"\n"
                                    "}");
}

TEST_F(PageLibraryLoadingTest, NamesOutsideAsciiSurviveASaveAndALoad)
{
    // Holds what JSON has to escape (quotes, newline, tab), the slash that may be escaped, and
    // characters of two, three and four UTF-8 bytes. The flag's bytes stand in an ordinary literal
    // in the input below, because a raw literal would keep \xf0 as four characters.
    const QString name = QStringLiteral("Café 1/2 \"Reise\" 🇩🇪\n\t✓");
    const QString id = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
    // Written by hand with JSON escapes, read, saved by the library and read again.
    writeBytes(indexFile, withIds(R"({"pages":[{"id":"%1","name":"Caf\u00e9 1\/2 \"Reise\" )"
                                  "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"
                                  R"(\n\t\u2713","created":1}]})",
                                  {id}));
    {
        const auto library = open();
        EXPECT_EQ(library->pages().front().name, name);
        // Selecting the sheet that is selected already still saves, which makes it the simplest
        // way to have the loaded name written out unchanged.
        library->select(id);
        EXPECT_TRUE(
            readBytes(indexFile).contains("\"name\" : \"Café 1\\/2 \\\"Reise\\\" 🇩🇪\\n\\t✓\""));
    }
    EXPECT_EQ(open()->pages().front().name, name);
}

// Tells apart the two sources of a sheet's text: the store holds edits that are not yet written,
// while text reads the file. Code that needs the latest text has to flush first.
TEST_F(PageLibraryLoadingTest, EachSheetHasOneStoreAndItsFileText)
{
    const auto library = open();
    const QString id = library->pages().front().id;
    const auto store = library->store(id);
    EXPECT_EQ(library->store(id), store);
    EXPECT_EQ(store->path(), pageFile(id));
    // A store is handed out for an identifier that no listed sheet has, and flushAll writes its
    // text too, as the file for OTHER shows.
    EXPECT_NE(library->store(QStringLiteral("OTHER")), store);

    store->textDidChange(QStringLiteral("pending only"));
    EXPECT_EQ(library->text(id), QString()); // the file, not the pending edit
    library->store(QStringLiteral("OTHER"))->textDidChange(QStringLiteral("other"));
    library->flushAll();
    EXPECT_EQ(library->text(id), "pending only");
    EXPECT_EQ(readBytes(pageFile("OTHER")), "other");

    // 0xC3 opens a two-byte character, but 0x28 is no continuation byte, so the file is not valid
    // UTF-8. The result is an empty string, not a text with replacement characters, and not the
    // text flushed before.
    writeBytes(pageFile(id), "\xc3\x28");
    EXPECT_EQ(library->text(id), QString());
}

// An index that exists but cannot be read holds the user's whole organisation; it is never
// replaced, not even by the first run's index.
TEST_F(PageLibraryLoadingTest, AnIndexThatCannotBeReadIsNeverReplaced)
{
    writeBytes(indexFile, twoSheets);
    ::chmod(QFile::encodeName(indexFile).constData(), 0);
    // Declared outside the block so that the library outlives the permission object, which is
    // needed just while the index has mode 0.
    std::unique_ptr<PageLibrary> library;
    {
        const testing::PermissionChecks checks;
        library = open();
        EXPECT_EQ(names(*library), QStringList{"Sheet 1"});
        // Both calls would normally save the index. Here the changes stay in memory, and the bytes
        // compared after the mode is restored have to be the original ones.
        library->create(clock, false);
        library->rename(library->pages().front().id, QStringLiteral("Renamed"));
    }
    ::chmod(QFile::encodeName(indexFile).constData(), 0644);
    EXPECT_EQ(readBytes(indexFile), twoSheets);
    EXPECT_TRUE(asideCopies().isEmpty());
}

TEST_F(PageLibraryLoadingTest, AFolderInTheIndexsPlaceIsLeftAlone)
{
    // Creates a folder bearing the index's own name, so there is something in that place that can
    // be neither read as an index nor replaced by one.
    QDir().mkpath(indexFile);
    const auto library = open();
    EXPECT_EQ(names(*library), QStringList{"Sheet 1"});
    library->create(clock, false);
    EXPECT_TRUE(QFileInfo(indexFile).isDir());
}

// When the undecodable index cannot be kept aside, nothing may replace it.
TEST_F(PageLibraryLoadingTest, AnUndecodableIndexThatCannotBeKeptAsideStays)
{
    QByteArray damaged = twoSheets;
    // Dropping the closing brace makes the index undecodable. With the 4000 spaces it is well over
    // the 2000 bytes allowed below, while a fresh index fits; overwriting would therefore succeed,
    // and what protects the file is the library's refusal after the failed copy.
    damaged.chop(1);
    damaged += QByteArray(4000, ' '); // larger than a fresh index, so only the copy fails
    writeBytes(indexFile, damaged);
    {
        const testing::FileSizeLimit fullDisk(2000);
        const auto library = open();
        EXPECT_EQ(names(*library), QStringList{"Sheet 1"});
        library->create(clock, false);
    }
    EXPECT_EQ(readBytes(indexFile), damaged);
    EXPECT_TRUE(asideCopies().isEmpty());
}

TEST_F(PageLibraryLoadingTest, AFileInTheDataFoldersPlaceLeavesALibraryInMemory)
{
    // The path meant for the data folder is an ordinary file, so neither the index nor a sheet can
    // be stored below it. The library still offers a sheet to type in, and the failure surfaces in
    // the store's status after a flush, with the system's own wording.
    writeBytes(directory, "not a folder");
    const auto library = open();
    EXPECT_EQ(names(*library), QStringList{"Sheet 1"});
    const auto store = library->store(library->pages().front().id);
    store->textDidChange(QStringLiteral("kept"));
    store->flush();
    EXPECT_EQ(store->statusText(), "Not saved: Not a directory");
    EXPECT_EQ(readBytes(directory), "not a folder");
}

} // namespace
} // namespace devev
