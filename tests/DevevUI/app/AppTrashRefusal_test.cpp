// A deleted sheet whose file the Trash refuses (a data folder on a volume without a Trash the user
// may make) stays deleted, and the status line says where its file stayed.
#include "AppTestSupport.h"
#include "drawer/PagesController.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/ScratchHome.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace devev::testing {
namespace {

TEST(AppTrashRefusal, ADeletionStaysADeletionAndTheStatusSaysWhereTheFileStayed)
{
    ScratchHome home;
    // No Trash can be made where the user's data folder is a file.
    writeFileText(QFile::decodeName(qgetenv("XDG_DATA_HOME")), QStringLiteral("not a folder"));
    QTemporaryDir folder;
    QString deletedFile;
    {
        AppDelegate app(isolatedEnvironment(folder.path()));
        app.applicationDidFinishLaunching();
        PageLibrary &library = *app.library();
        PagesController &drawer = *app.drawer();
        drawer.newPage();
        type(app.notebook()->textView(), "fuel 80");
        const QString id = library.selectedID().value();
        deletedFile = id + QStringLiteral(".txt");
        drawer.deleteSelected();
        ASSERT_EQ(library.pages().size(), 1u);
        drawer.finalizePendingDeletion(); // the undo bar's time ran out
        const QString kept = QDir(folder.path()).filePath("deleted");
        EXPECT_EQ(
            app.notebook()->statusLine().saveLabel()->text(),
            QStringLiteral("Couldn't put \u201c\u2068Sheet 2\u2069\u201d in the Trash, so its "
                           "file stays in \u2068%1\u2069")
                .arg(kept));
        EXPECT_EQ(fileText(QDir(kept).filePath(deletedFile)), QStringLiteral("fuel 80"));
        app.applicationWillTerminate();
    }
    AppDelegate again(isolatedEnvironment(folder.path()));
    again.applicationDidFinishLaunching();
    ASSERT_EQ(again.library()->pages().size(), 1u);
    EXPECT_EQ(again.library()->pages()[0].name, QStringLiteral("Sheet 1"));
    EXPECT_EQ(again.notebook()->statusLine().saveLabel()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath("pages/" + deletedFile)));
}

} // namespace
} // namespace devev::testing
