#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

#include <QString>

class QMessageBox;

namespace devev {

// What a launch that leaves its data folder to the DEVEV that holds it, and that did not answer
// (another account's, or one stopped or too busy), tells the user before it ends: on standard error
// and in a small message window.
struct StepAsideNotice
{
    QString dataDirectory;
    // The account the holder runs as, when the system's table of locks tells and it is another
    // than this launch's.
    std::optional<uid_t> otherAccount;

    // `holder`: the user ID of the process that holds the folder's lock file, when known.
    static StepAsideNotice about(const QString &dataDirectory, std::optional<uid_t> holder);
    // The account's name as the system knows it; nothing for a user ID without one.
    static std::optional<QString> accountName(uid_t user);

    static const QString &headline();
    // Why this launch ends and what the user can do.
    QString detail() const;
    // The whole notice on one line, for standard error.
    QString line() const;

    // Writes the line to standard error.
    void writeToStandardError() const;
    // The message window, shown (open(), not waited for): it ends the event loop when it is
    // closed, or by itself after `closeAfter` when given (the launch check).
    std::unique_ptr<QMessageBox> show(std::optional<std::chrono::milliseconds> closeAfter
                                      = std::nullopt) const;
};

} // namespace devev
