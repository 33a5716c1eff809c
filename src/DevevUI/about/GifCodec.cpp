/*
 * Encoding turns each picture into palette indices with a colour table and hands them to giflib,
 * which passes its output to a callback that appends to a byte array. Decoding runs the other way:
 * giflib pulls bytes through a cursor, and a reader walks the records, painting each frame onto
 * one shared canvas and storing a snapshot of it. Graphics control data comes before the image it
 * describes, so the writer emits it first and the reader holds it until the next image. A failure
 * while encoding discards the whole result, while damage met after the canvas is set up keeps the
 * frames already decoded.
 */
#include "about/GifCodec.h"

#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <unordered_map>

namespace devev::gif {
namespace {

constexpr int maxColours = 256;
// Alpha 127 becomes a hole and alpha 128 is drawn fully opaque, as a GIF pixel has nothing in
// between.
constexpr int opaqueThreshold = 128;

// --- Writing ---------------------------------------------------------------------------------

int writeToBytes(GifFileType *file, const GifByteType *data, int length)
{
    // UserData is the array given to EGifOpen. giflib takes a returned count other than `length`
    // as a failed write.
    static_cast<QByteArray *>(file->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// One frame as palette indices with its colour table.
struct IndexedFrame
{
    std::vector<GifByteType> indices;
    std::array<GifColorType, maxColours> palette{};
    // NO_TRANSPARENT_COLOR is negative, so it can't be mistaken for a palette index from 0 to 255.
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Drops the alpha byte, so 0x80102030 and 0xFF102030 share one table entry instead of using up
// two.
std::uint32_t rgbKey(QRgb pixel)
{
    return pixel & 0xFFFFFFu;
}

// Exact colours when there are few enough of them; the transparent index, when needed, is the
// table's last entry.
bool indexExactly(const QImage &image, bool transparency, IndexedFrame &out)
{
    // With transparency only indices 0 to 254 may hold colours, because 255 is the hole.
    const int available = transparency ? maxColours - 1 : maxColours;
    std::unordered_map<std::uint32_t, GifByteType> seen;
    out.indices.resize(std::size_t(image.width()) * std::size_t(image.height()));
    std::size_t at = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++at) {
            if (transparency && qAlpha(row[x]) < opaqueThreshold) {
                out.indices[at] = GifByteType(maxColours - 1);
                continue;
            }
            // The size is taken before the insertion, so a new colour gets the next free index.
            // The 257th colour would wrap to index 0, but the size check below then returns before
            // the palette entry is overwritten.
            const auto [it, added] = seen.try_emplace(rgbKey(row[x]), GifByteType(seen.size()));
            if (added) {
                if (int(seen.size()) > available)
                    return false;
                out.palette[it->second] = {GifByteType(qRed(row[x])), GifByteType(qGreen(row[x])),
                                           GifByteType(qBlue(row[x]))};
            }
            out.indices[at] = it->second;
        }
    }
    if (transparency)
        out.transparentIndex = maxColours - 1;
    return true;
}

// Median cut over the whole frame; transparent pixels then take the reserved last entry.
bool indexByMedianCut(const QImage &image, bool transparency, IndexedFrame &out)
{
    // The quantizer wants red, green and blue as separate planes. They are filled row by row, so
    // entry `at` in each plane and in the indices is the same pixel.
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    std::vector<GifByteType> red(count), green(count), blue(count);
    std::size_t at = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++at) {
            red[at] = GifByteType(qRed(row[x]));
            green[at] = GifByteType(qGreen(row[x]));
            blue[at] = GifByteType(qBlue(row[x]));
        }
    }
    // With transparency the quantizer may use 128 entries, indices 0 to 127, which leaves 255 free
    // for the holes.
    int size = transparency ? maxColours / 2 : maxColours;
    out.indices.resize(count);
    if (GifQuantizeBuffer(unsigned(image.width()), unsigned(image.height()), &size, red.data(),
                          green.data(), blue.data(), out.indices.data(), out.palette.data())
        == GIF_ERROR)
        return false;
    // This pass must follow the quantizer, which writes an index for every pixel, hidden ones
    // included, and would overwrite the holes.
    if (transparency) {
        at = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, ++at) {
                if (qAlpha(row[x]) < opaqueThreshold)
                    out.indices[at] = GifByteType(maxColours - 1);
            }
        }
        out.transparentIndex = maxColours - 1;
    }
    return true;
}

