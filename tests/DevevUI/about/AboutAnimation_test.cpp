/*
 * Checks the about animation in three parts: its timing curves, the pictures it draws, and the GIF
 * files it writes and reads back. The drawing tests render a frame at a chosen time and sample
 * single pixels, with y counted upwards from the bottom edge. The GIF tests pass frames through
 * makeGIF or gif::encode and then through gif::decode, or through customFrames, which looks for an
 * about.gif in a temporary folder. The tests share no state.
 */
#include "about/AboutAnimation.h"
#include "about/GifCodec.h"
#include "testsupport/ui/WidgetTesting.h"

#include <cmath>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

namespace A = AboutAnimation;

constexpr int side = 400;

// The colour at a point given with y upwards, as the drawing describes it.
QColor at(const QImage &image, double x, double y)
{
    // Image rows run downwards, so y is flipped: at a height of 400, y = 200 reads row 400 - 1 -
    // 200 = 199.
    return image.pixelColor(int(std::floor(x)), image.height() - 1 - int(std::floor(y)));
}

bool isLime(const QColor &c)
{
    // The match is exact, alpha included, so samples have to lie well inside a shape; a pixel on a
    // smoothed edge would fail.
    return c.alpha() == 255 && c.red() == 223 && c.green() == 255 && c.blue() == 87;
}

bool isInk(const QColor &c)
{
    return c.alpha() == 255 && c.red() == 23 && c.green() == 34 && c.blue() == 26;
}

bool isClear(const QColor &c)
{
    return c.alpha() == 0;
}

// An image without pixels passes, so a null frame has to be ruled out separately.
bool allPixels(const QImage &image, bool (*check)(const QColor &))
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!check(image.pixelColor(x, y)))
                return false;
    return true;
}

