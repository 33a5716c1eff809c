#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace devev {
namespace {

using testing::readBytes;
using testing::writeBytes;
using Deletion = PageLibrary::PendingDeletion;

class PageLibraryDeletionTest : public ::testing::Test, protected testing::LibraryFixture
{
protected:
    // Sheets "A", "B", "C"... with identifiers "A", "B", "C"..., the given one selected.
    std::unique_ptr<PageLibrary> libraryOf(const QStringList &sheetIDs, const QString &selected,
                                           const QByteArray &extra = {})
    {
        QByteArray pages;
        for (const QString &id : sheetIDs) {
            if (!pages.isEmpty())
                pages += ',';
            pages
                += R"({"id":")" + id.toUtf8() + R"(","name":")" + id.toUtf8() + R"(","created":1})";
        }
        writeBytes(indexFile, R"({"pages":[)" + pages + R"(],"selected":")" + selected.toUtf8()
                                  + "\"" + extra + "}");
        return open();
    }
};

TEST_F(PageLibraryDeletionTest, UndoPutsTheSheetBackWhereItWas)
{
    const auto library = libraryOf({"A", "B"}, "A");
    const auto removed = library->removeForUndo("A");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->page.id, "A");
    EXPECT_EQ(removed->index, 0u);
    EXPECT_TRUE(removed->wasSelected);
    EXPECT_EQ(library->pendingDeletion(), removed);
    EXPECT_EQ(names(*library), QStringList{"B"});
    EXPECT_EQ(library->selectedID(), "B");

    const auto back = library->undoDeletion();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, "A");
    EXPECT_EQ(names(*library), (QStringList{"A", "B"}));
    EXPECT_EQ(library->selectedID(), "A");
    EXPECT_EQ(library->pendingDeletion(), std::nullopt);
    EXPECT_EQ(library->undoDeletion(), std::nullopt);
    EXPECT_TRUE(discarded.isEmpty());
}

// Making the earlier deletion final writes the index, which first takes in what another program
// wrote there: the list changes under the deletion, which still removes the sheet asked for.
TEST_F(PageLibraryDeletionTest, TheSheetAskedForGoesThoughTheListChangesAsTheEarlierDeletionEnds)
{
    auto library = libraryOf({"A", "B", "C", "D"}, "A");
    ASSERT_TRUE(library->removeForUndo("D"));
    // Another program drops "A" from the index meanwhile.
    writeBytes(indexFile, R"({"pages":[{"id":"B","name":"B","created":1},)"
                          R"({"id":"C","name":"C","created":1}],"selected":"B"})");

    const auto removed = library->removeForUndo("B");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->page.id, "B");
    EXPECT_EQ(names(*library), QStringList{"C"});
    EXPECT_EQ(library->pendingDeletion(), removed);
}

