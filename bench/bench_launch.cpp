// The launch of the built DEVEV program, measured from outside as a user meets it: from exec to
// the window's first frame (offscreen, and under Xvfb when it is installed), and the peak resident
// memory of a whole run with an empty sheet and with the mixed 1,000-line sheet.
//
// Every launch is followed by one of an empty Qt window of the same size on the same display, the
// floor of any Qt program: "bare_qt_ms" is its median time and "ratio" DEVEV's median over it.
//
// Each run starts the program in a fresh isolated data folder without the network. The sheet is
// placed as the folder's former single sheet "note.txt", which the first launch takes in and
// writes into the sheets' list (once in a folder's life), or ("kept") as the one sheet of a list
// written before, as every later launch finds it.
//
// Two folders hold a file far larger than the application reads: a 4 GB sheet file the list does
// not name (sparse: a first line, then nothing on the disk), which the launch lists, and a 200 MB
// rates cache (the form's keys, then rates no service sends), which it leaves alone. Their
// launches should take as long, and as little memory, as that of an empty folder. A third lists
// its one sheet under a name of 4 MB, as another program may write it: the drawer shows it cut to
// the name limit, so only the reading of the list costs more.

#include "DisplayFromXvfb.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Sheet { empty, mixed1000, keptMixed1000, unlisted4GB, ratesCache200MB, name4MB };
enum class Display { offscreen, xvfb };

// A data folder of its own for every run, removed afterwards.
class DataFolder
{
public:
    explicit DataFolder(Sheet sheet)
    {
        char name[] = "/tmp/devev-bench-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
        if (path_.empty())
            return;
        if (sheet == Sheet::mixed1000)
            fs::copy_file(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", path_ / "note.txt");
        if (sheet == Sheet::keptMixed1000 || sheet == Sheet::unlisted4GB)
            keep(DEVEV_BENCH_FIXTURES "/mixed-1000.txt");
        if (sheet == Sheet::name4MB)
            keep(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", std::string(4 << 20, 'N'));
        if (sheet == Sheet::unlisted4GB) {
            const fs::path unlisted = path_ / "pages" / "0B9E1D52-6A4C-4F0E-9C3B-2D7F5A8E1C41.txt";
            std::ofstream(unlisted) << "Ledger\n";
            fs::resize_file(unlisted, std::uintmax_t(4) << 30);
        }
        if (sheet == Sheet::ratesCache200MB)
            fs::create_symlink(largeRatesCache(), path_ / "rates.json");
    }
    ~DataFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    // One 200 MB cache for every run, read through a link: a fiat table of the cache's form whose
    // rates go on long after the codes any service sends. Removed when the program ends.
    static const fs::path &largeRatesCache()
    {
        struct Made
        {
            fs::path file = fs::temp_directory_path() / "devev-bench-rates-200MB.json";
            Made()
            {
                std::ofstream out(file);
                out << R"({"fiat":{"base":"USD","fetchedAt":1797499116,)"
                    << R"("providerTimestamp":1797499116,"rates":{"USD":1)";
                char entry[32];
                for (long n = 0; out.tellp() < 200L * 1024 * 1024; ++n) {
                    std::snprintf(entry, sizeof entry, R"(,"X%08ld":1.5)", n);
                    out << entry;
                }
                out << "}}}";
            }
            ~Made()
            {
                std::error_code ignored;
                fs::remove(file, ignored);
            }
        };
        static const Made made;
        return made.file;
    }

    // The sheets' list "pages.json" with the one sheet, and the sheet's file beside it.
    void keep(const fs::path &sheet, const std::string &name = "Sheet 1")
    {
        const std::string id = "0B9E1D52-6A4C-4F0E-9C3B-2D7F5A8E1C40";
        fs::create_directories(path_ / "pages");
        fs::copy_file(sheet, path_ / "pages" / (id + ".txt"));
        std::ofstream(path_ / "pages.json")
            << R"({"groups":[],"pages":[{"created":1797499116,"id":")" << id << R"(","name":")"
            << name << R"(","pinned":false}],"selected":")" << id << R"("})";
    }

    fs::path path_;
};

// One Xvfb server for the whole benchmark program, started on first use.
class XvfbServer
{
public:
    static XvfbServer &shared()
    {
        static XvfbServer server;
        return server;
    }
    const std::optional<std::string> &display() const { return display_; }
    ~XvfbServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    XvfbServer()
    {
        if (const auto started = startXvfb(10000)) {
            pid_ = started->pid;
            display_ = started->display;
        }
    }

    pid_t pid_ = -1;
    std::optional<std::string> display_;
};

struct Run
{
    pid_t pid = -1;
    int stderrRead = -1;
};

// Starts a program with its standard error on a pipe, on the display, with the environment's
// variables and the given ones (display variables replaced).
std::optional<Run> spawn(const char *program, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &variables, Display display)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string pair(*entry);
        for (const char *dropped : {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            if (pair.rfind(dropped, 0) == 0)
                goto skip;
        }
        env.push_back(pair);
    skip:;
    }
    env.insert(env.end(), variables.begin(), variables.end());
    if (display == Display::offscreen) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DISPLAY=" + *XvfbServer::shared().display());
    }
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run run;
    const int failed = posix_spawn(&run.pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    run.stderrRead = fds[0];
    return run;
}

