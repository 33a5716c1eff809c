#include "AppTestSupport.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/StatusLine.h"
#include "platform/ExitTask.h"
#include "platform/TerminationSignals.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

namespace devev::testing {
namespace {

// Runs the event loop as the application does, with its quit wired as the entry point wires it,
// until something quits it. A quit that never comes ends the loop with 1 after five seconds.
int runEventLoop(AppDelegate &app, std::function<void()> first)
{
    QObject wiring;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &wiring,
                     [&app] { app.applicationWillTerminate(); });
    QTimer::singleShot(0, &wiring, std::move(first));
    QTimer::singleShot(5000, &wiring, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

TEST(AppQuit, TerminationSignalsRunTheNormalQuitAndWriteTheLastTyping)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QTemporaryDir folder;
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        type(app.notebook()->textView(), "12 * 3");
        const QString sheetFile = app.notebook()->notes().path();
        // The save timer has not fired: only the quit writes the text.
        ASSERT_EQ(fileText(sheetFile), "");

        EXPECT_EQ(runEventLoop(app, [signalNumber] { std::raise(signalNumber); }), 0);
        EXPECT_EQ(fileText(sheetFile), "12 * 3");
    }
}

TEST(AppQuit, AFailedFinalSaveKeepsTheWindowWithTheTextUntilASecondQuit)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    type(notebook.textView(), "rent = 1200");
    // A full disk: nothing can be written anywhere.
    const FileSizeLimit fullDisk(0);

    bool refusedFirst = false;
    QString statusAfterRefusal;
    QColor statusColour;
    const int exitCode = runEventLoop(app, [&] {
        QCoreApplication::quit();
        refusedFirst = app.window()->isVisible();
        statusAfterRefusal = notebook.statusLine().saveLabel()->text();
        statusColour = notebook.statusLine().saveLabel()->textColor();
        EXPECT_EQ(notebook.textView()->text(), "rent = 1200");
        QCoreApplication::quit();
    });
    EXPECT_TRUE(refusedFirst);
    EXPECT_TRUE(statusAfterRefusal.startsWith("Not saved: ")) << statusAfterRefusal.toStdString();
    EXPECT_TRUE(statusAfterRefusal.endsWith("Quit again to quit without saving."));
    EXPECT_EQ(statusColour, Theme::error());
    EXPECT_EQ(exitCode, 0); // the second quit went ahead
}

TEST(AppQuit, TextWhoseSheetFileBecameAFolderIsWrittenAsANewSheetWhenTheSessionEnds)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    library.rename(library.selectedID().value(), "Budget");
    // A folder where the sheet's file belongs.
    ASSERT_TRUE(QDir().mkpath(notebook.notes().path()));
    type(notebook.textView(), "rent = 1200");

    EXPECT_EQ(runEventLoop(app, [] { std::raise(SIGTERM); }), 0);
    // Listed, with everything typed, for the next launch.
    PageLibrary next(app.dataFolder());
    ASSERT_EQ(next.pages().size(), 2u);
    EXPECT_EQ(next.pages()[1].name, "Budget Copy");
    EXPECT_EQ(next.text(next.pages()[1].id), "rent = 1200");
}

// A launch may be busy for long before its event loop runs (another program's files in the data
// folder, a running instance that does not answer): a signal then ends the process at once, as
// it would without a handler, rather than wait for a loop that may never come. Nothing can have
// been typed yet.
TEST(AppQuitDeathTest, ASignalBeforeTheEventLoopRunsEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const auto launchAndSignal = [signalNumber](bool launched) {
            QTemporaryDir folder;
            AppDelegate app(isolatedEnvironment(folder.path()));
            if (launched)
                app.applicationDidFinishLaunching();
            std::raise(signalNumber);
            std::_Exit(3); // only when the signal let the launch go on
        };
        EXPECT_EXIT(launchAndSignal(false), ::testing::KilledBySignal(signalNumber), "");
        EXPECT_EXIT(launchAndSignal(true), ::testing::KilledBySignal(signalNumber), "");
    }
}

