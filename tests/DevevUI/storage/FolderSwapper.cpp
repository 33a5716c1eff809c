/*
 * Starts a separate program that swaps a folder entry with a link, and steers it through one block
 * of shared memory. The constructor opens the folder, maps the memory, spawns the program and
 * waits until it reports that it holds. swap() and hold() then store a command and poll the shared
 * atomics until they show it was carried out. A failed step leaves its message in failure_ and no
 * running process, so that later swap() and hold() calls return at once. The destructor stops and
 * reaps the program before it unmaps the memory.
 */
#include "FolderSwapper.h"

#include "TrashTestSupport.h"
#include "swapper/FolderSwapping.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

extern char **environ;

namespace devev::testing {

FolderSwapper::FolderSwapper(const QString &folder, const QString &name, const QString &linkTarget)
    : name_(name)
    , anotherAccount_(::geteuid() == 0)
{
    auto failed
        = [this](const char *what) { failure_ = std::string(what) + ": " + std::strerror(errno); };
    folder_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        failed("cannot open the folder");
        return;
    }
    // A folder shared with another account: it may rename and replace what stands in it.
    if (anotherAccount_ && ::fchmod(folder_, 0777) != 0) {
        failed("cannot share the folder");
        return;
    }
    memory_ = ::memfd_create("folder-swapping", MFD_CLOEXEC);
    // A new memory file has no length: without the ftruncate, the first write through the mapping
    // would raise SIGBUS.
    if (memory_ < 0 || ::ftruncate(memory_, sizeof(FolderSwapping)) != 0) {
        failed("no memory file");
        return;
    }
    void *memory
        = ::mmap(nullptr, sizeof(FolderSwapping), PROT_READ | PROT_WRITE, MAP_SHARED, memory_, 0);
    if (memory == MAP_FAILED) {
        failed("cannot map the memory file");
        return;
    }
    // Built before the program starts, so that it finds the atomics initialised. A non-null
    // shared_ also tells the destructor that there is a mapping to undo.
    shared_ = new (memory) FolderSwapping;

    // Started, not forked: the program shares no memory with the tests, whose every write would
    // otherwise copy a page for as long as it runs.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the program descriptors at fixed numbers and without close-on-exec; the originals
    // close when it is executed.
    posix_spawn_file_actions_adddup2(&actions, folder_, folderSwappingFolder);
    posix_spawn_file_actions_adddup2(&actions, memory_, folderSwappingMemory);
    // Named variables, because `arguments` holds only pointers into them and they must live until
    // posix_spawn returns.
    const QByteArray program = DEVEV_FOLDER_SWAPPER;
    const QByteArray entry = QFile::encodeName(name);
    const QByteArray link = QFile::encodeName(linkName());
    const QByteArray target = QFile::encodeName(linkTarget);
    const QByteArray account = anotherAccount_ ? QByteArray::number(anotherAccount) : "-";
    char *arguments[]
        = {const_cast<char *>(program.constData()), const_cast<char *>(entry.constData()),
           const_cast<char *>(link.constData()),    const_cast<char *>(target.constData()),
           const_cast<char *>(account.constData()), nullptr};
    const int error
        = ::posix_spawn(&process_, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        process_ = -1;
        // posix_spawn returns its error instead of setting errno, which is where failed() looks.
        errno = error;
        failed("cannot start " DEVEV_FOLDER_SWAPPER);
        return;
    }
    awaitAnswer([this] { return shared_->holding.load(); });
}

FolderSwapper::~FolderSwapper()
{
    if (process_ > 0) {
        shared_->command = FolderSwapping::stop;
        ::waitpid(process_, nullptr, 0);
    }
    if (shared_) {
        shared_->~FolderSwapping();
        ::munmap(shared_, sizeof(FolderSwapping));
    }
    for (const int fd : {memory_, folder_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString FolderSwapper::linkName() const
{
    return QStringLiteral(".swap-") + name_;
}

template<class Answered>
bool FolderSwapper::awaitAnswer(Answered answered)
{
    while (!answered()) {
        int status = 0;
        // WNOHANG makes this a poll. Once the program is reaped its id may be given to another
        // process, so process_ is reset and the destructor waits for nothing.
        if (process_ > 0 && ::waitpid(process_, &status, WNOHANG) == process_) {
            process_ = -1;
            const int error = shared_->startError.load();
            failure_ = error != 0 ? std::string("the swapping program could not start: ")
                                        + std::strerror(error)
                                  : std::string("the swapping program ended unasked");
            return false;
        }
        if (process_ <= 0)
            return false;
        ::sched_yield();
    }
    return true;
}

void FolderSwapper::swap()
{
    if (process_ <= 0)
        return;
    // Read before the command is given, so that only a later attempt counts as the answer: with 5
    // swaps done, the wait ends at 6, or at one more refusal.
    const long swapped = shared_->swaps.load();
    const long refused = shared_->refused.load();
    shared_->command = FolderSwapping::swap;
    // A refused swap answers too: the caller is told of it, rather than waiting for ever.
    awaitAnswer(
        [&] { return shared_->swaps.load() > swapped || shared_->refused.load() > refused; });
}

void FolderSwapper::hold()
{
    if (process_ <= 0)
        return;
    shared_->command = FolderSwapping::hold;
    awaitAnswer([this] { return shared_->holding.load(); });
}

long FolderSwapper::swaps() const
{
    // Without a mapping, after an early failure in the constructor, the count is 0.
    return shared_ ? shared_->swaps.load() : 0;
}

long FolderSwapper::refusedSwaps() const
{
    return shared_ ? shared_->refused.load() : 0;
}

int FolderSwapper::lastRefusal() const
{
    return shared_ ? shared_->lastRefusal.load() : 0;
}

} // namespace devev::testing
