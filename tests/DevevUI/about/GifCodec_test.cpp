// The GIF reader's limits: a file is small, but the sizes in its header are whatever its maker
// wrote, and reading one must not make us hold more than a picture of sane size.

#include "about/GifCodec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>

namespace devev::testing {
namespace {

void appendLittleEndian16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// A GIF whose logical screen and only frame declare the given sizes, with a two-colour global
// table and the compressed data of one black pixel: a whole file when the frame is 1 × 1, cut short
// in the middle of the frame otherwise.
QByteArray craftedGif(QSize screen, QSize frame)
{
    QByteArray bytes("GIF89a");
    appendLittleEndian16(bytes, screen.width());
    appendLittleEndian16(bytes, screen.height());
    bytes.append(char(0x80)); // a global colour table of two entries
    bytes.append(char(0));    // background colour
    bytes.append(char(0));    // pixel aspect
    bytes.append(QByteArray::fromHex("000000ffffff"));
    bytes.append(char(0x2C)); // image descriptor at 0, 0
    appendLittleEndian16(bytes, 0);
    appendLittleEndian16(bytes, 0);
    appendLittleEndian16(bytes, frame.width());
    appendLittleEndian16(bytes, frame.height());
    bytes.append(char(0));                           // no local table, not interlaced
    bytes.append(QByteArray::fromHex("0202440100")); // code size 2: clear, 0, end
    bytes.append(char(0x3B));
    return bytes;
}

// The most memory this process has held at once, in kilobytes, since the last reset; the
// highest mark over its whole life where the system cannot reset it.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').front().toLong();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void resetPeak()
{
    QFile marks(QStringLiteral("/proc/self/clear_refs"));
    if (marks.open(QIODevice::WriteOnly))
        marks.write("5");
}

TEST(GifReader, SizesBeyondWhatItMayHoldAreRefusedWithoutTakingTheMemory)
{
    struct Row
    {
        QSize screen;
        QSize frame;
        bool read;
        std::size_t frames;
    };
    const std::vector<Row> rows{
        // The crafted file itself reads, at any sane size.
        {{1, 1}, {1, 1}, true, 1},
        {{300, 200}, {1, 1}, true, 1},
        // A screen of just over 256 MiB of pixels, and one of the largest a header can state.
        {{8192, 8193}, {1, 1}, false, 0},
        {{65535, 65535}, {1, 1}, false, 0},
        // A small screen with a frame far larger than it: the frame is left out.
        {{16, 16}, {20000, 20000}, true, 0},
        {{16, 16}, {65535, 65535}, true, 0},
    };
    for (const Row &row : rows) {
        resetPeak();
        const long before = peakKilobytes();
        const auto decoded = gif::decode(craftedGif(row.screen, row.frame));
        const long grown = peakKilobytes() - before;
        EXPECT_EQ(decoded.has_value(), row.read)
            << row.screen.width() << "x" << row.screen.height();
        if (decoded) {
            EXPECT_EQ(QSize(decoded->width, decoded->height), row.screen);
            EXPECT_EQ(decoded->frames.size(), row.frames)
                << row.frame.width() << "x" << row.frame.height();
        }
        EXPECT_LT(grown, 64 * 1024)
            << "kilobytes taken for " << row.screen.width() << "x" << row.screen.height()
            << " with a frame of " << row.frame.width() << "x" << row.frame.height();
    }
}

} // namespace
} // namespace devev::testing
