#include "AppTestSupport.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/StorageNotices.h"
#include "chrome/TruncatingLabel.h"
#include "drawer/DrawerRow.h"
#include "drawer/PagesController.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/NotebookHarness.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

    // The disk refuses the next write (a folder in the file's way after a rename aside).
    ASSERT_TRUE(QFile::rename(oneFile, oneFile + ".aside"));
    ASSERT_TRUE(QDir().mkpath(oneFile));
    type(notebook.textView(), "\nB");
    const PageLibrary::Page two = library.create(Instant(1), false);
    notebook.switchTo(library.store(two.id));
    ASSERT_EQ(library.store(one)->status().kind, NoteStore::Status::Kind::failed);

    notebook.switchTo(library.store(one));
    EXPECT_EQ(notebook.textView()->text(), "A\nB");
    EXPECT_EQ(notebook.statusLine().saveLabel()->text(), "Not saved: Is a directory");

    // Space again: the next key writes everything typed.
    ASSERT_TRUE(QDir(oneFile).removeRecursively());
    ASSERT_TRUE(QFile::rename(oneFile + ".aside", oneFile));
    type(notebook.textView(), "C");
    notebook.notes().flush();
    EXPECT_EQ(fileText(oneFile), "A\nBC");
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
        [&] { return notebook.textView()->text() == "rent = 1200\nfood = 300\n"; }, 5000));
    EXPECT_EQ(notebook.results().displayed().at(1), "300");
    EXPECT_EQ(notebook.notes().status(), NoteStore::Status::saved());
    EXPECT_FALSE(notebook.undo().canUndo()); // no undo step reaches back into the older text

    // The caret stays where it was.
    type(notebook.textView(), "0");
    notebook.notes().flush();
    EXPECT_EQ(fileText(sheetFile), "rent = 12000\nfood = 300\n");
    EXPECT_EQ(app.library()->pages().size(), 1u);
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
        2000));
    const auto &rows = app.drawer()->rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const DrawerRow &row) {
        return row.asPage() && row.asPage()->id == kept.id;
    }));
}

TEST(AppSheetFiles, ASheetThatCannotBeReadTakesNoTypingAndIsNeverWritten)
{
    QTemporaryDir folder;
    const QString sheetFile = [&] {
        AppDelegate first(isolatedEnvironment(folder.path()));
        first.applicationDidFinishLaunching();
        // The first run lists its sheet once the window's first frame is out.
        EXPECT_TRUE(spinUntil([&] { return !first.library()->indexWaits(); }, 2000));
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

} // namespace
} // namespace devev::testing
