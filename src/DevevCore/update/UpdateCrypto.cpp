/*
 * Wraps libsodium behind std::string and std::string_view, so raw bytes travel in strings and no
 * sodium type reaches the header. Functions that call libsodium run ensureSodium first, while add
 * and finishHex rely on the Sha256 constructor having done so. Keys, signatures and seeds of a
 * wrong length are turned away before their pointers reach libsodium, whose signature calls take
 * fixed-size buffers without lengths. Bad input comes back as an empty optional or false.
 */
#include "update/UpdateCrypto.h"

#include <cstdlib>
#include <sodium.h>

namespace devev::updatecrypto {

namespace {

// libsodium picks its implementations once; later calls return at once.
void ensureSodium()
{
    // sodium_init returns 0 the first time, 1 when already done and -1 on failure, so both 0 and 1
    // count as ready. The function-local static makes concurrent first calls wait for one
    // initialisation.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort(); // no safe randomness and no hashing: nothing of the updater can run
}

const unsigned char *bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

crypto_hash_sha256_state *stateOf(std::array<unsigned char, 128> &storage)
{
    // The header holds the state as plain bytes; this stops the build if libsodium's struct would
    // not fit in them.
    static_assert(sizeof(crypto_hash_sha256_state) <= 128);
    return reinterpret_cast<crypto_hash_sha256_state *>(storage.data());
}

} // namespace

std::optional<std::string> decodeBase64(std::string_view text)
{
    ensureSodium();
    // Room for the largest result plus slack: 44 characters give 44 / 4 * 3 + 3 = 36 bytes, of
    // which a 32-byte key uses 32 before the resize below.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char *end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(),
                          text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    // Given an end pointer, libsodium reports success even when it stopped early at a foreign
    // character, so leftover text must be rejected here.
    if (end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string encodeBase64(std::string_view bytes)
{
    ensureSodium();
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

Sha256::Sha256()
{
    ensureSodium();
    crypto_hash_sha256_init(stateOf(state_));
}

void Sha256::add(std::string_view bytes)
{
    crypto_hash_sha256_update(stateOf(state_), bytesOf(bytes), bytes.size());
}

std::string Sha256::finishHex()
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(stateOf(state_), digest);
    // 32 digest bytes make 64 digits plus the NUL that sodium_bin2hex writes, which the returned
    // string leaves out.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, sizeof hex - 1);
}

std::string sha256Hex(std::string_view bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.finishHex();
}

std::string randomBytes(std::size_t count)
{
    ensureSodium();
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), count);
    return bytes;
}

bool isEd25519PublicKey(std::string_view key)
{
    ensureSodium();
    // The size test comes first because the point check reads 32 bytes whatever the view holds.
    return key.size() == crypto_sign_PUBLICKEYBYTES
           && crypto_core_ed25519_is_valid_point(bytesOf(key)) == 1;
}

bool verifyEd25519(std::string_view publicKey, std::string_view signature, std::string_view message)
{
    ensureSodium();
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(),
                                       bytesOf(publicKey))
           == 0;
}

Ed25519KeyPair generateEd25519KeyPair()
{
    ensureSodium();
    Ed25519KeyPair pair{std::string(crypto_sign_PUBLICKEYBYTES, '\0'),
                        std::string(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

std::optional<Ed25519KeyPair> ed25519KeyPairFromSeed(std::string_view seed)
{
    ensureSodium();
    if (seed.size() != crypto_sign_SEEDBYTES)
        return std::nullopt;
    Ed25519KeyPair pair{std::string(crypto_sign_PUBLICKEYBYTES, '\0'),
                        std::string(crypto_sign_SECRETKEYBYTES, '\0')};
    // Deterministic: the same seed yields the same pair, unlike generateEd25519KeyPair.
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                             reinterpret_cast<unsigned char *>(pair.secretKey.data()),
                             bytesOf(seed));
    return pair;
}

std::optional<std::string> signEd25519(std::string_view secretKey, std::string_view message)
{
    ensureSodium();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return std::nullopt;
    std::string signature(crypto_sign_BYTES, '\0');
    // The null argument skips the length output, as a detached Ed25519 signature is always 64
    // bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         bytesOf(message), message.size(), bytesOf(secretKey));
    return signature;
}

} // namespace devev::updatecrypto
