#include "AppTestSupport.h"
#include "notebook/NotebookController.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/WidgetTesting.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include <QDir>

// Another program's change of many lines goes into the editor in pieces, one per turn of the
// event loop. Whatever comes before the last piece (a key, Undo, another change of the file) waits
// for the rest, and the change stays one step that Undo takes back.
namespace devev::testing {
namespace {

QString numberedLines(int from, int count)
{
    QString text;
    for (int n = from; n < from + count; ++n)
        text += QStringLiteral("\nitem %1 = %2 kg").arg(n).arg(n * 3);
    return text;
}

struct Meanwhile
{
    const char *name;
    std::function<void(NotebookController &)> act;
    // What the editor then holds, and after each Undo in turn.
    QStringList texts;
};

TEST(AppOutsideChangePieces, WhatComesBeforeTheLastPieceWaitsForTheRestAndUndoTakesItBackWhole)
{
    const QString typed = QStringLiteral("rent = 1200");
    const QString outside = typed + numberedLines(0, 100);
    const QString second = typed + numberedLines(0, 40) + numberedLines(500, 80);
    const Meanwhile cases[] = {
        {"a key",
         [](NotebookController &notebook) { type(notebook.textView(), QStringLiteral("7")); },
         {QString(outside).insert(typed.size(), QLatin1Char('7')), outside, typed}},
        {"Undo",
         [](NotebookController &notebook) {
             pressKey(notebook.textView(), Qt::Key_Z, Qt::ControlModifier);
         },
         {typed}},
        {"another change of the file",
         [&](NotebookController &notebook) {
             writeFileText(notebook.notes().path(), second);
             notebook.takeChangesFromDisk();
         },
         {second, outside, typed}},
    };
    for (const Meanwhile &meanwhile : cases) {
        SCOPED_TRACE(meanwhile.name);
        LaunchedApp app;
        NotebookController &notebook = *app.notebook();
        auto timers = std::make_shared<platform::ManualScheduler>();
        notebook.setScheduler(timers);
        notebook.setOutsideChangePieceLines(10);
        type(notebook.textView(), typed);
        notebook.notes().flush();

        writeFileText(notebook.notes().path(), outside);
        notebook.takeChangesFromDisk();
        ASSERT_TRUE(notebook.takesOutsideChange());
        timers->advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(notebook.takesOutsideChange());
        EXPECT_TRUE(outside.startsWith(notebook.textView()->text()));
        EXPECT_LT(notebook.textView()->text().size(), outside.size());

        meanwhile.act(notebook);
        // What it brought in pieces (another change), and then nothing more.
        for (int turn = 0; turn < 100 && notebook.takesOutsideChange(); ++turn)
            timers->advance(std::chrono::milliseconds(1));
        ASSERT_FALSE(notebook.takesOutsideChange());
        timers->advance(std::chrono::milliseconds(100));
        ASSERT_EQ(notebook.textView()->text(), meanwhile.texts.first());
        for (qsizetype undo = 1; undo < meanwhile.texts.size(); ++undo) {
            pressKey(notebook.textView(), Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(notebook.textView()->text(), meanwhile.texts[undo]) << undo;
        }
        // The other program's text stays the file's unless an edit was made.
        notebook.notes().flush();
        EXPECT_EQ(fileText(notebook.notes().path()), notebook.textView()->text());
    }
}

// Another sheet opened before the last piece: the change goes in whole first, as a step of the
// sheet it belongs to, which goes with it; the other sheet starts with no step of it.
TEST(AppOutsideChangePieces, AnotherSheetOpenedBeforeTheLastPieceKeepsNoStepOfIt)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    auto timers = std::make_shared<platform::ManualScheduler>();
    notebook.setScheduler(timers);
    notebook.setOutsideChangePieceLines(10);
    const QString outside = numberedLines(0, 100);
    writeFileText(notebook.notes().path(), outside);
    notebook.takeChangesFromDisk();
    ASSERT_TRUE(notebook.takesOutsideChange());

    const QString otherFile = QDir(app.dataFolder()).filePath(QStringLiteral("other.txt"));
    writeFileText(otherFile, QStringLiteral("food = 300"));
    notebook.switchTo(std::make_shared<NoteStore>(otherFile));
    EXPECT_FALSE(notebook.takesOutsideChange());
    EXPECT_EQ(notebook.textView()->text(), "food = 300");
    EXPECT_FALSE(notebook.undo().canUndo());
    timers->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(notebook.textView()->text(), "food = 300");
}

// While the pieces go in, the sheet's outcomes are still those of the text before the change: each
// line below it shows the answer its text showed before, and the lines it brings show none until
// the change is whole; then every line shows what a fresh evaluation gives.
TEST(AppOutsideChangePieces, AnswersFollowTheirLinesWhileThePiecesGoIn)
{
    LaunchedApp app;
    NotebookController &notebook = *app.notebook();
    auto timers = std::make_shared<platform::ManualScheduler>();
    notebook.setScheduler(timers);
    notebook.setOutsideChangePieceLines(10);
    const QString first = QStringLiteral("rent = 1200");
    const QString below = numberedLines(0, 30);
    notebook.setText(first + below);
    notebook.notes().flush();
    const auto shown = [&] {
        std::map<QString, std::optional<ShownAnswer>> byText;
        const QStringList lines = notebook.textView()->text().split(QLatin1Char('\n'));
        for (qsizetype line = 0; line < lines.size(); ++line)
            byText[lines[line]] = notebook.textView()->overlay().answerAt(line);
        return byText;
    };
    const auto before = shown();
    ASSERT_TRUE(before.at(QStringLiteral("item 7 = 21 kg")).has_value());

    // Lines brought in after the first, some of them removing one (the first of the lines below).
    const QString outside = first + numberedLines(100, 45) + numberedLines(1, 29);
    writeFileText(notebook.notes().path(), outside);
    notebook.takeChangesFromDisk();
    for (int turn = 0; notebook.takesOutsideChange(); ++turn) {
        ASSERT_LT(turn, 100);
        SCOPED_TRACE(turn);
        const QStringList lines = notebook.textView()->text().split(QLatin1Char('\n'));
        for (qsizetype line = 0; line < lines.size(); ++line) {
            const std::optional<ShownAnswer> answer = notebook.textView()->overlay().answerAt(line);
            const auto was = before.find(lines[line]);
            if (was == before.end()) {
                EXPECT_FALSE(answer.has_value()) << lines[line].toStdString();
            } else if (answer) {
                EXPECT_EQ(answer, was->second) << lines[line].toStdString();
            }
        }
        timers->advance(std::chrono::milliseconds(1));
    }
    timers->advance(std::chrono::milliseconds(100));
    ASSERT_EQ(notebook.textView()->text(), outside);
    const auto after = shown();
    EXPECT_EQ(after.at(QStringLiteral("item 7 = 21 kg")),
              before.at(QStringLiteral("item 7 = 21 kg")));
    QString brought = before.at(QStringLiteral("item 7 = 21 kg"))->text;
    brought.replace(QStringLiteral("21"), QStringLiteral("360"));
    EXPECT_EQ(after.at(QStringLiteral("item 120 = 360 kg"))->text, brought);
}

} // namespace
} // namespace devev::testing
