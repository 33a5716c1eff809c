#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devev {

// The update on offer, as the windows show it.
struct UpdateInfo
{
    UpdateInfo(std::string version, std::int64_t build, std::vector<std::string> notes,
               std::string minimumMacOS)
        : version(std::move(version))
        , build(build)
        , notes(std::move(notes))
        , minimumMacOS(std::move(minimumMacOS))
    { }

    std::string version;
    std::int64_t build;
    std::vector<std::string> notes;
    // The lowest system version the offer runs on, as the manifest writes it ("13.0").
    std::string minimumMacOS;
    bool isSupported = true;
    // When unsupported: "Needs macOS <minimumMacOS> or later."
    std::optional<std::string> unsupportedReason;
    std::string released;
    // The disk image's length in bytes.
    std::int64_t size = 0;

    bool operator==(const UpdateInfo &) const = default;
};

// A failure shown beside an offered update.
struct UpdateFailure
{
    std::string message;
    // A verified disk image of the offer is still on disk, so a manual install can be offered.
    bool canInstallManually = false;

    bool operator==(const UpdateFailure &) const = default;
};

// The one state the updater is in. Only the cases with a value carry one: `available` its offer,
// `downloading` its fraction (0 to 1), `failed` and `needsManualInstall` their user text.
class UpdateState
{
public:
    enum class Kind {
        idle,
        checking,
        upToDate,
        available,
        downloading,
        installing,
        failed,
        needsManualInstall,
    };

    UpdateState() = default; // idle

    static UpdateState idle() { return UpdateState(Kind::idle); }
    static UpdateState checking() { return UpdateState(Kind::checking); }
    static UpdateState upToDate() { return UpdateState(Kind::upToDate); }
    static UpdateState installing() { return UpdateState(Kind::installing); }
    static UpdateState available(UpdateInfo info);
    static UpdateState downloading(double fraction);
    static UpdateState failed(std::string message);
    static UpdateState needsManualInstall(std::string message);

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    // The offer of `available`; null in every other case.
    const UpdateInfo *info() const { return kind_ == Kind::available ? &*info_ : nullptr; }
    // The fraction of `downloading`; 0 in every other case.
    double fraction() const { return kind_ == Kind::downloading ? fraction_ : 0; }
    // The user text of `failed` and `needsManualInstall`; null in every other case.
    const std::string *message() const;

    // Same case and equal values; the values of other cases play no part.
    bool operator==(const UpdateState &other) const;

private:
    explicit UpdateState(Kind kind)
        : kind_(kind)
    { }

    Kind kind_ = Kind::idle;
    std::optional<UpdateInfo> info_;
    double fraction_ = 0;
    std::string message_;
};

} // namespace devev
