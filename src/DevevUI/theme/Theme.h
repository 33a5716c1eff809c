#pragma once

#include "Engine.h"

#include <cstdint>

#include <QColor>
#include <QFont>

// The one palette and font source of every window. The interface is dark only: nothing here
// changes at run time and there is no light variant. Colours are sRGB, built once on first read
// and shared, because drawing code reads them for every answer and highlight.
namespace devev::Theme {

const QColor &number();
const QColor &op();
const QColor &unit();
const QColor &ref();
const QColor &text();
const QColor &plain();
const QColor &lime();
const QColor &ink();
const QColor &copied();
const QColor &pin();
const QColor &result();
const QColor &muted();
const QColor &error();
const QColor &tintBase();
// White with a partial alpha: faint lines and the selection on the dark background.
const QColor &divider();
const QColor &selection();

// The few colours that views write inline, kept here so that every colour has one home.
// The hover tip's panel and its border.
const QColor &tipBackground();
const QColor &tipBorder();
// The product name in the title area.
const QColor &wordmark();
// What stands behind the tint where other platforms blur the desktop: a window here cannot see
// behind itself, so a dark backdrop takes the blur's place.
const QColor &backdrop();

// The drawer: its shade over the window's tint, the ring of a sheet without colour label, the
// guide beside a folder's sheets, the rule above a section title, and the undo bar's panel, border
// and shadow.
const QColor &drawerShade();
const QColor &dotRing();
const QColor &folderGuide();
const QColor &sectionRule();
const QColor &undoBarFill();
const QColor &undoBarBorder();
const QColor &undoBarShadow();
// The one accent colour (the desktop offers none to follow): a collapsed folder holding the open
// sheet shows it behind its row at accentBackgroundAlpha.
const QColor &accent();

inline constexpr double tintAlpha = 0.85;
inline constexpr double pressedAlpha = 0.45;
inline constexpr double accentBackgroundAlpha = 0.4;

// The colour of a syntax highlight of the role.
const QColor &color(Role role);

// The sRGB colour of 0xRRGGBB (the top byte is ignored) with the alpha.
QColor rgb(std::uint32_t value, double alpha);

// The same colour at another alpha.
QColor withAlpha(const QColor &color, double alpha);

// The editor's text font: monospaced, light, exactly `size` pixels (the points of other
// platforms are logical pixels here).
QFont editorFont(double size);
// The editor's small font (line numbers, error answers): monospaced, regular, of
// max(9, round(0.78 × size)) pixels.
QFont smallFont(double size);
double smallFontSize(double size);
// A proportional interface font of the size in pixels and the weight.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
// The interface font with digits of one width, for totals.
QFont monospacedDigitFont(double size, QFont::Weight weight);

// The monospaced family the fonts above use: the bundled one when installed, else the system's.
QString monospacedFamily();

// Halves away from zero, as every layout rule of the interface rounds.
double roundHalfAway(double x);

} // namespace devev::Theme
