/*
 * Names an offered update by its version, adding the build only when that version equals the
 * running one.
 */
#include "about/AboutUpdateState.h"

namespace devev {

std::string offerLabel(const std::string &offerVersion, std::int64_t offerBuild,
                       const std::string &runningVersion)
{
    if (offerVersion != runningVersion)
        return offerVersion;
    return offerVersion + " (build " + std::to_string(offerBuild) + ")";
}

} // namespace devev
