#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include <QString>

// Another account racing the application in a folder they share: a program of its own
// (swapper/folder_swapper.cpp) that swaps an entry of the folder with a link of its own standing
// beside it, one renameat2 with RENAME_EXCHANGE after another, so that at every instant either the
// entry or the link stands at the entry's name. As root it runs as another account (nobody), the
// folder being opened to everyone first, as a shared folder is; otherwise as the user.
namespace devev::testing {

struct FolderSwapping;

class FolderSwapper
{
public:
    // Plants the link `.swap-<name>` to `linkTarget` beside the entry, and holds (does not swap)
    // until told to.
    FolderSwapper(const QString &folder, const QString &name, const QString &linkTarget);
    ~FolderSwapper();
    FolderSwapper(const FolderSwapper &) = delete;
    FolderSwapper &operator=(const FolderSwapper &) = delete;

    // Why the swapping program could not start, or ended unasked.
    const std::optional<std::string> &failure() const { return failure_; }
    bool asAnotherAccount() const { return anotherAccount_; }
    QString linkName() const;

    // Starts swapping and returns once the entry was swapped at least once (or a swap was
    // refused): from here on, any instant may find the link at the name.
    void swap();
    // Stops swapping and returns once the entry is back at its name, the link beside it.
    void hold();

    long swaps() const;
    // Swaps the system refused (the entry or the link gone): the race was not run as meant.
    long refusedSwaps() const;
    int lastRefusal() const;

private:
    // Waits until the swapping program answers, or ends; false when it ended.
    template<class Answered>
    bool awaitAnswer(Answered answered);

    QString name_;
    FolderSwapping *shared_ = nullptr;
    pid_t process_ = -1;
    int folder_ = -1;
    int memory_ = -1;
    bool anotherAccount_ = false;
    std::optional<std::string> failure_;
};

} // namespace devev::testing
