// A user's "about.gif" is read as every file of the data folder is: anything but a regular file
// inside the folder, or a file past the size bound, gives the built-in animation at once, and a
// small file cannot make the window decode for long.
#include "about/AboutAnimation.h"
#include "about/GifCodec.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

namespace A = AboutAnimation;
using namespace std::chrono_literals;

// Far beyond what reading and decoding the largest file allowed takes on a loaded machine: a read
// still running then is one that blocks or never ends.
constexpr auto hangBound = 20s;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool placeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// A small animation of two frames, followed by zeros up to `size` bytes (a GIF reader stops at
// the trailer, so only the size tells it from the animation alone).
QByteArray paddedGif(qint64 size = 0)
{
    QByteArray bytes = A::makeGIF(16, 2, 0.1);
    if (size > bytes.size())
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

struct Read
{
    bool finished = false;
    std::optional<std::size_t> frames;
};

// customFrames on a thread of its own, so that a read that blocks shows as a time-out instead of
// stopping the tests; `release` then ends such a read (a writer for a pipe) before it is joined.
Read readOnItsOwn(const QString &folder, const std::function<void()> &release)
{
    auto reading = std::async(std::launch::async, [folder] {
        const auto custom = A::customFrames(folder);
        return custom ? std::optional<std::size_t>(custom->images.size()) : std::nullopt;
    });
    Read out;
    out.finished = reading.wait_for(hangBound) == std::future_status::ready;
    if (!out.finished && release)
        release();
    out.frames = reading.get();
    return out;
}

TEST(AboutUsersGif, OnlyARegularFileWithinTheDataFolderAndTheBoundPlays)
{
    struct Row
    {
        const char *name;
        // Puts something at "about.gif" of the data folder; `outside` is a folder beside it.
        std::function<bool(const QString &gif, const QString &outside)> place;
        std::optional<std::size_t> frames;
        std::function<void(const QString &gif)> release;
    };
    const Row rows[] = {
        {"a pipe",
         [](const QString &gif, const QString &) { return ::mkfifo(native(gif), 0600) == 0; },
         std::nullopt,
         // A writer that comes and goes lets a reader waiting for one go on.
         [](const QString &gif) {
             const int writer = ::open(native(gif), O_WRONLY | O_NONBLOCK);
             if (writer >= 0)
                 ::close(writer);
         }},
        {"a link to an endless device",
         [](const QString &gif, const QString &) {
             return ::symlink("/dev/zero", native(gif)) == 0;
         },
         std::nullopt, nullptr},
        {"a link to a GIF outside the data folder",
         [](const QString &gif, const QString &outside) {
             const QString target = QDir(outside).filePath("elsewhere.gif");
             return placeBytes(target, paddedGif()) && QFile::link(target, gif);
         },
         std::nullopt, nullptr},
        {"a GIF one byte past the bound",
         [](const QString &gif, const QString &) {
             return placeBytes(gif, paddedGif(A::largestCustomFile + 1));
         },
         std::nullopt, nullptr},
        {"a GIF right at the bound",
         [](const QString &gif, const QString &) {
             return placeBytes(gif, paddedGif(A::largestCustomFile));
         },
         2u, nullptr},
        {"a link to a GIF inside the data folder",
         [](const QString &gif, const QString &) {
             const QString target = QFileInfo(gif).dir().filePath("mine.gif");
             return placeBytes(target, paddedGif()) && QFile::link("mine.gif", gif);
         },
         2u, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        QTemporaryDir outside;
        const QString gif = QDir(data.path()).filePath("about.gif");
        ASSERT_TRUE(row.place(gif, outside.path()));
        const Read read = readOnItsOwn(data.path(), [&] {
            if (row.release)
                row.release(gif);
        });
        EXPECT_TRUE(read.finished);
        EXPECT_EQ(read.frames, row.frames);
    }
}

// --- A small file that decodes to many large pictures ----------------------------------------

// LZW codes as a GIF stores them: packed from the lowest bit up, in blocks of up to 255 bytes.
class CodeWriter
{
public:
    void put(int code, int width)
    {
        bits_ |= std::uint64_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(char(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    QByteArray blocks()
    {
        if (count_ > 0)
            bytes_.push_back(char(bits_ & 0xFF));
        QByteArray out;
        for (qsizetype at = 0; at < bytes_.size(); at += 255) {
            const QByteArray block = bytes_.mid(at, 255);
            out.push_back(char(block.size()));
            out.append(block);
        }
        out.push_back('\0');
        return out;
    }

private:
    QByteArray bytes_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

void putWord(QByteArray &bytes, int value)
{
    bytes.push_back(char(value & 0xFF));
    bytes.push_back(char((value >> 8) & 0xFF));
}

// Each row holds one run of 20301 pixels of colour 0, written as a literal followed by the 200
// ever longer strings the run makes (1 + 2 + ... + 201 pixels), with nine-bit codes throughout.
constexpr int runStrings = 200;
constexpr int rowWidth = (runStrings + 1) * (runStrings + 2) / 2;
constexpr int pictureRows = 50;

QByteArray blankFrame()
{
    QByteArray bytes;
    bytes.push_back(',');
    putWord(bytes, 0);
    putWord(bytes, 0);
    putWord(bytes, rowWidth);
    putWord(bytes, pictureRows);
    bytes.push_back('\0'); // no colour table of its own
    bytes.push_back('\x08');
    constexpr int clear = 256, end = 257, firstString = 258;
    CodeWriter codes;
    for (int row = 0; row < pictureRows; ++row) {
        codes.put(clear, 9);
        codes.put(0, 9);
        for (int k = 0; k < runStrings; ++k)
            codes.put(firstString + k, 9);
    }
    codes.put(end, 9);
    bytes.append(codes.blocks());
    return bytes;
}

// A picture of rowWidth x pictureRows pixels without any colour table: `blankFrames` frames that
// have nothing to be drawn with, and then one red pixel that has.
QByteArray gifOfBlankFramesThenARedOne(int blankFrames)
{
    QByteArray bytes("GIF89a");
    putWord(bytes, rowWidth);
    putWord(bytes, pictureRows);
    bytes.append(3, '\0'); // no colour table for the whole picture
    const QByteArray blank = blankFrame();
    for (int i = 0; i < blankFrames; ++i)
        bytes.append(blank);
    bytes.push_back(',');
    putWord(bytes, 0);
    putWord(bytes, 0);
    putWord(bytes, 1);
    putWord(bytes, 1);
    bytes.push_back('\x80'); // two colours of its own: red and black
    bytes.append("\xFF\x00\x00\x00\x00\x00", 6);
    bytes.push_back('\x02');
    CodeWriter codes;
    codes.put(4, 3); // clear
    codes.put(0, 3);
    codes.put(5, 3); // end
    bytes.append(codes.blocks());
    bytes.push_back(';');
    return bytes;
}

TEST(AboutUsersGif, FramesWithNothingToDrawCountAgainstWhatAFileMayDecode)
{
    constexpr qint64 pictureBytes = qint64(rowWidth) * pictureRows * 4;
    const auto framesWithin = int(A::largestCustomDecodedBytes / pictureBytes);
    ASSERT_GE(framesWithin, 2);
    struct Row
    {
        const char *name;
        int blankFrames;
        std::optional<std::size_t> frames;
    };
    const Row cases[] = {
        {"the red frame within the budget", framesWithin - 1, 1u},
        {"the red frame past it", framesWithin, std::nullopt},
    };
    for (const Row &row : cases) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = gifOfBlankFramesThenARedOne(row.blankFrames);
        ASSERT_LE(bytes.size(), A::largestCustomFile);
        QTemporaryDir data;
        ASSERT_TRUE(placeBytes(QDir(data.path()).filePath("about.gif"), bytes));
        const Read read = readOnItsOwn(data.path(), nullptr);
        EXPECT_TRUE(read.finished);
        EXPECT_EQ(read.frames, row.frames);
        if (row.frames) {
            const auto custom = A::customFrames(data.path());
            ASSERT_TRUE(custom);
            EXPECT_EQ(custom->images.front().pixelColor(0, 0), QColor(Qt::red));
        }
    }
}

} // namespace
} // namespace devev::testing
