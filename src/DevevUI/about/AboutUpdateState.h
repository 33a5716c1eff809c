#pragma once

#include <cstdint>
#include <string>

namespace devev {

// What the About window needs of the updater's state: which state it is in and, for an offered
// update, the offer's version and build. Every state of the updater maps onto one of these kinds.
struct AboutUpdateState
{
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

    Kind kind = Kind::idle;
    // Only for `available`.
    std::string offerVersion;
    std::int64_t offerBuild = 0;

    // A state without an offer.
    static AboutUpdateState of(Kind kind) { return {kind, {}, 0}; }
    static AboutUpdateState available(std::string version, std::int64_t build)
    {
        return {Kind::available, std::move(version), build};
    }
};

// How an offer is named beside the running version: its version, and its build when the two
// versions read the same ("2.1 (build 42)").
std::string offerLabel(const std::string &offerVersion, std::int64_t offerBuild,
                       const std::string &runningVersion);

} // namespace devev
