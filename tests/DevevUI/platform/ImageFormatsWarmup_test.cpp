#include "platform/ImageFormatsWarmup.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace devev::testing {
namespace {

// Whether a library whose path holds `part` is loaded in this process.
bool libraryLoaded(const std::string &part)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// The plugins are loaded on another thread, before this thread asks for any picture, and then
// serve this thread: a picture in a format only a plugin reads (JPEG, by its contents alone) comes
// back as it was written.
TEST(ImageFormatsWarmup, PluginsLoadedOnAnotherThreadReadPicturesOnTheMainThread)
{
    const std::string jpegPlugin = "/imageformats/libqjpeg";
    // Run with other tests in one process, an earlier one may have loaded them already.
    if (libraryLoaded(jpegPlugin))
        GTEST_SKIP() << "the plugins were loaded before this test";
    std::thread loader(platform::loadImageFormatPlugins);
    loader.join();
    const bool loadedThere = libraryLoaded(jpegPlugin);
    if (!loadedThere && !QImageWriter::supportedImageFormats().contains("jpeg"))
        GTEST_SKIP() << "no JPEG plugin installed";
    EXPECT_TRUE(loadedThere);

    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 40));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&out, "jpeg", 100));

    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage read = reader.read();
    ASSERT_EQ(read.size(), picture.size());
    const QColor centre = read.pixelColor(8, 4);
    EXPECT_NEAR(centre.red(), 20, 8);
    EXPECT_NEAR(centre.green(), 200, 8);
    EXPECT_NEAR(centre.blue(), 40, 8);
}

} // namespace
} // namespace devev::testing
