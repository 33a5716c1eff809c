#pragma once

#include "share/Base64.h"
#include "share/RawDeflate.h"
#include "share/ShareLink.h"

#include <optional>
#include <string>

// Reads and writes share-link payloads by hand, so tests can look inside a link and build links
// no encoder would write.
namespace devev::sharetesting {

inline constexpr std::string_view marker = "#s=1.";

// The JSON document inside a link the encoder wrote; empty when the link has another shape.
inline std::string jsonOfLink(const std::string &link)
{
    const std::size_t at = link.find(marker);
    if (at == std::string::npos)
        return {};
    std::string payload = link.substr(at + marker.size());
    for (char &c : payload)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    payload.append((4 - payload.size() % 4) % 4, '=');
    const std::optional<std::string> stream = base64::decodeStrict(payload);
    if (!stream)
        return {};
    return rawdeflate::inflate(*stream, 64 * 1024 * 1024).value_or("");
}

// The payload (text after "#s=1.") that carries these bytes as its document.
inline std::string payloadOfJson(const std::string &json)
{
    return base64::encodeUrlUnpadded(*rawdeflate::compress(json));
}

inline std::string linkOfJson(const std::string &json)
{
    return std::string(ShareLink::base) + std::string(marker) + payloadOfJson(json);
}

} // namespace devev::sharetesting