TEST(AboutAnimationCurves, FollowTheTimeline)
{
    struct Row
    {
        double t, turn, burst, scale;
    };
    // The turn starts at 0.2 and lasts 0.35. With s as the share of that span, it is 4s³ up to the
    // middle and 1 - (2 - 2s)³ / 2 after it. For the tile at t = 0.1, -0.216 and 0.36 are the cube
    // and square of -0.6, which gives a scale of about 1.029.
    const Row rows[] = {
        {0.0, 0.0, 0.0, 0.0},
        {0.1, 0.0, 0.0, 1 + 2.70158 * -0.216 + 1.70158 * 0.36},
        {0.25, 4 * std::pow(0.05 / 0.35, 3), 0.0, 1.0},
        {0.375, 0.5, 0.0, 1.0},
        {0.5, 1 - 0.5 * std::pow(2 - 2 * (0.3 / 0.35), 3), 0.0, 1.0},
        {0.65, 1.0, 0.5, 1.0},
        {0.8, 1.0, 1.0, 1.0},
        {1.0, 1.0, 1.0, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(A::turnProgress(row.t), row.turn, 1e-9);
        EXPECT_NEAR(A::burstProgress(row.t), row.burst, 1e-9);
        EXPECT_NEAR(A::tileScale(row.t), row.scale, 1e-9);
    }
    EXPECT_GT(A::tileScale(0.1), 1.02); // the overshoot
}

TEST(AboutAnimationFrames, StartEmpty)
{
    const QImage clear = A::frame(0, side, false, A::iconTileFraction);
    ASSERT_EQ(clear.size(), QSize(side, side));
    EXPECT_TRUE(allPixels(clear, isClear));
    // A time before the start draws the same empty scene, and the true argument puts it on solid
    // ink instead of a transparent ground.
    EXPECT_TRUE(allPixels(A::frame(-0.3, 64, true, A::gifTileFraction), isInk));
}

TEST(AboutAnimationFrames, TileOvershootsWithAnUnturnedPlus)
{
    const QImage early = A::frame(0.1, side, false, A::iconTileFraction);
    const QImage final = A::frame(1, side, false, A::iconTileFraction);
    const double m = side / 2.0;
    // At t = 0.1 the scale of about 1.029 moves the edge from 160.9 to about 165.6 pixels, so a
    // sample 163.9 from the centre is inside the early tile but outside the final one.
    const double halfTile = A::iconTileFraction * side / 2; // 160.9
    // Just outside the finished tile's edge, inside the grown one.
    EXPECT_TRUE(isLime(at(early, m + halfTile + 3, m)));
    EXPECT_TRUE(isClear(at(final, m + halfTile + 3, m)));
    // The plus's bars lie on the axes; the diagonal shows the tile.
    EXPECT_TRUE(isInk(at(early, m + 80, m)));
    EXPECT_TRUE(isInk(at(early, m, m - 80)));
    EXPECT_TRUE(isLime(at(early, m + 50, m + 50)));
}

TEST(AboutAnimationFrames, PlusTurnsHalfwayAndBack)
{
    const double m = side / 2.0;
    // An eighth of a turn makes the plus an X.
    const double eighth = 0.2 + 0.35 * std::cbrt(0.25 / 4);
    // Full progress is half a turn, so 45 degrees is progress 0.25. Solving 4s³ = 0.25 gives s of
    // about 0.397 and a time of about 0.339.
    ASSERT_NEAR(A::turnProgress(eighth), 0.25, 1e-9);
    const QImage x = A::frame(eighth, side, false, A::iconTileFraction);
    EXPECT_TRUE(isInk(at(x, m + 50, m + 50)));
    EXPECT_TRUE(isInk(at(x, m - 50, m + 50)));
    EXPECT_TRUE(isLime(at(x, m + 80, m)));
    // A quarter turn (t = 0.375) looks like the unturned plus.
    const QImage quarter = A::frame(0.375, side, false, A::iconTileFraction);
    // These samples would also pass for a plus that never turned; the X above is what shows the
    // movement.
    EXPECT_TRUE(isInk(at(quarter, m + 80, m)));
    EXPECT_TRUE(isInk(at(quarter, m, m + 80)));
    EXPECT_TRUE(isLime(at(quarter, m + 50, m + 50)));
}

TEST(AboutAnimationFrames, DotsFlyOutHalfFadedAtTheMiddleOfTheBurst)
{
    const double m = side / 2.0;
    // Halfway through the burst a dot is midway between 144.8 and 194 pixels from the centre, at
    // about 169.4, with a radius of 9.6.
    const double startDistance = 0.45 * A::iconTileFraction * side;
    const double distance = startDistance + (0.97 * m - startDistance) * 0.5;
    const double radius = 0.75 * 0.032 * side;
    const QImage image = A::frame(0.65, side, false, A::iconTileFraction);
    const double halfTile = A::iconTileFraction * side / 2;
    int dotsSeen = 0;
    for (int k = 0; k < 10; ++k) {
        const double angle = 2 * M_PI * k / 10 + 0.3;
        const double cx = m + distance * std::cos(angle), cy = m + distance * std::sin(angle);
        // The outer edge of each dot: inside at radius − 1.5, nothing at radius + 1.5. Dots near
        // the tile's corners are still under it.
        const double inner = radius - 1.5, outer = radius + 1.5;
        const double ix = cx + inner * std::cos(angle), iy = cy + inner * std::sin(angle);
        // The inner sample is about 177.5 pixels out. It clears the tile only near an axis: dot 0
        // at 17 degrees shows, while dot 1 at 53 degrees is covered and has to read as solid lime.
        if (std::abs(ix - m) < halfTile + 1 && std::abs(iy - m) < halfTile + 1) {
            EXPECT_TRUE(isLime(at(image, ix, iy))) << k;
            continue;
        }
        const QColor in = at(image, cx + inner * std::cos(angle), cy + inner * std::sin(angle));
        const QColor out = at(image, cx + outer * std::cos(angle), cy + outer * std::sin(angle));
        SCOPED_TRACE(k);
        EXPECT_TRUE(isClear(out));
        EXPECT_NEAR(in.alpha(), 128, 12);
        EXPECT_NEAR(in.red(), 223, 6);
        EXPECT_NEAR(in.blue(), 87, 6);
        ++dotsSeen;
    }
    // Six of the ten dots show at these sizes; the lower limit keeps the loop from passing with
    // every dot taken as covered.
    EXPECT_GE(dotsSeen, 4); // the ones beside the tile's edges show their outer rim
    // Before and after the burst there are no dots.
    const double topDot = m + distance * std::sin(2 * M_PI * 2 / 10 + 0.3) + radius - 1.5;
    // The point lies inside the rim of dot 2, at 89 degrees almost straight above the centre,
    // where the burst would show it at t = 0.65.
    for (double t : {0.5, 0.8, 1.0})
        EXPECT_TRUE(isClear(at(A::frame(t, side, false, A::iconTileFraction), m + 2.4, topDot)))
            << t;
}

TEST(AboutAnimationFrames, EndsStillOnTheIcon)
{
    EXPECT_EQ(A::frame(0.8, 128, false, A::iconTileFraction),
              A::frame(1, 128, false, A::iconTileFraction));
    EXPECT_EQ(A::iconImage(128), A::frame(1, 128, false, A::iconTileFraction));
    const auto sequence = A::frames(96);
    ASSERT_EQ(sequence.size(), 48u);
    for (const QImage &image : sequence)
        EXPECT_EQ(image.size(), QSize(96, 96));
    // The last frame has to equal the still icon pixel for pixel, or the picture would jump when
    // the run ends.
    EXPECT_EQ(sequence.back(), A::iconImage(96));
    EXPECT_FALSE(A::iconImage(0).isNull());
}

TEST(AboutAnimationGif, WrittenGifReadsBackWithItsFramesTimingAndLoop)
{
    const QByteArray bytes = A::makeGIF(96, 4, 0.2);
    ASSERT_FALSE(bytes.isEmpty());
    const auto decoded = gif::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 96);
    EXPECT_EQ(decoded->loopCount, 0);
    ASSERT_EQ(decoded->frames.size(), 4u);
    for (const auto &frame : decoded->frames)
        EXPECT_EQ(frame.delayCentiseconds, 20);

    // The pictures survive: the first is plain ink, the last shows the tile with the plus.
    const QImage first = decoded->frames.front().image;
    const QImage last = decoded->frames.back().image;
    EXPECT_TRUE(isInk(first.pixelColor(5, 5)));
    EXPECT_TRUE(isInk(first.pixelColor(48, 48)));
    EXPECT_TRUE(isInk(last.pixelColor(48, 48)));
    // Offset by 14 both ways, the point lies between the arms of the plus. Lime may shift by up to
    // 8 a channel on its way through the GIF, but ink has to come back exactly.
    const QColor tile = last.pixelColor(48 + 14, 48 + 14);
    EXPECT_NEAR(tile.red(), 223, 8);
    EXPECT_NEAR(tile.green(), 255, 8);
    EXPECT_NEAR(tile.blue(), 87, 8);

    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(QStringLiteral("about.gif")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes before customFrames opens the file by its path.
    file.close();
    const auto custom = A::customFrames(folder.path());
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->images.size(), 4u);
    EXPECT_EQ(custom->delays, std::vector<double>(4, 0.2));
}

