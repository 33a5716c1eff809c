// The sheets drawer over a library of 1,000 sheets in 100 folders, each sheet holding the benchmark
// sheet's text: one keystroke in the search field (the list rebuilt, every sheet's name and text
// searched, the table reloaded and painted), and the drawer built, installed and painted as the
// launch does it. Also a keystroke whose search reads a listed 1 GB sheet afresh, with the peak
// resident memory of the whole program. And a data folder of 100,000 sheet files that no index
// lists: the first launch's library, which finds and lists them all, the next launch's, which reads
// that list back, the list's encoding and decoding alone, and the drawer built over it. Runs on the
// offscreen platform.

#include "NotebookBench.h"
#include "drawer/DrawerViews.h"
#include "drawer/PagesController.h"
#include "notebook/NotebookController.h"
#include "storage/NoteStore.h"
#include "storage/PageIndexFile.h"
#include "storage/PageLibrary.h"
#include "storage/Preferences.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

constexpr int unlistedCount = 100000;

// A data folder whose "pages" holds 100,000 sheet files of a line or two and no index, as a sync
// tool or a restore from a backup leaves it; a third begin with a blank line, so they are named
// "Recovered N".
QString unlistedFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        QDir().mkpath(folder.path() + QStringLiteral("/pages"));
        const QByteArray pages = QFile::encodeName(folder.path() + QStringLiteral("/pages/"));
        for (int i = 0; i < unlistedCount; ++i) {
            const QByteArray id
                = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
            const QByteArray text = i % 3 == 0
                                        ? "Groceries " + QByteArray::number(i) + "\n$4.50 * 3\n"
                                    : i % 3 == 1 ? "rate = $" + QByteArray::number(i % 97) + "/h"
                                                 : "\n750 g to lb\n";
            const int fd = ::open((pages + id + ".txt").constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, text.constData(), static_cast<size_t>(text.size())) < 0)
                return false;
            ::close(fd);
        }
        return true;
    }();
    (void)made;
    return folder.path();
}

// The folder as it was before any launch listed its sheets.
void forgetIndex(const QString &folder)
{
    QDir data(folder);
    const auto entries
        = data.entryList({QStringLiteral("pages.json*"), QStringLiteral(".pages.json*")},
                         QDir::Files | QDir::Hidden);
    for (const QString &name : entries)
        data.remove(name);
}

// The folder with the index a first launch wrote.
QString listedFolder()
{
    static const QString folder = [] {
        const QString path = unlistedFolder();
        forgetIndex(path);
        devev::PageLibrary first(path);
        return path;
    }();
    return folder;
}

void BM_FirstLaunchRecovering100000UnlistedSheets(benchmark::State &state)
{
    const QString folder = unlistedFolder();
    std::size_t recovered = 0;
    bool listed = false;
    for (auto _ : state) {
        state.PauseTiming();
        forgetIndex(folder);
        state.ResumeTiming();
        devev::PageLibrary library(folder);
        state.PauseTiming();
        recovered = library.recoveredCount();
        listed = !library.indexProblem().has_value();
        state.ResumeTiming();
    }
    state.counters["recovered"] = static_cast<double>(recovered);
    state.counters["listed"] = listed ? 1 : 0;
    state.counters["index_MB"]
        = static_cast<double>(QFileInfo(folder + QStringLiteral("/pages.json")).size())
          / (1024.0 * 1024.0);
}
BENCHMARK(BM_FirstLaunchRecovering100000UnlistedSheets)->Unit(benchmark::kMillisecond);

void BM_SecondLaunchReading100000ListedSheets(benchmark::State &state)
{
    const QString folder = listedFolder();
    std::size_t sheets = 0;
    std::size_t recovered = 0;
    for (auto _ : state) {
        devev::PageLibrary library(folder);
        sheets = library.pages().size();
        recovered = library.recoveredCount();
    }
    state.counters["sheets"] = static_cast<double>(sheets);
    state.counters["recovered"] = static_cast<double>(recovered);
}
BENCHMARK(BM_SecondLaunchReading100000ListedSheets)->Unit(benchmark::kMillisecond);

void BM_EncodeIndexOf100000Sheets(benchmark::State &state)
{
    const devev::PageLibrary library(listedFolder());
    devev::PageLibrary::Index index;
    index.pages = library.pages();
    index.selected = library.selectedID();
    index.groups.emplace();
    for (auto _ : state)
        benchmark::DoNotOptimize(index.encode());
}
BENCHMARK(BM_EncodeIndexOf100000Sheets)->Unit(benchmark::kMillisecond);

void BM_DecodeIndexOf100000Sheets(benchmark::State &state)
{
    QFile file(listedFolder() + QStringLiteral("/pages.json"));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    for (auto _ : state)
        benchmark::DoNotOptimize(devev::PageLibrary::Index::decode(bytes));
    state.counters["index_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DecodeIndexOf100000Sheets)->Unit(benchmark::kMillisecond);

// The launch's drawer over the 100,000 sheets: built and listed, installed beside the editor,
// painted.
void BM_BuildAndShowDrawerWith100000Sheets(benchmark::State &state)
{
    devev::PageLibrary library(listedFolder());
    devev::bench::NotebookWindow shown(library.store(*library.selectedID()), listedFolder());
    for (auto _ : state) {
        auto drawer = std::make_unique<devev::PagesController>(library, *shown.notebook);
        shown.notebook->shell().installDrawer(drawer->view(), devev::PagesController::width);
        paintNow(drawer->view());
        state.PauseTiming();
        drawer.reset();
        state.ResumeTiming();
    }
    state.counters["sheets"] = static_cast<double>(library.pages().size());
}
BENCHMARK(BM_BuildAndShowDrawerWith100000Sheets)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return devev::bench::runWidgetBenchmarks(argc, argv);
}
