#pragma once

#include "support/Expected.h"

#include <cstdint>
#include <optional>
#include <variant>

#include <QColor>
#include <QSizeF>
#include <QString>

// The application drawing itself without a display: one screenshot of the notebook window, or the
// fixed set of preview pictures.
namespace devev::Snapshot {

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

// Renders one screenshot to the file, using the scratch folder for its own storage.
Outcome render(const Options &options, const QString &outputFile, const QString &scratchFolder);

// Renders the preview set into the folder.
Outcome renderPreviewSet(const QString &outputFolder, const QString &scratchFolder);

} // namespace devev::Snapshot
