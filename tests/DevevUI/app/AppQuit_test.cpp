#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <csignal>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

namespace devev::testing {
namespace {

AppEnvironment isolatedEnvironment(const QString &folder)
{
    return AppEnvironment::live({{"DEVEV_DATA_DIR", folder.toStdString()}, {"DEVEV_OFFLINE", "1"}});
}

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
    for (const int signalNumber : {SIGTERM, SIGINT}) {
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
    QTemporaryDir folder;
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    NotebookController &notebook = *app.notebook();
    // A folder where the sheet's file belongs: no write can replace it.
    ASSERT_TRUE(QDir().mkpath(notebook.notes().path()));
    type(notebook.textView(), "rent = 1200");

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

TEST(AppQuit, AQuitWhoseSaveSucceedsGoesAheadAtOnce)
{
    QTemporaryDir folder;
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    type(app.notebook()->textView(), "1 + 1");
    EXPECT_TRUE(app.applicationShouldTerminate());
    EXPECT_EQ(fileText(app.notebook()->notes().path()), "1 + 1");
    EXPECT_EQ(runEventLoop(app, [] { QCoreApplication::quit(); }), 0);
}

} // namespace
} // namespace devev::testing
