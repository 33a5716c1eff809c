/*
 * Reads whole regular files up to a bound and replaces files through a temporary neighbour and a
 * rename. The readers differ in how they open the file, then share one path that checks and reads
 * the open descriptor, so what was checked is what is read. Writing opens the folder once and does
 * the creation, rename and clean-up relative to that descriptor. The pattern of temporary names
 * ties the writer to the sweep that later removes what an interrupted write left behind.
 */
#include "platform/FileBytes.h"

#include "platform/OpenBeneath.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace devev::platform {

namespace {

// Closes the descriptor it holds when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

// O_NONBLOCK: opening a pipe waits for a writer, and some devices wait too; a regular file is
// read as ever. O_NOCTTY: a terminal in the file's place never becomes the process's.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Takes the errno of a failed open. Callers must pass it before another system call can change it.
ReadRefusal refusalOfOpen(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return ReadRefusal::missing;
    if (leadsOut(error))
        return ReadRefusal::outside;
    // Opening a socket gives ENXIO, as does a device file with no device behind it.
    if (error == ENXIO || error == ENODEV || error == EISDIR)
        return ReadRefusal::notRegular;
    return ReadRefusal::unreadable;
}

// A bare file name such as "a.json" has an empty parent path, and open("") fails with ENOENT; "."
// names the folder meant.
std::string folderOrCurrent(const std::filesystem::path &folder)
{
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

Expected<std::string, ReadRefusal> readOpenFile(int descriptor, std::size_t largest)
{
    struct stat info
    { };
    // Asks the descriptor, not the path, so a file swapped in after the open cannot change the
    // answer.
    if (::fstat(descriptor, &info) != 0)
        return fail(ReadRefusal::unreadable);
    if (!S_ISREG(info.st_mode))
        return fail(ReadRefusal::notRegular);
    // Refuses early, before any memory is reserved for a file already known to be too large.
    if (static_cast<std::uint64_t>(info.st_size) > largest)
        return fail(ReadRefusal::tooLarge);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read on past the size taken, in case the file grew since: one byte more than allowed tells
    // one that grew too large.
    char buffer[65536];
    while (true) {
        // At the top of the loop bytes.size() is at most `largest`, so the subtraction does not
        // wrap. With a bound of 10 and 10 bytes read, one more byte is asked for: end of file
        // returns the 10 bytes, while an eleventh makes the size 11 and the file is refused.
        const std::size_t wanted = std::min(sizeof buffer, largest - bytes.size() + 1);
        const ssize_t count = ::read(descriptor, buffer, wanted);
        if (count < 0) {
            // A signal arrived before any data was read; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            return fail(ReadRefusal::unreadable);
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > largest)
            return fail(ReadRefusal::tooLarge);
    }
}

Expected<std::string, ReadRefusal> readRegularFile(const std::filesystem::path &path,
                                                   std::size_t largest)
{
    const Descriptor file(::open(path.c_str(), readFlags));
    if (!file.isOpen())
        return fail(refusalOfOpen(errno));
    return readOpenFile(file.get(), largest);
}

Expected<std::string, ReadRefusal> readRegularFileWithin(const std::filesystem::path &folder,
                                                         const std::string &relative,
                                                         std::size_t largest)
{
    // O_PATH gives a handle that only serves as a starting point for the lookup, so the folder
    // needs no read permission.
    const Descriptor root(
        ::open(folderOrCurrent(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen())
        return fail(refusalOfOpen(errno));
    const Descriptor file(openBeneath(root.get(), relative, readFlags));
    if (!file.isOpen())
        return fail(refusalOfOpen(errno));
    return readOpenFile(file.get(), largest);
}

// Drops the reason for a refusal, so a missing file and one that is too large look the same to the
// caller.
std::optional<std::string> readFileBytes(const std::filesystem::path &path, std::size_t largest)
{
    auto bytes = readRegularFile(path, largest);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

namespace {

constexpr std::string_view temporarySuffix = ".tmp";

// Compares ASCII ranges rather than calling isalnum, whose answer depends on the locale. It must
// accept each character that temporaryNameFor draws.
bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the name is one writeFileAtomically gives the new file for the named one:
// ".<name>.<six letters or digits>.tmp", or without ".tmp" as earlier versions wrote it.
bool isTemporaryNameFor(std::string_view candidate, std::string_view name)
{
    // For "a.json" the prefix is ".a.json.", so ".a.json.Ab12Cd.tmp" leaves "Ab12Cd.tmp", then
    // "Ab12Cd", and matches. ".a.json.old.tmp" leaves "old", which is not six characters long, and
    // is kept.
    const std::string prefix = "." + std::string(name) + ".";
    if (candidate.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view random = candidate.substr(prefix.size());
    if (random.size() > temporarySuffix.size()
        && random.substr(random.size() - temporarySuffix.size()) == temporarySuffix)
        random.remove_suffix(temporarySuffix.size());
    return random.size() == 6 && std::all_of(random.begin(), random.end(), isLetterOrDigit);
}

// Must stay in step with isTemporaryNameFor: a name of another shape would not be recognised as a
// leftover.
std::string temporaryNameFor(const std::string &name)
{
    static constexpr std::string_view letters
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded once, so concurrent writers need no lock. The names need
    // not be unique, as a clash is caught when the file is created.
    thread_local std::mt19937 generator{std::random_device{}()};
    // Both ends of the distribution are included, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string random(6, ' ');
    for (char &c : random)
        c = letters[pick(generator)];
    return "." + name + "." + random + std::string(temporarySuffix);
}

// write may take only part of the bytes, so the view is shortened by what was taken until nothing
// is left. Empty content succeeds without a call.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path &path, std::string_view bytes)
{
    // Names that stand for no file are turned away: "dir/" has an empty file name, and "." and
    // ".." are folders.
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    const Descriptor folder(
        ::open(folderOrCurrent(path.parent_path()).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return false;
    // Made where nothing stands: O_EXCL neither follows a link nor opens what is there.
    std::string temporary;
    int descriptor = -1;
    // Only a name already taken leads to another attempt; a different error, such as a missing
    // permission, would recur and ends the write at once.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryNameFor(name);
        descriptor = ::openat(folder.get(), temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST)
            return false;
    }
    if (descriptor < 0)
        return false;
    // The flush comes before the rename, so that after a crash the final name does not point at
    // content that had not reached the disk.
    const bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    // Closed even when writing failed. The result counts as well, since some file systems report a
    // write error only at close.
    const bool closed = ::close(descriptor) == 0;
    // The rename is reached only when writing and closing both succeeded. On any failure the
    // temporary file is removed and the old one keeps its name.
    if (!written || !closed
        || ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

// Must not run while another writer is busy with the same path: its temporary file has the same
// shape of name and would be removed too.
void removeLeftoversOfAtomicWrites(const std::filesystem::path &path)
{
    const std::string name = path.filename().string();
    const int folder = ::open(folderOrCurrent(path.parent_path()).c_str(),
                              O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR *listing = ::fdopendir(folder); // owns the descriptor from here on
    if (!listing) {
        ::close(folder);
        return;
    }
    // Names are gathered first and removed afterwards, because deleting entries during readdir may
    // or may not affect what it still returns.
    std::vector<std::string> leftovers;
    while (const dirent *entry = ::readdir(listing)) {
        if (isTemporaryNameFor(entry->d_name, name))
            leftovers.emplace_back(entry->d_name);
    }
    for (const std::string &leftover : leftovers) {
        // Only regular files, never through a link.
        struct stat info
        { };
        // The descriptor is still open here, as the listing that owns it is closed only after this
        // loop.
        if (::fstatat(folder, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode))
            ::unlinkat(folder, leftover.c_str(), 0);
    }
    ::closedir(listing);
}

} // namespace devev::platform
