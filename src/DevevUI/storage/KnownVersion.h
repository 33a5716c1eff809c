#pragma once

#include "platform/Files.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

namespace devev {

// What a file was when its writer last read or wrote it, so that a version another program wrote
// since is never taken for its own. The file's identity (FileIdentity) tells most changes; where
// the modification time is not safely older than that read or write (a file system that keeps
// whole seconds gives a change of the same size made within that second the same time and size),
// the bytes are kept too, and the file's content tells. The content tag of the bytes is kept
// always: a write names the version it replaces with it (Folder.h, StagedFile).
class KnownVersion
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Whether the file was read or written at all (until then nothing is known of it).
    bool known() const { return identity_.has_value(); }
    // The file as it was then: nothing when there was none.
    const std::optional<platform::FileIdentity> &identity() const
    {
        static const std::optional<platform::FileIdentity> none;
        return identity_ ? *identity_ : none;
    }
    // The content tag of the bytes then, when they were read whole or written.
    const std::optional<QString> &tag() const { return tag_; }
    // The time (nanoseconds since 1970) by which the file was known to be so.
    std::int64_t knownAt() const { return knownAt_; }

    // Before a read: the time first, then the file's identity, so that whatever is read next was
    // the file's by then at the earliest. The bytes known before are forgotten.
    void lookingAt(const std::optional<platform::FileIdentity> &identity, std::int64_t now);
    // The bytes then read whole.
    void read(const QByteArray &content);
    // The file the writer has just put in place, whose bytes were its own by `writtenBy`.
    void wrote(const platform::FileIdentity &identity, const QByteArray &content,
               std::int64_t writtenBy);
    // Forgets all: nothing is known of the file.
    void forget();

    // Whether a file of the identity `current`, whose content `holds` answers for, is this version:
    // the same identity, and where bytes were kept, the same bytes. Once the file's time stamp is
    // safely older than `now`, a later change shows in the time stamp and the bytes are dropped
    // (`dropBytes`: the file asked about is the one the version is of).
    bool isSame(const std::optional<platform::FileIdentity> &current,
                const std::function<bool(const QByteArray &)> &holds, std::int64_t now,
                bool dropBytes = true);
    // Whether the content, where bytes were kept, is the same; true when none were kept.
    bool holdsSameBytes(const std::function<bool(const QByteArray &)> &holds, std::int64_t now,
                        bool dropBytes);

    // Whether the file was surely changed after the other: its time stamp is later than any time
    // the other's could stand for (a stamp of whole seconds stands for the whole tick).
    static bool surelyAfter(const platform::FileIdentity &file,
                            const platform::FileIdentity &other);
    // Whether the file may have been changed after the other, or at the same time: the end of the
    // tick its stamp stands for is not before the other's stamp.
    static bool possiblyAfter(const platform::FileIdentity &file,
                              const platform::FileIdentity &other);
    static std::int64_t nanosecondsSince1970(std::chrono::system_clock::time_point instant);
    // Whether a change made after `knownAt` could leave the file with this same time stamp:
    // "racily clean", as version control calls it.
    static bool stampTooRecent(const platform::FileIdentity &file, std::int64_t knownAt);

private:
    void keepBytesWhileStampTooRecent(const QByteArray &content);

    std::optional<std::optional<platform::FileIdentity>> identity_;
    std::optional<QByteArray> bytes_;
    std::optional<QString> tag_;
    std::int64_t knownAt_ = 0;
};

} // namespace devev
