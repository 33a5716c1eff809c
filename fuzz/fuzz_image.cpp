// Attaches arbitrary bytes as an update image into a scratch mount folder. Any crash, sanitizer
// report or hang is a finding, and so is a failed attach that leaves anything in the mount folder
// or anything written outside it.

#include "update/DiskImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

using namespace devev;

namespace {

struct Scratch
{
    std::filesystem::path root;
    std::filesystem::path mount;

    Scratch()
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "devev-fuzz-image-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        mount = root / "mnt";
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

bool isEmpty(const std::filesystem::path &folder)
{
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Scratch scratch;
    std::filesystem::create_directory(scratch.mount);
    const auto result = DiskImage::attachBytes(
        std::string_view(reinterpret_cast<const char *>(data), size), scratch.mount);
    if (!result && !isEmpty(scratch.mount))
        std::abort();
    // Nothing may appear beside the mount folder.
    for (const auto &item : std::filesystem::directory_iterator(scratch.root))
        if (item.path() != scratch.mount)
            std::abort();
    DiskImage::detach(scratch.mount);
    return 0;
}
