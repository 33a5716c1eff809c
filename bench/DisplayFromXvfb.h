#pragma once

#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// The display an Xvfb started with "-displayfd <fd>" chose, read from the other end of that pipe
// (which this closes): ":<number>", or nothing when the server said nothing in time.
inline std::optional<std::string> displayFromXvfb(int readEnd, int timeoutMilliseconds)
{
    std::string number;
    char c;
    pollfd waiting{readEnd, POLLIN, 0};
    while (poll(&waiting, 1, timeoutMilliseconds) > 0 && read(readEnd, &c, 1) == 1 && c != '\n')
        number += c;
    close(readEnd);
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}

struct StartedXvfb
{
    pid_t pid;
    std::string display;
};

// An Xvfb of 1280x800 on a display it chooses, its standard error to /dev/null: its process and
// display, or nothing when it did not start or named no display in time. Without -noreset the
// server resets itself whenever its last client goes, which is after every measured launch; the
// next launch would wait some 30 ms for the reset to end.
inline std::optional<StartedXvfb> startXvfb(int timeoutMilliseconds)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                  "-screen",   "0",          "1280x800x24",
                                  "-nolisten", "tcp",        "-noreset"};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::optional<std::string> display = displayFromXvfb(fds[0], timeoutMilliseconds);
    if (!display) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return StartedXvfb{pid, *display};
}
