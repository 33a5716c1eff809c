// The status line's notices put sheet names and the data folder's path into sentences: a name
// that holds a direction override, an open isolate or a zero-width space is shown as what it holds,
// isolated, and the sentence around it reads in its order.
#include "AppTestSupport.h"
#include "chrome/TruncatingLabel.h"
#include "drawer/PagesController.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/NamesInText.h"
#include "testsupport/ui/ScratchHome.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>

namespace devev::testing {
namespace {

QString isolatedPath(const QString &visible)
{
    return QChar(0x2068) + visible + QChar(0x2069);
}

// A data folder whose own name would turn a sentence around: "…/devev-<RLO>atad-XXXXXX".
QString hostileFolderTemplate()
{
    return QDir::tempPath() + QStringLiteral("/devev-\u202Eatad-XXXXXX");
}

QString visibleFolder(QString path)
{
    return path.replace(QChar(0x202E), QStringLiteral("<U+202E>"));
}

// The notice as the label holds it and as it draws it, at the window's width and narrower, where
// the names give way in their middle and stay isolated; its tooltip reads as the whole notice.
void expectNoticeInOrder(TruncatingLabel &shownLabel, const QString &expected)
{
    EXPECT_TRUE(drawnInOrder(shownLabel.text(), expected, shownLabel.font()));
    const QString tip = toolTipOnHover(shownLabel, {2, 2});
    EXPECT_TRUE(tip == expected) << spelled(tip);
    const QFontMetricsF metrics(shownLabel.font());
    TruncatingLabel narrow;
    narrow.setFont(shownLabel.font());
    narrow.setText(shownLabel.text());
    narrow.setShortenableNames(shownLabel.shortenableNames());
    narrow.resize(int(metrics.horizontalAdvance(expected) * 0.75), 20);
    const QString shortened = narrow.shownText();
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << spelled(shortened);
    EXPECT_TRUE(drawnInOrder(shortened, shortened, narrow.font()));
}

// The check below tells a sentence an override turns around, or an isolate that runs to its end,
// from one in order around a right-to-left name.
TEST(AppNamesInNotices, TheCheckTellsASentenceTurnedAround)
{
    const QFont font;
    const QString turned = "Couldn't put \u201c\u202Eelif\u201d in the Trash";
    EXPECT_FALSE(drawnInOrder(turned, turned, font));
    const QString unclosed = "Couldn't put \u201c\u2068elif\u201d in the Trash";
    EXPECT_FALSE(drawnInOrder(unclosed, unclosed, font));
    const QString isolated = "Couldn't put \u201c\u2068\u05D0\u05D1 12\u2069\u201d in the Trash";
    EXPECT_TRUE(drawnInOrder(isolated, isolated, font));
}

TEST(AppNamesInNotices, AnotherProgramsVersionKeptAsASheet)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        app.library()->rename(app.library()->selectedID().value(), name.stored);
        type(notebook.textView(), "milk = 2");
        notebook.notes().flush();
        type(notebook.textView(), "\nbread = 3");
        writeFileText(notebook.notes().path(), "written by another program\n");
        notebook.notes().flush();

        const QString expected = "Another program's " + quotedIsolated(name.visible)
                                 + " is kept as " + quotedIsolated(name.visible + " Disk Version");
        TruncatingLabel &label = *notebook.statusLine().saveLabel();
        ASSERT_TRUE(spinUntil([&] { return label.text().contains(" is kept as "); }, 10000));
        expectNoticeInOrder(label, expected);
    }
}

TEST(AppNamesInNotices, TextWrittenToANewSheetBecauseItsFileBecameAFolder)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        app.library()->rename(app.library()->selectedID().value(), name.stored);
        type(notebook.textView(), "rent = 1200");
        notebook.notes().flush();
        const QString sheetFile = notebook.notes().path();
        ASSERT_TRUE(QFile::remove(sheetFile));
        ASSERT_TRUE(QDir().mkpath(sheetFile));
        type(notebook.textView(), "\nfood = 300");
        notebook.notes().flush();

        const QString expected = "Couldn't write " + quotedIsolated(name.visible)
                                 + "; its text is in " + quotedIsolated(name.visible + " Copy");
        TruncatingLabel &label = *notebook.statusLine().saveLabel();
        ASSERT_TRUE(spinUntil([&] { return label.text().contains("; its text is in "); }, 10000));
        expectNoticeInOrder(label, expected);
    }
}

TEST(AppNamesInNotices, ADeletedSheetsFileTheTrashRefused)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        ScratchHome home;
        // No Trash can be made where the user's data folder is a file.
        writeFileText(QFile::decodeName(qgetenv("XDG_DATA_HOME")), QStringLiteral("not a folder"));
        QTemporaryDir folder(hostileFolderTemplate());
        ASSERT_TRUE(folder.isValid());
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        PageLibrary &library = *app.library();
        app.drawer()->newPage();
        library.rename(library.selectedID().value(), name.stored);
        type(app.notebook()->textView(), "fuel 80");
        app.drawer()->deleteSelected();
        app.drawer()->finalizePendingDeletion(); // the undo bar's time ran out

        const QString expected
            = "Couldn't put " + quotedIsolated(name.visible)
              + " in the Trash, so its file stays in "
              + isolatedPath(visibleFolder(QDir(folder.path()).filePath("deleted")));
        expectNoticeInOrder(*app.notebook()->statusLine().saveLabel(), expected);
        app.applicationWillTerminate();
    }
}

// A deletion the last run left pending, whose file the Trash refuses at the start: the notice
// names the folder alone.
TEST(AppNamesInNotices, ADeletedSheetsFileTheTrashRefusedAtTheStart)
{
    ScratchHome home;
    writeFileText(QFile::decodeName(qgetenv("XDG_DATA_HOME")), QStringLiteral("not a folder"));
    QTemporaryDir folder(hostileFolderTemplate());
    ASSERT_TRUE(folder.isValid());
    writeFileText(folder.filePath("pages/B.txt"), "b");
    writeFileText(folder.filePath("pages.json"),
                  R"({"pages":[{"id":"A","name":"A","created":1}],"pendingDelete":["B"]})");
    AppDelegate app(isolatedEnvironment(folder.path()));
    app.applicationDidFinishLaunching();

    const QString expected = "Couldn't put a deleted sheet in the Trash, so its file stays in "
                             + isolatedPath(visibleFolder(QDir(folder.path()).filePath("deleted")));
    TruncatingLabel &label = *app.notebook()->statusLine().saveLabel();
    EXPECT_TRUE(drawnInOrder(label.text(), expected, label.font()));
    const QString tip = toolTipOnHover(label, {2, 2});
    EXPECT_TRUE(tip == expected) << spelled(tip);
}

TEST(AppNamesInNotices, TheQuitRefusedForASheetThatCouldNotBeWritten)
{
    for (const HostileName &name : hostileNames()) {
        SCOPED_TRACE(name.what);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        app.library()->rename(app.library()->selectedID().value(), name.stored);
        const FileSizeLimit fullDisk(0);
        type(notebook.textView(), "rent = 1200");
        ASSERT_FALSE(app.applicationShouldTerminate());

        const QString expected = "Not saved: " + quotedIsolated(name.visible)
                                 + " (File too large). Quit again to quit without saving.";
        const TruncatingLabel &label = *notebook.statusLine().saveLabel();
        EXPECT_TRUE(drawnInOrder(label.text(), expected, label.font()));
    }
}

} // namespace
} // namespace devev::testing
