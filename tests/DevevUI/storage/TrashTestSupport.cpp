/*
 * Tools for checking what an operation did to a folder tree, and for staging other owners and a
 * separate file system. A test can take a picture of a tree before and after an operation, drop
 * the entries expected to change, and compare the two maps. Failures of the staging helpers are
 * reported as test failures, while a refused mount comes back as a reason so the caller can decide
 * what to do.
 */
#include "TrashTestSupport.h"

#include "StorageTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QFile>
#include <QList>

namespace devev::testing {

// O_PATH gives a handle for locating entries, not for listing the folder, so no read permission on
// it is needed; O_DIRECTORY refuses anything but a folder.
HeldTestFolder::HeldTestFolder(const QString &path)
    : fd_(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
    EXPECT_GE(fd_, 0) << path.toStdString() << ": " << std::strerror(errno);
}

HeldTestFolder::~HeldTestFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::map<std::string, std::string> folderTree(const QString &root)
{
    std::map<std::string, std::string> tree;
    const std::filesystem::path top = QFile::encodeName(root).toStdString();
    std::error_code error;
    // An error while walking ends the loop and is reported after it, so a partial tree does not
    // pass silently.
    for (std::filesystem::recursive_directory_iterator it(top, error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().lexically_relative(top).string();
        struct stat info
        { };
        // An entry can go between being listed and being examined; it stays in the map under a
        // marker.
        if (::lstat(it->path().c_str(), &info) != 0) {
            tree[path] = "vanished";
            continue;
        }
        // The mask drops the file type and keeps the set-id and sticky bits. The number is printed
        // in decimal, so mode 0755 of root reads "493 uid 0".
        std::string description
            = std::to_string(info.st_mode & 07777) + " uid " + std::to_string(info.st_uid);
        if (S_ISLNK(info.st_mode)) {
            description = "link to " + std::filesystem::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            description = "folder " + description;
        } else if (S_ISREG(info.st_mode)) {
            description = "file " + description + ": "
                          + readBytes(QFile::decodeName(it->path().c_str())).toStdString();
        } else {
            description = "other " + description;
        }
        tree[path] = description;
    }
    EXPECT_FALSE(error) << root.toStdString() << ": " << error.message();
    return tree;
}

std::map<std::string, std::string> withoutEntry(std::map<std::string, std::string> tree,
                                                const std::string &path)
{
    // The added slash keeps siblings with a common prefix: removing "a" takes "a" and "a/b" but
    // leaves "ab".
    std::erase_if(tree, [&](const auto &entry) {
        return entry.first == path || entry.first.starts_with(path + '/');
    });
    return tree;
}

void makeFolder(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    // mkdir() is subject to the umask, which under 022 would turn 0777 into 0755; chmod() is not,
    // so it sets the final bits.
    ASSERT_EQ(::mkdir(native.constData(), 0700), 0) << native.constData();
    ASSERT_EQ(::chmod(native.constData(), mode), 0) << native.constData();
}

void giveToAnotherAccount(const QString &path)
{
    const std::filesystem::path top = QFile::encodeName(path).toStdString();
    // lchown() changes a link itself, not its target. Giving files away needs root or CAP_CHOWN.
    ASSERT_EQ(::lchown(top.c_str(), anotherAccount, anotherAccount), 0) << std::strerror(errno);
    // symlink_status() does not follow links, so a link to a folder is not walked and its target
    // keeps its owner.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(top)))
        return;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), anotherAccount, anotherAccount), 0);
}

TrashInfoFile readTrashInfo(const QString &path)
{
    const QByteArray text = readBytes(path);
    const QList<QByteArray> lines = text.split('\n');
    TrashInfoFile info;
    // Three ended lines split into four pieces, the last one empty. Any other shape returns with
    // empty fields and wellFormed false.
    if (lines.size() != 4 || !lines[3].isEmpty() || !lines[1].startsWith("Path=")
        || !lines[2].startsWith("DeletionDate="))
        return info;
    info.header = lines[0];
    // "Path=" is 5 bytes long and "DeletionDate=" 13; the values stay as raw bytes, with no
    // decoding.
    info.path = lines[1].mid(5);
    info.deletionDate = lines[2].mid(13);
    info.wellFormed = true;
    return info;
}

std::optional<std::string> onScratchVolume(const QString &mountPoint,
                                           const std::function<void()> &body)
{
    // Written only by the thread below and read after join(), so it needs no lock.
    std::optional<std::string> refused;
    const QByteArray target = QFile::encodeName(mountPoint);
    // A mount namespace belongs to a thread; this one's lives as long as the thread does.
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            refused = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        // Nothing mounted here may reach the namespace it was copied from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = std::string("mounts cannot be made private: ") + std::strerror(errno);
            return;
        }
        // The 4 MB limit bounds what the body can write before the volume is full.
        if (::mount("devev-trash-test", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=4m,mode=0755")
            != 0) {
            refused = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        // The caller waits in join() meanwhile, so the body may use its locals by reference. It
        // must not let an exception out, since that would end the process.
        body();
    });
    thread.join();
    return refused;
}

} // namespace devev::testing
