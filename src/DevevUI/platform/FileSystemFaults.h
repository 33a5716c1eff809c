#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

// Faults of the file system and of the process, brought about by tests at the one place every
// change the application makes to its files passes: a file system that refuses the flags of
// renameat2 (network file systems, many FUSE ones), one that keeps modification times to whole
// seconds (ext3, ext2 with small inodes, FAT with two), and the process ending at one of its
// changes. The application never installs any; without them each call below does what the
// system call does.
namespace devev::platform {

struct FileSystemFaults
{
    // renameat2 with RENAME_NOREPLACE or RENAME_EXCHANGE fails with EINVAL.
    bool refusesRenameFlags = false;
    // Modification times of the files written are kept to this many seconds; 0: as the disk has
    // them.
    int timestampSeconds = 0;
    // The process ends just before its change number `endsBeforeChange` (a creation, write,
    // sync, rename, link or removal, counted from 1 since the faults were installed): neither that
    // change nor any later one reaches the disk, and each fails with EIO.
    std::optional<long> endsBeforeChange;
    // Called on the thread making it just before each change is counted (with its number): another
    // program acting at that very moment, between two steps of a write. It must not change files
    // through the calls below.
    std::function<void(long change)> beforeChange;

    std::atomic<long> changesMade = 0;
    std::atomic<bool> ended = false;
};

// Installs the faults for the whole process while it lives (storage may work on other threads).
// One at a time.
class ScopedFileSystemFaults
{
public:
    explicit ScopedFileSystemFaults(FileSystemFaults &faults);
    ~ScopedFileSystemFaults();
    ScopedFileSystemFaults(const ScopedFileSystemFaults &) = delete;
    ScopedFileSystemFaults &operator=(const ScopedFileSystemFaults &) = delete;
};

namespace faults {

// Whether the change about to be made may reach the disk; when not, errno is EIO and the caller
// fails as the system call would.
bool changeGoesAhead();
// Whether renameat2's flags are refused here; errno is then EINVAL.
bool renameFlagsRefused();
// Coarsens the modification time of the open file (just written) to what the file system keeps.
void keepTimesAsTheFileSystemDoes(int fd);

} // namespace faults

// The system calls that change a folder's entries, relative to the folders' descriptors, as the
// faults allow them. Nothing at the names is followed: a link is renamed, linked or removed as the
// entry it is. renameEntryAt with flags fails with EINVAL where the faults refuse flags.
int renameEntryAt(int fromFolder, const std::string &from, int toFolder, const std::string &to,
                  unsigned int flags);
int removeEntryAt(int folder, const std::string &name);
int linkEntryAt(int fromFolder, const std::string &from, int toFolder, const std::string &to);

// The same by path, for files outside the data folder.
int renameEntry(const std::string &from, const std::string &to);
int removeEntry(const std::string &path);

} // namespace devev::platform
