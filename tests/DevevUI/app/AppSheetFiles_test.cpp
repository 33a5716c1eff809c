#include "AppTestSupport.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/MainWindow.h"
#include "app/StorageNotices.h"
#include "chrome/TruncatingLabel.h"
#include "drawer/DrawerRow.h"
#include "drawer/PagesController.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/NotebookHarness.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>

// What the window does with a sheet's file: text that could not be written, a file another
// program changes, a file that cannot be read.
namespace devev::testing {
namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppSheetFiles, TextThatCouldNotBeWrittenIsWhatTheSheetShowsWhenOpenedAgainAndWhatIsWritten)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    const QString one = library.selectedID().value();
    type(notebook.textView(), "A");
    notebook.notes().flush();
    const QString oneFile = notebook.notes().path();
    ASSERT_EQ(fileText(oneFile), "A");

    type(notebook.textView(), "\nB");
    const PageLibrary::Page two = library.create(Instant(1), false);
    {
        // The disk is full as the sheets change.
        const FileSizeLimit fullDisk(0);
        notebook.switchTo(library.store(two.id));
        ASSERT_EQ(library.store(one)->status().kind, NoteStore::Status::Kind::failed);
        notebook.switchTo(library.store(one));
        EXPECT_EQ(notebook.textView()->text(), "A\nB");
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(), "Not saved: File too large");
    }

    // Space again: the next key writes everything typed.
    type(notebook.textView(), "C");
    notebook.notes().flush();
    EXPECT_EQ(fileText(oneFile), "A\nBC");
}

TEST(AppSheetFiles, ASheetWhoseFileBecameAFolderGoesOnInANewSheetAndTheQuitGoesAhead)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    const QString one = library.selectedID().value();
    library.rename(one, "Budget");
    type(notebook.textView(), "rent = 1200");
    notebook.notes().flush();
    const QString oneFile = notebook.notes().path();
    // Another program puts a folder where the sheet's file was.
    ASSERT_TRUE(QFile::remove(oneFile));
    ASSERT_TRUE(QDir().mkpath(oneFile));

    type(notebook.textView(), "\nfood = 300");
    notebook.notes().flush();
    ASSERT_EQ(library.pages().size(), 2u);
    const PageLibrary::Page copy = library.pages()[1];
    EXPECT_EQ(copy.name, "Budget Copy");
    const QString copyFile = QDir(app.dataFolder()).filePath("pages/" + copy.id + ".txt");
    EXPECT_EQ(fileText(copyFile), "rent = 1200\nfood = 300");
    // The window goes on in the new sheet, with everything typed, and says why.
    EXPECT_TRUE(spinUntil(
        [&] {
            return notebook.notes().path() == copyFile
                   && notebook.statusLine().saveLabel()->text()
                          == StorageNotices::unwritableTextKept("Budget", "Budget Copy");
        },
        10000));
    EXPECT_EQ(notebook.textView()->text(), "rent = 1200\nfood = 300");
    EXPECT_EQ(library.selectedID(), copy.id);
    const auto &rows = app.drawer()->rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const DrawerRow &row) {
        return row.asPage() && row.asPage()->id == copy.id;
    }));
    type(notebook.textView(), "\n");
    // Nothing is left unwritten: the quit goes ahead at once, and writes the last key.
    EXPECT_TRUE(app.applicationShouldTerminate());
    EXPECT_EQ(fileText(copyFile), "rent = 1200\nfood = 300\n");
    EXPECT_TRUE(QFileInfo(oneFile).isDir());
}

TEST(AppSheetFiles, TheEditorTakesAChangeMadeOutsideWhileNothingTypedWaits)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    type(notebook.textView(), "rent = 1200");
    notebook.notes().flush();
    const QString sheetFile = notebook.notes().path();

    writeFileText(sheetFile, "rent = 1200\nfood = 300\n");
    // The file watcher brings it in; nothing else moves the text.
    EXPECT_TRUE(spinUntil(
        [&] { return notebook.textView()->text() == "rent = 1200\nfood = 300\n"; }, 10000));
    EXPECT_EQ(notebook.results().displayed().at(1), "300");
    EXPECT_EQ(notebook.notes().status(), NoteStore::Status::saved());
    // One step reaches back into the older text (Undo takes the change back), none further.
    ASSERT_TRUE(notebook.undo().canUndo());
    EXPECT_EQ(notebook.undo().undoActionName(), NotebookController::outsideChangeActionName());

    // The caret stays where it was.
    type(notebook.textView(), "0");
    notebook.notes().flush();
    EXPECT_EQ(fileText(sheetFile), "rent = 12000\nfood = 300\n");
    EXPECT_EQ(app.library()->pages().size(), 1u);
}

