#pragma once

#include "money/RatesTable.h"
#include "support/Expected.h"
#include "support/Instant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace devev {
class NotebookController;
class PageLibrary;
class PagesController;
} // namespace devev

// The application drawing itself without a display: one screenshot of the notebook window, or the
// fixed set of preview pictures. Everything runs before the event loop: no window is shown, no
// timer fires, and every view is laid out and drawn synchronously into images.
namespace devev::Snapshot {

// Draws the interface in one installed family wherever the pictures are made, as the editor's
// monospaced family already is; the family pinned, or nothing when it is not installed. Call
// before any window is made.
QString pinFonts();

// The sample sheet the screenshot shows.
QString sampleText();

// The screenshot's settings; the command line replaces some of them.
struct Options
{
    QSizeF size{900, 640};       // the window's content size, in points
    std::int64_t fontSize = 18;  // clamped by the preferences
    std::int64_t decimals = 8;   // clamped by the preferences
    QString text = sampleText(); // the sheet in the editor
    std::optional<std::int64_t> hoverLine = 7;
    bool caretAtEnd = true;
    bool reduceTransparency = false;
    std::optional<QColor> wordmarkColor; // none keeps the wordmark's own colour
    bool pages = false;                  // show the drawer with sample sheets

    bool operator==(const Options &) const = default;
};

// Nothing on success; the failure's description otherwise.
using Outcome = Expected<std::monostate, QString>;

// The failures of the generator's own steps; file-writing failures describe themselves.
enum class Error {
    noWindowBitmap = 1, // the window gave no image to draw into
    pngEncoding = 2,    // the finished picture could not be encoded as PNG
    noViewBitmap = 3,   // a view gave no image to draw into
    noCanvas = 4,       // the picture around the window could not be made (an absurd size)
};
QString describe(Error error);

// The fake rates cache: the fiat table (21 rates per US dollar) and the crypto prices.
RatesTable sampleRates(Instant now);
CryptoTable sampleCrypto(Instant now);

// The notebook window the screenshot draws, with everything it stands on. The members are
// destroyed bottom up: the drawer, the window, the notebook its content belongs to, and the
// library the drawer shows.
struct Scene
{
    Scene();
    Scene(Scene &&) noexcept;
    Scene &operator=(Scene &&) noexcept;
    ~Scene();

    std::unique_ptr<PageLibrary> library; // the drawer's sample sheets, with `pages`
    std::unique_ptr<NotebookController> notebook;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PagesController> drawer; // with `pages`
};

// Builds the notebook window over the scratch folder (created when missing; "note.txt",
// "rates.json" and, with the drawer, "lib" in it), with preferences in memory, the offline rate
// source and the fake rates cache. Never fails: a scratch file that cannot be written is skipped.
Scene makeWindow(const Options &options, const QString &scratchFolder);

// Writes the bytes to the file, replacing it; the error describes a failure.
Outcome writeFile(const QString &path, const QByteArray &bytes);

// Carries out every pending layout of the window and its children, without showing it on screen.
void layOutCompletely(QWidget &window);

// Renders one screenshot to the file: the window on the painted backdrop, with its shadow.
Outcome render(const Options &options, const QString &outputFile, const QString &scratchFolder);

// Writes a PNG of the view alone, over the background colour when one is given.
Outcome renderView(QWidget &view, const std::optional<QColor> &background,
                   const QString &outputFile);

// Writes a PNG of a whole window as it draws itself: no backdrop, margin or shadow.
Outcome renderWindow(QWidget &window, const QString &outputFile);

// The painted backdrop (a diagonal gradient with three soft glows) filling the rectangle.
void drawBackdrop(QPainter &painter, const QRectF &rect);

// The backdrop of that size in points, blurred; its edges keep their colour. Null when it cannot
// be made. The scale does not change the result: the backdrop is smooth at any resolution.
QImage blurredBackdrop(QSizeF size, double scale);

// Renders the preview set into the folder.
Outcome renderPreviewSet(const QString &outputFolder, const QString &scratchFolder);

} // namespace devev::Snapshot
