#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The updater's cryptography, over libsodium: strict base64, SHA-256 and Ed25519.
namespace devev::updatecrypto {

// Standard base64 with padding, nothing skipped: any character outside the alphabet (a line
// break included) or a wrong padding makes the text unreadable.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// SHA-256 fed piece by piece.
class Sha256
{
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the hash is finished after this.
    std::string finishHex();

private:
    alignas(64) std::array<unsigned char, 128> state_;
};

std::string sha256Hex(std::string_view bytes);

// Bytes from the system's secure random source.
std::string randomBytes(std::size_t count);

// True when the 32 bytes are a usable Ed25519 public key (a point of the curve, not of small
// order).
bool isEd25519PublicKey(std::string_view key);
// RFC 8032 verification; a signature of another length than 64 bytes never verifies.
bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message);

struct Ed25519KeyPair
{
    std::string publicKey; // 32 bytes
    std::string secretKey; // 64 bytes: seed and public key
};
Ed25519KeyPair generateEd25519KeyPair();
// The key pair of a 32-byte seed (RFC 8032's secret key); nothing for another length.
std::optional<Ed25519KeyPair> ed25519KeyPairFromSeed(std::string_view seed);
// Nothing when the secret key is not 64 bytes.
std::optional<std::string> signEd25519(std::string_view secretKey, std::string_view message);

} // namespace devev::updatecrypto
