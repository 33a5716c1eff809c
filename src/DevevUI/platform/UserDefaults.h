#pragma once

#include "support/Instant.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QString>

namespace devev::platform {

// One user-defaults domain: named settings of any property-list-like value (numbers, texts,
// true/false, lists and dictionaries of them), kept as one small JSON file named after the domain
// in the config folder ("<config>/<domain>.json").
//
// Every change is written to the file at once, atomically. The file is read again just before each
// write and only this object's changed keys are laid over it, so that two holders of one domain
// (two running copies of the application) do not undo each other's settings. A write that fails
// keeps the change in memory; the next write or synchronize() tries again, and the owner is told
// why. A value of another holder that cannot be written back (nested too deep) is dropped rather
// than stop every later write. A file that cannot be decoded is kept aside before it is replaced;
// one that cannot be read at all is never replaced. The file is reached inside the config folder
// only, without waiting: a link in its place that leads out of that folder, anything but a regular
// file (a pipe, a device, a folder) and a file over 1 MiB cannot be read.
class UserDefaults
{
public:
    explicit UserDefaults(QString domain);

    static QString fileOf(const QString &domain);
    // Far more than every setting takes; a larger file is left alone, as one that cannot be read.
    static constexpr qint64 largestFile = 1024 * 1024;

    const QString &domain() const { return domain_; }

    // The stored value, or nothing when the key holds none.
    std::optional<nlohmann::json> object(std::string_view key) const;

    // The integer reading of whatever the key holds: a number (reals cut toward zero, saturated to
    // 64 bits), true as 1 and false as 0, a text by its leading decimal integer; anything else,
    // and a missing key, reads as 0.
    std::int64_t integer(std::string_view key) const;

    // Stores the value under the key, replacing any value; a null value removes the key.
    void set(nlohmann::json value, std::string_view key);

    // Writes what is not yet on the disk; true when the file holds every change of this object.
    bool synchronize();
    // Called with the reason whenever a write of the file fails.
    std::function<void(const QString &reason)> onWriteFailure;

    // How the file was when this object read it.
    enum class FileState { missing, unreadable, undecodable, read };
    FileState stateAtStart() const { return stateAtStart_; }
    // Puts a fresh file with this object's settings in place of one that could not be decoded,
    // the old one kept aside, so that the settings start from their defaults once and not at every
    // start; true when it did.
    bool replaceUndecodableFile();

    // The domain's whole dictionary as stored on the disk, or nothing when the domain has no
    // readable file.
    static std::optional<nlohmann::json> persistentDomain(const QString &domain);

    // Removes the domain's file; true when it is gone.
    static bool removePersistentDomain(const QString &domain);

private:
    bool fail(const QString &reason);

    QString domain_;
    QString path_;
    nlohmann::json values_ = nlohmann::json::object();
    std::set<std::string, std::less<>> unsaved_;
    FileState stateAtStart_ = FileState::missing;
};

} // namespace devev::platform
