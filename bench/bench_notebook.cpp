// The notebook window's interactive costs, on the offscreen platform. One keystroke, end to end:
// the key reaches the editor, the sheet is evaluated again, the text coloured, the answers laid
// out and the part of the editor the keystroke changed painted; in the benchmark sheet cut or
// repeated to 100, 1,000 and 20,000 lines, a digit typed at the end of the middle line (then
// deleted), and a digit typed into the first "tax = 8.25%" from the middle on, a name the lines
// below it use. One selection of many answers: the sum bar's statistics and its repaint.

#include "BenchFixtures.h"
#include "NotebookBench.h"
#include "notebook/NotebookController.h"
#include "notebook/SelectionSumBar.h"
#include "storage/NoteStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

QString fixtureText(int lines)
{
    return QString::fromStdString(devev::bench::sheetText(static_cast<std::size_t>(lines)));
}

// A notebook in a window of the default size with the sheet loaded and the caret at `position`
// (the end of the middle line when none is given), which is also on screen; a digit typed there,
// then deleted, run after run.
void keystroke(benchmark::State &state, int lines, const QString &before = {})
{
    QTemporaryDir folder;
    auto notes = std::make_shared<devev::NoteStore>(folder.filePath(QStringLiteral("sheet.txt")));
    devev::bench::NotebookWindow shown(notes, folder.path());
    devev::NotebookController &notebook = *shown.notebook;
    const QString text = fixtureText(lines);
    notebook.setText(text);

    devev::NotebookTextView *editor = notebook.textView();
    const int middle = static_cast<int>(editor->lineGeometry().lineCount() / 2);
    const QTextBlock block = editor->document()->findBlockByNumber(middle);
    qsizetype position = block.position() + block.length() - 1;
    if (!before.isEmpty()) {
        position = text.indexOf(before, block.position());
        if (position < 0) {
            state.SkipWithError("the text to type into is not below the middle");
            return;
        }
        position += before.size();
    }
    editor->setSelectedRange({position, 0});
    editor->ensureCursorVisible();
    editor->setFocus();
    editor->viewport()->repaint();
    QApplication::processEvents();

    bool typeDigit = true;
    for (auto _ : state) {
        devev::bench::typeDigitOrDelete(editor, typeDigit);
        benchmark::DoNotOptimize(notebook.results().lineCount());
    }
    state.counters["lines"] = static_cast<double>(editor->lineGeometry().lineCount());
}

void BM_Keystroke(benchmark::State &state)
{
    keystroke(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Keystroke)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// "tax = 78.25%": the lines below that use tax change with it.
void BM_KeystrokeChangingANameUsedBelow(benchmark::State &state)
{
    keystroke(state, static_cast<int>(state.range(0)), QStringLiteral("tax = "));
}
BENCHMARK(BM_KeystrokeChangingANameUsedBelow)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// Selecting 1,000 answer lines: the selection sum bar sums them and shows itself, with the
// repaint that follows. The selection alternates between two ranges that both cover every line.
void BM_SelectThousandAnswerLines(benchmark::State &state)
{
    QTemporaryDir folder;
    auto notes = std::make_shared<devev::NoteStore>(folder.filePath(QStringLiteral("sheet.txt")));
    devev::bench::NotebookWindow shown(notes, folder.path());
    devev::NotebookController &notebook = *shown.notebook;
    // Numbers and lengths in three units, converted into the running sum.
    const QStringList forms = {QStringLiteral("%1"), QStringLiteral("%1 m"),
                               QStringLiteral("%1.5 cm"), QStringLiteral("%1 km")};
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(forms[i % forms.size()].arg(i));
    notebook.setText(lines.join(QLatin1Char('\n')));
    devev::NotebookTextView *editor = notebook.textView();
    editor->viewport()->repaint();
    QApplication::processEvents();

    const qsizetype size = editor->text().size();
    bool whole = true;
    for (auto _ : state) {
        editor->setSelectedRange({whole ? 0 : 1, size - (whole ? 0 : 1)});
        whole = !whole;
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        benchmark::DoNotOptimize(notebook.selectionSum().bar());
    }
    state.counters["lines"]
        = static_cast<double>(notebook.selectionSum().selectedAnswerLines().lines.size());
}
BENCHMARK(BM_SelectThousandAnswerLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
