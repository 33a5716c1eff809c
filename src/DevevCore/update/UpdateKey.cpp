/*
 * Takes the updater's public key and default feed address from build-time macros.
 */
#include "update/UpdateKey.h"

#include "UpdateBuildSettings.h"

namespace devev::UpdateKey {

const char *const publicKeyBase64 = DEVEV_UPDATE_PUBLIC_KEY;
const char *const defaultFeed = DEVEV_UPDATE_FEED;

} // namespace devev::UpdateKey