TEST_F(PageLibraryDeletionTest, TheSelectionMovesOnlyWhenTheSelectedSheetGoes)
{
    auto library = libraryOf({"A", "B", "C"}, "C");
    EXPECT_EQ(library->removeForUndo("C"), (Deletion{library->pages()[2], 2, true}));
    EXPECT_EQ(library->selectedID(), "B"); // the last one went: the one before it

    library = libraryOf({"A", "B", "C"}, "A");
    const auto removed = library->removeForUndo("B");
    EXPECT_FALSE(removed->wasSelected);
    EXPECT_EQ(library->selectedID(), "A");
    library->select("C");
    library->undoDeletion();
    EXPECT_EQ(names(*library), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(library->selectedID(), "C");
}

TEST_F(PageLibraryDeletionTest, TheLastSheetCannotBeDeleted)
{
    const auto library = libraryOf({"A"}, "A");
    markIndex();
    EXPECT_EQ(library->removeForUndo("A"), std::nullopt);
    EXPECT_EQ(library->removeForUndo("nobody"), std::nullopt);
    EXPECT_EQ(names(*library), QStringList{"A"});
    EXPECT_FALSE(savedSinceMark());
}

TEST_F(PageLibraryDeletionTest, ANewDeletionMakesThePendingOneFinal)
{
    const auto library = libraryOf({"A", "B", "C"}, "A");
    writeBytes(pageFile("A"), "a");
    writeBytes(pageFile("B"), "b");
    library->removeForUndo("A");
    library->removeForUndo("B");
    EXPECT_EQ(discarded, QStringList{pageFile("A")});
    EXPECT_EQ(library->undoDeletion()->id, "B");
    EXPECT_EQ(library->undoDeletion(), std::nullopt);
    EXPECT_EQ(names(*library), (QStringList{"B", "C"}));
}

TEST_F(PageLibraryDeletionTest, UndoAfterItsFolderWentGivesALooseSheet)
{
    const auto library
        = libraryOf({"A", "B"}, "A", R"(,"groups":[{"id":"F","name":"F","collapsed":false}])");
    library->place("A", QStringLiteral("F"), std::nullopt);
    library->setPinned("A", true, std::nullopt);
    library->setColor("A", QStringLiteral("B197FC"));
    library->removeForUndo("A");
    library->ungroup("F");
    const auto back = library->undoDeletion();
    EXPECT_EQ(back->group, std::nullopt);
    EXPECT_TRUE(back->pinned);
    EXPECT_EQ(back->color, "B197FC");
}

TEST_F(PageLibraryDeletionTest, UnsavedEditsAreWrittenAtRemovalAndComeBack)
{
    const auto library = libraryOf({"A", "B"}, "A");
    library->store("A")->textDidChange(QStringLiteral("typed just before deleting"));
    library->removeForUndo("A");
    EXPECT_EQ(readBytes(pageFile("A")), "typed just before deleting");
    library->undoDeletion();
    EXPECT_EQ(library->text("A"), "typed just before deleting");
}

TEST_F(PageLibraryDeletionTest, FinalDeletionDiscardsOnlyAnExistingFile)
{
    const auto library = libraryOf({"A", "B"}, "A");
    markIndex();
    library->finalizeDeletion(); // nothing pending: nothing saved
    EXPECT_FALSE(savedSinceMark());

    library->removeForUndo("B"); // never edited, so it has no file
    markIndex();
    library->finalizeDeletion();
    EXPECT_TRUE(discarded.isEmpty());
    EXPECT_TRUE(savedSinceMark());
    EXPECT_FALSE(readBytes(indexFile).contains("pendingDelete"));
    EXPECT_EQ(library->pendingDeletion(), std::nullopt);
}

TEST_F(PageLibraryDeletionTest, QuittingWithAPendingDeletionMakesItFinal)
{
    {
        const auto library = libraryOf({"A", "B"}, "A");
        writeBytes(pageFile("B"), "b");
        library->removeForUndo("B");
        EXPECT_TRUE(readBytes(indexFile).contains("\"pendingDelete\" : [\n    \"B\"\n  ],"));
        library->flushAll();
        library->finalizeDeletion();
    }
    EXPECT_EQ(discarded, QStringList{pageFile("B")});
    EXPECT_FALSE(readBytes(indexFile).contains("pendingDelete"));
}

TEST_F(PageLibraryDeletionTest, ACrashWithAPendingDeletionEndsItAtTheNextLaunch)
{
    {
        const auto library = libraryOf({"A", "B"}, "A");
        writeBytes(pageFile("B"), "b");
        library->removeForUndo("B");
    } // no finalizeDeletion: the process ended abnormally
    const auto library = open();
    EXPECT_EQ(discarded, QStringList{pageFile("B")});
    EXPECT_EQ(names(*library), QStringList{"A"});
    EXPECT_FALSE(readBytes(indexFile).contains("pendingDelete"));
}

TEST_F(PageLibraryDeletionTest, TheDefaultDiscardMovesTheFileToTheTrash)
{
    writeBytes(pageFile("B"), "b");
    const PageLibrary library(directory, [this] { return clock; });
    const QString id = library.pages().front().id;
    writeBytes(indexFile, R"({"pages":[{"id":")" + id.toUtf8()
                              + R"(","name":"A","created":1}],"pendingDelete":["B"]})");
    const PageLibrary reopened(directory, [this] { return clock; });
    EXPECT_FALSE(QFile::exists(pageFile("B")));
    EXPECT_EQ(readBytes(home.dataHome() + QStringLiteral("/Trash/files/B.txt")), "b");
    PageLibrary::trash(*platform::Folder::openPath(directory + QStringLiteral("/pages")),
                       QStringLiteral("gone.txt")); // a failure is ignored
}

