// One very long line in the notebook window, on the offscreen platform: a pasted CSV row of 1 MB
// (no break opportunity in it) or a 1 MB line of words.
//
// - a key typed in its middle (then deleted), end to end as in bench_notebook;
// - the first caret move by rows after a key (Up, Down, Home, End, PageUp or PageDown), the key
//   itself not counted;
// - a key in such a row that holds, some way after its start, a tab, a CJK character, an emoji,
//   a letter with combining marks or a Hebrew word, once or all along the line (every few hundred
//   characters).

#include "NotebookBench.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookTextView.h"
#include "storage/NoteStore.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

constexpr qsizetype megabyte = 1 << 20;

QString csvRow(qsizetype length)
{
    QString row;
    row.reserve(length + 32);
    for (int i = 0; row.size() < length; ++i)
        row += QString::number(i * 37 % 1000) + QStringLiteral(".5,item") + QString::number(i)
               + QLatin1Char(',');
    row.truncate(length);
    return row;
}

QString wordsLine(qsizetype length)
{
    const QString words = QStringLiteral("GET /index.html 200 0.31 ms total of 15% off $80 ");
    QString line;
    line.reserve(length + words.size());
    while (line.size() < length)
        line += words;
    line.truncate(length);
    return line;
}

// What is set into the row: once 300 characters after its start, or every 500 characters.
struct Inset
{
    const char *name;
    QString text;
};

const Inset insets[] = {
    {"none", QString()},
    {"tab", QStringLiteral("\t")},
    {"CJK", QStringLiteral("日本")},
    {"emoji", QStringLiteral("\U0001F600")},
    {"combining", QStringLiteral("e\u0301\u0323")},
    {"Hebrew", QStringLiteral("שלום")},
};

QString withInset(QString line, const QString &inset, bool allAlong)
{
    if (inset.isEmpty())
        return line;
    if (!allAlong) {
        line.replace(300, inset.size(), inset);
        return line;
    }
    for (qsizetype at = 300; at + inset.size() < line.size(); at += 500)
        line.replace(at, inset.size(), inset);
    return line;
}

// The notebook in a window of the default size with the line loaded, the caret in its middle
// and on screen.
struct LineWindow
{
    explicit LineWindow(const QString &text)
        : notes(std::make_shared<devev::NoteStore>(folder.filePath(QStringLiteral("sheet.txt"))))
        , shown(notes, folder.path())
    {
        shown.notebook->setText(text);
        editor = shown.notebook->textView();
        editor->setSelectedRange({text.size() / 2, 0});
        editor->ensureCursorVisible();
        editor->setFocus();
        editor->viewport()->repaint();
        QApplication::processEvents();
    }

    QTemporaryDir folder;
    std::shared_ptr<devev::NoteStore> notes;
    devev::bench::NotebookWindow shown;
    devev::NotebookTextView *editor = nullptr;
};

void keys(benchmark::State &state, const QString &text)
{
    LineWindow window(text);
    bool typeDigit = true;
    for (auto _ : state)
        devev::bench::typeDigitOrDelete(window.editor, typeDigit);
    state.counters["MB"] = static_cast<double>(text.size()) / megabyte;
}

void BM_KeyInOneLine(benchmark::State &state)
{
    keys(state, state.range(0) == 0 ? csvRow(megabyte) : wordsLine(megabyte));
}
BENCHMARK(BM_KeyInOneLine)
    ->ArgName("words")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The caret moves are taken turn about so that the caret stays near the middle.
void BM_FirstCaretMoveAfterAKey(benchmark::State &state)
{
    const int moves[][2] = {{Qt::Key_Up, Qt::Key_Down},         {Qt::Key_Down, Qt::Key_Up},
                            {Qt::Key_Home, Qt::Key_End},        {Qt::Key_End, Qt::Key_Home},
                            {Qt::Key_PageUp, Qt::Key_PageDown}, {Qt::Key_PageDown, Qt::Key_PageUp}};
    const auto &move = moves[state.range(0)];
    LineWindow window(state.range(1) == 0 ? csvRow(megabyte) : wordsLine(megabyte));
    bool typeDigit = true;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        devev::bench::typeDigitOrDelete(window.editor, typeDigit);
        state.ResumeTiming();
        devev::bench::pressKey(window.editor, move[turn]);
        turn = 1 - turn;
    }
}
BENCHMARK(BM_FirstCaretMoveAfterAKey)
    ->ArgNames({"up_down_home_end_pageup_pagedown", "words"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_KeyInOneLineHolding(benchmark::State &state)
{
    const Inset &inset = insets[state.range(0)];
    const bool allAlong = state.range(1) != 0;
    keys(state, withInset(csvRow(megabyte), inset.text, allAlong));
    state.SetLabel(std::string(inset.name) + (allAlong ? " all along" : " once"));
}
BENCHMARK(BM_KeyInOneLineHolding)
    ->ArgNames({"inset", "all_along"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