// Tries the exact palette first and falls back to median cut. Nothing comes back for a null image
// or when the quantizer fails, and encode() then gives up on the whole GIF.
std::optional<IndexedFrame> indexed(const QImage &source, int width, int height)
{
    // Plain ARGB32 lets the rows be read as QRgb with colours not multiplied by alpha; a
    // half-opaque pixel would otherwise come out darker.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Copying past the edge of an ARGB image fills in transparent pixels, so a frame smaller than
    // the first one gets holes there and needs the transparent index.
    if (image.width() != width || image.height() != height)
        image = image.copy(0, 0, width, height);
    if (image.isNull())
        return std::nullopt;
    bool transparency = false;
    for (int y = 0; y < height && !transparency; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        transparency = std::any_of(row, row + width,
                                   [](QRgb pixel) { return qAlpha(pixel) < opaqueThreshold; });
    }
    IndexedFrame out;
    if (indexExactly(image, transparency, out))
        return out;
    // The failed exact attempt left some indices and colours behind, so the second one starts from
    // an empty frame.
    out = IndexedFrame{};
    if (indexByMedianCut(image, transparency, out))
        return out;
    return std::nullopt;
}

// Writes the looping extension: an 11-byte name, then a block holding 1 and the count as 16 bits,
// low byte first. A count of 300 (0x012C) is written as 44 and 1, and readExtension() puts it
// together again.
bool putLoop(GifFileType *file, int loopCount)
{
    static const GifByteType application[] = "NETSCAPE2.0";
    const GifByteType loop[3]
        = {1, GifByteType(loopCount & 0xFF), GifByteType((loopCount >> 8) & 0xFF)};
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK
           && EGifPutExtensionBlock(file, 11, application) == GIF_OK
           && EGifPutExtensionBlock(file, 3, loop) == GIF_OK
           && EGifPutExtensionTrailer(file) == GIF_OK;
}

bool putFrame(GifFileType *file, const IndexedFrame &frame, std::optional<int> delay, int width,
              int height)
{
    if (delay || frame.transparentIndex != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock control{};
        // A frame with holes must not show the frame before it through them.
        control.DisposalMode
            = frame.transparentIndex != NO_TRANSPARENT_COLOR ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        // The field is 16 bits wide: -5 becomes 0 and 70000 becomes 65535. A frame with holes but
        // no delay still needs this block and gets 0.
        control.DelayTime = std::clamp(delay.value_or(0), 0, 0xFFFF);
        control.TransparentColor = frame.transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
            return false;
    }
    // All 256 entries are passed, whatever number is used, because giflib accepts only table sizes
    // that are powers of two. EGifPutImageDesc makes its own copy, so the map is freed on success
    // and failure alike.
    ColorMapObject *map = GifMakeMapObject(maxColours, frame.palette.data());
    if (!map)
        return false;
    const bool described = EGifPutImageDesc(file, 0, 0, width, height, false, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described)
        return false;
    for (int y = 0; y < height; ++y) {
        auto *line = const_cast<GifPixelType *>(frame.indices.data()
                                                + std::size_t(y) * std::size_t(width));
        if (EGifPutLine(file, line, width) == GIF_ERROR)
            return false;
    }
    return true;
}

// --- Reading ---------------------------------------------------------------------------------

struct ByteReader
{
    // Borrowed: the array must outlive the giflib handle that reads through this cursor.
    const QByteArray *bytes;
    qsizetype at = 0;
};

// Near the end it returns fewer bytes than asked for: with 4 left and 10 wanted, it copies 4.
// giflib sees the short count as a read error, which is how a truncated file ends the decoding.
int readFromBytes(GifFileType *file, GifByteType *data, int length)
{
    auto *reader = static_cast<ByteReader *>(file->UserData);
    const qsizetype left = reader->bytes->size() - reader->at;
    const int n = int(std::min<qsizetype>(length, left));
    std::memcpy(data, reader->bytes->constData() + reader->at, std::size_t(n));
    reader->at += n;
    return n;
}

// The rows of a frame in the order an interlaced frame stores them.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Four passes visit each row once. For a height of 10 they give 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9.
    const int offsets[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    }
    return rows;
}

// Decodes one open GIF, once: the canvas, the frame count and the pending control data carry over
// from record to record and are not reset by read(). It borrows the giflib handle and does not
// close it.
class Reader
{
public:
    Reader(GifFileType *file, qint64 budget)
        : file_(file)
        , budget_(budget)
    { }

