#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace devev::AboutAnimation {

// The application icon, drawn: a lime rounded tile that pops in, an ink plus sign on it that makes
// a half turn, and a burst of ten lime dots that fly out from under the tile's edge and fade.

inline constexpr int frameCount = 48;
inline constexpr double frameDelay = 0.04;
// The tile's side as a share of the picture: the icon and the About window's sequence, and the GIF
// on an ink background.
inline constexpr double iconTileFraction = 824.0 / 1024.0;
inline constexpr double gifTileFraction = 0.62;

QColor lime();
QColor ink();

// The three curves of the timeline, t from 0 (start) to 1 (end).
// The plus sign's turn, 0 to 1 of a half turn: ease-in-out cubic from t = 0.2 to 0.55.
double turnProgress(double t);
// The dots' flight, 0 to 1, from t = 0.5 to 0.8.
double burstProgress(double t);
// The tile's scale: ease-out-back, overshooting before it settles at 1 at t = 0.25.
double tileScale(double t);

// One moment of the animation as a square picture of `size` pixels (premultiplied RGBA, starting
// transparent, or ink with `background`); a null image when it cannot be created.
QImage frame(double t, int size, bool background, double tileFraction);

// The 48 frames of the built-in sequence, t = i / 47, without background.
std::vector<QImage> frames(int size);

// The finished icon; never null (an ink square stands in when it cannot be drawn).
QImage iconImage(int size);

// An animated GIF of `frames` moments (at least 2) on ink, each shown `frameDelay` seconds, looping
// forever; empty bytes when it cannot be encoded.
QByteArray makeGIF(int size, int frames, double frameDelay);

// A user's own animation, "about.gif" in the data folder, to play in place of the built-in one.
// It is read and decoded as the window opens, so both are bounded. The icon is 96 points, some 200
// pixels on a dense screen: the built-in run at that size is 48 frames of 192 x 192 pixels, 7 MiB
// of pictures. A user's run may decode to 16 MiB (64 frames of 256 x 256 pixels, 16 of 512 x 512);
// the frames past that are left out. That is 4 million pixels, a byte each before compression,
// so a file over 4 MiB holds more than could be shown, and it is not read. Anything but a regular
// file reached inside the data folder gives nothing as well.
inline constexpr qint64 largestCustomFile = qint64(4) << 20;
inline constexpr qint64 largestCustomDecodedBytes = qint64(16) << 20;
struct CustomFrames
{
    std::vector<QImage> images;
    std::vector<double> delays; // seconds, one per image
};
std::optional<CustomFrames> customFrames(const std::optional<QString> &dataDirectory);

} // namespace devev::AboutAnimation
