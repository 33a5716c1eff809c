/*
 * Starts the external programs an update needs, in two ways. One runs a tool to its end within a
 * time limit and gathers what it prints; the other starts a shell script and leaves it running on
 * its own. Both build their child's setup from the same spawn helper, so the child begins with
 * clean signal handling and no descriptor beyond the standard three. Random identifiers for file
 * and folder names are made here too.
 */
#include "update/UpdateCrypto.h"
#include "update/UpdateInstaller.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace devev::UpdateInstaller {

namespace {

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
        // The child starts with default signal handling and nothing blocked, whatever this
        // process has set up.
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // Closes every descriptor above the standard three; the last action, after the dup2s that
    // read from them.
    void closeTheRest() { posix_spawn_file_actions_addclosefrom_np(&actions, 3); }

    // Each call replaces the whole flag set, so the two signal flags are always added here;
    // without them the signal sets stored by the constructor would have no effect.
    void setFlags(short extra)
    {
        posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF
                                                                 | POSIX_SPAWN_SETSIGMASK | extra));
    }
};

// The result only borrows the characters of the strings passed in, so both must outlive the spawn
// call and stay unchanged until then. The closing null pointer is how the child finds the end of
// its arguments.
std::vector<char *> argumentVector(const std::string &executable,
                                   const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(executable.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Reaps the child and folds its end into one number: exit code 3 gives 3, death by signal 9 gives
// 128 + 9 = 137, and a failed wait gives -1. A wait interrupted by a signal is simply repeated.
int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

std::string newUUID()
{
    std::string raw = updatecrypto::randomBytes(16);
    // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xAB becomes
    // 0x4B here, and 0xFF becomes 0xBF on the next line.
    raw[6] = static_cast<char>((raw[6] & 0x0F) | 0x40);
    raw[8] = static_cast<char>((raw[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uuid;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid += '-';
        const auto byte = static_cast<unsigned char>(raw[i]);
        uuid += hex[byte >> 4];
        uuid += hex[byte & 0xF];
    }
    return uuid;
}

ToolResult run(const std::string &executable, const std::vector<std::string> &arguments,
               std::chrono::milliseconds timeLimit)
{
    int pipeEnds[2];
    // Close-on-exec keeps the pipe out of other children this process starts meanwhile; the copies
    // made by dup2 below lose that flag and stay open in the tool.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    SpawnSetup setup;
    // A group of its own, so that a tool out of time goes together with anything it started.
    setup.setFlags(POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child itself, which is what lets the kill below
    // address it as -pid.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], 2);
    setup.closeTheRest();
    auto argv = argumentVector(executable, arguments);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return {};
    }

    ToolResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    bool outOfTime = false;
    char buffer[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outOfTime = true;
            break;
        }
        pollfd watch{pipeEnds[0], POLLIN, 0};
        // The wait is cut to 60000 ms so that a long limit fits poll's int; the loop then measures
        // the time left again.
        const int ready
            = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the output, seen once no process holds the write end any more; this
        // process closed its own copy right after the spawn.
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (outOfTime)
        ::kill(-pid, SIGKILL);
    const int status = waitFor(pid);
    // A tool killed for running out of time would otherwise report 137; -1 replaces that, while
    // the output read so far is kept.
    result.status = outOfTime ? -1 : status;
    return result;
}

Expected<bool, UpdateError> launchHelper(const std::filesystem::path &script)
{
    SpawnSetup setup;
    // A session of its own detaches the script from this process's session and terminal. It isn't
    // waited for, so success means only that the shell was started.
    setup.setFlags(POSIX_SPAWN_SETSID);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                         fd == 0 ? O_RDONLY : O_WRONLY, 0);
    setup.closeTheRest();
    const std::string shell = "/bin/sh";
    const std::vector<std::string> arguments = {script.string()}; // argv points into it
    auto argv = argumentVector(shell, arguments);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
    // posix_spawn returns the error number itself, so the text is made from that and not from
    // errno.
    if (spawned != 0)
        return fail(UpdateError::file(std::strerror(spawned)));
    return true;
}

} // namespace devev::UpdateInstaller
