#pragma once

#include "info/WebHost.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A sheet inside a link: the companion web app's address with a fragment that carries the
// sheet's name, colour and text, compressed, so nothing is uploaded anywhere. Encoding and
// decoding are pure computations over text.
//
//   link    := base "#s=" version "." payload
//   payload := base64url-unpadded(raw-deflate(json {"c": colour, "n": name, "t": text}))
namespace devev::ShareLink {

struct Sheet
{
    std::optional<std::string> name;
    std::string text;
    // Six hexadecimal digits without "#".
    std::optional<std::string> color;

    bool operator==(const Sheet &) const = default;
};

inline constexpr std::string_view base = "https://" DEVEV_WEB_HOST "/devev/app/";
// Written after "#s=" and the only version read.
inline constexpr int version = 1;
// The link length, in characters, above which a link is long for a QR code.
inline constexpr std::size_t softLimit = 2000;

// What one link can bring in, in user-perceived characters.
inline constexpr std::size_t nameCap = 60;
inline constexpr std::size_t textCap = 200'000;
// The most code points one character of a link's text or name may hold; a link with a larger one
// holds no sheet. Laying out a character takes time in proportion to its size (a letter under a
// million combining accents blocks the window for minutes); Unicode's stream-safe form allows a
// base and 30 combining marks, and the longest emoji sequences have ten code points.
inline constexpr std::size_t maxCharacterCodePoints = 32;

// The most a link may weigh before it is read at all, in bytes, and the most its payload may
// inflate to. A sheet of 200,000 characters fits well inside both; a payload of a few kilobytes
// that inflates a thousandfold does not, and holds no sheet.
inline constexpr std::size_t maxLinkBytes = 6 * 1024 * 1024;
inline constexpr std::size_t maxInflatedBytes = 4 * 1024 * 1024;

// The sheet's link; nothing when its JSON cannot be written (text that is not UTF-8) or the
// compressor fails. The encoder caps nothing: the caps belong to the reader.
std::optional<std::string> link(const Sheet &sheet);

// The sheet of a whole link, a fragment ("#s=1.…", "x=2&s=1.…") or the bare form ("1.…");
// nothing when the text holds no readable sheet. The text is not trimmed first.
std::optional<Sheet> sheetFrom(std::string_view text);

} // namespace devev::ShareLink
