#pragma once

// The build's own update settings (the CMake cache settings DEVEV_UPDATE_PUBLIC_KEY and
// DEVEV_UPDATE_FEED, checked when the build is configured).
namespace devev::UpdateKey {

// The Ed25519 public key manifests are verified with: 32 bytes in standard base64.
extern const char *const publicKeyBase64;
// The https address of the update feed.
extern const char *const defaultFeed;

} // namespace devev::UpdateKey
