// The sheets drawer over a library of 1,000 sheets in 100 folders, each sheet holding the benchmark
// sheet's text: one keystroke in the search field (the list rebuilt, every sheet's name and text
// searched, the table reloaded and painted), and the drawer built, installed and painted as the
// launch does it. Also a keystroke whose search reads a listed 1 GB sheet afresh, with the peak
// resident memory of the whole program. Runs on the offscreen platform.

#include "NotebookBench.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr int sheetCount = 1000;
constexpr int folderCount = 100;

QByteArray fixtureBytes()
{
    QFile file(QStringLiteral(DEVEV_BENCH_FIXTURES "/mixed-1000.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One data folder for every benchmark: its index written in one go (the library would save it
// after each of the 2,000 changes), and one file per sheet.
QString libraryFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        QDir().mkpath(folder.path() + QStringLiteral("/pages"));
        const QByteArray text = fixtureBytes();
        QJsonArray groups;
        for (int i = 0; i < folderCount; ++i) {
            groups.append(QJsonObject{
                {QStringLiteral("id"),
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {QStringLiteral("name"), QStringLiteral("Folder %1").arg(i + 1)},
                {QStringLiteral("collapsed"), i % 3 == 0},
            });
        }
        QJsonArray pages;
        for (int i = 0; i < sheetCount; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QJsonObject page{
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), QStringLiteral("Sheet %1").arg(i + 1)},
                {QStringLiteral("created"), 1797413507.0},
                {QStringLiteral("pinned"), i % 100 == 0},
            };
            // Every other sheet lies in a folder.
            if (i % 2 == 1)
                page.insert(QStringLiteral("group"),
                            groups[i % folderCount].toObject()[QStringLiteral("id")]);
            pages.append(page);
            QFile file(folder.path() + QStringLiteral("/pages/") + id + QStringLiteral(".txt"));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
        const QJsonObject index{
            {QStringLiteral("groups"), groups},
            {QStringLiteral("pages"), pages},
            {QStringLiteral("selected"), pages[0].toObject()[QStringLiteral("id")]},
        };
        QFile file(folder.path() + QStringLiteral("/pages.json"));
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(index).toJson()) > 0;
    }();
    (void)made;
    return folder.path();
}

struct Window
{
    devev::PageLibrary library{libraryFolder()};
    devev::bench::NotebookWindow shown{library.store(*library.selectedID()), libraryFolder()};
    devev::NotebookController *notebook = shown.notebook.get();
    QWidget &window = shown.window;
};

