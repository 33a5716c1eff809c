/*
 * Checks what each change to an open library does to the order of its sheets, to its folders and
 * selection, and to the index on disk. Most tests write a small index with known identifiers, open
 * it, apply operations and compare the resulting order, often marking the index first to see
 * whether a call saved at all. One longer test follows a chain of changes through deletion and
 * undo and compares the complete index bytes. The naming rules for copies and for sheets the
 * library names itself are checked through static functions, without a library.
 */
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;

// Adds a quick way to get a library with known contents, and a reader for the order of its sheets.
// Tests that care about position compare identifiers, as names may repeat or change.
class PageLibraryOperationsTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // A library whose sheets are the given names, in order, the first selected, all loose.
    std::unique_ptr<PageLibrary> libraryOf(const QStringList &sheetNames,
                                           const QByteArray &groups = "[]")
    {
        // Identifiers and created times both count from 1, so {"A", "B"} gives sheet 1 created at
        // 1 and sheet 2 created at 2. Names are put in without escaping, so they must not contain
        // quotes, backslashes or control characters. No selection is written, which leaves the
        // first sheet selected.
        QByteArray pages;
        int n = 0;
        for (const QString &name : sheetNames) {
            if (!pages.isEmpty())
                pages += ',';
            ++n;
            pages += R"({"id":")" + QByteArray::number(n) + R"(","name":")" + name.toUtf8()
                     + R"(","created":)" + QByteArray::number(n) + "}";
        }
        // The groups text goes in as raw JSON and has to be a complete list. Writing the index
        // replaces the one from an earlier call in the same test, but files in the sheets folder
        // stay.
        writeBytes(indexFile, R"({"pages":[)" + pages + R"(],"groups":)" + groups + "}");
        return open();
    }

    static QStringList ids(const PageLibrary &library)
    {
        QStringList result;
        for (const auto &page : library.pages())
            result.push_back(page.id);
        return result;
    }
};

// The expected index after the chain of changes below. %1, %2 and %3 are the first sheet, the
// second and the copy, and %4 is the folder. %5 and %6 take the optional blocks for the copy, and
// %7 the selected identifier. Color and group appear just on the sheets that have them.
constexpr const char *organisedIndex = "{\n"
                                       "  \"groups\" : [\n"
                                       "    {\n"
                                       "      \"collapsed\" : true,\n"
                                       "      \"id\" : \"%4\",\n"
                                       "      \"name\" : \"Folder 1\"\n"
                                       "    }\n"
                                       "  ],\n"
                                       "  \"pages\" : [\n"
                                       "%5"
                                       "    {\n"
                                       "      \"created\" : 1717581650,\n"
                                       "      \"group\" : \"%4\",\n"
                                       "      \"id\" : \"%2\",\n"
                                       "      \"name\" : \"Sheet 2\",\n"
                                       "      \"pinned\" : true\n"
                                       "    },\n"
                                       "    {\n"
                                       "      \"color\" : \"4DABF7\",\n"
                                       "      \"created\" : 1717581600.25,\n"
                                       "      \"id\" : \"%1\",\n"
                                       "      \"name\" : \"Groceries\",\n"
                                       "      \"pinned\" : false\n"
                                       "    }\n"
                                       "  ],\n"
                                       "%6"
                                       "  \"selected\" : \"%7\"\n"
                                       "}";

// Ends in a comma and a newline because the copy stands before the other two sheets. Leaving the
// block out must leave valid JSON, so the separator belongs to this text and not to the template.
constexpr const char *copyRecord = "    {\n"
                                   "      \"color\" : \"4DABF7\",\n"
                                   "      \"created\" : 1717581700.5,\n"
                                   "      \"id\" : \"%3\",\n"
                                   "      \"name\" : \"Groceries Copy\",\n"
                                   "      \"pinned\" : false\n"
                                   "    },\n";

