#include "storage/KnownVersion.h"

#include "platform/Folder.h"

namespace devev {

namespace {

// A file system's time stamps tell a change only when it falls in a later tick of their clock than
// the version before it. Whole seconds (ext2 and ext3 with small inodes, many network file
// systems) or two (FAT) are coarse: a time stamp without a fraction of a second is taken as that
// coarse, with a second to spare for a clock that rounds up. The others tick within milliseconds.
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t coarseStampTick = 3 * nanosecondsPerSecond;
constexpr std::int64_t fineStampTick = 100'000'000;

} // namespace

std::int64_t KnownVersion::nanosecondsSince1970(std::chrono::system_clock::time_point instant)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

bool KnownVersion::surelyAfter(const platform::FileIdentity &file,
                               const platform::FileIdentity &other)
{
    const std::int64_t tick = other.modifiedNanoseconds == 0 ? coarseStampTick : 0;
    // Seconds compared first: no arithmetic that could overflow on a time stamp set by hand.
    if (file.modifiedSeconds != other.modifiedSeconds + tick / nanosecondsPerSecond)
        return file.modifiedSeconds > other.modifiedSeconds + tick / nanosecondsPerSecond;
    return file.modifiedNanoseconds > other.modifiedNanoseconds;
}

bool KnownVersion::possiblyAfter(const platform::FileIdentity &file,
                                 const platform::FileIdentity &other)
{
    const std::int64_t tickSeconds
        = file.modifiedNanoseconds == 0 ? coarseStampTick / nanosecondsPerSecond : 0;
    if (file.modifiedSeconds + tickSeconds != other.modifiedSeconds)
        return file.modifiedSeconds + tickSeconds > other.modifiedSeconds;
    return tickSeconds > 0 || file.modifiedNanoseconds >= other.modifiedNanoseconds;
}

bool KnownVersion::stampTooRecent(const platform::FileIdentity &file, std::int64_t knownAt)
{
    const std::int64_t tick = file.modifiedNanoseconds == 0 ? coarseStampTick : fineStampTick;
    const std::int64_t knownSeconds = knownAt / nanosecondsPerSecond;
    // Far from the clock either way (a time stamp set by hand): no arithmetic that could overflow.
    if (file.modifiedSeconds > knownSeconds + 10)
        return true;
    if (file.modifiedSeconds < knownSeconds - 10)
        return false;
    const std::int64_t stamp
        = file.modifiedSeconds * nanosecondsPerSecond + file.modifiedNanoseconds;
    return knownAt - stamp < tick;
}

void KnownVersion::lookingAt(const std::optional<platform::FileIdentity> &identity,
                             std::int64_t now)
{
    knownAt_ = now;
    identity_ = identity;
    bytes_.reset();
    tag_.reset();
}

void KnownVersion::read(const QByteArray &content)
{
    tag_ = platform::contentTag(content);
    keepBytesWhileStampTooRecent(content);
}

void KnownVersion::wrote(const platform::FileIdentity &identity, const QByteArray &content,
                         std::int64_t writtenBy)
{
    identity_ = identity;
    knownAt_ = writtenBy;
    bytes_.reset();
    read(content);
}

void KnownVersion::forget()
{
    identity_.reset();
    bytes_.reset();
    tag_.reset();
}

void KnownVersion::keepBytesWhileStampTooRecent(const QByteArray &content)
{
    // Shared with the text read or written, not copied.
    if (identity_ && *identity_ && stampTooRecent(**identity_, knownAt_))
        bytes_ = content;
}

bool KnownVersion::holdsSameBytes(const std::function<bool(const QByteArray &)> &holds,
                                  std::int64_t now, bool dropBytes)
{
    if (!bytes_)
        return true;
    // A file that cannot be read now is not known to be the same.
    if (!holds(*bytes_))
        return false;
    // The same bytes at this look: once the time stamp is safely older than it, a later change
    // shows in the time stamp, and the bytes kept have done their work.
    if (dropBytes && !stampTooRecent(**identity_, now))
        bytes_.reset();
    return true;
}

bool KnownVersion::isSame(const std::optional<platform::FileIdentity> &current,
                          const std::function<bool(const QByteArray &)> &holds, std::int64_t now,
                          bool dropBytes)
{
    if (!identity_ || current != *identity_)
        return false;
    return !current || holdsSameBytes(holds, now, dropBytes);
}

} // namespace devev
