/*
 * Builds the colours and fonts the interface draws with. Each named colour is a function generated
 * by one macro around a function-local static, and the role lookup picks among those functions.
 * The editor's fonts share one helper, which combines a family list worked out on first use with a
 * size rounded to whole pixels; the interface fonts start from the desktop's general font instead.
 * Family lookups ask Qt's font database, so the application object must exist before the first
 * font is requested.
 */
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>

namespace devev::Theme {

namespace {

// The font the editor was drawn for: it has both the light and the regular weight.
constexpr char preferredMonospaced[] = "JetBrains Mono";

} // namespace

// Each channel is shifted down to the low byte and masked: 0x9EE37D gives red 158, green 227 and
// blue 125, which are then divided by 255 for Qt's 0 to 1 range.
QColor rgb(std::uint32_t value, double alpha)
{
    const int red = static_cast<int>((value >> 16) & 0xFF);
    const int green = static_cast<int>((value >> 8) & 0xFF);
    const int blue = static_cast<int>(value & 0xFF);
    return QColor::fromRgbF(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
                            static_cast<float>(blue / 255.0), static_cast<float>(alpha));
}

QColor withAlpha(const QColor &color, double alpha)
{
    QColor copy = color;
    copy.setAlphaF(static_cast<float>(alpha));
    return copy;
}

// The static sits inside the function, so a colour is ready whenever it is first asked for,
// whatever the order in which other globals are constructed.
#define DEVEV_THEME_COLOR(name, value, alpha) \
    const QColor &name() \
    { \
        static const QColor color = rgb(value, alpha); \
        return color; \
    }

DEVEV_THEME_COLOR(number, 0x9EE37D, 1.0)
DEVEV_THEME_COLOR(op, 0x7ADBE8, 1.0)
DEVEV_THEME_COLOR(unit, 0xF2BA6B, 1.0)
DEVEV_THEME_COLOR(ref, 0x87B3F5, 1.0)
DEVEV_THEME_COLOR(text, 0xEDEDEF, 1.0)
DEVEV_THEME_COLOR(plain, 0xC3A6FF, 1.0)
DEVEV_THEME_COLOR(lime, 0xDFFF57, 1.0)
DEVEV_THEME_COLOR(ink, 0x17221A, 1.0)
DEVEV_THEME_COLOR(copied, 0xFF9F43, 1.0)
DEVEV_THEME_COLOR(pin, 0xFF5A5F, 1.0)
DEVEV_THEME_COLOR(result, 0xC6C8CD, 1.0)
DEVEV_THEME_COLOR(muted, 0x878B93, 1.0)
DEVEV_THEME_COLOR(error, 0xEC8E85, 1.0)
DEVEV_THEME_COLOR(tintBase, 0x141518, 1.0)
DEVEV_THEME_COLOR(divider, 0xFFFFFF, 0.075)
DEVEV_THEME_COLOR(selection, 0xFFFFFF, 0.16)
DEVEV_THEME_COLOR(tipBackground, 0x2A2C31, 1.0)
DEVEV_THEME_COLOR(tipBorder, 0xFFFFFF, 0.1)
DEVEV_THEME_COLOR(wordmark, 0xFFFFFF, 1.0)
DEVEV_THEME_COLOR(backdrop, 0x1E1F23, 1.0)
DEVEV_THEME_COLOR(drawerShade, 0x000000, 0.18)
DEVEV_THEME_COLOR(dotRing, 0xFFFFFF, 0.25)
DEVEV_THEME_COLOR(folderGuide, 0xFFFFFF, 0.16)
DEVEV_THEME_COLOR(sectionRule, 0xFFFFFF, 0.12)
DEVEV_THEME_COLOR(undoBarFill, 0x2A2C31, 1.0)
DEVEV_THEME_COLOR(undoBarBorder, 0xFFFFFF, 0.1)
DEVEV_THEME_COLOR(undoBarShadow, 0x000000, 0.35)
DEVEV_THEME_COLOR(accent, 0x0A84FF, 1.0)

#undef DEVEV_THEME_COLOR

const QColor &color(Role role)
{
    // A role without a case of its own leaves the switch and gets the plain colour from the return
    // below it.
    switch (role) {
    case Role::number:
        return number();
    case Role::op:
    case Role::keyword:
        return op();
    case Role::unit:
        return unit();
    case Role::ref:
        return ref();
    case Role::comment:
        return muted();
    case Role::variable:
    case Role::text:
    case Role::label:
        return plain();
    }
    return plain();
}

double roundHalfAway(double x)
{
    // std::round ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
    return std::round(x);
}

QString monospacedFamily()
{
    // Looked up once per process, so a font installed while the application runs is not picked up
    // until the next start.
    static const QString family = [] {
        const QString preferred = QString::fromLatin1(preferredMonospaced);
        if (QFontDatabase::hasFamily(preferred))
            return preferred;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

namespace {

// Where the editor's letters come from: the monospaced family first, then the desktop's fixed and
// interface fonts, then the system's own fallback. A letter the light face lacks is also set in
// the regular weight by the editor, for which every installed script is found.
const QStringList &monospacedFamilies()
{
    static const QStringList families = [] {
        QStringList list{monospacedFamily()};
        const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        const QString interface = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        for (const QString &family : {fixed, interface}) {
            // Without the preferred font the list already begins with the fixed family, which must
            // not be added a second time.
            if (!family.isEmpty() && !list.contains(family))
                list.append(family);
        }
        return list;
    }();
    return families;
}

QFont monospaced(double size, QFont::Weight weight)
{
    QFont font(monospacedFamily());
    font.setFamilies(monospacedFamilies());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setWeight(weight);
    // Qt wants a pixel size above zero, so a size such as 0.4, which rounds to 0, is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(roundHalfAway(size))));
    font.setKerning(false);
    return font;
}

} // namespace

QFont editorFont(double size)
{
    return monospaced(size, QFont::Light);
}

double smallFontSize(double size)
{
    // Size 13 gives 10.14 and so 10; size 10 gives 7.8, rounds to 8 and is raised to the floor of
    // 9.
    return std::max(9.0, roundHalfAway(0.78 * size));
}

QFont smallFont(double size)
{
    return monospaced(smallFontSize(size), QFont::Normal);
}

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    // Setting pixels replaces the desktop font's own size, so only its family and remaining traits
    // carry over.
    font.setPixelSize(std::max(1, static_cast<int>(roundHalfAway(size))));
    return font;
}

QFont monospacedDigitFont(double size, QFont::Weight weight)
{
    // The interface fonts of the desktop set their digits on one width already.
    return systemFont(size, weight);
}

} // namespace devev::Theme