struct OutsideEdit
{
    const char *name;
    QByteArray written; // what another program leaves in the file, in place
};

TEST(AppSheetFiles, AChangeMadeOutsideIsAStepThatUndoTakesBack)
{
    const OutsideEdit edits[] = {
        {"rewritten in place", "rent = 1200\nfood = 300\n"},
        {"cut to nothing", ""},
    };
    for (const OutsideEdit &edit : edits) {
        SCOPED_TRACE(edit.name);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        type(notebook.textView(), "rent = 1200");
        notebook.notes().flush();
        const QString sheetFile = notebook.notes().path();
        {
            QFile file(sheetFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(edit.written);
        }
        // The file watcher brings it in; nothing else moves the text.
        const QString outside = QString::fromUtf8(edit.written);
        ASSERT_TRUE(spinUntil([&] { return notebook.textView()->text() == outside; }, 10000));
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(),
                  "Changed by another program. Ctrl+Z takes it back.");
        EXPECT_EQ(notebook.undo().undoActionName(), NotebookController::outsideChangeActionName());
        // Taken as it is: the file is not written again.
        EXPECT_EQ(notebook.notes().status(), NoteStore::Status::saved());
        EXPECT_EQ(fileBytes(sheetFile), edit.written);

        pressKey(notebook.textView(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(notebook.textView()->text(), "rent = 1200");
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(), "Edited");
        notebook.notes().flush();
        // An ordinary edit: written over the version it took back, which is no other sheet.
        EXPECT_EQ(fileText(sheetFile), "rent = 1200");
        EXPECT_EQ(app.library()->pages().size(), 1u);
    }
}

TEST(AppSheetFiles, WhenBothChangedTheTypedTextIsWrittenAndTheOtherVersionBecomesASheet)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    library.rename(library.selectedID().value(), "Budget");
    type(notebook.textView(), "rent = 1200");
    notebook.notes().flush();
    const QString sheetFile = notebook.notes().path();

    type(notebook.textView(), "\nfood = 300");
    const QByteArray outside = "written by another program\n";
    {
        QFile file(sheetFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(outside);
    }
    notebook.notes().flush();

    EXPECT_EQ(fileText(sheetFile), "rent = 1200\nfood = 300");
    ASSERT_EQ(library.pages().size(), 2u);
    const PageLibrary::Page kept = library.pages()[1];
    EXPECT_EQ(kept.name, "Budget Disk Version");
    EXPECT_EQ(fileBytes(QDir(app.dataFolder()).filePath("pages/" + kept.id + ".txt")), outside);
    EXPECT_EQ(notebook.textView()->text(), "rent = 1200\nfood = 300");
    EXPECT_EQ(library.selected()->name, "Budget");
    // The drawer lists it, and the status line says so once the write is done.
    EXPECT_TRUE(spinUntil(
        [&] {
            return notebook.statusLine().saveLabel()->text()
                   == StorageNotices::changedVersionKept("Budget", "Budget Disk Version");
        },
        10000));
    const auto &rows = app.drawer()->rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const DrawerRow &row) {
        return row.asPage() && row.asPage()->id == kept.id;
    }));
}

// At the window's first size, with the drawer open, the notice of a kept version names both
// sheets and reads to its end: a long name loses its middle, never the notice its end; the whole
// notice is its tooltip.
TEST(AppSheetFiles, TheNoticeOfAKeptVersionNamesBothSheetsAtTheFirstWindowSize)
{
    const QString names[] = {
        "Groceries",
        "Weekly groceries, household things and the school trip money",
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        PageLibrary &library = *app.library();
        ASSERT_EQ(app.window()->width(), MainWindow::defaultSize.width());
        library.rename(library.selectedID().value(), name);
        const QString sheet = library.selected()->name;
        type(notebook.textView(), "milk = 2");
        notebook.notes().flush();
        type(notebook.textView(), "\nbread = 3");
        writeFileText(notebook.notes().path(), "written by another program\n");
        notebook.notes().flush();
        ASSERT_EQ(library.pages().size(), 2u);
        const QString kept = library.pages()[1].name;
        const QString notice = StorageNotices::changedVersionKept(sheet, kept);
        TruncatingLabel &label = *notebook.statusLine().saveLabel();
        ASSERT_TRUE(spinUntil([&] { return label.text() == notice; }, 10000));

        const QString shown = label.shownText();
        // Each name keeps its quotes and stays isolated (FSI ... PDI).
        EXPECT_TRUE(shown.startsWith("Another program's \u201c\u2068" + sheet.left(3)))
            << shown.toStdString();
        EXPECT_TRUE(
            shown.contains(sheet.right(3) + "\u2069\u201d is kept as \u201c\u2068" + kept.left(3)))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(kept.right(3) + "\u2069\u201d")) << shown.toStdString();
        if (name == names[0]) {
            EXPECT_EQ(shown, notice);
        }
        EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(shown), label.width());
        EXPECT_EQ(label.toolTip(), notice);
    }
}

