#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

// QR codes of share links, drawn as a phone's camera reads them best: black modules on white with
// a quiet zone four modules wide, every module a whole number of pixels.
namespace devev::qrcode {

enum class Level { low, medium };

// The modules of one code: `width` × `width`, row by row, true for a dark module.
struct Matrix
{
    int width = 0;
    std::vector<bool> dark;
};

// Links of up to 600 characters take level M; longer ones level L, so that they still fit.
inline constexpr qsizetype mediumLevelLimit = 600;
Level levelFor(const QString &link);

// The code of the bytes at the level; nothing when they do not fit any code.
std::optional<Matrix> encode(const QByteArray &bytes, Level level);

// The modules on a white square of width + 8 modules, scaled by the whole factor
// max(1, floor(2 × side / (width + 8))) and shown at side × side logical pixels.
QImage render(const Matrix &matrix, int side);

// The link's UTF-8 bytes as a code of side × side logical pixels; a null image when no code can
// be made (a link too long for any code).
QImage image(const QString &link, int side);

} // namespace devev::qrcode
