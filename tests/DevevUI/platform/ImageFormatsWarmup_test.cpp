#include "platform/ImageFormatsWarmup.h"

#include <gtest/gtest.h>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace devev::testing {
namespace {

// The plugins loaded on another thread serve the main thread afterwards: a picture in a format
// only a plugin reads (JPEG, by its contents alone) comes back as it was written.
TEST(ImageFormatsWarmup, PluginsLoadedOnAnotherThreadReadPicturesOnTheMainThread)
{
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        GTEST_SKIP() << "no JPEG plugin installed";
    std::thread loader(platform::loadImageFormatPlugins);
    loader.join();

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
