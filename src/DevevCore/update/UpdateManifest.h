#pragma once

#include "support/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devev {

// Why received manifest bytes are not a trusted manifest, one case per step of the check.
enum class UpdateVerificationError {
    noPublicKey,
    badPublicKey,
    unreadable,
    missingSignature,
    badSignature,
    badFields,
};

// The update feed's document: the newest build, where its disk image lies, and the signature over
// the eight content fields.
struct UpdateManifest
{
    std::string version;
    std::int64_t build = 0;
    std::string minimumMacOS;
    std::string url;
    std::string sha256;
    std::int64_t size = 0;
    std::vector<std::string> notes;
    std::string released;
    // Standard base64 of the 64-byte Ed25519 signature over `signedPayload()`.
    std::optional<std::string> signature;

    // Reads one JSON object: the eight content keys required with their exact JSON types,
    // "signature" optional (null reads as absent), other keys ignored. Any failure is
    // `unreadable`.
    static Expected<UpdateManifest, UpdateVerificationError> decode(std::string_view bytes);

    // The canonical bytes the signature covers: the eight content fields as one JSON object with
    // sorted keys, no white space, slashes and non-ASCII characters written plainly. The signer
    // uses this same encoder, so received whitespace, key order and escapes do not matter.
    std::string signedPayload() const;

    // The document as a feed publishes it: the eight content fields and the signature, indented
    // by two spaces, ending in a line feed.
    std::string published(const std::string &signatureBase64) const;

    bool operator==(const UpdateManifest &) const = default;
};

// Turns received bytes into a trusted manifest. Pure: the key, the bytes and the flag decide.
struct UpdateSignatureVerifier
{
    std::string publicKeyBase64;

    // `allowFileURL` admits a "file" disk-image address (test mode).
    Expected<UpdateManifest, UpdateVerificationError> verify(std::string_view bytes,
                                                             bool allowFileURL) const;
};

// The scheme of an absolute address, in lower case, or nothing when the text is no address with a
// scheme (a relative address, characters an address cannot hold, a malformed escape).
std::optional<std::string> addressScheme(std::string_view address);

} // namespace devev