// The key appears while a deletion can still be undone and is absent otherwise, not written as an
// empty list. It stands between pages and selected, in keeping with the alphabetical order of the
// keys.
constexpr const char *pendingCopy = "  \"pendingDelete\" : [\n"
                                    "    \"%3\"\n"
                                    "  ],\n";

TEST_F(PageLibraryOperationsTest, EachChangeIsSavedAsTheExactIndex)
{
    const auto library = open();
    const QString first = library->pages().front().id;
    // Left unsaved on purpose: the duplicate made later has to contain this text although nothing
    // here flushes it.
    library->store(first)->textDidChange(QStringLiteral("milk 2 × $1.20"));

    const PageLibrary::Group folder = library->createGroup();
    const PageLibrary::Page second = library->create(Instant(1717581650), false);
    // The order to follow: the new sheet goes in front of the first, placing it in the empty
    // folder sends it to the end, and pinning it as the sole pinned sheet leaves it there. The
    // copy then lands right after the first sheet, and move(0, 99) takes the first to the end,
    // which gives copy, second, first.
    library->place(second.id, folder.id, std::nullopt);
    library->rename(first, QStringLiteral("  Groceries \n"));
    library->setColor(first, QStringLiteral("4DABF7"));
    library->setPinned(second.id, true, std::nullopt);
    const auto copy = library->duplicate(first, Instant(1717581700.5));
    ASSERT_TRUE(copy);
    library->move(0, 99);
    library->setCollapsed(folder.id, true);

    // The positions match %1 to %4 in the templates, so the order of this list matters.
    const QStringList idList{first, second.id, copy->id, folder.id};
    // Fills in the optional blocks before the identifiers, because both blocks contain %3
    // themselves and it has to be in the text by the time withIds replaces it.
    auto expected = [&](bool copyListed, bool copyPending, const QString &selected) {
        QString text = QString::fromUtf8(organisedIndex);
        text.replace(QStringLiteral("%5"), copyListed ? QString::fromUtf8(copyRecord) : QString());
        text.replace(QStringLiteral("%6"),
                     copyPending ? QString::fromUtf8(pendingCopy) : QString());
        text.replace(QStringLiteral("%7"), selected);
        return withIds(text.toUtf8().constData(), idList);
    };
    EXPECT_EQ(readBytes(indexFile), expected(true, false, copy->id));
    EXPECT_EQ(readBytes(pageFile(copy->id)), "milk 2 × $1.20");

    // Removal takes the copy off the list and records it as pending in the same save. The
    // selection passes to the sheet that came after it, here the second.
    const auto removed = library->removeForUndo(copy->id);
    ASSERT_TRUE(removed);
    EXPECT_EQ(readBytes(indexFile), expected(false, true, second.id));

    // Undo returns the very record that was removed, and the index is again byte for byte what it
    // was before: same position, selected, nothing pending.
    EXPECT_EQ(library->undoDeletion(), copy);
    EXPECT_EQ(readBytes(indexFile), expected(true, false, copy->id));

    library->removeForUndo(copy->id);
    // Making the deletion final drops the pending entry and hands the sheet's file over to be
    // discarded. The list holds one path, so the earlier removal that was undone discarded
    // nothing.
    library->finalizeDeletion();
    EXPECT_EQ(readBytes(indexFile), expected(false, false, second.id));
    EXPECT_EQ(discarded, QStringList{pageFile(copy->id)});
}

// The search starts at the number of sheets plus one and goes up past names in use. Three sheets
// give 4 at once; with Sheet 2 and Sheet 3 the count suggests 3, which is taken, so 4 follows.
// Gaps lower down, such as the free Sheet 1, are not filled.
TEST_F(PageLibraryOperationsTest, NewSheetsTakeTheFirstFreeNumberFromTheCountUp)
{
    auto library = libraryOf({"Sheet 1", "Sheet 2", "Budget"});
    EXPECT_EQ(library->create(clock, false).name, "Sheet 4");
    library = libraryOf({"Sheet 2", "Sheet 3"});
    EXPECT_EQ(library->create(clock, false).name, "Sheet 4");
    library = libraryOf({"Sheet 3", "sheet 4"});
    EXPECT_EQ(library->create(clock, false).name, "Sheet 4"); // names compare exactly
}

