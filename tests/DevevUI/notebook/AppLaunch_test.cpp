/*
 * Starts the whole application on a temporary folder and checks what a launch restores, what a
 * quit writes and which settings an isolated environment carries. Each test builds an AppDelegate
 * from isolatedEnvironment, launches it, and then looks at its notebook and window. Text reaches
 * the disk through applicationWillTerminate, so the sheet's file is compared after that call. The
 * temporary folder is declared before the delegate and is therefore removed after it.
 */
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "chrome/StatusButton.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

AppEnvironment isolatedEnvironment(const QString &folder)
{
    return AppEnvironment::live({{"DEVEV_DATA_DIR", folder.toStdString()}, {"DEVEV_OFFLINE", "1"}});
}

TEST(AppLaunch, RelaunchingRestoresTheSheetsText)
{
    QTemporaryDir folder;
    QString sheetFile;
    {
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        ASSERT_TRUE(app.window()->isVisible());
        NotebookTextView *editor = app.notebook()->textView();
        EXPECT_TRUE(editor->hasFocus() || !QApplication::focusWidget());
        type(editor, "rent = 1200\nrent / 4");
        EXPECT_EQ(app.notebook()->results().displayed().at(1), "300");
        sheetFile = app.notebook()->notes().path();
        app.applicationWillTerminate(); // quit writes what the save timer has not yet
        // Read while the first delegate is still alive, so the text was not written by its
        // destructor.
        EXPECT_EQ(fileText(sheetFile), "rent = 1200\nrent / 4");
    }
    AppDelegate again(isolatedEnvironment(folder.path()));
    again.applicationDidFinishLaunching();
    NotebookTextView *editor = again.notebook()->textView();
    EXPECT_EQ(editor->text(), "rent = 1200\nrent / 4");
    EXPECT_EQ(again.notebook()->results().displayed().at(1), "300");
    // The caret comes back as an empty selection after the last character: 11 + 1 + 8 characters
    // put it at 20.
    EXPECT_EQ(editor->selectedRange(), (NotebookTextView::TextRange{editor->text().size(), 0}));
    EXPECT_EQ(again.notebook()->notes().path(), sheetFile);
}

TEST(AppLaunch, ASheetWithCrlfEndsIsEditedWithLineFeedsAndRewrittenOnlyAfterAnEdit)
{
    QTemporaryDir folder;
    QString sheetFile;
    {
        // The library is asked where the selected page is kept, and its scope ends before the file
        // is written and the application starts on the same folder.
        PageLibrary library(folder.path());
        sheetFile = library.store(library.selected()->id)->path();
    }
    writeFileText(sheetFile, "1\r\n2\r\n");

    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    NotebookTextView *editor = app.notebook()->textView();
    EXPECT_EQ(editor->text(), "1\n2\n");
    // The last line feed opens a third, empty line, which has an outcome too.
    EXPECT_EQ(app.notebook()->results().outcomes().size(), 3u);
    app.applicationWillTerminate();
    EXPECT_EQ(fileText(sheetFile), "1\r\n2\r\n");

    type(editor, "3");
    // The same delegate is told to terminate a second time, so the call has to save again after
    // new typing.
    app.applicationWillTerminate();
    EXPECT_EQ(fileText(sheetFile), "1\n2\n3");
}

TEST(AppLaunch, AnIsolatedFolderKeepsSettingsInMemoryAndRatesOffline)
{
    QTemporaryDir folder;
    const AppEnvironment environment = isolatedEnvironment(folder.path());
    EXPECT_EQ(environment.dataDirectory, QDir(folder.path()).absolutePath());
    EXPECT_EQ(environment.ratesPath(), QDir(folder.path()).filePath("rates.json"));
    ASSERT_TRUE(environment.prefsStore);
    // No value at all, rather than a default: nothing is stored under the key yet.
    EXPECT_FALSE(environment.prefsStore->intForKey("fontSize"));

    AppDelegate app(environment);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.notebook()->statusLine().ratesButton()->text().isEmpty(), false);
    EXPECT_EQ(app.window()->windowTitle(), "DEVEV");
    // The content keeps its first size; the menu bar above it adds to the window.
    EXPECT_EQ(app.notebook()->rootView()->size(), QSize(749, 516));
}

} // namespace
} // namespace devev::testing
