#pragma once

#include "support/Expected.h"
#include "update/UpdateError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The update's "disk image": a gzip-compressed POSIX tar file whose root holds "DEVEV.app/".
// Attaching it extracts it into an empty mount folder; nothing in it can reach outside that folder.
namespace devev::DiskImage {

struct Limits
{
    std::uint64_t maxEntries = 100'000;
    std::uint64_t maxBytes = std::uint64_t(4) << 30;
    // The extracted bytes may be at most this many times the compressed image.
    std::uint64_t maxExpansion = 64;
};

// Extracts the image into `mountFolder`, which must exist and be empty. Only regular files and
// folders are accepted, with plain relative names (no "..", ".", empty parts, absolute names or
// duplicates); modes become 0755 or 0644. On any failure the mount folder is emptied again and
// the description says why.
Expected<std::uint64_t, UpdateError> attach(const std::filesystem::path &image,
                                            const std::filesystem::path &mountFolder,
                                            const Limits &limits = {});
// The same over image bytes in memory.
Expected<std::uint64_t, UpdateError> attachBytes(std::string_view image,
                                                 const std::filesystem::path &mountFolder,
                                                 const Limits &limits = {});

// Removes everything inside the mount folder and the folder itself; failures are ignored.
void detach(const std::filesystem::path &mountFolder);

// Writes `folder` (a bundle such as ".../DEVEV.app") into a new image, under its own name at the
// root. Folders and regular files only; anything else fails the write.
Expected<bool, UpdateError> create(const std::filesystem::path &folder,
                                   const std::filesystem::path &image);

} // namespace devev::DiskImage
