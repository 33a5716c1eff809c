#include "share/ShareLink.h"

#include "share/Base64.h"
#include "share/RawDeflate.h"
#include "share/SheetFields.h"

#include <nlohmann/json.hpp>

namespace devev::ShareLink {

namespace {

// The sheet object, compact with its keys sorted ("c", "n", "t"; the map keeps them so), every
// "/" escaped as "\/". Outside strings the document holds no "/", so escaping every one is safe.
std::optional<std::string> sheetJson(const Sheet &sheet)
{
    nlohmann::json object = nlohmann::json::object();
    object["t"] = sheet.text;
    if (sheet.name) {
        const std::string_view trimmed = sheetfields::trimmedOfWhiteSpace(*sheet.name);
        if (!trimmed.empty())
            object["n"] = std::string(trimmed);
    }
    if (sheet.color && sheetfields::isHexColor(*sheet.color))
        object["c"] = sheetfields::upperCasedHexColor(*sheet.color);
    std::string written;
    try {
        written = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt; // a text that is not UTF-8
    }
    std::string escaped;
    escaped.reserve(written.size());
    for (char c : written) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::optional<std::string> link(const Sheet &sheet)
{
    const std::optional<std::string> json = sheetJson(sheet);
    if (!json)
        return std::nullopt;
    const std::optional<std::string> compressed = rawdeflate::compress(*json);
    if (!compressed)
        return std::nullopt;
    return std::string(base) + "#s=" + std::to_string(version) + "."
           + base64::encodeUrlUnpadded(*compressed);
}

} // namespace devev::ShareLink
