#include "UpdateTestSupport.h"
#include "update/UpdateInstaller.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace devev {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
namespace Installer = UpdateInstaller;

// Starts a program by its full path, without a PATH search, and returns its process number or -1.
// An empty env passes on the test's own environment; otherwise the child gets exactly the listed
// entries. The caller has to reap the child.
pid_t spawn(const std::vector<std::string> &words, const std::vector<std::string> &env = {})
{
    std::vector<char *> argv;
    // The pointers borrow from the words, which stay alive until posix_spawn returns. The cast is
    // needed because its parameter type is not const.
    for (const auto &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(),
                      env.empty() ? environ : envp.data())
        != 0)
        return -1;
    return pid;
}

// Blocks until the child ends and reaps it. A child killed by a signal gives -1, which no normal
// exit status can equal.
int waitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void makeExecutable(const std::filesystem::path &path, const std::string &script)
{
    writeFile(path, script);
    ::chmod(path.c_str(), 0755);
}

// An application folder whose executable notes, when started, its arguments and DEVEV_*
// variables in "<folder>/started-<label>".
void makeApp(const std::filesystem::path &app, const std::string &label,
             const std::filesystem::path &records)
{
    // The note is written under a temporary name and then renamed, so a test that polls for the
    // final name cannot read half a note. Sorting gives the variables a fixed order to compare
    // with.
    makeExecutable(app / "Contents/MacOS/DEVEV",
                   "#!/bin/sh\n{ echo \"" + label + " $*\"; env | grep '^DEVEV_' | sort; } > '"
                       + (records / ("started-" + label + ".tmp")).string() + "'\nmv '"
                       + (records / ("started-" + label + ".tmp")).string() + "' '"
                       + (records / ("started-" + label)).string() + "'\n");
}

// One swap as the install road sets it up: an old and a new application beside each other, a
// staging folder holding the script, a recording launcher, and a stand-in `sleep` that notes its
// pauses and returns at once (the wait loop's real pauses are used only where a test needs them).
class Swap
{
public:
    // The default name holds a space and an apostrophe, so a path that the script failed to quote
    // would break the swap tests that use it.
    explicit Swap(const std::string &appsFolderName = "Team's Apps")
    {
        apps = folder / appsFolderName;
        updates = folder / "Updates";
        std::filesystem::create_directories(updates / "staging-1");
        makeApp(apps / "DEVEV.app", "old", folder.path());
        // Placed beside the installed application, so that moving it into place is a rename within
        // one folder.
        makeApp(apps / ".DEVEV-update-NEW.app", "new", folder.path());
        // Each call adds its argument as one line, so the record shows both how many pauses were
        // asked for and how long they were.
        makeExecutable(folder / "bin/sleep",
                       "#!/bin/sh\necho \"$1\" >> '" + (folder / "sleeps").string() + "'\n");
        // Adds one line per launch and then exits with LAUNCH_STATUS, which lets a test make
        // launches fail through the environment.
        makeExecutable(folder / "launcher", "#!/bin/sh\necho \"$*\" >> '"
                                                + (folder / "launches").string()
                                                + "'\nexit ${LAUNCH_STATUS:-0}\n");
        input.appPath = (apps / "DEVEV.app").string();
        input.siblingApp = (apps / ".DEVEV-update-NEW.app").string();
        // Not created here: the script has to make it by moving the old application aside.
        input.previousApp = (apps / ".DEVEV-previous-51-PREV.app").string();
        input.staging = (updates / "staging-1").string();
        input.fromBuild = 51;
        input.toBuild = 52;
        input.relaunchCommand = {(folder / "launcher").string()};
        input.resultPath = (updates / "last-update-result.json").string();
        input.logPath = (updates / "last-update.log").string();
    }

    std::filesystem::path script() const { return updates / "staging-1/update-helper.sh"; }