    // Returns nothing only when the picture size is unusable or the canvas can't be allocated.
    // After that, an error just ends the loop, so the result may hold few frames or none.
    std::optional<Decoded> read()
    {
        Decoded out;
        out.width = file_->SWidth;
        out.height = file_->SHeight;
        // Computed in 64 bits, since 40000 by 40000 pixels already need 6.4 billion bytes. The
        // check below comes before the canvas is allocated.
        frameBytes_ = qint64(out.width) * out.height * 4;
        if (out.width <= 0 || out.height <= 0 || frameBytes_ > budget_)
            return std::nullopt;
        // Every pixel is either opaque or wholly transparent, so the canvas is already in the
        // premultiplied form the frames are drawn from, and a frame is the canvas itself.
        canvas_ = QImage(out.width, out.height, QImage::Format_ARGB32_Premultiplied);
        if (canvas_.isNull())
            return std::nullopt;
        // A new QImage has undefined contents, and areas no frame covers would show them.
        canvas_.fill(Qt::transparent);
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(file_, &type) == GIF_ERROR)
                break;
            if (type == IMAGE_DESC_RECORD_TYPE) {
                // Every frame counts, also one that is left out: its pixels are decoded all the
                // same, and a small file can hold many frames that each cover a large picture.
                if ((framesRead_ + 1) * frameBytes_ > budget_)
                    break;
                // Counted before decoding, so a left-out frame is charged too. A 1000 by 1000
                // picture costs 4,000,000 bytes, so the default budget of 268,435,456 allows 67
                // frames.
                ++framesRead_;
                if (!readFrame(out))
                    break;
            } else if (type == EXTENSION_RECORD_TYPE) {
                if (!readExtension(out))
                    break;
            } else if (type == TERMINATE_RECORD_TYPE) {
                break;
            }
        }
        return out;
    }

private:
    // In giflib's blocks the first byte is the length and the data follows; a null block marks the
    // end of the extension. False means the stream is damaged and read() must stop.
    bool readExtension(Decoded &out)
    {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(file_, &code, &block) == GIF_ERROR)
            return false;
        bool loopBlockNext = false;
        // The values wait in control_ for the next image. If two such blocks come before one
        // image, the later one counts.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(4, block + 1, &control) == GIF_OK)
                control_ = control;
        } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11) {
            loopBlockNext = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
        }
        // Each remaining block has to be consumed, even for extensions of no interest, or the next
        // record type would be read from the middle of this data.
        while (block) {
            if (DGifGetExtensionNext(file_, &block) == GIF_ERROR)
                return false;
            if (loopBlockNext && block && block[0] >= 3 && block[1] == 1) {
                out.loopCount = block[2] | (block[3] << 8);
                loopBlockNext = false;
            }
        }
        return true;
    }

    // Decodes all rows, then draws, stores the canvas and disposes, in that order. True also
    // covers a frame left out for want of colours, so reading goes on; false ends it.
    bool readFrame(Decoded &out)
    {
        if (DGifGetImageDesc(file_) == GIF_ERROR)
            return false;
        const GifImageDesc desc = file_->Image;
        // A frame of more pixels than the picture it is drawn on is damage, and its pixels would
        // be held before any of them is drawn.
        if (desc.Width <= 0 || desc.Height <= 0
            || qint64(desc.Width) * desc.Height * 4 > frameBytes_)
            return false;
        std::vector<GifPixelType> pixels(std::size_t(desc.Width) * std::size_t(desc.Height));
        // Rows arrive in stored order but are placed at their real position, so draw() needn't
        // know about interlacing.
        for (const int y : rowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(file_, pixels.data() + std::size_t(y) * std::size_t(desc.Width),
                            desc.Width)
                == GIF_ERROR)
                return false;
        }
        // Taken and cleared before the colour table check, so a left-out frame uses up its control
        // data and the next frame doesn't inherit its delay or transparency.
        const std::optional<GraphicsControlBlock> control = control_;
        control_.reset();
        // The frame's own colour table wins over the one shared by the whole file.
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : file_->SColorMap;
        if (!map)
            return true; // no colours to draw with: the frame is left out
        const int disposal = control ? control->DisposalMode : DISPOSE_DO_NOT;
        // Kept only when the frame asks for it: a copy of the whole picture costs as much as the
        // frame itself.
        const QImage before = disposal == DISPOSE_PREVIOUS ? canvas_.copy() : QImage();
        draw(desc, pixels, *map, control ? control->TransparentColor : NO_TRANSPARENT_COLOR);
        // The stored image shares its pixels with the canvas until the canvas is next written to;
        // scanLine() then detaches it, so later drawing can't alter this frame.
        out.frames.push_back(
            {canvas_, control ? std::optional<int>(control->DelayTime) : std::nullopt});
        dispose(desc, disposal, before);
        return true;
    }

    void draw(const GifImageDesc &desc, const std::vector<GifPixelType> &pixels,
              const ColorMapObject &map, int transparent)
    {
        for (int y = 0; y < desc.Height; ++y) {
            const int canvasY = desc.Top + y;
            // A frame may reach past the picture; the parts outside are skipped.
            if (canvasY < 0 || canvasY >= canvas_.height())
                continue;
            auto *row = reinterpret_cast<QRgb *>(canvas_.scanLine(canvasY));
            for (int x = 0; x < desc.Width; ++x) {
                const int canvasX = desc.Left + x;
                const int index = pixels[std::size_t(y) * std::size_t(desc.Width) + std::size_t(x)];
                // Transparent pixels and indices beyond the colour table leave the canvas as it
                // was. Without a transparent index, `transparent` is negative and matches no
                // pixel.
                if (canvasX < 0 || canvasX >= canvas_.width() || index == transparent
                    || index >= map.ColorCount)
                    continue;
                const GifColorType &c = map.Colors[index];
                row[canvasX] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
    }

    // Prepares the canvas for the next frame, so it must run after the current one has been
    // stored. Modes other than the two handled here leave the drawn pixels in place.
    void dispose(const GifImageDesc &desc, int mode, const QImage &before)
    {
        if (mode == DISPOSE_PREVIOUS) {
            canvas_ = before;
            return;
        }
        if (mode != DISPOSE_BACKGROUND)
            return;
        // Clears only the frame's own rectangle, cut to the canvas: on a canvas 100 wide, a frame
        // 20 wide at 90 clears columns 90 to 99.
        for (int y = std::max(0, desc.Top); y < std::min(canvas_.height(), desc.Top + desc.Height);
             ++y) {
            auto *row = reinterpret_cast<QRgb *>(canvas_.scanLine(y));
            for (int x = std::max(0, desc.Left);
                 x < std::min(canvas_.width(), desc.Left + desc.Width); ++x)
                row[x] = 0;
        }
    }

    GifFileType *file_;
    qint64 budget_;
    qint64 framesRead_ = 0;
    qint64 frameBytes_ = 0;
    QImage canvas_;
    // Control data read but not yet used by an image; empty when the next image has none.
    std::optional<GraphicsControlBlock> control_;
};

} // namespace

