// The drawer's list: which rows the library gives with and without folders, pins, searches and a
// drag, and how the search compares names and texts.
#include "DrawerHarness.h"
#include "drawer/DrawerSearch.h"
#include "storage/Preferences.h"
#include "testsupport/BytesRead.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

// "§" marks a block title and "folder:" a folder's row; everything else is a sheet. A title is
// worth a row when it separates two blocks, so a list with a single block has none.
TEST(DrawerRows, TitlesAppearOnlyWhenTwoBlocksAreShown)
{
    // The rows are compared in order from top to bottom, so a case fixes the order of the blocks
    // as well as what is in them.
    struct Case
    {
        const char *name;
        std::function<void(DrawerHarness &)> arrange;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"loose sheets only",
         [](DrawerHarness &h) {
             h.firstSheet("A");
             h.addSheet("B");
             h.addSheet("C");
         },
         {"A", "B", "C"}},
        {"an empty folder and loose sheets",
         [](DrawerHarness &h) {
             h.firstSheet("A");
             h.addSheet("B");
             h.addSheet("C");
             // A folder without sheets still makes a block, so adding it is enough to bring in
             // both titles.
             h.addFolder("Work");
         },
         {"§Folders", "folder:Work", "§Sheets", "A", "B", "C"}},
        {"one pinned and two loose, no folders",
         [](DrawerHarness &h) {
             h.firstSheet("A");
             h.addSheet("B");
             h.addSheet("C");
             h.library().setPinned(h.idOf("B"), true, std::nullopt);
         },
         {"§Pinned", "B", "§Sheets", "A", "C"}},
        {"a folder with sheets only",
         [](DrawerHarness &h) {
             const QString work = h.addFolder("Work");
             // Filing A as well leaves no loose sheet, so the folders are the single block and get
             // no title.
             h.library().place(h.firstSheet("A"), work, std::nullopt);
             h.addSheet("B", work);
         },
         {"folder:Work", "A", "B"}},
        {"a collapsed folder hides its sheets but counts as a block",
         [](DrawerHarness &h) {
             const QString work = h.addFolder("Work");
             h.firstSheet("A");
             h.addSheet("B", work);
             // B loses its row but the folder keeps its own, so there are still two blocks and
             // both titles stay.
             h.library().setCollapsed(work, true);
         },
         {"§Folders", "folder:Work", "§Sheets", "A"}},
        {"a pinned sheet of a folder is listed only among the pinned",
         [](DrawerHarness &h) {
             const QString work = h.addFolder("Work");
             h.firstSheet("A");
             h.addSheet("B", work);
             h.addSheet("C", work);
             // C is still filed in Work while it is pinned. Listing it in both places would give
             // one sheet two rows, and the pinned block wins.
             h.library().setPinned(h.idOf("C"), true, std::nullopt);
         },
         {"§Pinned", "C", "§Folders", "folder:Work", "B", "§Sheets", "A"}},
        {"folders off lists filed sheets as loose ones",
         [](DrawerHarness &h) {
             const QString work = h.addFolder("Work");
             h.firstSheet("A");
             h.addSheet("B", work);
             // The folder stays in the library and B stays filed in it; the setting changes only
             // how they are listed. With one block left there are no titles.
             h.prefs().setFoldersEnabled(false);
         },
         {"A", "B"}},
        {"folders off with a pin: Sheets is the only title",
         [](DrawerHarness &h) {
             const QString work = h.addFolder("Work");
             h.firstSheet("A");
             h.addSheet("B", work);
             h.library().setPinned(h.idOf("A"), true, std::nullopt);
             // The pinned sheet and the rest make two blocks even without folders, so both are
             // titled, and B is listed under Sheets although it is filed in Work.
             h.prefs().setFoldersEnabled(false);
         },
         {"§Pinned", "A", "§Sheets", "B"}},
    };
    for (const Case &c : cases) {
        // A new harness for each case keeps the folders, pins and the folders setting of one case
        // out of the next.
        DrawerHarness h;
        c.arrange(h);
        // The cases change the library directly, so the list is rebuilt once before its rows are
        // read.
        h.reload();
        EXPECT_EQ(h.rowTexts(), c.rows) << c.name;
    }
}