    // Writes the script and runs it under /bin/sh; the exit status.
    int run(bool realSleep = false, std::vector<std::string> extraEnv = {})
    {
        writeFile(script(), Installer::helperScript(input));
        std::vector<std::string> env
            = {"PATH=" + (realSleep ? "" : (folder / "bin").string() + ":") + "/usr/bin:/bin",
               "HOME=" + folder.path().string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return waitExit(spawn({"/bin/sh", script().string()}, env));
    }

    std::string result() const { return readFile(input.resultPath); }
    std::vector<std::string> lines(const std::string &name) const
    {
        std::vector<std::string> out;
        std::istringstream in(readFile(folder / name));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The log's notes without their time stamps.
    std::vector<std::string> notes() const
    {
        std::vector<std::string> out;
        // A stamped line has eight characters of time and a space, so "12:34:56 swapped" becomes
        // "swapped". Other lines are marked raw, which makes stray command output show up in a
        // comparison.
        for (const std::string &line : lines("Updates/last-update.log"))
            out.push_back(line.size() > 9 && line[2] == ':' ? line.substr(9) : "(raw) " + line);
        return out;
    }

    TempFolder folder;
    std::filesystem::path apps;
    std::filesystem::path updates;
    Installer::HelperScriptInput input;
};

TEST(SwapScript, TextAndQuoting)
{
    Installer::HelperScriptInput input;
    input.pid = 4242;
    input.appPath = "/Users/me/Team's Apps/DEVEV.app";
    // Inside single quotes the shell expands neither the variable nor the backticks, so the text
    // has to appear unchanged in the script.
    input.siblingApp = "/a/$HOME/`x`/\"q\"";
    input.relaunchArguments = {"--flag", "it's"};
    const std::string text = Installer::helperScript(input);
    // An apostrophe cannot be escaped within single quotes, so the quoting closes, adds an escaped
    // apostrophe and opens again.
    EXPECT_TRUE(text.starts_with("#!/bin/sh\n# DEVEV update helper (generated by the app; deletes "
                                 "itself with the staging folder).\nPID=4242\nAPP='/Users/me/"
                                 "Team'\\''s Apps/DEVEV.app'\nNEW='/a/$HOME/`x`/\"q\"'\n"));
    EXPECT_TRUE(text.ends_with("relaunch \"$APP\"\nexit 0"));
    EXPECT_NE(text.find("\nFROM=0\nTO=0\n"), std::string::npos);
    // The application path is passed as the first argument of the function, ahead of the relaunch
    // arguments. The second function differs by the -n that asks for a new instance.
    EXPECT_NE(text.find("\nlaunch() { 'devev_open' \"$1\" '--flag' 'it'\\''s' >/dev/null 2>&1; }\n"
                        "launch_new() { 'devev_open' '-n' \"$1\" '--flag' 'it'\\''s' >/dev/null "
                        "2>&1; }\n"),
              std::string::npos);
    // The default limit is 3000 ticks; with pauses of 0.2 seconds the script waits about ten
    // minutes.
    EXPECT_NE(text.find("if [ \"$i\" -ge 3000 ]; then"), std::string::npos);
    EXPECT_EQ(Installer::shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(Installer::shellQuote(""), "''");
}

TEST(SwapScript, WrittenForTheOwnerOnly)
{
    TempFolder folder;
    const auto script = Installer::writeHelperScript(folder.path(), "#!/bin/sh\nexit 0");
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, folder / "update-helper.sh");
    EXPECT_EQ(readFile(*script), "#!/bin/sh\nexit 0");
    struct stat status;
    ::stat(script->c_str(), &status);
    // The execute bit is not needed because the script is handed to /bin/sh as an argument.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(Installer::writeHelperScript(folder / "missing", "x"));
}

TEST(SwapScript, NewInstanceCommand)
{
    using Words = std::vector<std::string>;
    // The option is added for the built-in launcher alone, directly after its name, and not a
    // second time when it is already there. Other commands and an empty one come back unchanged.
    const std::vector<std::pair<Words, Words>> rows = {
        {{"devev_open"}, {"devev_open", "-n"}},
        {{"devev_open", "--env", "DEVEV_X=1"}, {"devev_open", "-n", "--env", "DEVEV_X=1"}},
        {{"devev_open", "-n", "--env", "DEVEV_X=1"}, {"devev_open", "-n", "--env", "DEVEV_X=1"}},
        {{}, {}},
        {{"/usr/bin/xdg-open"}, {"/usr/bin/xdg-open"}},
    };
    for (const auto &[command, expected] : rows)
        EXPECT_EQ(Installer::newInstanceCommand(command), expected);
}

TEST(SwapScript, InstallsOnceTheApplicationHasQuit)
{
    Swap swap;
    const pid_t app = spawn({"/bin/sleep", "30"});
    ASSERT_GT(app, 0);
    swap.input.pid = app;
    writeFile(swap.script(), Installer::helperScript(swap.input));
    // Started without an environment list, so it inherits the test's own and pauses with the real
    // sleep.
    const pid_t script = spawn({"/bin/sh", swap.script().string()});
    // The application quits while the script waits for it.
    ::kill(app, SIGTERM);
    ::waitpid(app, nullptr, 0);
    // The application was reaped first because a dead child keeps its process number until then,
    // and the script could go on seeing it as running.
    EXPECT_EQ(waitExit(script), 0);

    EXPECT_EQ(swap.result(),
              "{\"outcome\":\"installed\",\"from\":51,\"to\":52,\"reason\":\"none\"}\n");
    EXPECT_FALSE(std::filesystem::exists(swap.input.resultPath + ".tmp"));
    EXPECT_TRUE(readFile(swap.apps / "DEVEV.app/Contents/MacOS/DEVEV").find("new")
                != std::string::npos);
    // The script leaves the old application under its new name even after a successful relaunch,
    // so a way back remains on disk.
    EXPECT_TRUE(readFile(swap.input.previousApp + "/Contents/MacOS/DEVEV").find("old")
                != std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(swap.input.siblingApp));
    // The staging folder holds the running script itself, so the script deletes its own file
    // before it ends.
    EXPECT_FALSE(std::filesystem::exists(swap.input.staging));
    EXPECT_EQ(swap.lines("launches"), std::vector<std::string>{swap.input.appPath});
    EXPECT_EQ(swap.notes(),
              (std::vector<std::string>{
                  "waiting for DEVEV to quit", "staged sibling: " + swap.input.siblingApp,
                  "swapped; previous version kept at " + swap.input.previousApp
                      + " until the new one launches",
                  "result: installed (none)", "relaunched (attempt 1)"}));
}

TEST(SwapScript, GivesUpWhenTheApplicationDoesNotQuit)
{
    Swap swap;
    const pid_t app = spawn({"/bin/sleep", "30"});
    swap.input.pid = app;
    // Three ticks make two pauses, as the record below shows: the third tick ends the wait instead
    // of pausing again.
    swap.input.waitTicks = 3;
    EXPECT_EQ(swap.run(), 1);
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);

    EXPECT_EQ(swap.result(),
              "{\"outcome\":\"timeout\",\"from\":51,\"to\":52,\"reason\":\"quit_timeout\"}\n");
    EXPECT_EQ(swap.lines("sleeps"), (std::vector<std::string>{"0.2", "0.2"}));
    EXPECT_TRUE(readFile(swap.apps / "DEVEV.app/Contents/MacOS/DEVEV").find("old")
                != std::string::npos);
    // A timeout discards the prepared copy and the staging folder, while the old application stays
    // in place. Nothing is launched, since the old application is still running.
    EXPECT_FALSE(std::filesystem::exists(swap.input.siblingApp));
    EXPECT_FALSE(std::filesystem::exists(swap.input.staging));
    EXPECT_FALSE(std::filesystem::exists(swap.folder / "launches"));
}

TEST(SwapScript, RelaunchFailuresAreNotedAndDoNotChangeTheStatus)
{
    Swap swap;
    // A child that has ended and been reaped gives a process number with nothing behind it, so the
    // script has no quit to wait for.
    const pid_t gone = spawn({"/bin/true"});
    waitExit(gone);
    swap.input.pid = gone;
    EXPECT_EQ(swap.run(false, {"LAUNCH_STATUS=1"}), 0);
    // No pause of 0.2 seconds appears, which shows that the wait for the application ended at
    // once; the three pauses belong to the failed launch attempts.
    EXPECT_EQ(swap.lines("sleeps"), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(swap.lines("launches").size(), 4u) << "three tries, then one as a new instance";
    const auto notes = swap.notes();
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(notes.end() - 4, notes.end()),
              (std::vector<std::string>{"open failed (attempt 1)", "open failed (attempt 2)",
                                        "open failed (attempt 3)", "could not relaunch DEVEV"}));
    // The swap was complete before the launches failed, so the result still says installed and the
    // script exits with 0.
    EXPECT_EQ(swap.result(),
              "{\"outcome\":\"installed\",\"from\":51,\"to\":52,\"reason\":\"none\"}\n");
}

TEST(SwapScript, BuiltInLauncherStartsAFreshCopy)
{
    Swap swap;
    const pid_t gone = spawn({"/bin/true"});
    waitExit(gone);
    swap.input.pid = gone;
    // The values hold a space and an apostrophe, so they arrive whole only if they are quoted in
    // the script.
    swap.input.relaunchCommand = {"devev_open", "-n",
                                  "--env",      "DEVEV_DATA_DIR=/data dir/x",
                                  "--env",      "DEVEV_UPDATE_FEED=file:///f'eed"};
    swap.input.relaunchArguments = {"--launch-check"};
    // These two variables must not reach the new copy as they are: the first has to vanish and the
    // second has to give way to the value from the command.
    EXPECT_EQ(swap.run(false, {"DEVEV_LEAKED=1", "DEVEV_DATA_DIR=/old"}), 0);
    // The copy runs detached; wait for its note.
    const auto started = swap.folder / "started-new";
    // Waits up to five seconds, 500 rounds of 10 milliseconds. If the note does not come, the
    // comparison below reports it.
    for (int i = 0; i < 500 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(started),
              "new --launch-check\nDEVEV_DATA_DIR=/data dir/x\nDEVEV_UPDATE_FEED=file:///f'eed\n");
    EXPECT_EQ(swap.notes().back(), "relaunched (attempt 1)");
}

TEST(SwapScript, BuiltInLauncherRefusesOtherVariablesAndMissingPrograms)
{
    // The first name lacks the DEVEV_ prefix, the second has the prefix but also a semicolon, and
    // the third command uses an option the launcher does not know.
    const std::vector<std::pair<const char *, std::vector<std::string>>> rows = {
        {"other variable", {"devev_open", "--env", "PATH=/tmp"}},
        {"bad name", {"devev_open", "--env", "DEVEV_X;rm=1"}},
        {"unknown option", {"devev_open", "-a", "Other"}},
    };
    for (const auto &[name, command] : rows) {
        // A swap uses up the prepared copy and the staging folder, so each row needs a fixture of
        // its own.
        Swap swap;
        const pid_t gone = spawn({"/bin/true"});
        waitExit(gone);
        swap.input.pid = gone;
        swap.input.relaunchCommand = command;
        EXPECT_EQ(swap.run(), 0) << name;
        EXPECT_EQ(swap.notes().back(), "could not relaunch DEVEV") << name;
    }
    Swap missing;
    const pid_t gone = spawn({"/bin/true"});
    waitExit(gone);
    missing.input.pid = gone;
    missing.input.relaunchCommand = {"devev_open"};
    // The executable is removed before the swap, which still succeeds because it moves whole
    // folders; the loss shows at launch.
    std::filesystem::remove(missing.apps / ".DEVEV-update-NEW.app/Contents/MacOS/DEVEV");
    EXPECT_EQ(missing.run(), 0);
    EXPECT_EQ(missing.notes().back(), "could not relaunch DEVEV");
}

TEST(SwapScript, HelperStartsDetachedWithACleanSlate)
{
    TempFolder folder;
    // Things the helper must not inherit: an ignored signal and an open descriptor.
    const int leaked = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    // Numbers 0 to 2 are the standard streams, which the helper has in any case, so finding one of
    // them open would prove nothing.
    ASSERT_GE(leaked, 3);
    struct sigaction ignore = {}, previous = {};
    // An ignored signal stays ignored across exec, unlike one with a handler, so the launcher has
    // to reset it explicitly.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &previous);
    const auto report = folder / "report";
    // Field 6 of the stat line is the session number, and it equals the process number only for a
    // session leader. The report is renamed into place when complete, since its appearance is what
    // the test waits for.
    writeFile(folder / "helper.sh",
              "{ set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo own-session\n"
              "  [ -e /proc/$$/fd/"
                  + std::to_string(leaked)
                  + " ] || echo no-leak\n"
                    "  sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status\n"
                    "  [ -t 0 ] || readlink /proc/$$/fd/0; } > '"
                  + report.string() + ".tmp'\nmv '" + report.string() + ".tmp' '" + report.string()
                  + "'\n");
    // The ignored signal and the open descriptor must still be in force during this call. Both are
    // undone before the assertion, so a failure here does not leave them behind for later tests.
    const auto launched = Installer::launchHelper(folder / "helper.sh");
    ::sigaction(SIGTERM, &previous, nullptr);
    ::close(leaked);
    ASSERT_TRUE(launched);
    // The helper runs on its own; wait for its report.
    for (int i = 0; i < 500 && !std::filesystem::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream lines(readFile(report));
    std::string session, leak, ignored, input;
    // The checks print in a fixed order, one line each. A failed check prints nothing and shifts
    // the later lines up, so the first mismatch is the one to look at.
    std::getline(lines, session);
    std::getline(lines, leak);
    std::getline(lines, ignored);
    std::getline(lines, input);
    EXPECT_EQ(session, "own-session");
    EXPECT_EQ(leak, "no-leak");
    ASSERT_FALSE(ignored.empty());
    // The mask is hexadecimal and signal n is bit n - 1, so SIGTERM, number 15, is the bit 0x4000.
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGTERM - 1)), 0u)
        << "SIGTERM still ignored: " << ignored;
    EXPECT_EQ(input, "/dev/null");
}

