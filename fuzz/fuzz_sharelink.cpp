// Decodes arbitrary text as a share link. Any crash, sanitizer report or hang is a finding, and so
// is a decoded sheet whose text and colour do not survive being linked and read again.

#include "share/ShareLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using devev::ShareLink::Sheet;

// Whole links of the encoder are rare among random bytes, so the fuzzer's bytes are also read as
// a payload behind the marker; the first byte chooses.
std::string linkText(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] & 1)
        return "#s=1." + std::string(rest);
    return std::string(rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Sheet> sheet = devev::ShareLink::sheetFrom(linkText(data, size));
    if (!sheet)
        return 0;
    const std::optional<std::string> link = devev::ShareLink::link(*sheet);
    if (!link)
        std::abort(); // every decoded sheet is UTF-8 and can be linked again
    const std::optional<Sheet> again = devev::ShareLink::sheetFrom(*link);
    if (!again || again->text != sheet->text || again->color != sheet->color)
        std::abort();
    return 0;
}
