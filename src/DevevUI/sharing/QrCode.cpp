/*
 * Turns a link into a picture in three steps: its length picks the error correction level,
 * libqrencode turns its UTF-8 bytes into a square of modules, and a painter draws these on white.
 * A failed step ends in an empty result that image() passes on as a null image.
 */
#include "sharing/QrCode.h"

#include <algorithm>
#include <memory>

#include <QPainter>
#include <qrencode.h>

namespace devev::qrcode {

namespace {

constexpr int quietZone = 4;

// Lets unique_ptr release the library's code with the library's own function on each way out of
// encode().
struct QrcodeFree
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

Level levelFor(const QString &link)
{
    return link.size() <= mediumLevelLimit ? Level::medium : Level::low;
}

std::optional<Matrix> encode(const QByteArray &bytes, Level level)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Version 0 lets the encoder take the smallest code that holds the bytes.
    const std::unique_ptr<QRcode, QrcodeFree> code(QRcode_encodeData(
        static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
        0, level == Level::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L));
    if (!code || code->width <= 0)
        return std::nullopt;
    Matrix matrix;
    matrix.width = code->width;
    matrix.dark.resize(static_cast<std::size_t>(code->width) * code->width);
    // The lowest bit of each byte tells dark from light; the library uses the others to mark the
    // module's role.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = code->data[i] & 1;
    return matrix;
}

QImage render(const Matrix &matrix, int side)
{
    if (matrix.width <= 0 || side <= 0)
        return {};
    const int modules = matrix.width + 2 * quietZone;
    // Aims at two pixels per logical pixel: width 57 and side 220 give 65 modules of 440 / 65 = 6
    // whole pixels, a bitmap of 390.
    const int scale = std::max(1, 2 * side / modules);
    QImage bitmap(modules * scale, modules * scale, QImage::Format_RGB32);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    for (int y = 0; y < matrix.width; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            if (matrix.dark[static_cast<std::size_t>(y) * matrix.width + x])
                painter.fillRect((x + quietZone) * scale, (y + quietZone) * scale, scale, scale,
                                 Qt::black);
        }
    }
    painter.end();
    // 390 pixels over 220 give a ratio of about 1.77, so the image measures side × side whatever
    // the scale.
    bitmap.setDevicePixelRatio(static_cast<double>(bitmap.width()) / side);
    return bitmap;
}

QImage image(const QString &link, int side)
{
    const std::optional<Matrix> matrix = encode(link.toUtf8(), levelFor(link));
    if (!matrix)
        return {};
    return render(*matrix, side);
}

} // namespace devev::qrcode