TEST(AppSheetFiles, ASheetThatCannotBeReadTakesNoTypingAndIsNeverWritten)
{
    QTemporaryDir folder;
    const QString sheetFile = [&] {
        AppDelegate first(isolatedEnvironment(folder.path()));
        first.applicationDidFinishLaunching();
        // The first run lists its sheet once the window's first frame is out.
        EXPECT_TRUE(spinUntil([&] { return !first.library()->indexWaits(); }, 10000));
        return first.notebook()->notes().path();
    }();
    const QByteArray bytes = "price \xa3"
                             "5\n";
    {
        QFile file(sheetFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    NotebookController &notebook = *app.notebook();
    EXPECT_EQ(notebook.statusLine().saveLabel()->text(),
              "Couldn't read this sheet, so edits won't be saved");
    EXPECT_TRUE(notebook.textView()->isReadOnly());
    type(notebook.textView(), "typed");
    EXPECT_EQ(notebook.textView()->text(), "");
    EXPECT_TRUE(app.applicationShouldTerminate());
    app.applicationWillTerminate();
    EXPECT_EQ(fileBytes(sheetFile), bytes);

    // Another sheet opens editable again.
    PageLibrary &library = *app.library();
    notebook.switchTo(library.store(library.create(Instant(1), false).id));
    EXPECT_FALSE(notebook.textView()->isReadOnly());
}

TEST(AppSheetFiles, ASheetTakesTypingAgainOnceItsFileReadsAsASheetAgain)
{
    // Its beginning shown read-only is its first line alone: quick to lay out.
    const QByteArray tooLarge = "12 kg\n" + QByteArray(NoteStore::largestEditableSize, 'x');
    const struct
    {
        const char *name;
        QByteArray passing; // what another program writes for a moment
        // Whether the editor keeps its text meanwhile, so that the file's next text is a step
        // that Undo takes back; a file too large to edit shows its beginning instead.
        bool keepsText;
    } states[] = {
        {"not UTF-8",
         "price \xa3"
         "5\n",
         true},
        {"too large", tooLarge, false},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.name);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        PageLibrary &library = *app.library();
        type(notebook.textView(), "1 + 1");
        notebook.notes().flush();
        const QString sheetFile = notebook.notes().path();
        const auto writeInPlace = [&](const QByteArray &bytes) {
            QFile file(sheetFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };

        // On the file watcher.
        writeInPlace(state.passing);
        ASSERT_TRUE(spinUntil([&] { return notebook.textView()->isReadOnly(); }, 10000));
        if (state.keepsText) {
            EXPECT_EQ(notebook.textView()->text(), "1 + 1");
        }
        writeInPlace("2 + 2\n");
        ASSERT_TRUE(spinUntil([&] { return !notebook.textView()->isReadOnly(); }, 10000));
        EXPECT_EQ(notebook.textView()->text(), "2 + 2\n");
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(),
                  state.keepsText ? "Changed by another program. Ctrl+Z takes it back." : "Saved");
        notebook.textView()->setSelectedRange({notebook.textView()->text().size(), 0});
        type(notebook.textView(), "3");
        notebook.notes().flush();
        EXPECT_EQ(fileText(sheetFile), "2 + 2\n3");

        // On selecting the sheet again, after its file came back while another one was open.
        writeInPlace(state.passing);
        ASSERT_TRUE(spinUntil([&] { return notebook.textView()->isReadOnly(); }, 10000));
        const QString one = library.selectedID().value();
        notebook.switchTo(library.store(library.create(Instant(1), false).id));
        writeInPlace("4 + 4");
        notebook.switchTo(library.store(one));
        EXPECT_FALSE(notebook.textView()->isReadOnly());
        EXPECT_EQ(notebook.textView()->text(), "4 + 4");
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(), "Saved");
    }
}

} // namespace
} // namespace devev::testing