// The Trash may refuse a file (a data folder on a volume without a Trash the user may make): the
// file then goes to the data folder's "deleted", which no start lists sheets from, and the
// library says where it stayed. A deletion made final at a start does the same.
TEST_F(PageLibraryDeletionTest, AFileTheTrashRefusesStaysOutOfTheListForGood)
{
    const QString kept = directory + QStringLiteral("/deleted");
    {
        const auto library = libraryOf({"A", "B"}, "A");
        writeBytes(pageFile("B"), "b");
        QStringList told;
        library->onDeletedFileKept
            = [&](const QString &name, const QString &folder) { told << name << folder; };
        library->removeForUndo("B");
        library->finalizeDeletion(); // the recording discard leaves the file where it is
        EXPECT_EQ(discarded, QStringList{pageFile("B")});
        EXPECT_EQ(told, (QStringList{"B", kept}));
        EXPECT_FALSE(QFile::exists(pageFile("B")));
        EXPECT_EQ(readBytes(kept + QStringLiteral("/B.txt")), "b");
    }
    const auto next = open();
    EXPECT_EQ(names(*next), QStringList{"A"});
    EXPECT_EQ(next->recoveredCount(), 0u);
    EXPECT_EQ(next->recoveryNotice(), std::nullopt);

    // The real Trash, which cannot be made where the user's data folder is a file; a deletion
    // pending when the last run ended, of a sheet whose file name is taken in "deleted" already.
    writeBytes(home.dataHome(), "not a folder");
    writeBytes(pageFile("B"), "b again");
    writeBytes(indexFile, R"({"pages":[{"id":"A","name":"A","created":1}],"pendingDelete":["B"]})");
    {
        const PageLibrary library(directory, [this] { return clock; });
        EXPECT_EQ(library.deletedFileKeptAtStart(), kept);
        EXPECT_EQ(readBytes(kept + QStringLiteral("/B-2.txt")), "b again");
        EXPECT_EQ(library.recoveredCount(), 0u);
    }
    EXPECT_EQ(names(*open()), QStringList{"A"});
}

// A store the library lets go is closed, so an edit that reaches it through the window
// cannot write the file after it went to the Trash.
TEST_F(PageLibraryDeletionTest, TheDeletedSheetsStoreTakesNoEdits)
{
    const auto library = libraryOf({"A", "B"}, "A");
    const auto held = library->store("A"); // the window's reference
    held->setSaveDelay(0.05);
    held->textDidChange(QStringLiteral("before"));
    library->removeForUndo("A");
    held->textDidChange(QStringLiteral("typed after the deletion"));
    timers->advance(std::chrono::milliseconds(200));
    library->finalizeDeletion();
    held->flush();
    EXPECT_EQ(discarded, QStringList{pageFile("A")});
    // The recorder left it, so it went to the deleted sheets' folder; nothing rewrote it.
    EXPECT_EQ(readBytes(directory + QStringLiteral("/deleted/A.txt")), "before");
    EXPECT_FALSE(QFile::exists(pageFile("A")));
    EXPECT_TRUE(held->isClosed());
}

// One sheet file never has two stores, before or after an undo.
TEST_F(PageLibraryDeletionTest, UndoBringsBackTheSameStore)
{
    const auto library = libraryOf({"A", "B"}, "A");
    const auto held = library->store("A");
    library->removeForUndo("A");
    EXPECT_EQ(library->store("A"), held);
    EXPECT_TRUE(held->isClosed());

    library->undoDeletion();
    EXPECT_EQ(library->store("A"), held);
    EXPECT_FALSE(held->isClosed());
    held->textDidChange(QStringLiteral("after the undo"));
    held->flush();
    EXPECT_EQ(library->text("A"), "after the undo");
}

// An edit that could not be written when the sheet was deleted is not lost by an undo.
TEST_F(PageLibraryDeletionTest, AnEditTheRemovalCouldNotWriteSurvivesTheUndo)
{
    const auto library = libraryOf({"A", "B"}, "A");
    const auto held = library->store("A");
    held->textDidChange(QStringLiteral("x").repeated(4096));
    {
        const testing::FileSizeLimit fullDisk(1024);
        library->removeForUndo("A");
    }
    EXPECT_EQ(held->status().kind, NoteStore::Status::Kind::failed);
    held->setSaveDelay(0.05);
    library->undoDeletion();
    timers->advance(std::chrono::milliseconds(50));
    ASSERT_EQ(held->status().kind, NoteStore::Status::Kind::saved);
    EXPECT_EQ(library->text("A"), QStringLiteral("x").repeated(4096));
}

// A hand-edited index can list one identifier twice; deleting one of the two must not send the
// file the other still shows to the Trash.
TEST_F(PageLibraryDeletionTest, AFileStillListedIsNeverDiscarded)
{
    const auto library = libraryOf({"A", "A", "B"}, "B");
    writeBytes(pageFile("A"), "shared");
    library->removeForUndo("A");
    library->finalizeDeletion();
    EXPECT_TRUE(discarded.isEmpty());
    EXPECT_EQ(readBytes(pageFile("A")), "shared");
}

} // namespace
} // namespace devev