TEST_F(PageLibraryOperationsTest, ANewSheetHeadsItsBlockAndIsSelected)
{
    const QByteArray folder = R"([{"id":"F","name":"F","collapsed":false}])";
    auto library = libraryOf({"A", "B", "C"}, folder);
    // Puts the third sheet into the folder and selects it. The true passed to create below asks
    // for the new sheet to join the selected sheet's folder, so the selection has to be set first.
    library->place("3", QStringLiteral("F"), std::nullopt);
    library->select("3");

    const auto inFolder = library->create(clock, true);
    EXPECT_EQ(inFolder.group, "F");
    EXPECT_EQ(ids(*library), (QStringList{"1", "2", inFolder.id, "3"}));
    EXPECT_EQ(library->selectedID(), inFolder.id);
    // A new sheet exists in the index alone. Loading its store gives empty text and does not
    // create a file as a side effect.
    EXPECT_EQ(library->store(inFolder.id)->load(), QString());
    EXPECT_FALSE(QFile::exists(pageFile(inFolder.id)));

    // With false the new sheet is loose even though the selected one is in a folder, and it goes
    // in front of the first loose sheet instead of next to the selection.
    const auto loose = library->create(clock, false);
    EXPECT_EQ(ids(*library), (QStringList{loose.id, "1", "2", inFolder.id, "3"}));

    // A folder whose only sheets are pinned: the new sheet goes before the first of them.
    library = libraryOf({"A", "B"}, folder);
    library->place("2", QStringLiteral("F"), std::nullopt);
    library->setPinned("2", true, std::nullopt);
    library->select("2");
    const auto beforePinned = library->create(clock, true);
    EXPECT_EQ(ids(*library), (QStringList{"1", beforePinned.id, "2"}));
}

// Numbers go up with each new folder while positions go the other way, since every new folder is
// put at the front: Folder 2 ends up before Folder 1.
TEST_F(PageLibraryOperationsTest, NewFoldersComeFirst)
{
    const auto library = libraryOf({"A"});
    const auto first = library->createGroup();
    const auto second = library->createGroup();
    EXPECT_EQ(first.name, "Folder 1");
    EXPECT_EQ(second.name, "Folder 2");
    EXPECT_EQ(library->groups(), (std::vector<PageLibrary::Group>{second, first}));
    EXPECT_FALSE(second.collapsed);
}

// What is typed and the name that should result. Both the sheet and the folder start out as A, so
// a kept value of A means that the rename was ignored.
struct RenameCase
{
    QString typed;
    QString kept;
};

// Sheets and folders share one rule: whitespace at both ends goes, including the no-break and the
// ideographic space, an empty result keeps the old name, and the rest is cut to sixty characters
// as a reader counts them, not sixty UTF-16 units.
TEST_F(PageLibraryOperationsTest, NamesAreTrimmedAndCutToSixtyCharacters)
{
    const QString sixtyA = QString(60, u'a');
    // A flag is one visible character made of four UTF-16 units, and the accented e is one made of
    // two. With 59 letters in front, the flag is the sixtieth character and must survive whole,
    // for 63 units in all; sixty accented letters come to 120.
    const QString flag = QStringLiteral("🇩🇪");
    const QString accented = QStringLiteral("e\u0301");
    const RenameCase cases[] = {
        {QStringLiteral("   "), QStringLiteral("A")},
        {QStringLiteral("\n\t"), QStringLiteral("A")},
        {QString(70, u'b'), QString(60, u'b')},
        {QStringLiteral("  word\n"), QStringLiteral("word")},
        {QStringLiteral("\u00a0Café\u3000"), QStringLiteral("Café")},
        {QString(59, u'a') + flag + QStringLiteral("zz"), QString(59, u'a') + flag},
        {accented.repeated(61), accented.repeated(60)},
        {sixtyA, sixtyA},
    };
    for (const RenameCase &c : cases) {
        const auto library = libraryOf({"A"}, R"([{"id":"F","name":"A","collapsed":false}])");
        // Set after the library is open, so that just the two renames can count as a save. A
        // rename that ends up ignored must not write the index.
        markIndex();
        library->rename("1", c.typed);
        library->renameGroup("F", c.typed);
        EXPECT_EQ(library->pages().front().name, c.kept) << c.typed.toStdString();
        EXPECT_EQ(library->groups().front().name, c.kept) << c.typed.toStdString();
        EXPECT_EQ(savedSinceMark(), c.kept != "A") << "saved only on a change";
    }
}