TEST(DrawerRows, SearchIgnoresCaseAndAccentsInNamesAndTexts)
{
    DrawerHarness h;
    h.firstSheet("Résumé");
    // The name does not contain the query, so this sheet can be found only through its text, where
    // the word is in accented capitals.
    h.addSheet("Letters", std::nullopt, QStringLiteral("Dear sir,\nmy RÉSUMÉ is attached"));
    h.addSheet("Taxes", std::nullopt, QStringLiteral("tax 19%"));

    h.drawer().searchField()->setText(QStringLiteral("resume"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Résumé", "Letters"}));
    // isVisibleTo asks whether the label would show if the view were shown, so the check does not
    // depend on a window being on the screen.
    EXPECT_FALSE(h.drawer().noMatchesLabel()->isVisibleTo(h.drawer().view()));

    // The blanks around the query are cut but its case is kept, so query() gives "TAX". Case is
    // ignored when comparing, which is how "Taxes" is found.
    h.drawer().searchField()->setText(QStringLiteral("  TAX  "));
    EXPECT_EQ(h.drawer().query(), QStringLiteral("TAX"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Taxes"}));
}

TEST(DrawerRows, ASearchWithoutMatchesShowsNoMatchesAndClearingReselectsTheOpenSheet)
{
    DrawerHarness h;
    h.firstSheet("Budget");
    h.addSheet("Trip");
    h.drawer().searchField()->setText(QStringLiteral("zebra"));
    EXPECT_TRUE(h.rowTexts().isEmpty());
    EXPECT_TRUE(h.drawer().noMatchesLabel()->isVisibleTo(h.drawer().view()));
    EXPECT_EQ(h.drawer().noMatchesLabel()->text(), QStringLiteral("No Matches"));
    // Budget is still the open sheet, but it has no row during this search, so there is nothing to
    // select.
    EXPECT_TRUE(h.drawer().table()->selectionModel()->selectedIndexes().isEmpty());

    h.drawer().searchField()->clear();
    EXPECT_FALSE(h.drawer().noMatchesLabel()->isVisibleTo(h.drawer().view()));
    // No row is clicked here: once the rows are back, the list itself has to select the open
    // sheet's row again.
    const auto selected = h.drawer().table()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), h.rowOf("Budget"));
}

TEST(DrawerRows, TextTypedIntoTheOpenSheetIsFoundAtOnce)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Plain");
    h.addSheet("Other");
    // Adding Other did not open it, so the typing goes into Plain. Nothing asks for a save before
    // the search.
    type(h.notebook().textView(), QStringLiteral("kumquat 3"));
    h.drawer().searchField()->setText(QStringLiteral("kumquat"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Plain"}));

    // A file changed since the last search is read again.
    h.addSheet("Later", std::nullopt, QStringLiteral("kumquats too"));
    // The query has to differ from the last one, since setting a field to the text it already
    // holds reports no change. "kumqua" begins the words in both sheets.
    h.drawer().searchField()->setText(QStringLiteral("kumqua"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Plain", "Later"}));
}

// The file is changed in three ways, each leaving less to notice it by: a new time at the same
// size, a new file with the same size and time, and no file at all. A text remembered from an
// earlier search must not answer in any of them.
TEST(DrawerRows, ASheetFileChangedOutsideTheDrawerIsSearchedAsItIsNow)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Plain");
    const QString other = h.addSheet("Other", std::nullopt, QStringLiteral("apple pie"));
    h.drawer().searchField()->setText(QStringLiteral("apple"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Other"}));

    // The same size, written within the file system's clock tick: only the time tells.
    const QString path = h.dataDirectory() + QStringLiteral("/pages/") + other + ".txt";
    QFile file(path);
    const QDateTime written = QFileInfo(path).lastModified();
    // "apple pie" and "pear tart" are both nine bytes long, so the size gives nothing away.
    writeFileText(path, QStringLiteral("pear tart"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Two writes close together can end up with the same time, so it is set a full second later
    // than the first one. Qt needs the file open for this.
    ASSERT_TRUE(file.setFileTime(written.addSecs(1), QFileDevice::FileModificationTime));
    file.close();
    // The old text would still match "appl", so an empty list shows that the file was read again.
    h.drawer().searchField()->setText(QStringLiteral("appl"));
    EXPECT_EQ(h.rowTexts(), QStringList{});
    h.drawer().searchField()->setText(QStringLiteral("tart"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Other"}));

    // Saved by replacing the file, at the same size and with the same time: a new file all the
    // same.
    struct stat tart
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &tart), 0);
    writeFileText(path + ".new", QStringLiteral("plum cake"));
    // utimensat takes the access time first and the modification time second. Copying them from
    // stat keeps the nanoseconds, so the two files agree exactly.
    const struct timespec times[2] = {tart.st_atim, tart.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path + ".new").constData(), times, 0), 0);
    // Renaming over the path puts a different file there, again nine bytes long and with the old
    // modification time. Size and time alone would call it unchanged.
    ASSERT_EQ(
        ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
        0);
    h.drawer().searchField()->setText(QStringLiteral("cake"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Other"}));

    // A file removed outside the drawer is no longer found.
    ASSERT_TRUE(QFile::remove(path));
    // "cak" matches the text last read from this file, so a hit here would come from memory and
    // not from the disk.
    h.drawer().searchField()->setText(QStringLiteral("cak"));
    EXPECT_EQ(h.rowTexts(), QStringList{});
}

TEST(DrawerRows, ASheetTooLargeToEditIsSearchedInTheBeginningItOpensWith)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("Plain");
    const QString large = h.addSheet("Large", std::nullopt, QStringLiteral("ledger\napple pie\n"));
    // A sheet grown far past what can be edited (sparse: quick to make, no room on the disk),
    // with a word beyond the beginning it opens with.
    const QString path = h.dataDirectory() + QStringLiteral("/pages/") + large + ".txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(256 * 1024 * 1024));
        // The word with its two line breaks is six bytes, so it fills the end of the file exactly
        // and the size stays at 256 MiB.
        ASSERT_TRUE(file.seek(file.size() - 6));
        file.write("\npear\n");
    }
    // Taken after the file is made and before the first search, so the difference below covers
    // both searches and nothing of the setup.
    const auto before = bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";
    h.drawer().searchField()->setText(QStringLiteral("apple"));
    EXPECT_EQ(h.rowTexts(), (QStringList{"Large"}));
    // The word is in the file, but in its last six bytes, far beyond the part that is searched.
    h.drawer().searchField()->setText(QStringLiteral("pear"));
    EXPECT_EQ(h.rowTexts(), QStringList{});
    // The limit is for both searches together. Reading the file whole even once would take 256
    // MiB, sixteen times as much.
    EXPECT_LT(*bytesReadSoFar() - *before, 16u * 1024 * 1024);
}

TEST(DrawerRows, SearchOpensMatchingFoldersAndHidesTheOthers)
{
    DrawerHarness h;
    const QString work = h.addFolder("Work");
    const QString home = h.addFolder("Home");
    h.firstSheet("Loose");
    h.addSheet("Invoice", work);
    h.addSheet("Garden", home);
    h.library().setCollapsed(work, true);
    h.reload();

    h.drawer().searchField()->setText(QStringLiteral("invoice"));
    // Home has no match and loses its row, which leaves one block and therefore no title. Work is
    // listed open although it is stored as collapsed.
    EXPECT_EQ(h.rowTexts(), (QStringList{"folder:Work", "Invoice"}));
    EXPECT_TRUE(h.library().groups().front().collapsed) << "the stored flag stays";

    h.drawer().searchField()->clear();
    // The stored flag applies again once the search ends, so Work is closed and Invoice has no
    // row, while Home lists Garden.
    EXPECT_EQ(h.rowTexts(), (QStringList{"§Folders", "folder:Work", "folder:Home", "Garden",
                                         "§Sheets", "Loose"}));
}

TEST(DrawerRows, EscapeClearsTheSearchThenFocusesTheEditor)
{
    DrawerHarness h;
    h.launch();
    h.firstSheet("A");
    h.drawer().focusSearch();
    // Blanks are not a search, but they are text in the field, so the first Escape has to clear
    // them and keep the focus. The second finds the field empty and moves on to the editor.
    h.drawer().searchField()->setText(QStringLiteral("   "));
    pressKey(h.drawer().searchField(), Qt::Key_Escape);
    EXPECT_TRUE(h.drawer().searchField()->text().isEmpty());
    EXPECT_TRUE(h.drawer().searchField()->hasFocus());
    pressKey(h.drawer().searchField(), Qt::Key_Escape);
    EXPECT_TRUE(h.notebook().textView()->hasFocus());

    h.drawer().focusSearch();
    pressKey(h.drawer().searchField(), Qt::Key_Down);
    EXPECT_TRUE(h.drawer().table()->hasFocus());
}

TEST(DrawerRows, EmptyAndOddQueriesAndNamesDoNotBreakTheList)
{
    DrawerHarness h;
    const QString longName(10000, QLatin1Char('x'));
    h.firstSheet(longName);
    h.addSheet(QStringLiteral("🍋 lemons"));
    h.addSheet(QStringLiteral("שלום"));
    // Cut down, this query is empty, so it counts as no search and all three sheets stay listed.
    h.drawer().searchField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(h.drawer().isSearching());
    EXPECT_EQ(h.rowTexts().size(), 3);
    // The lemon takes two UTF-16 units, which have to be matched as a pair.
    h.drawer().searchField()->setText(QStringLiteral("🍋"));
    EXPECT_EQ(h.rowTexts(), (QStringList{QStringLiteral("🍋 lemons")}));
    h.drawer().searchField()->setText(QStringLiteral("של"));
    EXPECT_EQ(h.rowTexts(), (QStringList{QStringLiteral("שלום")}));
}

TEST(DrawerSearch, FoldingDropsMarksAndCase)
{
    // Accents go whether they are part of a letter or follow it as a mark of their own, as in e
    // with U+0301. Characters that have neither case nor marks, such as the emoji and ×, come
    // through unchanged.
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("Résumé"), QStringLiteral("resume")},
        {QStringLiteral("ÅNGSTRÖM"), QStringLiteral("angstrom")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("e\u0301 then Ë and 🍋 × 3"), QStringLiteral("e then e and 🍋 × 3")},
    };
    for (const auto &[text, folded] : rows) {
        EXPECT_EQ(drawersearch::folded(text), folded) << text.toStdString();
        // The UTF-8 form has to agree with the QString form byte for byte, or a query folded one
        // way would miss a text folded the other way.
        EXPECT_EQ(drawersearch::foldedUtf8(text.toUtf8()), folded.toUtf8()) << text.toStdString();
    }
}

} // namespace
} // namespace devev::testing

namespace devev::testing {
namespace {

TEST(DrawerSearch, ASheetsTextMatchesAnywhereInItsFile)
{
    QTemporaryDir folder;
    // The index is made while the folder is still empty, so the files written below have to be
    // found when they are asked for.
    SheetTextIndex texts(SheetTextIndex::filesIn(folder.path()));
    struct Row
    {
        QString text;
        QString query;
        bool matches;
    };
    // The matches lie at the start, in the middle and at the very end of a text. "shorter" runs
    // past the end of "short", and "tenets" agrees with "tenet" for five letters before it fails.
    const Row rows[] = {
        {QStringLiteral("zebra"), QStringLiteral("zebra"), true},
        {QStringLiteral("a zebra"), QStringLiteral("ra"), true},
        {QStringLiteral("zebra at the start"), QStringLiteral("zeb"), true},
        {QStringLiteral("ends with z"), QStringLiteral("h z"), true},
        {QStringLiteral("short"), QStringLiteral("shorter"), false},
        {QStringLiteral("tenet tent"), QStringLiteral("tenets"), false},
        {QStringLiteral("Crème brûlée 4 €"), QStringLiteral("BRULEE 4 €"), true},
        {QString(), QStringLiteral("a"), false},
    };
    int n = 0;
    for (const Row &row : rows) {
        const QString id = QStringLiteral("SHEET-%1").arg(++n);
        // An empty text writes no file at all, so the last row checks a sheet whose file does not
        // exist.
        if (!row.text.isEmpty())
            writeFileText(folder.path() + QLatin1Char('/') + id + QStringLiteral(".txt"), row.text);
        PageLibrary::Page page;
        page.id = id;
        // None of the queries occurs in this name, so a match can come only from the file's text.
        page.name = QStringLiteral("Untitled");
        EXPECT_EQ(searchMatcher(row.query, texts)(page), row.matches)
            << row.text.toStdString() << " / " << row.query.toStdString();
    }

    // A file that is not UTF-8 counts as empty; the name can still match.
    QFile broken(folder.path() + QStringLiteral("/BROKEN.txt"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes FF and FE do not occur in UTF-8. The text before them is plain "abc", so the
    // search below would find it if the readable part were kept.
    broken.write("abc \xff\xfe def");
    broken.close();
    PageLibrary::Page page;
    page.id = QStringLiteral("BROKEN");
    page.name = QStringLiteral("Broken file");
    EXPECT_FALSE(searchMatcher(QStringLiteral("abc"), texts)(page));
    EXPECT_TRUE(searchMatcher(QStringLiteral("broken"), texts)(page));
}

} // namespace
} // namespace devev::testing
