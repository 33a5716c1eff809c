#include "AppTestSupport.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/MainWindow.h"
#include "chrome/StatusButton.h"
#include "notebook/StatusLine.h"
#include "platform/UserDefaults.h"
#include "storage/LegacyMigration.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/ui/NotebookHarness.h"
#include "testsupport/ui/ScratchHome.h"

#include <gtest/gtest.h>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

// The window frame the user's defaults hold on the disk, if any.
std::optional<nlohmann::json> framesInTheUsersDefaults()
{
    const auto domain = platform::UserDefaults::persistentDomain(
        QString::fromLatin1(LegacyMigration::bundleIdentifier));
    if (!domain || !domain->contains(MainWindow::frameKey))
        return std::nullopt;
    return domain->at(MainWindow::frameKey);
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
        EXPECT_EQ(fileText(sheetFile), "rent = 1200\nrent / 4");
    }
    AppDelegate again(isolatedEnvironment(folder.path()));
    again.applicationDidFinishLaunching();
    NotebookTextView *editor = again.notebook()->textView();
    EXPECT_EQ(editor->text(), "rent = 1200\nrent / 4");
    EXPECT_EQ(again.notebook()->results().displayed().at(1), "300");
    EXPECT_EQ(editor->selectedRange(), (NotebookTextView::TextRange{editor->text().size(), 0}));
    EXPECT_EQ(again.notebook()->notes().path(), sheetFile);
}

TEST(AppLaunch, ASheetWithCrlfEndsIsEditedWithLineFeedsAndRewrittenOnlyAfterAnEdit)
{
    QTemporaryDir folder;
    QString sheetFile;
    {
        PageLibrary library(folder.path());
        sheetFile = library.store(library.selected()->id)->path();
    }
    writeFileText(sheetFile, "1\r\n2\r\n");

    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    NotebookTextView *editor = app.notebook()->textView();
    EXPECT_EQ(editor->text(), "1\n2\n");
    EXPECT_EQ(app.notebook()->results().lineCount(), 3u);
    app.applicationWillTerminate();
    EXPECT_EQ(fileText(sheetFile), "1\r\n2\r\n");

    type(editor, "3");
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
    EXPECT_FALSE(environment.prefsStore->intForKey("fontSize"));

    AppDelegate app(environment);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.notebook()->statusLine().ratesButton()->text().isEmpty(), false);
    EXPECT_EQ(app.window()->windowTitle(), "DEVEV");
    // The content keeps its first size; the menu bar above it adds to the window.
    EXPECT_EQ(app.notebook()->rootView()->size(), QSize(749, 516));
}

// What the first frame does not show waits until it is drawn: the window's icon comes right
// after it.
TEST(AppLaunch, TheWindowTakesItsIconOnceItsFirstFrameIsDrawn)
{
    LaunchedApp app;
    EXPECT_TRUE(app.window()->windowIcon().isNull());
    app.window()->repaint();
    // Posted after the frame: a loaded machine may take a while to run it, a broken one never does.
    ASSERT_TRUE(spinUntil([&] { return !app.window()->windowIcon().isNull(); }, 10000));
    const QIcon icon = app.window()->windowIcon();
    EXPECT_FALSE(icon.pixmap(256).isNull());
}

TEST(AppLaunchWindowFrame, EachUsersRunKeepsItsFrameInItsOwnDefaultsAndReopensThere)
{
    // Two homes one after the other in one process: each run keeps its frame in the defaults of
    // the home it started in, and the next run there opens at that frame.
    struct Case
    {
        QRect frame;
        const char *text;
    };
    const Case cases[]
        = {{{40, 30, 640, 480}, "40 30 640 480"}, {{60, 50, 700, 520}, "60 50 700 520"}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        ScratchHome home;
        {
            AppDelegate app(usersEnvironment());
            app.applicationDidFinishLaunching();
            ASSERT_TRUE(app.window()->isVisible());
            app.window()->setGeometry(testCase.frame);
            app.window()->close();
            EXPECT_EQ(framesInTheUsersDefaults(), nlohmann::json(testCase.text));
        }
        AppDelegate again(usersEnvironment());
        again.applicationDidFinishLaunching();
        EXPECT_EQ(again.window()->geometry(), testCase.frame);
    }
}

TEST(AppLaunchWindowFrame, AStoredFrameIsFittedToTheScreenAndTheWindowDraws)
{
    // Frames a damaged or hostile settings file may hold. One a million pixels square once made
    // every launch crash while the window painted, and was written back before the crash.
    const char *const frames[] = {
        "0 0 1000000 1000000",
        "-1000000 -1000000 2147483647 2147483647",
        "2147483647 2147483647 2147483647 2147483647",
        "-2147483647 -2147483647 2147483647 2147483647",
        "100 50 5000 600",
        "-300 -200 640 480",
    };
    for (const char *stored : frames) {
        SCOPED_TRACE(stored);
        ScratchHome home;
        {
            platform::UserDefaults defaults(QString::fromLatin1(LegacyMigration::bundleIdentifier));
            defaults.set(stored, MainWindow::frameKey);
            ASSERT_TRUE(defaults.synchronize());
        }
        AppDelegate app(usersEnvironment());
        app.applicationDidFinishLaunching();
        QWidget *window = app.window();
        ASSERT_TRUE(window->isVisible());
        // On the screen, and no larger than its free area; the platform may move the window by
        // the width of its frame.
        const QRect screen = window->screen()->availableGeometry();
        const QRect frame = window->geometry();
        EXPECT_TRUE(screen.intersects(frame));
        EXPECT_LE(frame.width(), screen.width());
        EXPECT_LE(frame.height(), screen.height());
        EXPECT_GE(window->width(), MainWindow::minSizeWithSidebar.width());
        window->repaint();
        EXPECT_FALSE(window->grab().isNull());
        window->close();
        const QRect kept = window->geometry();
        EXPECT_EQ(framesInTheUsersDefaults(), nlohmann::json(QStringLiteral("%1 %2 %3 %4")
                                                                 .arg(kept.x())
                                                                 .arg(kept.y())
                                                                 .arg(kept.width())
                                                                 .arg(kept.height())
                                                                 .toStdString()));
    }
}

TEST(AppLaunchWindowFrame, AnIsolatedRunKeepsNoFrameAndAlwaysOpensAtTheDefaultSize)
{
    ScratchHome home;
    QTemporaryDir folder;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        EXPECT_EQ(app.notebook()->rootView()->size(), QSize(749, 516));
        app.window()->setGeometry(40, 30, 640, 480);
        app.window()->close();
        EXPECT_FALSE(framesInTheUsersDefaults());
    }
}

} // namespace
} // namespace devev::testing
