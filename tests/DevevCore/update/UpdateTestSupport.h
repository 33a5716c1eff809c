/*
 * Builds the inputs the update tests share: signed manifests, temporary folders, and
 * gzip-compressed tar archives. A manifest usually starts as sampleManifest, is edited, and is
 * then signed by signatureFor or signedJson with one fixed key whose public half comes from
 * testPublicKeyBase64. TarBuilder collects entries through chained add calls and yields the
 * archive on request. The remaining helpers write, read and list files so that tests can compare
 * what is on disk.
 */
#pragma once

#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace devev::testing {

// A signing key made from a fixed seed, so every run signs the same way.
inline const updatecrypto::Ed25519KeyPair &testKeyPair()
{
    // Derived once and kept for the whole run, so the returned reference stays valid. The seed
    // must be 32 bytes, the length Ed25519 requires, since the result is dereferenced unchecked.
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
    // Has the form of a digest, 64 hex digits, but belongs to no real file. A test that checks an
    // actual image must set both this and the size. The "é" in the notes takes non-ASCII text
    // through signing and JSON.
    manifest.sha256 = std::string(64, 'a');
    manifest.size = 1234;
    manifest.notes = {"Faster sums", "Café fixes"};
    manifest.released = "16 December 2026";
    return manifest;
}

inline std::string signatureFor(const UpdateManifest &manifest)
{
    // Covers the payload as it is now, so sign after the last edit to the manifest.
    return updatecrypto::encodeBase64(
        *updatecrypto::signEd25519(testKeyPair().secretKey, manifest.signedPayload()));
}

// The manifest as a feed publishes it, signed with the test key, as a JSON value to edit.
inline nlohmann::json signedJson(const UpdateManifest &manifest)
{
    // Changes made to the returned JSON are not signed again, which lets a test build a feed whose
    // content and signature disagree.
    return nlohmann::json::parse(manifest.published(signatureFor(manifest)));
}

inline std::string upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes outside ASCII can have.
    for (auto &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// folders included) at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X's in place and creates the folder, so it needs a writable
        // buffer, and the X's must come last.
        std::string pattern
            = (std::filesystem::temp_directory_path() / "devev-update-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        // The error_code overloads keep filesystem errors from throwing out of the destructor.
        std::error_code ignored;
        // Removing an entry needs write permission on its folder, so each folder gets its
        // permissions back first. This happens before the iterator steps into it. Symlinks are
        // left out because chmod follows them and would change a folder elsewhere.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path &path, const std::string &content)
{
    // Missing parent folders are made first, so tests can write nested paths directly.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string readFile(const std::filesystem::path &path)
{
    // A missing file reads as an empty string, so this can't tell it from an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names below a folder, relative to it, sorted.
inline std::vector<std::string> listTree(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list instead of an exception.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        names.push_back(it->path().lexically_relative(folder).string());
    // Directory order is unspecified, so sorting is what makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that do not compress, so images stay within the expansion limit.
inline std::string noise(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    for (auto &c : bytes) {
        // Unsigned arithmetic wraps, so the same seed gives the same bytes on every run. The
        // result is taken from bit 16 upward because the low bits of such a generator repeat
        // quickly; seed 1 gives 198 as its first byte.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Writes tar entries by hand, the unsafe ones included, and compresses them with gzip.
class TarBuilder
{
public:
    TarBuilder &add(const std::string &name, char type, const std::string &content = {},
                    unsigned mode = 0644, const std::string &linkTarget = {})
    {
        // Zeroed, so fields not set below read as empty. Names and link targets are cut at 100
        // bytes, the width of their fields.
        char header[512] = {};
        std::memcpy(header, name.data(), std::min<std::size_t>(name.size(), 100));
        std::snprintf(header + 100, 8, "%07o", mode);
        std::snprintf(header + 108, 8, "%07o", 0u);
        std::snprintf(header + 116, 8, "%07o", 0u);
        // Sizes are octal text: 200 bytes of content become "00000000310".
        std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(content.size()));
        std::snprintf(header + 136, 12, "%011o", 0u);
        header[156] = type;
        std::memcpy(header + 157, linkTarget.data(), std::min<std::size_t>(linkTarget.size(), 100));
        // The literal is split because "\000" would be read as a single octal escape, which would
        // lose the two version digits.
        std::memcpy(header + 257,
                    "ustar\0"
                    "00",
                    8);
        // The tar checksum is defined with its own field counted as eight spaces, so they must be
        // in place before the sum.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (char c : header)
            sum += static_cast<unsigned char>(c);
        // Writes six octal digits and a NUL; the eighth byte stays a space, as the format expects.
        std::snprintf(header + 148, 8, "%06o", sum + checksumSkew);
        tar_.append(header, 512);
        tar_ += content;
        // Fills up to the next 512-byte block: 5 bytes of content get 507 zeros, while 0 or 512
        // bytes get none.
        tar_.append((512 - content.size() % 512) % 512, '\0');
        return *this;
    }
    // The next header's stored checksum is off by this much.
    unsigned checksumSkew = 0;

    // Two zero blocks mark the end of a tar. They are added to a copy, so more entries can still
    // follow.
    std::string tar() const { return tar_ + std::string(1024, '\0'); }
    // The trailing bytes come after the end marker but inside the compressed stream.
    std::string gzip(const std::string &trailing = {}) const { return compress(tar() + trailing); }

    static std::string compress(const std::string &bytes)
    {
        z_stream stream{};
        // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
        deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // compressBound allows for the smaller zlib wrapper, so 64 bytes are added for the gzip
        // one. With enough room, a single deflate call with Z_FINISH completes the stream.
        std::string out(compressBound(bytes.size()) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

private:
    std::string tar_;
};

} // namespace devev::testing
