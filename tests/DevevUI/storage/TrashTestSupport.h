#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

#include <QByteArray>
#include <QString>

// Helpers of the Trash's tests: open folders, a picture of a folder's whole tree, and a volume of
// its own.
namespace devev::testing {

// A folder opened as the Trash's callers hold theirs (O_PATH), closed when it goes.
class HeldTestFolder
{
public:
    explicit HeldTestFolder(const QString &path);
    ~HeldTestFolder();
    HeldTestFolder(const HeldTestFolder &) = delete;
    HeldTestFolder &operator=(const HeldTestFolder &) = delete;

    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Every entry under the folder, links not followed, by its path from there: its kind, permission
// bits, owner, and a link's target or a file's bytes. Two pictures differ when anything under the
// folder was made, removed, moved, written or changed.
std::map<std::string, std::string> folderTree(const QString &root);

// The picture without the entries at or below `path` (relative, as the picture names them).
std::map<std::string, std::string> withoutEntry(std::map<std::string, std::string> tree,
                                                const std::string &path);

// Makes a folder with exactly these permission bits (whatever the umask).
void makeFolder(const QString &path, mode_t mode);
// Gives the entry and everything below it to another account.
void giveToAnotherAccount(const QString &path);
constexpr uid_t anotherAccount = 65534; // nobody

// The three lines of a Trash info file, their keys taken off.
struct TrashInfoFile
{
    QByteArray header;
    QByteArray path;
    QByteArray deletionDate;
    bool wellFormed = false; // exactly those three lines, each ended
};
TrashInfoFile readTrashInfo(const QString &path);

// Runs `body` on a thread of its own that sees a small fresh tmpfs mounted at `mountPoint` (an
// empty folder), private to that thread: the mount goes with the thread and is never seen by the
// rest of the process or the system. Without the right to mount (root with CAP_SYS_ADMIN), `body`
// does not run and the reason is given.
std::optional<std::string> onScratchVolume(const QString &mountPoint,
                                           const std::function<void()> &body);

} // namespace devev::testing
