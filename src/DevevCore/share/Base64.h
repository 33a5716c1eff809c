#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64 (RFC 4648) for share links: written in the URL-safe alphabet without pad characters,
// read strictly in the standard alphabet.
namespace devev::base64 {

// The bytes in base64url: "-" and "_" for "+" and "/", no "=" at the end.
std::string encodeUrlUnpadded(std::string_view bytes);

// Standard base64 with its "=" padding; any character outside the alphabet (white space
// included), a misplaced "=" or a length that is not a multiple of 4 gives nothing.
std::optional<std::string> decodeStrict(std::string_view text);

} // namespace devev::base64
