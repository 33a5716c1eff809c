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
//   line;
// - a 9.9 MiB sheet, the largest that opens editable: its opening (to its text shown, and to its
//   answers shown), a key in its middle, and the process's peak resident memory over each
//   ("peak_MB", /proc's high-water mark, set back before each benchmark); and the peak while typing
//   only, into it and into a 5 MB sheet, beside what the opened sheet held as typing began
//   ("opened_MB");
// - the open sheet's file grown in place by another program, 1 MB at a time up to 9 MB, each
//   step taken into the editor (many lines in pieces, one per turn of the event loop): the
//   longest turn, in time and in the window's thread's CPU time
//   ("longest_ms", "longest_cpu_ms": the latter is what a busy machine leaves least changed), and
//   the memory held after the last one beside that of the same sheet opened ("held_MB",
//   "opened_MB");
// - the clock of a 9.9 MiB sheet catching up once typing pauses: the time from the first turn of
//   the event loop that reads again the lines showing the time to the last, and the longest turn
//   ("longest_ms", "longest_cpu_ms");
// - Find's Return over a 5 MB sheet with many matches: from one match to the next;
// - the save of a 9.9 MiB sheet by its store, with the look at its file that follows.

#include "NotebookBench.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "chrome/TruncatingLabel.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/PageLibrary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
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

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double statusMegabytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ':', 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

// Sets the process's high-water mark of resident memory back to what it holds now, so that the
// next reading of VmHWM is the peak of what follows.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The launch over the folder up to its first frame; the caller ends the application. A long
// sheet's answers may follow later: `withAnswers` waits for them too.
void launch(devev::AppDelegate &app, bool withAnswers = true)
{
    app.applicationDidFinishLaunching();
    app.window()->repaint();
    QApplication::processEvents();
    if (withAnswers && app.notebook()->finishEvaluation()) {
        app.window()->repaint();
        QApplication::processEvents();
    }
}

