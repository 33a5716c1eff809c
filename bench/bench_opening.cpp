// Opening a long sheet, end to end: the application launches over a data folder whose open sheet
// holds the benchmark sheet (repeated to the wanted length), loads and evaluates it, colours it and
// shows the window with its first paint done. Runs on the offscreen platform.

#include "NotebookBench.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "notebook/NotebookController.h"
#include "storage/PageLibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString sheetOfLines(int lines)
{
    QFile file(QStringLiteral(DEVEV_BENCH_FIXTURES "/mixed-1000.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList fixture = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList sheet;
    while (sheet.size() < lines)
        sheet += fixture.mid(0, lines - static_cast<int>(sheet.size()));
    return sheet.join(QLatin1Char('\n'));
}

// A data folder whose selected sheet holds the text.
void prepareFolder(const QString &folder, const QString &text)
{
    devev::PageLibrary library(folder);
    QFile file(library.store(library.selected()->id)->path());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

void openSheet(benchmark::State &state, int lines)
{
    const QString text = sheetOfLines(lines);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        prepareFolder(folder.path(), text);
        const devev::AppEnvironment environment = devev::AppEnvironment::live(
            {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}});
        state.ResumeTiming();

        devev::AppDelegate app(environment);
        app.applicationDidFinishLaunching();
        app.window()->repaint();
        benchmark::DoNotOptimize(app.notebook()->results().lineCount());

        state.PauseTiming();
        if (app.notebook()->textView()->lineGeometry().lineCount() != lines)
            state.SkipWithError("the sheet did not open whole");
        app.applicationWillTerminate();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}

void BM_Open1000LineSheet(benchmark::State &state)
{
    openSheet(state, 1000);
}
BENCHMARK(BM_Open1000LineSheet)->Unit(benchmark::kMillisecond);

void BM_Open10000LineSheet(benchmark::State &state)
{
    openSheet(state, 10000);
}
BENCHMARK(BM_Open10000LineSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