TEST(AboutAnimationGif, GifOfManyFramesCarriesOneDelayEach)
{
    const auto decoded = gif::decode(A::makeGIF(48, 48, 0.04));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->loopCount, 0);
    ASSERT_EQ(decoded->frames.size(), 48u);
    for (const auto &frame : decoded->frames)
        EXPECT_EQ(frame.delayCentiseconds, 4);
    EXPECT_TRUE(A::makeGIF(48, 1, 0.04).isEmpty());
}

QImage filled(QColor colour)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(AboutAnimationGif, UsersGifTimingIsReadWithItsFloorAndDefault)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("about.gif"));
    // Delays are in hundredths of a second: 1 and an explicit 0 are raised to 0.02 s, 50 stays 0.5
    // s, and a frame that declares none gets 0.1 s.
    const QByteArray bytes = gif::encode({{filled(Qt::red), 1},
                                          {filled(Qt::green), 50},
                                          {filled(Qt::blue), std::nullopt},
                                          {filled(Qt::white), 0}},
                                         std::nullopt);
    ASSERT_FALSE(bytes.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto custom = A::customFrames(folder.path());
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->delays, (std::vector<double>{0.02, 0.5, 0.1, 0.02}));
    ASSERT_EQ(custom->images.size(), 4u);
    EXPECT_EQ(custom->images[0].pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(custom->images[1].pixelColor(3, 3), QColor(Qt::green));
    EXPECT_EQ(custom->images[2].pixelColor(3, 3), QColor(Qt::blue));
}

TEST(AboutAnimationGif, NoUsableUsersGifGivesNoFrames)
{
    QTemporaryDir folder;
    EXPECT_FALSE(A::customFrames(std::nullopt));
    EXPECT_FALSE(A::customFrames(folder.path())); // no file
    const QString path = QDir(folder.path()).filePath(QStringLiteral("about.gif"));
    // The signature is right, so the refusal has to come from what follows it.
    writeFileText(path, QStringLiteral("GIF89a but not really"));
    EXPECT_FALSE(A::customFrames(folder.path()));
    // A file cut short keeps the frames before the damage.
    const QByteArray bytes = A::makeGIF(32, 3, 0.1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.left(bytes.size() * 2 / 3));
    file.close();
    const auto cut = A::customFrames(folder.path());
    ASSERT_TRUE(cut);
    EXPECT_GE(cut->images.size(), 1u);
    EXPECT_LT(cut->images.size(), 3u);
}

TEST(AboutAnimationGif, DamagedBytesAreReadWithoutHarm)
{
    const QByteArray bytes = A::makeGIF(24, 3, 0.1);
    ASSERT_FALSE(bytes.isEmpty());
    // Tries each length short of the whole file. Giving up is as acceptable as returning the
    // frames read so far.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const auto decoded = gif::decode(bytes.left(length));
        if (decoded) {
            EXPECT_LE(decoded->frames.size(), 3u) << length;
        }
    }
    // Starts after the six-byte signature. XOR with a nonzero value always changes the byte, and
    // whatever size results, each frame still has to fill the canvas that the decoder reports.
    for (qsizetype at = 6; at < bytes.size(); at += 7) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x5A);
        const auto decoded = gif::decode(damaged);
        if (decoded) {
            for (const auto &frame : decoded->frames)
                EXPECT_EQ(frame.image.size(), QSize(decoded->width, decoded->height));
        }
    }
}

TEST(AboutAnimationGif, TransparentPixelsStayTransparent)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(2, 2, QColor(Qt::yellow));
    const auto decoded = gif::decode(gif::encode({{image, 5}, {image, 5}}, 0));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 2u);
    // The second frame is checked because it comes on top of the first: transparency has to hold
    // across frames too.
    EXPECT_EQ(decoded->frames[1].image.pixelColor(2, 2), QColor(Qt::yellow));
    EXPECT_EQ(decoded->frames[1].image.pixelColor(5, 5).alpha(), 0);
}

} // namespace
} // namespace devev::testing
