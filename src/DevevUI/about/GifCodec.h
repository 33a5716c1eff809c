#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

// Animated GIFs through giflib: the About window's GIF of the icon animation, the bundled click GIF
// and a user's own "about.gif".
namespace devev::gif {

struct EncodedFrame
{
    QImage image;
    // Shown this many hundredths of a second; absent writes no timing for the frame.
    std::optional<int> delayCentiseconds;
};

// The frames (all of the first frame's size; others are cropped or padded) as a GIF looping
// `loopCount` times (0 = forever; absent writes no loop block). Colours are exact when a frame has
// at most 256 of them, else reduced by median cut; pixels less than half opaque become
// transparent. Empty bytes when nothing can be encoded.
QByteArray encode(const std::vector<EncodedFrame> &frames, std::optional<int> loopCount);

struct DecodedFrame
{
    // The whole picture as it stands after this frame is drawn over the ones before it.
    QImage image;
    // The frame's own timing; absent when the file gives none.
    std::optional<int> delayCentiseconds;
};

struct Decoded
{
    int width = 0;
    int height = 0;
    std::optional<int> loopCount;
    std::vector<DecodedFrame> frames;
};

// What one file may make us decode, counted as pictures of 4 bytes a pixel, as Qt's own image
// readers allow: a damaged or hostile header must not make us allocate gigabytes.
inline constexpr qint64 largestDecodedBytes = qint64(256) << 20;

// Nothing when the bytes are not a GIF. A frame that cannot be decoded is left out, and reading
// stops at the first damaged block, keeping the frames before it. Every frame read costs a whole
// picture of the budget, kept or not; reading stops before the frame that would pass it.
std::optional<Decoded> decode(const QByteArray &bytes,
                              qint64 decodedByteBudget = largestDecodedBytes);
// The GIF of a regular file of at most `largestFile` bytes, read without waiting.
std::optional<Decoded> decodeFile(const QString &path, qint64 largestFile = 64 * 1024 * 1024);

} // namespace devev::gif
