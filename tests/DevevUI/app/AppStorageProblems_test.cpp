#include "AppTestSupport.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/StorageNotices.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/FeedbackTimes.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "storage/LegacyMigration.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/NotebookHarness.h"
#include "testsupport/ui/ScratchHome.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>

namespace devev::testing {
namespace {

QString settingsFile()
{
    return platform::UserDefaults::fileOf(QString::fromLatin1(LegacyMigration::bundleIdentifier));
}

TEST(AppStorageProblems, AnUnreadableSheetListIsNeverShownAsSavedAndTheNextLaunchGoesOn)
{
    QTemporaryDir folder;
    const QString indexFile = QDir(folder.path()).filePath("pages.json");
    ASSERT_TRUE(QDir().mkpath(indexFile));
    const QString problem = "Couldn't read pages.json, so the list of sheets won't be saved";
    {
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        NotebookController &notebook = *app.notebook();
        type(notebook.textView(), "rent = 1200");
        notebook.notes().flush();
        EXPECT_EQ(notebook.notes().status(), NoteStore::Status::saved());
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(), problem);
        EXPECT_EQ(notebook.statusLine().saveLabel()->textColor(), Theme::error());
        app.applicationWillTerminate();
        EXPECT_EQ(fileText(notebook.notes().path()), "rent = 1200");
    }
    AppDelegate again(isolatedEnvironment(folder.path()));
    again.applicationDidFinishLaunching();
    EXPECT_EQ(again.notebook()->textView()->text(), "rent = 1200");
    EXPECT_EQ(again.notebook()->statusLine().saveLabel()->text(), problem);
    EXPECT_TRUE(QFileInfo(indexFile).isDir());
}

TEST(AppStorageProblems, SheetsMissingFromAnUndecodableListComeBackAndTheStatusSaysSo)
{
    QTemporaryDir folder;
    const QString id = "0A1B2C3D-0000-4000-8000-00000000000A";
    writeFileText(QDir(folder.path()).filePath("pages/" + id + ".txt"), "Trip\nfuel 80");
    writeFileText(QDir(folder.path()).filePath("pages.json"), "{ not json");

    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(),
              "Recovered 1 sheet missing from pages.json");
    ASSERT_EQ(app.library()->pages().size(), 2u);
    EXPECT_EQ(app.library()->pages()[1].id, id);
    EXPECT_EQ(app.library()->pages()[1].name, "Trip");
    EXPECT_TRUE(fileText(QDir(folder.path()).filePath("pages.json")).contains(id));

    // Said for its whole time even while the user types; the save status comes back after it
    // (the status line's own tests follow its clock).
    type(app.notebook()->textView(), "1");
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(),
              "Recovered 1 sheet missing from pages.json");
}

TEST(AppStorageProblems, AFailedWriteOfTheSheetListShowsInTheStatusLineUntilOneSucceeds)
{
    LaunchedApp app;
    // A first run lists its sheet once the window's first frame is out.
    ASSERT_TRUE(spinUntil([&] { return !app.library()->indexWaits(); }, 10000));
    const QString indexFile = QDir(app.dataFolder()).filePath("pages.json");
    ASSERT_TRUE(QFile::remove(indexFile));
    ASSERT_TRUE(QDir().mkpath(indexFile));

    PageLibrary &library = *app.library();
    library.rename(library.selectedID().value(), "Budget");
    const QString shown = app.notebook()->statusLine().saveLabel()->text();
    EXPECT_TRUE(shown.startsWith("Sheet list not saved: ")) << shown.toStdString();
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->textColor(), Theme::error());

    // A failure of the sheet's own file comes first; "Saved" returns once both are written.
    ASSERT_TRUE(QDir(indexFile).removeRecursively());
    library.rename(library.selectedID().value(), "Budget 2025");
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(), "Saved");
}

TEST(AppStorageProblems, SettingsThatCouldNotBeReadAndWereResetSaySoOnce)
{
    ScratchHome home;
    writeFileText(settingsFile(), "{\"fontSize\": 18, broken");
    {
        AppDelegate app(usersEnvironment());
        app.applicationDidFinishLaunching();
        EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(),
                  StorageNotices::settingsReset());
        EXPECT_EQ(app.notebook()->prefs().fontSize(), Preferences::defaultFontSize);
    }
    EXPECT_TRUE(platform::UserDefaults::persistentDomain(
        QString::fromLatin1(LegacyMigration::bundleIdentifier)));
    AppDelegate again(usersEnvironment());
    again.applicationDidFinishLaunching();
    EXPECT_EQ(again.notebook()->statusLine().saveLabel()->text(), "Saved");
}