// From the event loop's first turn on, a signal goes through the normal quit, which writes the
// sheets (TerminationSignalsRunTheNormalQuitAndWriteTheLastTyping), also one that came while the
// loop's first turn was still ahead and the launch done.
TEST(AppQuit, ASignalOnceTheEventLoopTurnsQuitsThroughTheNormalQuit)
{
    QTemporaryDir folder;
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    EXPECT_FALSE(platform::TerminationSignals::deliversToEventLoop());
    type(app.notebook()->textView(), "40 * 2");
    EXPECT_EQ(runEventLoop(app,
                           [] {
                               EXPECT_TRUE(platform::TerminationSignals::deliversToEventLoop());
                               std::raise(SIGTERM);
                           }),
              0);
    EXPECT_EQ(fileText(app.notebook()->notes().path()), "40 * 2");
}

TEST(AppQuit, TheQuitIsRefusedWhileASheetThatIsNotOpenHoldsTextThatCouldNotBeWritten)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    const QString one = library.selectedID().value();
    library.rename(one, "One");
    const PageLibrary::Page two = library.create(Instant(1), false);
    library.rename(two.id, "Two");
    notebook.switchTo(library.store(one));
    type(notebook.textView(), "rent = 1200");
    // A full disk: nothing can be written anywhere.
    const FileSizeLimit fullDisk(0);
    notebook.switchTo(library.store(two.id));

    bool refusedFirst = false;
    QString status;
    const int exitCode = runEventLoop(app, [&] {
        app.terminate(); // what SIGTERM does
        refusedFirst = app.window()->isVisible();
        status = notebook.statusLine().saveLabel()->text();
        QCoreApplication::quit();
    });
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(status,
              "Not saved: \u201c\u2068One\u2069\u201d (File too large). Quit again to quit without "
              "saving.");
    EXPECT_EQ(exitCode, 0); // the second quit went ahead
}

TEST(AppQuit, TheRefusalNamesEverySheetThatCouldNotBeWritten)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    const QStringList names = {"Rent", "Food", "Trip"};
    library.rename(library.selectedID().value(), names[0]);
    for (qsizetype i = 1; i < names.size(); ++i)
        library.rename(library.create(Instant(1), false).id, names[i]);
    // A full disk: nothing can be written anywhere.
    const FileSizeLimit fullDisk(0);
    for (const PageLibrary::Page &page : library.pages()) {
        notebook.switchTo(library.store(page.id));
        type(notebook.textView(), "1");
    }
    EXPECT_FALSE(app.applicationShouldTerminate());
    // In list order: new sheets go first.
    EXPECT_EQ(notebook.statusLine().saveLabel()->text(),
              "Not saved: \u201c\u2068Trip\u2069\u201d and 2 other sheets (File too large). Quit "
              "again to quit "
              "without saving.");
}

TEST(AppQuit, AnEndWithoutTheQuitStillWritesEverySheet)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    PageLibrary &library = *app.library();
    type(notebook.textView(), "first = 1");
    const QString firstFile = notebook.notes().path();
    notebook.switchTo(library.store(library.create(Instant(1), false).id));
    type(notebook.textView(), "second = 2");
    ASSERT_EQ(fileText(notebook.notes().path()), "");

    // What exit() runs when the display connection breaks.
    platform::ExitTask::runForTesting();
    EXPECT_EQ(fileText(firstFile), "first = 1");
    EXPECT_EQ(fileText(notebook.notes().path()), "second = 2");
}

TEST(AppQuit, AQuitWhoseSaveSucceedsGoesAheadAtOnce)
{
    LaunchedApp app;
    type(app.notebook()->textView(), "1 + 1");
    EXPECT_TRUE(app.applicationShouldTerminate());
    EXPECT_EQ(fileText(app.notebook()->notes().path()), "1 + 1");
    EXPECT_EQ(runEventLoop(app, [] { QCoreApplication::quit(); }), 0);
}

} // namespace
} // namespace devev::testing