// Time: up to the first frame, which shows the text; "answers_ms" up to the frame that shows
// the answers too (a long sheet is read beside the window, which shows its text first).
void openSheet(benchmark::State &state, QByteArray bytes, bool readOnly)
{
    const SheetFolder sheet(bytes);
    const qsizetype size = bytes.size();
    // The application never holds the file's bytes as the benchmark built them: let go of them,
    // so that the peak is the application's own.
    bytes = QByteArray();
    double answers = 0;
    for (auto _ : state) {
        // Held apart so that tearing the window down afterwards is not counted as opening it.
        auto app = std::make_unique<devev::AppDelegate>(sheet.environment());
        const auto start = std::chrono::steady_clock::now();
        launch(*app, false);
        state.PauseTiming();
        if (app->notebook()->finishEvaluation()) {
            app->window()->repaint();
            QApplication::processEvents();
        }
        answers = std::max<double>(answers, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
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
    state.counters["answers_ms"] = answers;
    state.counters["MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}

// Keys typed into the launched sheet, with the caret where `place` puts it.
void typeInto(benchmark::State &state, QByteArray bytes,
              const std::function<void(devev::NotebookTextView &)> &place)
{
    const SheetFolder sheet(bytes);
    // As in openSheet: the peak is the application's own.
    bytes = QByteArray();
    devev::AppDelegate app(sheet.environment());
    launch(app);
    devev::NotebookTextView *editor = app.notebook()->textView();
    place(*editor);
    editor->ensureCursorVisible();
    editor->setFocus();
    editor->viewport()->repaint();
    QApplication::processEvents();
    bool typeDigit = true;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        devev::bench::typeDigitOrDelete(editor, typeDigit);
        const std::chrono::duration<double, std::milli> took
            = std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
    }
    state.counters["peak_MB"] = peakMegabytes();
    // The slowest key: the one after the clock's second changed reads again the lines that
    // show the time.
    state.counters["slowest_ms"] = slowest;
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

constexpr qsizetype largestEditable = 99 * (1 << 20) / 10; // 9.9 MiB

void BM_OpenLargestEditableSheet(benchmark::State &state)
{
    resetPeak();
    openSheet(state, mixedSheet(largestEditable), false);
    state.counters["peak_MB"] = statusMegabytes("VmHWM");
}
BENCHMARK(BM_OpenLargestEditableSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeyInLargestEditableSheet(benchmark::State &state)
{
    resetPeak();
    typeInto(state, mixedSheet(largestEditable), inTheMiddle);
    state.counters["peak_MB"] = statusMegabytes("VmHWM");
}
BENCHMARK(BM_KeyInLargestEditableSheet)->Unit(benchmark::kMillisecond)->Iterations(30);

// The peak while typing only: the sheet is opened first, the mark set back, then keys typed.
void typingPeak(benchmark::State &state, qsizetype bytes)
{
    const SheetFolder sheet(mixedSheet(bytes));
    devev::AppDelegate app(sheet.environment());
    launch(app);
    devev::NotebookTextView *editor = app.notebook()->textView();
    inTheMiddle(*editor);
    editor->ensureCursorVisible();
    editor->setFocus();
    QApplication::processEvents();
    const double opened = statusMegabytes("VmRSS");
    resetPeak();
    bool typeDigit = true;
    for (auto _ : state)
        devev::bench::typeDigitOrDelete(editor, typeDigit);
    state.counters["peak_MB"] = statusMegabytes("VmHWM");
    state.counters["opened_MB"] = opened;
    app.applicationWillTerminate();
}

void BM_TypingPeakIn5MBSheet(benchmark::State &state)
{
    typingPeak(state, 5 << 20);
}
BENCHMARK(BM_TypingPeakIn5MBSheet)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_TypingPeakInLargestEditableSheet(benchmark::State &state)
{
    typingPeak(state, largestEditable);
}
BENCHMARK(BM_TypingPeakInLargestEditableSheet)->Unit(benchmark::kMillisecond)->Iterations(30);

// Another program appends 1 MB at a time to the open sheet's file, in place, up to 9 MB; each
// step is taken into the editor as the notebook takes it when the file settles. Time: all steps;
// "longest_ms" the longest one, which the window spends taking the text in; "answers_ms" the
// longest from a step's start to its answers shown (its lines are read beside the event loop).
// The CPU time the calling thread has taken so far, in milliseconds.
double threadCpuMilliseconds()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

void BM_AdoptOutsideGrowth(benchmark::State &state)
{
    const QByteArray whole = mixedSheet(9 << 20);
    constexpr qsizetype step = 1 << 20;
    double longest = 0;
    double longestCpu = 0;
    double longestReading = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Whole lines: each step ends at a line break, as a program writing lines leaves it.
        const auto cut = [&](qsizetype size) {
            const qsizetype end = whole.lastIndexOf('\n', size);
            return end < 0 ? whole.size() : end;
        };
        const SheetFolder sheet(whole.left(cut(step)));
        auto app = std::make_unique<devev::AppDelegate>(sheet.environment());
        launch(*app);
        devev::NotebookController &notebook = *app->notebook();
        const QString path = notebook.notes().path();
        state.ResumeTiming();
        for (qsizetype size = 2 * step; size <= 9 * step; size += step) {
            state.PauseTiming();
            {
                QFile file(path);
                if (!file.open(QIODevice::ReadWrite))
                    state.SkipWithError("the sheet file cannot be written");
                file.seek(file.size());
                const qsizetype from = file.size();
                file.write(whole.mid(from, cut(size) - from));
            }
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            // Each turn of the event loop, until the change is in whole: the first takes it and
            // puts its first piece in, each later one a piece (or nothing, waiting for the next).
            const auto turn = [&](const std::function<void()> &work) {
                const auto turnStart = std::chrono::steady_clock::now();
                const double startCpu = threadCpuMilliseconds();
                work();
                notebook.textView()->viewport()->repaint();
                QApplication::processEvents();
                const std::chrono::duration<double, std::milli> took
                    = std::chrono::steady_clock::now() - turnStart;
                longest = std::max(longest, took.count());
                longestCpu = std::max(longestCpu, threadCpuMilliseconds() - startCpu);
            };
            turn([&] { notebook.takeChangesFromDisk(); });
            while (notebook.takesOutsideChange())
                turn([] {});
            // The new lines are read beside the event loop: the window takes keys meanwhile (a
            // key waits for the reading), until it ends before the next step is written.
            state.PauseTiming();
            if (notebook.finishEvaluation()) {
                const std::chrono::duration<double, std::milli> read
                    = std::chrono::steady_clock::now() - start;
                longestReading = std::max(longestReading, read.count());
                notebook.textView()->viewport()->repaint();
                QApplication::processEvents();
            }
            state.ResumeTiming();
        }
        state.PauseTiming();
        if (notebook.textView()->text().size() < 8 * step)
            state.SkipWithError("the editor did not take the grown file");
        malloc_trim(0);
        held = statusMegabytes("VmRSS");
        app->applicationWillTerminate();
        app.reset();
        state.ResumeTiming();
    }
    // The same sheet opened, for comparison.
    {
        const SheetFolder sheet(whole);
        devev::AppDelegate app(sheet.environment());
        launch(app);
        malloc_trim(0);
        state.counters["opened_MB"] = statusMegabytes("VmRSS");
        app.applicationWillTerminate();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["answers_ms"] = longestReading;
    state.counters["held_MB"] = held;
}
BENCHMARK(BM_AdoptOutsideGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// The clock of the largest editable sheet catching up once typing pauses: a key typed a second
// after the sheet's instant keeps that instant, and the timer the pause lets run reads again the
// lines that show the time. Time: from the first turn of the event loop that reads them to the
// last; "longest_ms" and "longest_cpu_ms" the longest of those turns, in time and in the window's
// thread's CPU time; "turns" how many turns the catch-up took.
void BM_ClockCatchUpInLargestEditableSheet(benchmark::State &state)
{
    const SheetFolder sheet(mixedSheet(largestEditable));
    devev::AppDelegate app(sheet.environment());
    launch(app);
    devev::NotebookController &notebook = *app.notebook();
    // The save that falls due at the same pause has a benchmark of its own
    // (BM_SaveLargestEditableSheet): here it waits, so that the turns measured are the clock's.
    notebook.notes().setSaveDelay(3600);
    devev::NotebookTextView *editor = notebook.textView();
    inTheMiddle(*editor);
    editor->ensureCursorVisible();
    editor->setFocus();
    QApplication::processEvents();
    const devev::SheetResults &results = notebook.results();
    bool typeDigit = true;
    double longest = 0;
    double longestCpu = 0;
    double turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Into the clock's next second: the key keeps the sheet's instant.
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        const double before = results.instant()->secondsSince1970;
        devev::bench::typeDigitOrDelete(editor, typeDigit);
        if (!results.clockBehind()) {
            state.SkipWithError("the key read the clock anew");
            break;
        }
        std::optional<std::chrono::steady_clock::time_point> started;
        std::chrono::steady_clock::time_point ended;
        const auto waited = std::chrono::steady_clock::now();
        int taken = 0;
        while (results.instant()->secondsSince1970 == before || results.clockBehind()
               || results.clockCatchingUp()) {
            if (std::chrono::steady_clock::now() - waited > std::chrono::seconds(20))
                break;
            const auto turnStart = std::chrono::steady_clock::now();
            const double startCpu = threadCpuMilliseconds();
            editor->viewport()->repaint();
            QApplication::processEvents();
            const auto turnEnd = std::chrono::steady_clock::now();
            const double cpu = threadCpuMilliseconds() - startCpu;
            if (!started && results.instant()->secondsSince1970 != before)
                started = turnStart;
            if (!started)
                continue;
            ++taken;
            ended = turnEnd;
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(turnEnd - turnStart).count());
            longestCpu = std::max(longestCpu, cpu);
        }
        if (!started || results.clockCatchingUp() || results.clockBehind()) {
            state.SkipWithError("the clock did not catch up");
            break;
        }
        turns = std::max<double>(turns, taken);
        // The time of the catch-up, from its first turn to its last.
        state.SetIterationTime(std::chrono::duration<double>(ended - *started).count());
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["turns"] = turns;
    app.applicationWillTerminate();
}
BENCHMARK(BM_ClockCatchUpInLargestEditableSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Find over a 5 MB sheet: a word with hundreds of matches typed into the bar, then Return after
// Return, each taking the caret to the next match. Fails when one stays where it was.
void BM_FindNextIn5MBSheet(benchmark::State &state)
{
    const SheetFolder sheet(mixedSheet(5 << 20));
    devev::AppDelegate app(sheet.environment());
    launch(app);
    devev::NotebookController &notebook = *app.notebook();
    devev::FindBar &find = *notebook.shell().findBar();
    find.open();
    find.field()->setText(QStringLiteral("sydney"));
    find.findNext();
    QApplication::processEvents();
    for (auto _ : state) {
        const qsizetype before = notebook.textView()->selectedRange().location;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(find.field(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(find.field(), &release);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (notebook.textView()->selectedRange().location == before)
            state.SkipWithError("Return left the selection on its match");
    }
    state.counters["matches"]
        = static_cast<double>(find.statusText().section(QStringLiteral(" of "), 1).toLongLong());
    app.applicationWillTerminate();
}
BENCHMARK(BM_FindNextIn5MBSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

// A save of the largest editable sheet by its store, and the look at its file that follows (the
// watcher's, once its quiet time is over): what it costs to know the file well enough that
// another program's change is never written over.
void BM_SaveLargestEditableSheet(benchmark::State &state)
{
    QTemporaryDir folder;
    devev::NoteStore store(folder.filePath(QStringLiteral("sheet.txt")),
                           std::make_shared<devev::platform::ManualScheduler>());
    QString text = QString::fromUtf8(mixedSheet(largestEditable));
    store.load();
    int key = 0;
    for (auto _ : state) {
        text[text.size() / 2] = QLatin1Char(key++ % 2 == 0 ? '7' : '8');
        store.textDidChange(text);
        store.flush();
        benchmark::DoNotOptimize(store.takeChangedText());
    }
}
BENCHMARK(BM_SaveLargestEditableSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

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