// The first frame fixes the size for all. One frame that can't be indexed or written makes the
// whole result empty, never a shortened animation.
QByteArray encode(const std::vector<EncodedFrame> &frames, std::optional<int> loopCount)
{
    if (frames.empty() || frames.front().image.isNull())
        return {};
    const int width = frames.front().image.width();
    const int height = frames.front().image.height();
    QByteArray bytes;
    int error = 0;
    GifFileType *file = EGifOpen(&bytes, writeToBytes, &error);
    if (!file)
        return {};
    // Extensions belong to the 89a format, and the version is written with the screen description,
    // so this has to come first.
    EGifSetGifVersion(file, true);
    // No shared colour table is written, because putFrame() gives each frame its own.
    bool ok = EGifPutScreenDesc(file, width, height, 8, 0, nullptr) == GIF_OK;
    if (ok && loopCount)
        ok = putLoop(file, *loopCount);
    for (const EncodedFrame &frame : frames) {
        if (!ok)
            break;
        const auto indexedFrame = indexed(frame.image, width, height);
        ok = indexedFrame && putFrame(file, *indexedFrame, frame.delayCentiseconds, width, height);
    }
    // Runs after a failure too, since it releases the handle. It also writes the closing byte, so
    // its own failure makes the output unusable.
    if (EGifCloseFile(file, &error) == GIF_ERROR)
        ok = false;
    return ok ? bytes : QByteArray();
}

std::optional<Decoded> decode(const QByteArray &bytes, qint64 decodedByteBudget)
{
    ByteReader reader{&bytes};
    int error = 0;
    GifFileType *file = DGifOpen(&reader, readFromBytes, &error);
    if (!file)
        return std::nullopt;
    // The result owns its images and refers to nothing in giflib, so the handle can be closed
    // right after.
    auto out = Reader(file, decodedByteBudget).read();
    DGifCloseFile(file, &error);
    return out;
}

// Nothing comes back both when the file can't be read within the limit and when its bytes don't
// decode. The default decoding budget applies.
std::optional<Decoded> decodeFile(const QString &path, qint64 largestFile)
{
    const auto bytes = platform::readWholeFile(path, largestFile);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

} // namespace devev::gif