void paintNow(QWidget *widget)
{
    widget->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BM_SearchKeystrokeOver1000Sheets(benchmark::State &state)
{
    Window w;
    devev::PagesController drawer(w.library, *w.notebook);
    w.notebook->shell().installDrawer(drawer.view(), devev::PagesController::width);
    // The first search reads every sheet once; each keystroke after it is what this measures.
    drawer.searchField()->setText(QStringLiteral("zebr"));
    bool longer = true;
    for (auto _ : state) {
        // A query found nowhere: every name and every text is searched to its end.
        drawer.searchField()->setText(longer ? QStringLiteral("zebra") : QStringLiteral("zebr"));
        longer = !longer;
        paintNow(drawer.table()->viewport());
        benchmark::DoNotOptimize(drawer.rows().size());
    }
    state.counters["sheets"] = static_cast<double>(w.library.pages().size());
}
BENCHMARK(BM_SearchKeystrokeOver1000Sheets)->Unit(benchmark::kMillisecond);

// The slow case of the scan: a query of common letters found nowhere.
void BM_SearchCommonLettersOver1000Sheets(benchmark::State &state)
{
    Window w;
    devev::PagesController drawer(w.library, *w.notebook);
    w.notebook->shell().installDrawer(drawer.view(), devev::PagesController::width);
    drawer.searchField()->setText(QStringLiteral("tenets"));
    bool longer = true;
    for (auto _ : state) {
        drawer.searchField()->setText(longer ? QStringLiteral("tenet") : QStringLiteral("tenets"));
        longer = !longer;
        paintNow(drawer.table()->viewport());
        benchmark::DoNotOptimize(drawer.rows().size());
    }
}
BENCHMARK(BM_SearchCommonLettersOver1000Sheets)->Unit(benchmark::kMillisecond);

void BM_SearchMatchingManySheets(benchmark::State &state)
{
    Window w;
    devev::PagesController drawer(w.library, *w.notebook);
    w.notebook->shell().installDrawer(drawer.view(), devev::PagesController::width);
    drawer.searchField()->setText(QStringLiteral("to"));
    bool longer = true;
    for (auto _ : state) {
        drawer.searchField()->setText(longer ? QStringLiteral("to e") : QStringLiteral("to"));
        longer = !longer;
        paintNow(drawer.table()->viewport());
        benchmark::DoNotOptimize(drawer.rows().size());
    }
    state.counters["rows"] = static_cast<double>(drawer.rows().size());
}
BENCHMARK(BM_SearchMatchingManySheets)->Unit(benchmark::kMillisecond);

void BM_FirstSearchReadsEverySheet(benchmark::State &state)
{
    Window w;
    for (auto _ : state) {
        devev::PagesController drawer(w.library, *w.notebook);
        drawer.searchField()->setText(QStringLiteral("zebra"));
        benchmark::DoNotOptimize(drawer.rows().size());
    }
}
BENCHMARK(BM_FirstSearchReadsEverySheet)->Unit(benchmark::kMillisecond);

void BM_BuildAndShowDrawerWith1000Sheets(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        state.ResumeTiming();
        // What the launch does: the drawer built and listed, installed beside the editor, painted.
        auto drawer = std::make_unique<devev::PagesController>(w->library, *w->notebook);
        w->notebook->shell().installDrawer(drawer->view(), devev::PagesController::width);
        paintNow(drawer->view());
        state.PauseTiming();
        drawer.reset();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndShowDrawerWith1000Sheets)->Unit(benchmark::kMillisecond);

void BM_OpenClosedDrawerWith1000Sheets(benchmark::State &state)
{
    Window w;
    devev::PagesController drawer(w.library, *w.notebook);
    w.notebook->shell().installDrawer(drawer.view(), devev::PagesController::width);
    drawer.setReduceMotion(true);
    for (auto _ : state) {
        state.PauseTiming();
        w.notebook->shell().setDrawerOpen(false, false);
        paintNow(&w.window);
        state.ResumeTiming();
        w.notebook->shell().setDrawerOpen(true, true);
        paintNow(&w.window);
    }
}
BENCHMARK(BM_OpenClosedDrawerWith1000Sheets)->Unit(benchmark::kMillisecond);

// A library of two sheets, the second a listed 1 GB file: the benchmark sheet's text repeated to
// 3 MB, then sparse to its end (the disk keeps only the text).
QString largeSheetFolder(QString *largeFile)
{
    static QTemporaryDir folder;
    static const QString large = [] {
        QDir().mkpath(folder.path() + QStringLiteral("/pages"));
        const QString small = QStringLiteral("0B9E1D52-6A4C-4F0E-9C3B-2D7F5A8E1C40");
        const QString big = QStringLiteral("0B9E1D52-6A4C-4F0E-9C3B-2D7F5A8E1C41");
        QFile file(folder.path() + QStringLiteral("/pages/") + big + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly)) {
            const QByteArray text = fixtureBytes();
            while (file.size() < 3 * 1024 * 1024)
                file.write(text);
            file.resize(qint64(1) << 30);
        }
        QFile index(folder.path() + QStringLiteral("/pages.json"));
        if (index.open(QIODevice::WriteOnly))
            index.write(QStringLiteral(R"({"pages":[{"id":"%1","name":"Small","created":1},)"
                                       R"({"id":"%2","name":"Large","created":2}],)"
                                       R"("selected":"%1"})")
                            .arg(small, big)
                            .toUtf8());
        return file.fileName();
    }();
    *largeFile = large;
    return folder.path();
}

// A keystroke in the search field whose search reads the listed 1 GB sheet afresh (its file is
// touched before each one, as a save or another program would), read, folded and searched.
void BM_SearchKeystrokeReadingAListed1GBSheet(benchmark::State &state)
{
    QString largeFile;
    const QString folder = largeSheetFolder(&largeFile);
    devev::PageLibrary library(folder);
    devev::bench::NotebookWindow shown(library.store(*library.selectedID()), folder);
    devev::PagesController drawer(library, *shown.notebook);
    shown.notebook->shell().installDrawer(drawer.view(), devev::PagesController::width);
    bool longer = true;
    std::int64_t tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1797413507 + ++tick, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(largeFile).constData(), times, 0);
        state.ResumeTiming();
        drawer.searchField()->setText(longer ? QStringLiteral("zebra") : QStringLiteral("zebr"));
        longer = !longer;
        paintNow(drawer.table()->viewport());
        benchmark::DoNotOptimize(drawer.rows().size());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SearchKeystrokeReadingAListed1GBSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