// The name to copy, the names in use and the expected result. The set need not contain the
// source's own name, as several rows show.
struct CopyNameCase
{
    QString name;
    std::set<QString> taken;
    QString copy;
};

TEST_F(PageLibraryOperationsTest, CopyNamesCountUpAndStayWithinSixtyCharacters)
{
    // Chosen so that the cut falls right behind a space. The suffix " Copy" takes 5 of the 60
    // characters and leaves 55, here 54 letters and the space; the space is dropped, so that two
    // do not meet before Copy.
    const QString n55 = QString(54, u'x') + QLatin1Char(' ');
    const QString n60 = QString(60, u'y');
    // The limit covers the suffix with its number: " Copy" leaves 55 letters of a full name, "
    // Copy 2" leaves 53. The stem is therefore shortened anew for each number tried. A name that
    // is not cut keeps its trailing whitespace, newline included, which sets these names apart
    // from the ones in the next test.
    const CopyNameCase cases[] = {
        {"Budget", {"Budget"}, "Budget Copy"},
        {"Budget", {"Budget", "Budget Copy"}, "Budget Copy 2"},
        {"Budget", {"Budget Copy", "Budget Copy 2", "Budget Copy 3"}, "Budget Copy 4"},
        {n55 + QStringLiteral("tail"), {}, QString(54, u'x') + QStringLiteral(" Copy")},
        {n60, {}, QString(55, u'y') + QStringLiteral(" Copy")},
        {n60, {QString(55, u'y') + QStringLiteral(" Copy")}, QString(53, u'y') + " Copy 2"},
        {"\tPlan \n", {}, "Plan \n Copy"},
        {"", {}, " Copy"},
    };
    for (const CopyNameCase &c : cases)
        EXPECT_EQ(PageLibrary::copyName(c.name, c.taken), c.copy) << c.name.toStdString();

    // Takes the plain copy name and the numbers 2 to 9, so that the search has to go on to a
    // number of two digits.
    std::set<QString> taken{"N", "N Copy"};
    for (int k = 2; k <= 9; ++k)
        taken.insert(QStringLiteral("N Copy %1").arg(k));
    EXPECT_EQ(PageLibrary::copyName(QStringLiteral("N"), taken), "N Copy 10");
    EXPECT_EQ(PageLibrary::copyName(n60, {}).size(), 60);
}

// The sheets the library names itself (another program's version, text its own file could not
// take) are named like copies, but a name from the index may hold anything: theirs stay on one
// line and never begin with a space.
TEST_F(PageLibraryOperationsTest, NamesTheLibraryMakesStayOnOneLine)
{
    const QString n60 = QString(60, u'y');
    // Each row is run through both naming functions, which share their clean-up and differ in the
    // suffix. Any line break becomes a single space, with \r\n counting as one, and a name with
    // nothing visible leaves the bare suffix without a space before it. " Disk Version" takes 13
    // characters, so 47 letters remain; " Copy" leaves 55.
    const struct
    {
        QString name;
        std::set<QString> taken;
        QString version;
        QString moved;
    } cases[] = {
        {"Trip\nplan", {}, "Trip plan Disk Version", "Trip plan Copy"},
        {"\tPlan \n", {}, "Plan Disk Version", "Plan Copy"},
        {"Rent\r\nMay\u2028June", {}, "Rent May June Disk Version", "Rent May June Copy"},
        {"", {}, "Disk Version", "Copy"},
        {" \n", {"Disk Version", "Copy"}, "Disk Version 2", "Copy 2"},
        {n60 + "\nmore", {}, QString(47, u'y') + " Disk Version", QString(55, u'y') + " Copy"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PageLibrary::keptVersionName(c.name, c.taken), c.version) << c.name.toStdString();
        EXPECT_EQ(PageLibrary::movedTextName(c.name, c.taken), c.moved) << c.name.toStdString();
    }
}

