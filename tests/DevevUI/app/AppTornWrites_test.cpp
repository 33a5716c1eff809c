#include "AppTestSupport.h"
#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/WidgetTesting.h"

#include <functional>
#include <gtest/gtest.h>

#include <QFile>

// Another program that writes the open sheet's file in pieces: truncated first, then written in
// two parts some 300 ms apart. In between, the file holds a beginning that may end inside a
// character, so that it does not read as a sheet for a moment.
namespace devev::testing {
namespace {

struct TornWrite
{
    const char *name;
    qsizetype cut;          // the bytes written before the pause
    QString shownMeanwhile; // what the editor shows during the pause
    bool readOnlyMeanwhile; // nothing typed then could be written
};

TEST(AppTornWrites, ThePassingStateOfAFileWrittenInPiecesNeverTakesTheUsersTextAway)
{
    const QByteArray written = "budget 40 \xe2\x82\xac + 2 \xe2\x82\xac\n";
    const QString usersLine = "my important line 12 + 30";
    const TornWrite writes[] = {
        // For a moment the file is not UTF-8: the editor keeps the user's text, read-only.
        {"cut inside a character", written.indexOf("\xe2\x82\xac") + 1, usersLine, true},
        // A beginning that reads is taken as a step of its own.
        {"cut between characters", 7, "budget ", false},
    };
    for (const TornWrite &write : writes) {
        SCOPED_TRACE(write.name);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        auto clock = std::make_shared<platform::ManualScheduler>();
        notebook.setScheduler(clock);
        NotebookTextView *editor = notebook.textView();
        type(editor, usersLine);
        notebook.notes().flush();
        const QString sheetFile = notebook.notes().path();
        ASSERT_EQ(fileText(sheetFile), usersLine);

        // The file watcher sees each part, and the sheet looks once the file has been quiet a
        // moment: time moves on in those steps until the editor shows what it looked at.
        const auto settleUntil = [&](const std::function<bool()> &shown) {
            return spinUntil(
                [&] {
                    clock->advance(SheetFileWatch::quietTime);
                    return shown();
                },
                10000);
        };
        QFile file(sheetFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        ASSERT_EQ(file.write(written.left(write.cut)), write.cut);
        // Nothing the user had is gone meanwhile: their text or a step back to it.
        EXPECT_TRUE(settleUntil([&] {
            return editor->text() == write.shownMeanwhile
                   && editor->isReadOnly() == write.readOnlyMeanwhile
                   && notebook.notes().status().kind
                          == (write.readOnlyMeanwhile ? NoteStore::Status::Kind::readOnly
                                                      : NoteStore::Status::Kind::saved);
        })) << editor->text().toStdString();
        EXPECT_TRUE(notebook.undo().canUndo());

        ASSERT_EQ(file.write(written.mid(write.cut)), written.size() - write.cut);
        file.close();
        EXPECT_TRUE(settleUntil([&] { return editor->text() == QString::fromUtf8(written); }))
            << editor->text().toStdString();
        EXPECT_EQ(editor->text(), QString::fromUtf8(written));
        EXPECT_FALSE(editor->isReadOnly());
        EXPECT_EQ(notebook.statusLine().saveLabel()->text(),
                  "Changed by another program. Ctrl+Z takes it back.");

        // Undo reaches back to the user's text, which is then written again.
        for (int step = 0; step < 3 && editor->text() != usersLine; ++step)
            pressKey(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), usersLine);
        notebook.notes().flush();
        EXPECT_EQ(fileText(sheetFile), usersLine);
        // And Redo to what the other program wrote.
        for (int step = 0; step < 3 && editor->text() != QString::fromUtf8(written); ++step)
            pressKey(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->text(), QString::fromUtf8(written));
    }
}

} // namespace
} // namespace devev::testing
