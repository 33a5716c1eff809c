/*
 * Keeps a domain's settings in memory and mirrors them to one JSON file. The constructor loads the
 * file; set() changes the memory, notes the key in `unsaved_` and calls synchronize(), which reads
 * the file again, lays the noted keys over it and writes the result. `unsaved_` is emptied only
 * after a successful write, so a failed change waits for the next attempt. The state found by
 * readDomainFile() decides whether a write may go ahead, must first keep a copy, or is refused.
 */
#include "platform/UserDefaults.h"

#include "platform/Files.h"
#include "platform/SortedJson.h"
#include "platform/StandardFolders.h"
#include "platform/SystemClock.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QFileInfo>

namespace devev::platform {

namespace {

using DomainFileState = UserDefaults::FileState;

struct DomainFile
{
    DomainFileState state;
    // Kept also when decoding fails, so that the copy set aside holds exactly what was read.
    QByteArray bytes;
    nlohmann::json values; // an object when state is `read`, else empty
    QString problem;       // why it could not be read, when it could not
};

// The folder a domain's file is read and written within: another program may have put a link to
// any file of the user's in the file's place, or a pipe that would never answer.
QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

DomainFile readDomainFile(const QString &path)
{
    auto bytes = readWholeFile(path, UserDefaults::largestFile, folderOf(path));
    if (!bytes) {
        // The two are kept apart because a missing file may be created by the next write, while an
        // unreadable one must stop it.
        const auto state = bytes.error().kind == ReadFailure::Kind::missing
                               ? DomainFileState::missing
                               : DomainFileState::unreadable;
        return {state, {}, nlohmann::json::object(), bytes.error().description};
    }
    // The final `false` turns parse exceptions off: bad text gives a discarded value. Valid JSON
    // that is not an object, such as [1], counts as undecodable too, since settings need keys.
    auto values = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (values.is_discarded() || !values.is_object())
        return {DomainFileState::undecodable, std::move(*bytes), nlohmann::json::object(), {}};
    return {DomainFileState::read, std::move(*bytes), std::move(values), {}};
}

std::int64_t saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double, while the largest 64-bit integer, 2^63 - 1, is not. Hence `>=`
    // here but a strict `<` below, as -2^63 itself fits. Casting an out-of-range double would be
    // undefined.
    constexpr double upper = 0x1.0p63;
    if (value >= upper)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -upper)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

// The leading decimal integer of a text after white space, with an optional sign; 0 without one.
std::int64_t leadingInteger(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tested before multiplying, as signed overflow is undefined. With magnitude
        // 922337203685477580, a digit 7 passes and gives exactly the limit; a digit 8 lowers the
        // quotient to ...579 and saturates.
        if (magnitude > (limit - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

} // namespace

UserDefaults::UserDefaults(QString domain)
    : domain_(std::move(domain))
    , path_(fileOf(domain_))
{
    DomainFile file = readDomainFile(path_);
    stateAtStart_ = file.state;
    values_ = std::move(file.values);
}

QString UserDefaults::fileOf(const QString &domain)
{
    return userConfigHome() + QLatin1Char('/') + domain + QStringLiteral(".json");
}

std::optional<nlohmann::json> UserDefaults::object(std::string_view key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

std::int64_t UserDefaults::integer(std::string_view key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return 0;
    const nlohmann::json &value = *found;
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    // The parser stores integers without a minus sign as unsigned, so ordinary values such as 5
    // read from the file come this way.
    case nlohmann::json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return unsignedValue > limit ? std::numeric_limits<std::int64_t>::max()
                                     : static_cast<std::int64_t>(unsignedValue);
    }
    case nlohmann::json::value_t::number_float:
        return saturatedInteger(value.get<double>());
    case nlohmann::json::value_t::string:
        return leadingInteger(value.get_ref<const std::string &>());
    default:
        return 0;
    }
}

void UserDefaults::set(nlohmann::json value, std::string_view key)
{
    std::string name(key);
    if (value.is_null())
        values_.erase(name);
    else
        values_[name] = std::move(value);
    // Noted for removals too: a key in `unsaved_` but not in `values_` tells synchronize() to
    // erase it from the file. Without the note, the file's old value would come back with the next
    // merge.
    unsaved_.insert(std::move(name));
    synchronize();
}

bool UserDefaults::synchronize()
{
    if (unsaved_.empty())
        return true;
    DomainFile file = readDomainFile(path_);
    // Returns before anything is written; the changed keys stay in `unsaved_`.
    if (file.state == DomainFileState::unreadable)
        return fail(file.problem);
    if (file.state == DomainFileState::undecodable) {
        // The copy must succeed before the file is replaced, else its only content would be lost.
        if (const auto failure = keepUnreadableCopy(path_, file.bytes, currentInstant()))
            return fail(*failure);
    }

    nlohmann::json merged = std::move(file.values);
    // With {"a":1,"b":2} on the disk and only "a" set to 5 here, the result is {"a":5,"b":2}, even
    // if this object still remembers an older "b".
    for (const std::string &key : unsaved_) {
        const auto mine = values_.find(key);
        if (mine == values_.end())
            merged.erase(key);
        else
            merged[key] = *mine;
    }
    dropUnwritableMembers(merged);
    const auto text = writeSortedJson(merged, JsonLayout::pretty);
    if (!text)
        return fail(QStringLiteral("a setting has no JSON form"));
    createFolderPath(QFileInfo(path_).absolutePath());
    if (const auto failure = writeFileAtomically(path_, QByteArray::fromStdString(*text)))
        return fail(*failure);
    unsaved_.clear();
    // Takes over what other holders stored meanwhile, and drops from memory what could not be
    // written.
    values_ = std::move(merged);
    return true;
}

bool UserDefaults::replaceUndecodableFile()
{
    // Read afresh rather than judged by `stateAtStart_`: another holder may have put a good file
    // there since, which must not be overwritten.
    DomainFile file = readDomainFile(path_);
    if (file.state != DomainFileState::undecodable)
        return false;
    if (keepUnreadableCopy(path_, file.bytes, currentInstant()))
        return false;
    // Nothing can be merged from an undecodable file, so the whole of `values_` is written, not
    // just the unsaved keys.
    dropUnwritableMembers(values_);
    const auto text = writeSortedJson(values_, JsonLayout::pretty);
    if (!text)
        return false;
    if (const auto failure = writeFileAtomically(path_, QByteArray::fromStdString(*text))) {
        fail(*failure);
        return false;
    }
    unsaved_.clear();
    return true;
}

bool UserDefaults::fail(const QString &reason)
{
    if (onWriteFailure)
        onWriteFailure(reason);
    return false;
}

std::optional<nlohmann::json> UserDefaults::persistentDomain(const QString &domain)
{
    DomainFile file = readDomainFile(fileOf(domain));
    if (file.state != DomainFileState::read)
        return std::nullopt;
    return std::move(file.values);
}

bool UserDefaults::removePersistentDomain(const QString &domain)
{
    const QString path = fileOf(domain);
    // Removing a file that does not exist fails, yet the domain is gone as wanted, so absence also
    // counts as success.
    return QFile::remove(path) || !somethingExistsAt(path);
}

} // namespace devev::platform
