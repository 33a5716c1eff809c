#pragma once

#include "notebook/LineGeometry.h"
#include "notebook/ShownAnswer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QStringList>

class QPainter;

namespace devev {

class NotebookTextView;

namespace platform {
class Scheduler;
} // namespace platform

// What the editor draws over its text: the divider, the line numbers, each line's answer on the
// baseline of the line's first row (as a button with a pill under the pointer or after a click),
// and the hint on an empty sheet that takes typing. It knows where all of these stand, for the
// pointer and the tips.
class ResultsOverlay
{
public:
    using LineMetric = LineGeometry::LineMetric;

    // How far above the part it draws the overlay looks for lines: a pill or an answer of a line
    // above may reach into it.
    static constexpr double reachAbove = 40;

    using ResultItem = ShownAnswer;

    struct ResultLayout
    {
        QString text;
        QRectF rect;
        QFont font;
    };

    enum class PillFeedback { inserted, copied };

    static constexpr double dividerReach = 4;

    explicit ResultsOverlay(NotebookTextView &view);
    ~ResultsOverlay();

    // --- Answers and hint ---------------------------------------------------------------------

    // Where the column reads the answer each line shows as it draws it (none for a line without
    // one): the answers are the results', not copies kept here.
    using AnswerSource = std::function<std::optional<ShownAnswer>(std::int64_t line)>;
    void setAnswerSource(AnswerSource source);
    // The answer the line shows; none for a line without one.
    std::optional<ShownAnswer> answerAt(std::int64_t line) const;
    // Every line's answer, each read from the source: for checks, since a long sheet then formats
    // all of its answers.
    ShownAnswerMap items() const;
    // Shows these answers instead of the source's until the next change.
    void setItems(const ShownAnswerMap &items);
    // Redraws what changed: the lines listed, or every line when lines came or went.
    void applyChange(const ShownAnswersChange &change);
    const QStringList &hint() const { return hint_; }
    void setHint(QStringList hint);

    // --- Placing answers ----------------------------------------------------------------------

    QSizeF measure(const QString &text, const QFont &font) const;
    QString truncate(const QString &text, const QFont &font, double width) const;
    // The text as drawn on one row: every line-breaking character shows as "⏎".
    static QString singleRow(const QString &text);
    ResultLayout resultLayout(const ResultItem &item, const LineMetric &metric) const;
    std::optional<QRectF> resultRect(std::int64_t line) const;
    bool isTruncated(std::int64_t line) const;
    QRectF pillRect(const QRectF &answerRect) const;
    // An answer's button: a little wider than the answer, the height of its row.
    QRectF resultHitBox(const ResultLayout &layout, const LineMetric &metric) const;
    // The line whose answer button holds the content point; error answers are not buttons.
    std::optional<std::int64_t> resultLine(const QPointF &point) const;
    // Whether a content point lies within the view and within reach of the divider.
    bool isNearDivider(const QPointF &point) const;

    // --- Pointer state the drawing follows ----------------------------------------------------

    const std::optional<std::int64_t> &hoveredLine() const { return hoveredLine_; }
    void setHoveredLine(std::optional<std::int64_t> line);
    bool isDraggingDivider() const { return draggingDivider_; }
    void setDraggingDivider(bool dragging);
    void showPillFeedback(PillFeedback feedback, std::int64_t line);
    const std::optional<std::pair<std::int64_t, PillFeedback>> &pillFeedback() const
    {
        return pillFeedback_;
    }
    std::optional<QColor> pillColor(std::int64_t line) const;
    // Runs the pill's timer; Qt's timers unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);

    // --- Tips ---------------------------------------------------------------------------------

    // The tip of an answer's button: its help, after the full answer when it is shown shortened;
    // for an error, the full message.
    static QString tooltip(const ResultItem &item, std::int64_t line, bool shortened);
    // The tip for a point of the content: over an answer's button its tooltip(), over an error
    // shortened with "…" its whole message; empty elsewhere.
    QString tooltipText(const QPointF &contentPoint) const;

    // --- Drawing ------------------------------------------------------------------------------

    // Draws the divider, numbers, answers and hint for the part of the content in `dirty`.
    void draw(QPainter &painter, const QRectF &dirty) const;
    // Asks for the overlay to be drawn again, whole or for one line's row.
    void redraw();
    void redrawLine(std::int64_t line);
    // Forgets measured and shaped texts, as after a change of the fonts.
    void clearCaches();
    // After an edit: redraws the whole overlay when the edit moved lines (answers that change are
    // redrawn line by line by setItems). forgetShape() makes the next one redraw.
    void followEdit();
    void forgetShape() { shape_ = {}; }

private:
    // What the last drawing of the whole overlay depended on besides the answers: a change of any
    // of them moves numbers or answers of other lines.
    struct Shape
    {
        std::int64_t lineCount = -1;
        double gutterWidth = -1;
        double documentHeight = -1;
        bool empty = true;

        bool operator==(const Shape &) const = default;
    };

    const LineGeometry &geometry() const;
    Shape currentShape() const;
    // Redraws the rows of these lines, or everything when they are many.
    void redrawLines(const std::vector<std::int64_t> &lines);
    void forgetHoverWithoutAnswer();
    // The text cut to the width with an ellipsis (truncate()'s work, without its cache).
    QString shortened(const QString &text, const QFont &font, double width) const;
    void drawText(QPainter &painter, double x, double baseline, const QString &text,
                  const QFont &font) const;

    NotebookTextView &view_;
    AnswerSource source_;
    std::optional<ShownAnswerMap> fixed_;
    QStringList hint_;
    std::optional<std::int64_t> hoveredLine_;
    bool draggingDivider_ = false;
    std::optional<std::pair<std::int64_t, PillFeedback>> pillFeedback_;
    std::int64_t feedbackToken_ = 0;
    std::shared_ptr<platform::Scheduler> scheduler_;
    // A text in a font; its parts are shared, not copied, so a look-up allocates nothing.
    struct TextKey
    {
        QString text;
        QString family;
        int pixelSize = 0;
        int weight = 0;

        TextKey(const QString &text, const QFont &font);
        bool operator==(const TextKey &) const = default;
    };
    struct TextKeyHash
    {
        std::size_t operator()(const TextKey &key) const noexcept;
    };
    mutable std::unordered_map<TextKey, QSizeF, TextKeyHash> sizeCache_;
    // Shaped texts (numbers, answers, hint): drawing them again costs no shaping.
    mutable std::unordered_map<TextKey, QStaticText, TextKeyHash> shapedCache_;
    struct TruncationKey
    {
        TextKey text;
        long width = 0; // in 1/64 of a pixel

        bool operator==(const TruncationKey &) const = default;
    };
    struct TruncationKeyHash
    {
        std::size_t operator()(const TruncationKey &key) const noexcept;
    };
    mutable std::unordered_map<TruncationKey, QString, TruncationKeyHash> truncationCache_;
    Shape shape_;
};

} // namespace devev