TEST_F(PageLibraryOperationsTest, DuplicatesCopyTheLatestTextOrNothing)
{
    const auto library = libraryOf({"A", "B"});
    library->setColor("1", QStringLiteral("FF6B6B"));
    library->setPinned("1", true, std::nullopt);
    // The source has no text yet, so the copy succeeds without creating a file. A missing file is
    // thus not treated as a failed copy.
    const auto empty = library->duplicate("1", Instant(5));
    ASSERT_TRUE(empty);
    // The colour carries over, but the pin does not, although the source is pinned. The created
    // time is the one passed in, not the source's.
    EXPECT_EQ(*empty, (PageLibrary::Page{empty->id, "A Copy", QStringLiteral("FF6B6B"), Instant(5),
                                         std::nullopt, false}));
    EXPECT_EQ(ids(*library), (QStringList{"1", empty->id, "2"}));
    EXPECT_FALSE(QFile::exists(pageFile(empty->id)));
    EXPECT_EQ(library->selectedID(), empty->id);

    // The edit is pending when the copy is made, and afterwards both files hold it: duplicating
    // saves the source as well as writing the copy.
    library->store("2")->textDidChange(QStringLiteral("unsaved edit"));
    const auto edited = library->duplicate("2", Instant(6));
    ASSERT_TRUE(edited);
    EXPECT_EQ(readBytes(pageFile(edited->id)), "unsaved edit");
    EXPECT_EQ(readBytes(pageFile("2")), "unsaved edit");

    markIndex();
    EXPECT_EQ(library->duplicate(QStringLiteral("unknown"), Instant(7)), std::nullopt);
    EXPECT_FALSE(savedSinceMark());
}

TEST_F(PageLibraryOperationsTest, ADuplicateThatCannotBeCopiedAddsNothing)
{
    const auto library = libraryOf({"A"});
    // The source needs a file here. Without any text there would be nothing to copy, and the
    // duplicate would succeed even in a folder that cannot be written.
    writeBytes(pageFile("1"), "text");
    const QString pages = directory + QStringLiteral("/pages");
    ::chmod(QFile::encodeName(pages).constData(), 0555);
    markIndex();
    {
        const testing::PermissionChecks checks;
        EXPECT_EQ(library->duplicate("1", clock), std::nullopt);
    }
    ::chmod(QFile::encodeName(pages).constData(), 0755);
    // A failed copy must leave no trace: no sheet in the list, no save of the index and no partly
    // written file next to 1.txt. A sheet listed without its text would look like lost work.
    EXPECT_EQ(names(*library), QStringList{"A"});
    EXPECT_FALSE(savedSinceMark());
    EXPECT_EQ(testing::folderEntries(pages), QStringList{"1.txt"});
}