// Starts DEVEV over the data folder with its standard error on a pipe.
std::optional<Run> start(const DataFolder &folder, Display display,
                         const std::vector<std::string> &arguments)
{
    return spawn(
        DEVEV_EXECUTABLE, arguments,
        {"DEVEV_DATA_DIR=" + folder.path().string(), "DEVEV_OFFLINE=1", "DEVEV_LAUNCH_TRACE=1"},
        display);
}

// Reads the child's standard error until a line beginning with `start` has arrived whole; gives
// that line, or nothing on end of file or time-out.
std::optional<std::string> waitForLine(int fd, const std::string &start, int timeoutMilliseconds)
{
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    char buffer[512];
    for (;;) {
        const std::size_t at = seen.find(start);
        if (at != std::string::npos) {
            const std::size_t end = seen.find('\n', at);
            if (end != std::string::npos)
                return seen.substr(at, end - at);
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                  .count();
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0)
            return std::nullopt;
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

// Runs the program until the line arrives and then ends it; the seconds from exec to the line,
// and the line.
std::optional<std::pair<double, std::string>>
timeToLine(std::optional<Run> run, const std::string &line, Clock::time_point begin)
{
    if (!run)
        return std::nullopt;
    const std::optional<std::string> seen = waitForLine(run->stderrRead, line, 30000);
    const auto end = Clock::now();
    kill(run->pid, SIGKILL);
    waitpid(run->pid, nullptr, 0);
    close(run->stderrRead);
    if (!seen)
        return std::nullopt;
    return std::make_pair(std::chrono::duration<double>(end - begin).count(), *seen);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The peak resident memory of a process that has ended, in MB.
double reapPeakMegabytes(pid_t pid)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool displayAvailable(benchmark::State &state, Display display)
{
    if (display == Display::xvfb && !XvfbServer::shared().display()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return false;
    }
    return true;
}

// From exec to the first frame of the window; the process is then ended (it is our child). Each
// launch is followed by that of an empty Qt window of the size DEVEV's window had.
void BM_LaunchToFirstPaint(benchmark::State &state, Display display, Sheet sheet)
{
    if (!displayAvailable(state, display))
        return;
    std::vector<double> devev;
    std::vector<double> bare;
    for (auto _ : state) {
        DataFolder folder(sheet);
        const auto launchBegin = Clock::now();
        const auto launched
            = timeToLine(start(folder, display, {}), "DEVEV first paint", launchBegin);
        if (!launched) {
            state.SkipWithError("DEVEV could not be started or was never painted");
            return;
        }
        int width = 749;
        int height = 516;
        std::sscanf(launched->second.c_str(), "DEVEV first paint %dx%d", &width, &height);
        const auto floorBegin = Clock::now();
        const auto floor = timeToLine(
            spawn(BARE_QT_WINDOW, {std::to_string(width), std::to_string(height)}, {}, display),
            "BARE first paint", floorBegin);
        if (!floor) {
            state.SkipWithError("the empty Qt window could not be started or was never painted");
            return;
        }
        devev.push_back(launched->first);
        bare.push_back(floor->first);
        state.SetIterationTime(launched->first);
    }
    state.counters["bare_qt_ms"] = median(bare) * 1000;
    state.counters["ratio"] = median(devev) / median(bare);
}

// The peak resident memory of a whole launch-check run: launch, two seconds of the window, quit.
void BM_PeakResidentMemory(benchmark::State &state, Display display, Sheet sheet)
{
    if (!displayAvailable(state, display))
        return;
    double peak = 0;
    for (auto _ : state) {
        DataFolder folder(sheet);
        auto run = start(folder, display, {"--launch-check"});
        if (!run) {
            state.SkipWithError("DEVEV could not be started");
            return;
        }
        char buffer[512];
        while (read(run->stderrRead, buffer, sizeof buffer) > 0) { }
        close(run->stderrRead);
        peak = std::max(peak, reapPeakMegabytes(run->pid));
    }
    state.counters["peak_MB"] = peak;
}

BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, offscreen_empty, Display::offscreen, Sheet::empty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, offscreen_1000_lines, Display::offscreen, Sheet::mixed1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_empty, Display::xvfb, Sheet::empty)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_1000_lines, Display::xvfb, Sheet::mixed1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_1000_lines_kept, Display::xvfb, Sheet::keptMixed1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_unlisted_4GB_sheet, Display::xvfb, Sheet::unlisted4GB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_200MB_rates_cache, Display::xvfb,
                  Sheet::ratesCache200MB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LaunchToFirstPaint, xvfb_4MB_sheet_name, Display::xvfb, Sheet::name4MB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, offscreen_empty, Display::offscreen, Sheet::empty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, offscreen_1000_lines, Display::offscreen, Sheet::mixed1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, xvfb_empty, Display::xvfb, Sheet::empty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, xvfb_1000_lines, Display::xvfb, Sheet::mixed1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, xvfb_unlisted_4GB_sheet, Display::xvfb, Sheet::unlisted4GB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_PeakResidentMemory, xvfb_200MB_rates_cache, Display::xvfb,
                  Sheet::ratesCache200MB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
