// The notebook window's interactive costs, on the offscreen platform. One keystroke, end to end:
// the key reaches the editor, the sheet is evaluated again, the text coloured, the answers laid
// out and the part of the editor the keystroke changed painted. One selection of many answers:
// the sum bar's statistics and its repaint.

#include "NotebookBench.h"
#include "notebook/NotebookController.h"
#include "notebook/SelectionSumBar.h"
#include "storage/NoteStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

QString fixtureText(int lines)
{
    QFile file(QStringLiteral(DEVEV_BENCH_FIXTURES "/mixed-1000.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (lines <= 0)
        return text;
    const QStringList all = text.split(QLatin1Char('\n'));
    return all.mid(0, lines).join(QLatin1Char('\n'));
}

void press(QWidget *target, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

// A notebook in a window of the default size with the sheet loaded and the caret on a line in the
// middle, which is also on screen.
void keystroke(benchmark::State &state, int lines)
{
    QTemporaryDir folder;
    auto notes = std::make_shared<devev::NoteStore>(folder.filePath(QStringLiteral("sheet.txt")));
    devev::bench::NotebookWindow shown(notes, folder.path());
    devev::NotebookController &notebook = *shown.notebook;
    notebook.setText(fixtureText(lines));

    devev::NotebookTextView *editor = notebook.textView();
    const int line = static_cast<int>(editor->lineGeometry().lineCount() / 2);
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    editor->setSelectedRange({block.position() + block.length() - 1, 0});
    editor->ensureCursorVisible();
    editor->setFocus();
    editor->viewport()->repaint();
    QApplication::processEvents();

    bool typeDigit = true;
    for (auto _ : state) {
        // A digit, then its deletion: the sheet keeps its size run after run.
        if (typeDigit)
            press(editor, Qt::Key_7, QStringLiteral("7"));
        else
            press(editor, Qt::Key_Backspace, QString());
        typeDigit = !typeDigit;
        // The paint the keystroke asked for, now rather than at the next turn of the event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::sendPostedEvents(editor->viewport(), QEvent::UpdateLater);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        benchmark::DoNotOptimize(notebook.results().lineCount());
    }
    state.counters["lines"] = static_cast<double>(editor->lineGeometry().lineCount());
}

void BM_KeystrokeIn1000LineSheet(benchmark::State &state)
{
    keystroke(state, 0);
}
BENCHMARK(BM_KeystrokeIn1000LineSheet)->Unit(benchmark::kMillisecond);

void BM_KeystrokeIn100LineSheet(benchmark::State &state)
{
    keystroke(state, 100);
}
BENCHMARK(BM_KeystrokeIn100LineSheet)->Unit(benchmark::kMillisecond);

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