// Each step builds on the order left by the one before, so the steps cannot be rearranged. A sheet
// being pinned is taken out first and then put in behind the last pinned one: pinning 1 in 1, 2,
// 3, 4 with 3 pinned gives 2, 3, 4 and then 2, 3, 1, 4.
TEST_F(PageLibraryOperationsTest, PinningMovesASheetToTheEndOfThePinnedOnes)
{
    auto library = libraryOf({"A", "B", "C", "D"});
    library->setPinned("3", true, std::nullopt); // the first pin stays where it is
    EXPECT_EQ(ids(*library), (QStringList{"1", "2", "3", "4"}));
    library->setPinned("1", true, std::nullopt); // after the last pinned sheet
    EXPECT_EQ(ids(*library), (QStringList{"2", "3", "1", "4"}));
    library->setPinned("4", true, QStringLiteral("3")); // before a pinned sheet
    EXPECT_EQ(ids(*library), (QStringList{"2", "4", "3", "1"}));
    library->setPinned("2", true, QStringLiteral("5")); // `before` unknown: after the last
    EXPECT_EQ(ids(*library), (QStringList{"4", "3", "1", "2"}));
    library->setPinned("4", true, std::nullopt); // pinned already: moves the same way
    EXPECT_EQ(ids(*library), (QStringList{"3", "1", "2", "4"}));
    library->setPinned("1", false, QStringLiteral("3")); // unpinning never moves
    EXPECT_EQ(ids(*library), (QStringList{"3", "1", "2", "4"}));
    EXPECT_FALSE(library->pages()[1].pinned);
    // Sheet 1 was unpinned just above, so it no longer serves as a target. Sheet 2 leaves 3, 1, 4
    // behind and goes after 4, the last pinned one. That makes 3, 4 and 2 the three pinned sheets
    // counted next.
    library->setPinned("2", true, QStringLiteral("1")); // `before` names an unpinned sheet
    EXPECT_EQ(ids(*library), (QStringList{"3", "1", "4", "2"}));
    EXPECT_EQ(library->pinnedPages().size(), 3u);
}

TEST_F(PageLibraryOperationsTest, PlacingFilesASheetAfterItsFolder)
{
    const QByteArray folders
        = R"([{"id":"F","name":"F","collapsed":false},{"id":"G","name":"G","collapsed":false}])";
    const auto library = libraryOf({"A", "B", "C", "D"}, folders);
    library->place("1", QStringLiteral("F"), std::nullopt); // F empty: to the end
    EXPECT_EQ(ids(*library), (QStringList{"2", "3", "4", "1"}));
    // Names itself as its target, which cannot be found once the sheet has been taken out. It goes
    // to the end of the folder's sheets instead, after 1.
    library->place("2", QStringLiteral("F"), QStringLiteral("2")); // before itself: ignored
    EXPECT_EQ(ids(*library), (QStringList{"3", "4", "1", "2"}));
    // Sheets of one folder need not be neighbours of any special kind; the one list holds them
    // all, and a valid target puts the sheet directly in front of it: 3 leaves 4, 1, 2 and goes
    // before 1.
    library->place("3", QStringLiteral("F"), QStringLiteral("1"));
    EXPECT_EQ(ids(*library), (QStringList{"4", "3", "1", "2"}));
    library->setPinned("1", true, std::nullopt);
    library->place("1", std::nullopt, std::nullopt); // after the last loose sheet, pin kept
    EXPECT_EQ(ids(*library), (QStringList{"4", "1", "3", "2"}));
    EXPECT_TRUE(library->pages()[1].pinned);
    // The argument chooses the block: a folder's identifier gives the sheets in that folder, and
    // nullopt gives the loose ones. Here 3 and 2 are in F, while 4 and 1 are loose.
    EXPECT_EQ(library->pages(std::optional<QString>("F")).size(), 2u);
    EXPECT_EQ(library->pages(std::nullopt).size(), 2u);

    markIndex();
    // An unknown folder must not turn into a loose placement, and an unknown sheet is ignored.
    // Neither call writes the index.
    library->place("4", QStringLiteral("missing"), std::nullopt);
    library->place("9", QStringLiteral("F"), std::nullopt);
    EXPECT_EQ(ids(*library), (QStringList{"4", "1", "3", "2"}));
    EXPECT_FALSE(savedSinceMark());
}

