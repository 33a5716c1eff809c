#include "chrome/Shadow.h"
#include "snapshot/Snapshot.h"
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace devev::Snapshot {

namespace {

// The gradient runs at this angle, counter-clockwise from the x axis with y pointing up, so its
// first colour sits at the top left and its last at the bottom right.
constexpr double gradientDegrees = -35;
constexpr std::array<std::uint32_t, 3> gradientColors{0x1E3A5F, 0x5B3B6E, 0xC0703A};

// A soft glow: centre and radius as fractions of the rectangle, y measured from the bottom.
struct Glow
{
    std::uint32_t color;
    double alpha;
    double centerX;
    double centerY;
    double radius; // of the width
};
constexpr std::array<Glow, 3> glows{{
    {0x2FA3A0, 0.55, 0.2, 0.8, 0.45},
    {0xF2C14E, 0.45, 0.85, 0.25, 0.4},
    {0xE05A7A, 0.4, 0.6, 0.6, 0.35},
}};

constexpr double blurRadius = 40;
// The backdrop is smooth, so it is blurred at a quarter of its size and scaled back up: the same
// picture for a sixty-fourth of the work.
constexpr double blurReduction = 4;

// The gradient's ends: the line through the centre at the angle, long enough that the two corners
// it points away from and towards lie on the lines of the first and the last colour.
QLinearGradient diagonalGradient(const QRectF &rect)
{
    const double radians = gradientDegrees * std::numbers::pi / 180;
    // Screen y points down, so the upward angle's sine changes sign.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const double half
        = (std::abs(rect.width() * direction.x()) + std::abs(rect.height() * direction.y())) / 2;
    QLinearGradient gradient(rect.center() - direction * half, rect.center() + direction * half);
    for (std::size_t i = 0; i < gradientColors.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / (gradientColors.size() - 1),
                            Theme::rgb(gradientColors[i], 1));
    return gradient;
}

} // namespace

void drawBackdrop(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, diagonalGradient(rect));
    for (const Glow &glow : glows) {
        const QPointF center(rect.left() + glow.centerX * rect.width(),
                             rect.bottom() - glow.centerY * rect.height());
        const double radius = glow.radius * rect.width();
        if (radius <= 0)
            continue;
        QRadialGradient gradient(center, radius);
        gradient.setColorAt(0, Theme::rgb(glow.color, glow.alpha));
        gradient.setColorAt(1, Theme::rgb(glow.color, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(center, radius, radius);
    }
    painter.restore();
}

QImage blurredBackdrop(QSizeF size, double /*scale*/)
{
    const QSize reduced(static_cast<int>(std::ceil(size.width() / blurReduction)),
                        static_cast<int>(std::ceil(size.height() / blurReduction)));
    if (reduced.isEmpty())
        return {};
    QImage small(reduced, QImage::Format_ARGB32_Premultiplied);
    if (small.isNull())
        return {};
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        drawBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(reduced)));
    }
    gaussianBlur(small, blurRadius / blurReduction, BlurEdges::clamped);
    const QSize full(static_cast<int>(std::ceil(size.width())),
                     static_cast<int>(std::ceil(size.height())));
    return small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace devev::Snapshot
