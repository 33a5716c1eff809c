#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Raw DEFLATE streams (RFC 1951: no zlib header, no checksum), through zlib.
namespace devev::rawdeflate {

std::optional<std::string> compress(std::string_view bytes);

// The inflated bytes of one whole stream; nothing when the stream is broken or truncated, has
// bytes after its end, or would inflate to more than `maxBytes`. Inflating stops at that bound,
// so a small stream that expands a thousandfold costs no more than the bound.
std::optional<std::string> inflate(std::string_view stream, std::size_t maxBytes);

} // namespace devev::rawdeflate
