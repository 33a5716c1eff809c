#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QRectF>
#include <QSizeF>

class QTextEdit;

namespace devev {

class SheetLayout;

// The editor's fonts and the geometry of its columns and lines: the line-number gutter, the text
// column, the divider and the results column, and where each sheet line's first row stands.
//
// Geometry is in content coordinates: x from the viewport's left edge, y from the top of the
// document, in logical pixels. f is the font size, W the viewport width, G the gutter width.
class LineGeometry
{
public:
    // One sheet line, by its first row: numbers and answers stand on that row.
    struct LineMetric
    {
        std::int64_t index = 0;
        QRectF rect; // x = G; the first row's top and height (line spacing included)
        double baseline = 0;
        double textMaxX = 0; // the right end of the text set on the first row
    };

    static constexpr double minColumnWidth = 140;
    static constexpr double defaultResultsFraction = 0.372;

    explicit LineGeometry(const QTextEdit &editor);
    // The document layout the lines are measured in; set once by the editor.
    void attach(const SheetLayout &layout) { layout_ = &layout; }

    double fontSize() const { return fontSize_; }
    // Sets the fonts and the digit width; the editor applies them to its document.
    void setFontSize(double size);
    const QFont &editorFont() const { return editorFont_; }
    const QFont &smallFont() const { return smallFont_; }
    double digitAdvance() const { return digitAdvance_; }
    // The room between a line's rows, and that above and below the text.
    double lineSpacing() const;
    double verticalMargin() const;

    double gutterWidth() const { return gutterWidth_; }
    std::int64_t lineCount() const { return lineCount_; }
    // Sizes the gutter for that many lines (the document's, or those of a text about to be set);
    // true when its width changed.
    bool updateGutter(std::int64_t lineCount);

    const std::optional<double> &resultsFraction() const { return resultsFraction_; }
    void setResultsFraction(std::optional<double> fraction) { resultsFraction_ = fraction; }
    // A results column width clamped as resultsWidth() clamps the preferred one.
    double clampedResultsWidth(double width) const;

    double viewWidth() const;
    double resultsWidth() const;
    double dividerX() const;
    double resultsLeft() const;
    // The width the text wraps at.
    double textColumnWidth() const;

    std::vector<LineMetric> lineMetrics() const;
    // The metrics of the lines whose first row reaches into [top, bottom], in line order.
    std::vector<LineMetric> lineMetrics(double top, double bottom) const;
    std::optional<LineMetric> lineMetric(std::int64_t line) const;
    // The top and bottom of all of a line's rows, without laying it out.
    std::optional<std::pair<double, double>> lineBand(std::int64_t line) const;

private:
    double firstBaselineOffset() const;
    LineMetric metricOf(int line, double firstBaseline) const;

    const QTextEdit &editor_;
    const SheetLayout *layout_ = nullptr;
    double fontSize_ = 18;
    QFont editorFont_;
    QFont smallFont_;
    double digitAdvance_ = 10;
    double gutterWidth_ = 40;
    std::int64_t lineCount_ = 1;
    std::optional<double> resultsFraction_;
};

} // namespace devev
