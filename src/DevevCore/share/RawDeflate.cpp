#include "share/RawDeflate.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace devev::rawdeflate {

namespace {

// A negative window size asks zlib for a raw stream without header and checksum.
constexpr int rawWindowBits = -15;
constexpr int memoryLevel = 8;
constexpr std::size_t inflateChunk = 64 * 1024;

Bytef *bytesOf(std::string_view bytes)
{
    // zlib's input pointer is not const-qualified but zlib never writes through it.
    return reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
}

} // namespace

std::optional<std::string> compress(std::string_view bytes)
{
    if (bytes.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, rawWindowBits, memoryLevel,
                     Z_DEFAULT_STRATEGY)
        != Z_OK) {
        return std::nullopt;
    }
    std::string compressed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = bytesOf(bytes);
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    compressed.resize(written);
    return compressed;
}

std::optional<std::string> inflate(std::string_view input, std::size_t maxBytes)
{
    if (input.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK)
        return std::nullopt;
    stream.next_in = bytesOf(input);
    stream.avail_in = static_cast<uInt>(input.size());
    std::string inflated;
    int result = Z_OK;
    while (result == Z_OK) {
        // One byte beyond the bound is enough to know the stream is too big.
        const std::size_t room = std::min(inflateChunk, maxBytes + 1 - inflated.size());
        const std::size_t before = inflated.size();
        inflated.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(inflated.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        result = ::inflate(&stream, Z_NO_FLUSH);
        inflated.resize(before + room - stream.avail_out);
        if (inflated.size() > maxBytes)
            break;
        // Out of input before the stream's end: truncated.
        if (result == Z_BUF_ERROR
            || (result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0))
            break;
    }
    const bool whole
        = result == Z_STREAM_END && stream.avail_in == 0 && inflated.size() <= maxBytes;
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return inflated;
}

} // namespace devev::rawdeflate
