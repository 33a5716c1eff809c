#include "AppTestSupport.h"
#include "app/StorageNotices.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/ShownName.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtEventLoop.h"
#include "testsupport/ui/LaunchedShell.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTest>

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

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sheet "Budget" the user typed and saved, whose file another program then leaves cut inside a
// character for good: the window has looked, and the editor keeps the user's text read-only.
struct TornSheet
{
    static inline const QString typed = "rent = 1200\nfood = 300 \u20ac";
    static inline const QByteArray torn = "budget 40 \xe2\x82";

    TornSheet()
    {
        shell.launch();
        PageLibrary &library = *shell.delegate->library();
        library.rename(library.selectedID().value(), "Budget");
        type(shell.editor(), typed);
        notebook().notes().flush();
        file = shell.sheetFile();
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(out.write(torn), torn.size());
        out.close();
        // On the file watcher.
        EXPECT_TRUE(spinUntil(
            [&] { return shell.editor()->isReadOnly() && notebook().holdsTextOfUnreadableFile(); },
            10000));
        EXPECT_EQ(shell.editor()->text(), typed);
    }

    NotebookController &notebook() const { return *shell.delegate->notebook(); }
    PageLibrary &library() const { return *shell.delegate->library(); }
    QString fileOf(const PageLibrary::Page &page) const
    {
        return QDir(shell.folder.path()).filePath("pages/" + page.id + ".txt");
    }

    Shell shell;
    QString file;
};

struct LeavingRoad
{
    const char *name;
    std::function<void(TornSheet &)> take;
    bool quits;
};

TEST(AppTornWrites, TheTextKeptThroughAFileThatNeverReadsAgainGoesToANewSheetWhenTheEditorLetsGo)
{
    const LeavingRoad roads[] = {
        {"Ctrl+Q",
         [](TornSheet &sheet) {
             QTest::keyClick(sheet.shell.editor(), Qt::Key_Q, Qt::ControlModifier);
         },
         true},
        {"SIGTERM, as the session ends",
         [](TornSheet &sheet) {
             std::raise(SIGTERM);
             EXPECT_TRUE(spinUntil([&] { return !sheet.shell.quits.empty(); }, 10000));
         },
         true},
        {"Ctrl+N, another sheet",
         [](TornSheet &sheet) {
             QTest::keyClick(sheet.shell.editor(), Qt::Key_N, Qt::ControlModifier);
         },
         false},
        {"Ctrl+W, the window closed",
         [](TornSheet &sheet) {
             QTest::keyClick(sheet.shell.editor(), Qt::Key_W, Qt::ControlModifier);
         },
         false},
    };
    for (const LeavingRoad &road : roads) {
        SCOPED_TRACE(road.name);
        TornSheet sheet;
        road.take(sheet);
        EXPECT_EQ(sheet.shell.quits, road.quits ? std::vector<int>{0} : std::vector<int>{});

        // Listed right after the torn sheet, holding the editor's text exactly.
        const auto &pages = sheet.library().pages();
        const auto torn
            = std::find_if(pages.begin(), pages.end(),
                           [](const PageLibrary::Page &page) { return page.name == "Budget"; });
        const bool listed = torn != pages.end() && torn + 1 != pages.end();
        EXPECT_TRUE(listed);
        if (!listed)
            continue;
        const PageLibrary::Page copy = *(torn + 1);
        EXPECT_EQ(copy.name, "Budget Copy");
        EXPECT_EQ(bytesOf(sheet.fileOf(copy)), TornSheet::typed.toUtf8());
        // The other program's bytes stay as they are.
        EXPECT_EQ(bytesOf(sheet.file), TornSheet::torn);
        // The status line says where the text went.
        EXPECT_TRUE(spinUntil(
            [&] {
                return sheet.notebook().statusLine().saveLabel()->text()
                       == StorageNotices::unwritableTextKept("Budget", "Budget Copy");
            },
            10000))
            << sheet.notebook().statusLine().saveLabel()->text().toStdString();
        // The next launch lists it.
        PageLibrary next(sheet.shell.folder.path());
        EXPECT_TRUE(std::any_of(
            next.pages().begin(), next.pages().end(), [&](const PageLibrary::Page &page) {
                return page.id == copy.id && next.text(page.id) == TornSheet::typed;
            }));
        // Kept once: what the editor does next writes no second copy.
        sheet.shell.delegate->applicationWillTerminate();
        EXPECT_EQ(sheet.library().pages().size(), pages.size());
    }
}

TEST(AppTornWrites, KeptTextThatCannotBeWrittenAnywhereRefusesTheFirstQuit)
{
    TornSheet sheet;
    // A full disk: nothing can be written anywhere.
    const FileSizeLimit fullDisk(0);
    QTest::keyClick(sheet.shell.editor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(sheet.shell.quits.empty());
    EXPECT_EQ(sheet.notebook().statusLine().saveLabel()->text(),
              "Not saved: " + quotedName("Budget")
                  + " (Couldn't read this sheet, so edits won't be saved). Quit again to quit "
                    "without saving.");
    EXPECT_EQ(sheet.shell.editor()->text(), TornSheet::typed);
    EXPECT_EQ(sheet.library().pages().size(), 1u);
    // The next quit goes ahead.
    QTest::keyClick(sheet.shell.editor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(sheet.shell.quits, std::vector<int>{0});
    EXPECT_EQ(bytesOf(sheet.file), TornSheet::torn);
}

TEST(AppTornWrites, ASheetReadOnlyForAnotherReasonHasNoKeptTextToWrite)
{
    // Its beginning shown read-only is its first line alone: quick to lay out.
    const QByteArray tooLarge = "12 kg\n" + QByteArray(NoteStore::largestEditableSize, 'x');
    Shell shell;
    shell.launch();
    type(shell.editor(), "1 + 1");
    NotebookController &notebook = *shell.delegate->notebook();
    notebook.notes().flush();
    {
        QFile file(shell.sheetFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tooLarge);
    }
    ASSERT_TRUE(spinUntil([&] { return shell.editor()->isReadOnly(); }, 10000));
    EXPECT_FALSE(notebook.holdsTextOfUnreadableFile());

    QTest::keyClick(shell.editor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shell.quits, std::vector<int>{0});
    EXPECT_EQ(shell.delegate->library()->pages().size(), 1u);
    EXPECT_EQ(bytesOf(shell.sheetFile()), tooLarge);
}

TEST(AppTornWrites, AKeyWhileTheFileIsTornSaysWhyTheSheetTakesNoTyping)
{
    TornSheet sheet;
    NotebookTextView &editor = *sheet.shell.editor();
    TruncatingLabel &label = *sheet.notebook().statusLine().saveLabel();
    QApplication::clipboard()->setText("40");
    editor.setSelectedRange({0, 4});
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"a letter", Qt::Key_X, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
        // The Edit menu's keys, which reach the editor as its commands.
        {"Undo", Qt::Key_Z, Qt::ControlModifier},
        {"Cut", Qt::Key_X, Qt::ControlModifier},
        {"Paste", Qt::Key_V, Qt::ControlModifier},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(key.name);
        sheet.notebook().statusLine().showConfirmation("Copied 1,200");
        QTest::keyClick(&editor, key.key, key.modifiers);
        EXPECT_EQ(label.text(), "Couldn't read this sheet, so edits won't be saved");
        EXPECT_EQ(label.textColor(), Theme::error());
        EXPECT_EQ(editor.text(), TornSheet::typed);
        EXPECT_EQ(editor.selectedRange(), (NotebookTextView::TextRange{0, 4}));
    }
}

} // namespace
} // namespace devev::testing
