// Sheets far larger than people usually type, end to end on the offscreen platform: the
// application launches over a data folder whose open sheet is such a sheet, loads it, evaluates
// and colours what it must, and draws its first frame; then keys are typed into it.
//
// - one line of 100 KB or 1 MB (a pasted CSV row: no break opportunity in it), to an editable
//   window, and a key at its end;
// - a 5 MB sheet (the mixed sheet repeated, some 335,000 lines), to an editable window, a key in
//   its middle, and the peak resident memory of the process ("peak_MB"; run the benchmark alone
//   for that figure: it is the whole process's);
// - a 50 MB sheet, which opens read-only showing its beginning, with the reason in the status
//   line.

#include "NotebookBench.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

QByteArray csvRow(qsizetype bytes)
{
    QByteArray row;
    row.reserve(bytes + 32);
    for (int i = 0; row.size() < bytes; ++i)
        row += QByteArray::number(i * 37 % 1000) + ".5,item" + QByteArray::number(i) + ',';
    row.truncate(bytes);
    return row;
}

// The benchmark sheet repeated to at least the size.
QByteArray mixedSheet(qsizetype bytes)
{
    QFile file(QStringLiteral(DEVEV_BENCH_FIXTURES "/mixed-1000.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray fixture = file.readAll();
    QByteArray sheet;
    sheet.reserve(bytes + fixture.size());
    while (sheet.size() < bytes)
        sheet += fixture + '\n';
    sheet.chop(1);
    return sheet;
}

// A data folder whose selected sheet holds the bytes.
struct SheetFolder
{
    explicit SheetFolder(const QByteArray &bytes)
    {
        devev::PageLibrary library(folder.path());
        QFile file(library.store(library.selected()->id)->path());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    devev::AppEnvironment environment() const
    {
        return devev::AppEnvironment::live(
            {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}});
    }
    QTemporaryDir folder;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The launch over the folder up to its first frame; the caller ends the application.
void launch(devev::AppDelegate &app)
{
    app.applicationDidFinishLaunching();
    app.window()->repaint();
    QApplication::processEvents();
}

void openSheet(benchmark::State &state, const QByteArray &bytes, bool readOnly)
{
    const SheetFolder sheet(bytes);
    for (auto _ : state) {
        // Held apart so that tearing the window down afterwards is not counted as opening it.
        auto app = std::make_unique<devev::AppDelegate>(sheet.environment());
        launch(*app);
        state.PauseTiming();
        devev::NotebookController &notebook = *app->notebook();
        if (notebook.textView()->isReadOnly() != readOnly)
            state.SkipWithError(readOnly ? "the sheet opened editable"
                                         : "the sheet opened read-only");
        if (readOnly
            && !notebook.statusLine().saveLabel()->text().startsWith(
                QStringLiteral("This sheet is too large to edit")))
            state.SkipWithError("the status line does not say why the sheet is read-only");
        app->applicationWillTerminate();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}

// Keys typed into the launched sheet, with the caret where `place` puts it.
void typeInto(benchmark::State &state, const QByteArray &bytes,
              const std::function<void(devev::NotebookTextView &)> &place)
{
    const SheetFolder sheet(bytes);
    devev::AppDelegate app(sheet.environment());
    launch(app);
    devev::NotebookTextView *editor = app.notebook()->textView();
    place(*editor);
    editor->ensureCursorVisible();
    editor->setFocus();
    editor->viewport()->repaint();
    QApplication::processEvents();
    bool typeDigit = true;
    for (auto _ : state)
        devev::bench::typeDigitOrDelete(editor, typeDigit);
    state.counters["peak_MB"] = peakMegabytes();
    app.applicationWillTerminate();
}

void atTheEnd(devev::NotebookTextView &editor)
{
    editor.setSelectedRange({editor.text().size(), 0});
}

void inTheMiddle(devev::NotebookTextView &editor)
{
    const QTextBlock block
        = editor.document()->findBlockByNumber(editor.document()->blockCount() / 2);
    editor.setSelectedRange({block.position() + block.length() - 1, 0});
}

void BM_Open5MBSheet(benchmark::State &state)
{
    openSheet(state, mixedSheet(5 << 20), false);
}
// First, so that its peak memory is its own when the benchmarks run together.
BENCHMARK(BM_Open5MBSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_KeyIn5MBSheet(benchmark::State &state)
{
    typeInto(state, mixedSheet(5 << 20), inTheMiddle);
}
BENCHMARK(BM_KeyIn5MBSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenOneLineSheet(benchmark::State &state)
{
    openSheet(state, csvRow(state.range(0) << 10), false);
}
BENCHMARK(BM_OpenOneLineSheet)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeyAtTheEndOfOneLine(benchmark::State &state)
{
    typeInto(state, csvRow(state.range(0) << 10), atTheEnd);
}
BENCHMARK(BM_KeyAtTheEndOfOneLine)
    ->Arg(100)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_Open50MBSheet(benchmark::State &state)
{
    openSheet(state, mixedSheet(50 << 20), true);
}
BENCHMARK(BM_Open50MBSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