TEST(SwapScript, MoveAsideFailureAsAnUnprivilegedUser)
{
    // Root can write to folders whatever their mode, so the failure has to be provoked by running
    // the script as another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to the user nobody";
    // A trial run: the first part catches a missing setpriv, the second a system that does not let
    // it switch users.
    if (spawn({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"})
            < 0
        || waitExit(spawn({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           "/bin/true"}))
               != 0)
        GTEST_SKIP() << "setpriv cannot switch to the user nobody here";
    Swap swap("Apps");
    const pid_t gone = spawn({"/bin/true"});
    waitExit(gone);
    swap.input.pid = gone;
    // nobody may read everything and write the updates folder and the records, but not the
    // application's folder.
    ::chmod(swap.folder.path().c_str(), 0777);
    ::chmod(swap.updates.c_str(), 0777);
    ::chmod(swap.apps.c_str(), 0755);
    writeFile(swap.script(), Installer::helperScript(swap.input));
    // The move must fail because renaming an entry needs write permission on the folder that holds
    // it, and the applications folder belongs to root with mode 0755.
    const int status
        = waitExit(spawn({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "/bin/sh", swap.script().string()},
                         {"PATH=" + (swap.folder / "bin").string() + ":/usr/bin:/bin"}));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(swap.result(),
              "{\"outcome\":\"failed\",\"from\":51,\"to\":52,\"reason\":\"move_old_failed\"}\n");
    EXPECT_TRUE(readFile(swap.apps / "DEVEV.app/Contents/MacOS/DEVEV").find("old")
                != std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(swap.input.siblingApp)) << "nobody cannot delete it either";
    // The first move did not happen, so there is no renamed copy to restore and the old
    // application is still in its place.
    EXPECT_FALSE(std::filesystem::exists(swap.input.previousApp));
    // The old application is started again, unlike after a timeout, because here it had already
    // quit.
    EXPECT_EQ(swap.lines("launches"), std::vector<std::string>{swap.input.appPath});
    const auto notes = swap.notes();
    EXPECT_NE(
        std::find(notes.begin(), notes.end(), "could not move the old app aside; nothing changed"),
        notes.end());
}

} // namespace
} // namespace devev
