#pragma once

#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

#include <nlohmann/json.hpp>
#include <string>

namespace devev::testing {

// A signing key made from a fixed seed, so every run signs the same way.
inline const updatecrypto::Ed25519KeyPair &testKeyPair()
{
    static const updatecrypto::Ed25519KeyPair pair
        = *updatecrypto::ed25519KeyPairFromSeed(std::string(32, '\x2A'));
    return pair;
}

inline std::string testPublicKeyBase64()
{
    return updatecrypto::encodeBase64(testKeyPair().publicKey);
}

inline UpdateManifest sampleManifest()
{
    UpdateManifest manifest;
    manifest.version = "2.1";
    manifest.build = 52;
    manifest.minimumMacOS = "13.0";
    manifest.url = "https://roravazivav.com/devev/DEVEV-2.1-52.dmg";
    manifest.sha256 = std::string(64, 'a');
    manifest.size = 1234;
    manifest.notes = {"Faster sums", "Café fixes"};
    manifest.released = "16 December 2026";
    return manifest;
}

inline std::string signatureFor(const UpdateManifest &manifest)
{
    return updatecrypto::encodeBase64(
        *updatecrypto::signEd25519(testKeyPair().secretKey, manifest.signedPayload()));
}

// The manifest as the feed would serve it (nlohmann's own layout), signed with the test key.
inline nlohmann::json signedJson(const UpdateManifest &manifest)
{
    return {{"version", manifest.version},
            {"build", manifest.build},
            {"minimumMacOS", manifest.minimumMacOS},
            {"url", manifest.url},
            {"sha256", manifest.sha256},
            {"size", manifest.size},
            {"notes", manifest.notes},
            {"released", manifest.released},
            {"signature", signatureFor(manifest)}};
}

} // namespace devev::testing
