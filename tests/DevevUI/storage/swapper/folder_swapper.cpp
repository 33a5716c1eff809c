// Another account racing the storage tests in a folder they share:
//   folder_swapper ENTRY LINK TARGET ACCOUNT
// plants the link LINK to TARGET beside the entry ENTRY of the folder it is given (descriptor 3),
// then swaps the two with renameat2's RENAME_EXCHANGE whenever the memory file it is given
// (descriptor 4, a FolderSwapping) says so, one swap after another. When told to hold or to stop,
// it puts the entry back at its name first. With an ACCOUNT other than "-", it runs as that account
// (a user and group number), which the tests, as root, make it.
#include "FolderSwapping.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using devev::testing::FolderSwapping;

// Ends without the sanitizers' exit checks: a process whose account changed may not look at
// itself the way they do.
[[noreturn]] void end(int status)
{
    ::_exit(status);
}

[[noreturn]] void failToStart(FolderSwapping &shared)
{
    shared.startError = errno;
    end(1);
}

bool becomeAccount(const char *account)
{
    if (std::string(account) == "-")
        return true;
    const auto id = static_cast<uid_t>(std::strtoul(account, nullptr, 10));
    return ::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0
           && ::setresuid(id, id, id) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        end(2);
    void *memory = ::mmap(nullptr, sizeof(FolderSwapping), PROT_READ | PROT_WRITE, MAP_SHARED,
                          devev::testing::folderSwappingMemory, 0);
    if (memory == MAP_FAILED)
        end(2);
    auto &shared = *static_cast<FolderSwapping *>(memory);
    const int folder = devev::testing::folderSwappingFolder;
    const char *entry = argv[1];
    const char *link = argv[2];
    if (!becomeAccount(argv[4]))
        failToStart(shared);
    // Not left swapping when the tests end unasked (asked after the account changed, which
    // clears it).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failToStart(shared);
    if (::symlinkat(argv[3], folder, link) != 0)
        failToStart(shared);

    bool linkAtName = false;
    auto exchange = [&] {
        if (::renameat2(folder, entry, folder, link, RENAME_EXCHANGE) == 0) {
            linkAtName = !linkAtName;
            ++shared.swaps;
            return;
        }
        shared.lastRefusal = errno;
        ++shared.refused;
    };
    for (;;) {
        const int command = shared.command.load();
        if (command == FolderSwapping::swap) {
            exchange();
            continue;
        }
        if (linkAtName)
            exchange();
        if (command == FolderSwapping::stop) {
            if (!linkAtName)
                ::unlinkat(folder, link, 0);
            end(0);
        }
        shared.holding = true;
        while (shared.command.load() == FolderSwapping::hold)
            ::sched_yield();
        shared.holding = false;
    }
}
