// A second launch of the built DEVEV program while the first runs on the same data folder, as a
// user meets it: the first instance's window is minimized under a window manager, the second
// launch asks the first for its window and ends; measured from the second launch's exec to the
// window being shown and active again (the goal: within a second). "second_ends_ms" is the
// median time until the second launch has ended.
//
// Each run has a fresh home, data folder and temporary folder, without the network: the usual
// place is the login session's runtime folder; the second variant has none, and finds a file
// where the socket's folder in the temporary folder would be, so that both launches use the
// socket's other place. Needs Xvfb, openbox, xdotool
// and xwininfo; skipped without them.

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Place { usual, fileInTheWay };

bool installed(const char *tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program with the environment's variables and the given ones; its standard error on a
// pipe when asked (the read end given), else with its output to /dev/null.
std::optional<std::pair<pid_t, int>> spawn(const std::vector<std::string> &args,
                                           const std::vector<std::string> &variables,
                                           bool readStderr)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string pair(*entry);
        if (pair.rfind("QT_QPA_PLATFORM=", 0) != 0 && pair.rfind("XDG_RUNTIME_DIR=", 0) != 0
            && pair.rfind("XDG_CACHE_HOME=", 0) != 0 && pair.rfind("HOME=", 0) != 0)
            env.push_back(pair);
    }
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = args;
    std::vector<char *> argv;
    for (std::string &arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (readStderr && pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readStderr)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed
        = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (readStderr)
        close(fds[1]);
    if (failed != 0) {
        if (readStderr)
            close(fds[0]);
        return std::nullopt;
    }
    return std::make_pair(pid, fds[0]);
}

// Reads from the descriptor until a line beginning with `start` has arrived whole.
bool waitForLine(int fd, const std::string &start, std::chrono::milliseconds limit)
{
    std::string seen;
    const auto deadline = Clock::now() + limit;
    char buffer[512];
    for (;;) {
        const std::size_t at = seen.find(start);
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos)
            return true;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                  .count();
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
}