TEST(AppStorageProblems, SettingsThatCannotBeReadAtAllSaySoAtLaunch)
{
    ScratchHome home;
    ASSERT_TRUE(QDir().mkpath(settingsFile())); // a folder in the file's place
    AppDelegate app(usersEnvironment());
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(),
              StorageNotices::settingsUnreadable());
}

TEST(AppStorageProblems, AFailedWriteOfTheSettingsIsSaidOnce)
{
    ScratchHome home;
    AppDelegate app(usersEnvironment());
    app.applicationDidFinishLaunching();
    auto clock = std::make_shared<platform::ManualScheduler>();
    app.notebook()->setScheduler(clock);
    // A file where the settings' folder belongs from now on: every write fails.
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFileText(folder, "not a folder");

    StatusLine &status = app.notebook()->statusLine();
    app.notebook()->prefs().setFontSize(18);
    EXPECT_EQ(status.saveLabel()->text(), StorageNotices::settingsNotSaved("Not a directory"));

    clock->advance(feedback::storageNotice); // the message has had its time
    ASSERT_EQ(status.saveLabel()->text(), "Saved");
    app.notebook()->prefs().setFontSize(19);
    EXPECT_EQ(status.saveLabel()->text(), "Saved");
    EXPECT_EQ(app.notebook()->prefs().fontSize(), 19); // the setting itself holds for this run
}

// A launch that runs without its data folder's lock file says in the status line, for the whole
// run, that a second one could run beside it: in the failure's colour beside the save status,
// never replaced by it nor by a brief message, its instruction readable in the narrowest window,
// its reason in a tooltip that wraps.
TEST(AppStorageProblems, ADataFolderHeldWithoutItsLockFileSaysSoForTheWholeRun)
{
    QTemporaryDir folder;
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.dataFolderUnclaimed = true;
    app.applicationDidFinishLaunching();
    StatusLine &status = app.notebook()->statusLine();
    TruncatingLabel &warning = *status.warningLabel();
    const QString whole = "Couldn't lock the data folder. Run only one DEVEV on it.";
    const auto showsWhole = [&] {
        return warning.isVisible() && warning.text() == whole && warning.shownText() == whole
               && warning.textColor() == Theme::error()
               && !warning.geometry().intersects(status.saveLabel()->geometry());
    };
    EXPECT_TRUE(showsWhole());
    EXPECT_EQ(status.saveLabel()->text(), "Saved");
    // The window's first frame and the first run's sheet list leave it in place.
    ASSERT_TRUE(spinUntil([&] { return !app.library()->indexWaits(); }, 10000));
    EXPECT_TRUE(showsWhole());

    type(app.notebook()->textView(), "1");
    EXPECT_EQ(status.saveLabel()->text(), app.notebook()->notes().statusText());
    app.notebook()->notes().flush();
    EXPECT_EQ(status.saveLabel()->text(), "Saved");
    EXPECT_TRUE(showsWhole());
    status.flashStatus("Copied");
    EXPECT_TRUE(showsWhole());

    app.window()->resize(app.window()->minimumWidth(), app.window()->height());
    spinEventLoop(20);
    EXPECT_TRUE(warning.isVisible());
    EXPECT_TRUE(warning.shownText().endsWith(" Run only one DEVEV on it."))
        << warning.shownText().toStdString();

    // The reason, a hover away, in lines of a readable length. A tooltip of plain text would wrap
    // only where it is wider than the whole screen (as here, offscreen): it is a paragraph.
    const QPoint inside(2, warning.height() / 2);
    QHelpEvent hover(QEvent::ToolTip, inside, warning.mapToGlobal(inside));
    QApplication::sendEvent(&warning, &hover);
    ASSERT_TRUE(spinUntil([] { return QToolTip::isVisible(); }, 10000));
    EXPECT_TRUE(
        QToolTip::text().contains(StorageNotices::folderUnclaimedExplanation().toHtmlEscaped()));
    EXPECT_TRUE(Qt::mightBeRichText(QToolTip::text()));
    QWidget *tip = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), 600);
    EXPECT_GE(tip->height(), 3 * tip->fontMetrics().height());
    QToolTip::hideText();
}

TEST(AppStorageProblems, ADataFolderThatIsHeldSaysNothingAboutLocks)
{
    QTemporaryDir folder;
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.notebook()->statusLine().saveLabel()->text(), "Saved");
    EXPECT_TRUE(app.notebook()->statusLine().warningLabel()->isHidden());
}

} // namespace
} // namespace devev::testing