TEST_F(PageLibraryOperationsTest, UngroupingLeavesEveryPositionAlone)
{
    const QByteArray folders
        = R"([{"id":"F","name":"F","collapsed":false},{"id":"G","name":"G","collapsed":false}])";
    const auto library = libraryOf({"A", "B", "C"}, folders);
    library->place("1", QStringLiteral("F"), QStringLiteral("2"));
    library->place("3", QStringLiteral("G"), std::nullopt);
    library->place("2", QStringLiteral("F"), QStringLiteral("3"));
    // Taken from the library after the placements, so the test depends on nothing but ungroup
    // leaving the order as it finds it. The two sheets from F become loose, and the one in G stays
    // there.
    const QStringList order = ids(*library);
    library->ungroup("F");
    EXPECT_EQ(ids(*library), order);
    EXPECT_EQ(library->groups().size(), 1u);
    EXPECT_EQ(library->groups().front().id, "G");
    EXPECT_EQ(library->pages(std::nullopt).size(), 2u);
    EXPECT_EQ(library->pages(std::optional<QString>("G")).size(), 1u);
}

TEST_F(PageLibraryOperationsTest, MovesClampTheTargetAndIgnoreAMissingSource)
{
    const QByteArray folders = R"([{"id":"F","name":"F","collapsed":false},)"
                               R"({"id":"G","name":"G","collapsed":false}])";
    const auto library = libraryOf({"A", "B", "C"}, folders);
    // The target is the position the sheet has afterwards, held within the list: 99 becomes 2
    // among three sheets and -4 becomes 0. That is why move(0, 1) swaps the first two.
    library->move(0, 99);
    EXPECT_EQ(names(*library), (QStringList{"B", "C", "A"}));
    library->move(2, -4);
    EXPECT_EQ(names(*library), (QStringList{"A", "B", "C"}));
    library->move(0, 1);
    EXPECT_EQ(names(*library), (QStringList{"B", "A", "C"}));
    library->moveGroup(1, 0);
    EXPECT_EQ(library->groups().front().id, "G");

    markIndex();
    // A source outside the list is not clamped like a target, as that would move a sheet nobody
    // asked for. With two folders the valid positions are 0 and 1, so 2 is already outside.
    library->move(5, 0);
    library->move(-1, 0);
    library->moveGroup(2, 0);
    EXPECT_EQ(names(*library), (QStringList{"B", "A", "C"}));
    EXPECT_FALSE(savedSinceMark());
}

// The library has sheets 1 and 2 and no folders, so 9 is unknown to every call. All seven run
// under one mark, and a save by any of them would fail the check.
TEST_F(PageLibraryOperationsTest, OperationsOnUnknownIdentifiersSaveNothing)
{
    const auto library = libraryOf({"A", "B"});
    markIndex();
    library->select("9");
    library->rename("9", QStringLiteral("x"));
    library->setColor("9", QStringLiteral("FF6B6B"));
    library->setPinned("9", true, std::nullopt);
    library->setCollapsed("9", true);
    library->renameGroup("9", QStringLiteral("x"));
    library->ungroup("9");
    EXPECT_FALSE(savedSinceMark());

    library->select("1"); // selected already, and saved all the same
    EXPECT_TRUE(savedSinceMark());
    library->setColor("2", std::nullopt);
    EXPECT_EQ(library->pages()[1].color, std::nullopt);
}

// Guards the order and the values of the colour table. The first entry stands for no colour and
// has a null hex pointer, so code that walks the table has to test for null before using it. The
// others checked here are six upper-case hex digits without a leading #, the form in which the
// index stores them.
TEST_F(PageLibraryOperationsTest, TheColourLabelsAreTheMenusList)
{
    ASSERT_EQ(PageLibrary::colors.size(), 11u);
    EXPECT_STREQ(PageLibrary::colors.front().name, "None");
    EXPECT_EQ(PageLibrary::colors.front().hex, nullptr);
    EXPECT_STREQ(PageLibrary::colors[1].hex, "DFFF57");
    EXPECT_STREQ(PageLibrary::colors.back().name, "Grey");
    EXPECT_STREQ(PageLibrary::colors.back().hex, "ADB5BD");
}

} // namespace
} // namespace devev