// Waits up to the limit for the condition, asking every few milliseconds.
template<typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A shell command's status is 0.
bool succeeds(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// A shell command's first line of output.
std::string firstLine(const std::string &command)
{
    std::string line;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        if (std::fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// One Xvfb server, on a display it chooses, with openbox managing it, for the whole program.
class Desktop
{
public:
    static Desktop &shared()
    {
        static Desktop desktop;
        return desktop;
    }
    const std::optional<std::string> &display() const { return display_; }
    ~Desktop()
    {
        for (pid_t pid : {windowManager_, server_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

private:
    Desktop()
    {
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo"})
            if (!installed(tool))
                return;
        char name[] = "/tmp/devev-bench-desktop-XXXXXX";
        if (!mkdtemp(name))
            return;
        work_ = name;
        const auto server = startXvfb(30000);
        if (!server)
            return;
        server_ = server->pid;
        const std::string display = server->display;
        const fs::path ready = work_ / "wm-ready";
        const auto manager = spawn({"openbox", "--startup", "touch " + ready.string()},
                                   {"DISPLAY=" + display}, false);
        if (!manager)
            return;
        windowManager_ = manager->first;
        if (waitUntil([&] { return fs::exists(ready); }, 30s))
            display_ = display;
    }

    fs::path work_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::optional<std::string> display_;
};

// Whether the process listens on a socket of the file system: its answer to a second launch.
bool listens(pid_t pid)
{
    std::vector<std::string> inodes;
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto it = fs::directory_iterator(fds, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string target = fs::read_symlink(it->path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0)
            inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char flags[16] = {};
        char inode[32] = {};
        char path[512] = {};
        // Num RefCount Protocol Flags Type St Inode Path
        if (std::sscanf(line.c_str(), "%*s %*s %*s %15s %*s %*s %31s %511s", flags, inode, path)
                == 3
            && std::string(flags) == "00010000"
            && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The folders of one run, removed afterwards.
class Folders
{
public:
    explicit Folders(Place place)
        : place_(place)
    {
        char name[] = "/tmp/devev-bench-reopen-XXXXXX";
        if (!mkdtemp(name))
            return;
        root_ = name;
        for (const char *folder : {"home", "data", "tmp", "runtime"})
            fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        if (place == Place::fileInTheWay)
            std::ofstream(root_ / "tmp" / ("devev-" + std::to_string(getuid())));
    }
    ~Folders()
    {
        std::error_code ignored;
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }
    bool made() const { return !root_.empty(); }
    std::vector<std::string> variables(const std::string &display) const
    {
        std::vector<std::string> variables{"DISPLAY=" + display,
                                           "HOME=" + (root_ / "home").string(),
                                           "DEVEV_DATA_DIR=" + (root_ / "data").string(),
                                           "DEVEV_OFFLINE=1",
                                           "DEVEV_LAUNCH_TRACE=1",
                                           "TMPDIR=" + (root_ / "tmp").string()};
        if (place_ == Place::usual)
            variables.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        return variables;
    }

private:
    Place place_;
    fs::path root_;
};

void BM_ReopenBringsTheWindowForward(benchmark::State &state, Place place)
{
    const std::optional<std::string> &display = Desktop::shared().display();
    if (!display) {
        state.SkipWithError("Xvfb, openbox, xdotool or xwininfo is missing or did not start");
        return;
    }
    const std::string on = "DISPLAY=" + *display + " ";
    std::vector<double> ends;
    for (auto _ : state) {
        Folders folders(place);
        if (!folders.made()) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const auto variables = folders.variables(*display);
        const auto first = spawn({DEVEV_EXECUTABLE}, variables, true);
        if (!first) {
            state.SkipWithError("DEVEV could not be started");
            return;
        }
        const auto stop = [&first] {
            kill(first->first, SIGTERM);
            waitpid(first->first, nullptr, 0);
            close(first->second);
        };
        const bool painted = waitForLine(first->second, "DEVEV first paint", 30s);
        const std::string window
            = painted ? firstLine(on + "xdotool search --sync --onlyvisible --pid "
                                  + std::to_string(first->first) + " --name '^DEVEV$'")
                      : std::string();
        if (window.empty() || !waitUntil([&] { return listens(first->first); }, 30s)
            || !succeeds(on + "xdotool windowminimize --sync " + window)) {
            stop();
            state.SkipWithError("the first instance showed no window or never listened");
            return;
        }
        const std::string forward = on + "xwininfo -id " + window
                                    + " | grep -q 'Map State: IsViewable' && [ \"$(" + on
                                    + "xdotool getactivewindow)\" = " + window + " ]";

        const auto begin = Clock::now();
        const auto second = spawn({DEVEV_EXECUTABLE}, variables, false);
        std::optional<double> ended;
        const auto secondEnded = [&] {
            if (!ended && second && waitpid(second->first, nullptr, WNOHANG) == second->first)
                ended = std::chrono::duration<double>(Clock::now() - begin).count();
            return ended.has_value();
        };
        const bool shown = second
                           && waitUntil(
                               [&] {
                                   secondEnded();
                                   return succeeds(forward);
                               },
                               10s);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        if (second && !waitUntil(secondEnded, 30s)) {
            kill(second->first, SIGKILL);
            waitpid(second->first, nullptr, 0);
        }
        stop();
        if (!shown) {
            state.SkipWithError("the window did not come forward");
            return;
        }
        ends.push_back(ended.value_or(seconds));
        state.SetIterationTime(seconds);
    }
    state.counters["second_ends_ms"] = median(ends) * 1000;
}

BENCHMARK_CAPTURE(BM_ReopenBringsTheWindowForward, usual_place, Place::usual)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_ReopenBringsTheWindowForward, file_in_the_way, Place::fileInTheWay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

BENCHMARK_MAIN();
