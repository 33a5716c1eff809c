#include "notebook/NotebookTextView.h"

#include "notebook/OverlayScroller.h"
#include "platform/Pasteboard.h"
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QToolTip>

namespace devev {

namespace {

const QTextCharFormat &roleFormat(Role role)
{
    static const std::array<QTextCharFormat, 9> formats = [] {
        std::array<QTextCharFormat, 9> result;
        for (int i = 0; i < 9; ++i) {
            const Role role = static_cast<Role>(i);
            result[i].setForeground(Theme::color(role));
            if (role == Role::ref) {
                result[i].setFontUnderline(true);
                result[i].setUnderlineStyle(QTextCharFormat::SingleUnderline);
                result[i].setUnderlineColor(Theme::withAlpha(Theme::ref(), 0.6));
            }
        }
        return result;
    }();
    return formats[static_cast<std::size_t>(role)];
}

const QTextCharFormat &plainFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setForeground(Theme::plain());
        return result;
    }();
    return format;
}

} // namespace

NotebookTextView::NotebookTextView(double fontSize, QWidget *parent)
    : QTextEdit(parent)
    , geometry_(*this)
    , overlay_(*this)
    , pointer_(*this)
    , mirror_(*this)
    , pasteboard_(std::make_shared<platform::SystemPasteboard>())
{
    configure();
    setFontSize(fontSize);
}

NotebookTextView::~NotebookTextView() = default;

void NotebookTextView::configure()
{
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setTabChangesFocus(false);
    setCursorWidth(2);
    setAccessibleName(QStringLiteral("Sheet"));

    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Window, Qt::transparent);
    // The insertion point takes the text colour; the sheet's own text is coloured line by line.
    colors.setColor(QPalette::Text, Theme::text());
    colors.setColor(QPalette::Highlight, Theme::selection());
    // Selected text keeps its colours: only the background marks the selection.
    colors.setBrush(QPalette::HighlightedText, QBrush(Qt::NoBrush));
    setPalette(colors);
    viewport()->setPalette(colors);

    // The text runs under a thin scroller of our own, so the results column keeps its width.
    scroller_ = std::make_unique<OverlayScroller>(*this);

    mirror_.follow();
    connect(&mirror_, &SheetMirror::textEdited, this, &NotebookTextView::didChangeText);
    connect(&mirror_, &SheetMirror::selectionMoved, this, &NotebookTextView::sheetSelectionChanged);

    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

// --- Text ------------------------------------------------------------------------------------

void NotebookTextView::setText(const QString &text)
{
    mirror_.setText(text);
    applyBlockSpacing();
    overlay_.forgetShape();
    overlay_.redraw();
}

bool NotebookTextView::hasMarkedText() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void NotebookTextView::didChangeText()
{
    layoutContainer();
    overlay_.followEdit();
    emit sheetTextChanged();
}

void NotebookTextView::setLineColors(const std::vector<std::vector<Span>> &spansByLine)
{
    std::size_t line = 0;
    QList<QTextLayout::FormatRange> formats;
    int dirtyStart = -1;
    int dirtyEnd = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++line) {
        formats.clear();
        const int length = block.length() - 1;
        if (length > 0) {
            formats.append({0, length, plainFormat()});
            if (line < spansByLine.size()) {
                for (const Span &span : spansByLine[line]) {
                    const int start = std::clamp(span.start, 0, length);
                    const int end = std::clamp(span.start + span.length, start, length);
                    if (end > start)
                        formats.append({start, end - start, roleFormat(span.role)});
                }
            }
            const int position = block.position();
            if (position >= 0 && position + length <= text().size())
                fontCoverage_.appendFallbackRanges(QStringView(text()).mid(position, length),
                                                   formats);
        }
        QTextLayout *layout = block.layout();
        if (!layout || layout->formats() == formats)
            continue;
        layout->setFormats(formats);
        if (dirtyStart < 0)
            dirtyStart = block.position();
        dirtyEnd = block.position() + block.length();
    }
    // One layout pass over every recoloured line: a pass per line would lay out the rest of the
    // sheet again each time, so opening a sheet would cost the square of its length.
    if (dirtyStart >= 0)
        document()->markContentsDirty(dirtyStart, dirtyEnd - dirtyStart);
}

// --- Fonts and columns -----------------------------------------------------------------------

void NotebookTextView::setFontSize(double size)
{
    geometry_.setFontSize(size);
    fontCoverage_.setFont(geometry_.editorFont());
    overlay_.clearCaches();
    {
        const SheetMirror::QuietChange quiet(mirror_);
        setFont(geometry_.editorFont());
        document()->setDefaultFont(geometry_.editorFont());
        applyBlockSpacing();
        setRootMargins();
    }
    layoutContainer();
    overlay_.redraw();
}

void NotebookTextView::applyBlockSpacing()
{
    const SheetMirror::QuietChange quiet(mirror_);
    QTextBlockFormat spacing;
    spacing.setLineHeight(geometry_.lineSpacing(), QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacing);
}

void NotebookTextView::setRootMargins()
{
    const SheetMirror::QuietChange quiet(mirror_);
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const double gutter = geometry_.gutterWidth();
    const double top = geometry_.verticalMargin();
    if (format.leftMargin() != gutter || format.topMargin() != top || format.bottomMargin() != top
        || format.rightMargin() != 0) {
        format.setLeftMargin(gutter);
        format.setTopMargin(top);
        format.setBottomMargin(top);
        format.setRightMargin(0);
        root->setFrameFormat(format);
    }
}

void NotebookTextView::updateGutter()
{
    if (geometry_.updateGutter()) {
        setRootMargins();
        overlay_.redraw();
    }
}

void NotebookTextView::setResultsFraction(std::optional<double> fraction)
{
    if (fraction == geometry_.resultsFraction())
        return;
    geometry_.setResultsFraction(fraction);
    layoutContainer();
    overlay_.redraw();
}

void NotebookTextView::setResultsWidth(double width)
{
    const double viewW = geometry_.viewWidth();
    if (!(viewW > 0))
        return;
    setResultsFraction(geometry_.clampedResultsWidth(width) / viewW);
}

void NotebookTextView::layoutContainer()
{
    updateGutter();
    // The wrap width sets the document's page size, which a hold keeps empty until it ends.
    if (geometry_.isHeld())
        return;
    const double wrapWidth = geometry_.gutterWidth() + geometry_.textColumnWidth();
    if (std::abs(lineWrapColumnOrWidth() - wrapWidth) > 0.5)
        setLineWrapColumnOrWidth(static_cast<int>(Theme::roundHalfAway(wrapWidth)));
}

void NotebookTextView::releaseLayout()
{
    if (!geometry_.release())
        return;
    layoutContainer();
    overlay_.redraw();
}

void NotebookTextView::resizeEvent(QResizeEvent *event)
{
    // A caret in view stays in view, in a lower window and when a narrower column wraps more rows
    // above it. The viewport has its new size already, and no frame or scroll bar of its own.
    const bool caretWasVisible = QRect(QPoint(0, 0), event->oldSize()).intersects(cursorRect());
    // The text is wrapped at the new width before the scroll range is set from its height.
    layoutContainer();
    geometry_.ensureLaidOut();
    QTextEdit::resizeEvent(event);
    scroller_->place();
    if (caretWasVisible)
        ensureCursorVisible();
    overlay_.redraw();
}

// --- Scrolling -----------------------------------------------------------------------------------

double NotebookTextView::contentOffsetY() const
{
    return verticalScrollBar()->value();
}

QPointF NotebookTextView::contentPoint(const QPointF &viewportPoint) const
{
    return {viewportPoint.x(), viewportPoint.y() + contentOffsetY()};
}

// --- Drawing and pointer ---------------------------------------------------------------------

void NotebookTextView::paintEvent(QPaintEvent *event)
{
    // A window larger than any picture the platform can hold (a million pixels square) gives
    // nothing to paint on, and the text edit's own painting then crashes as it draws the caret.
    if (!QPainter(viewport()).isActive())
        return;
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const double offset = contentOffsetY();
    painter.translate(0, -offset);
    overlay_.draw(painter, QRectF(event->rect()).translated(0, offset));
}

bool NotebookTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        overlay_.setHoveredLine(std::nullopt);
    if (event->type() != QEvent::ToolTip)
        return QTextEdit::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = overlay_.tooltipText(contentPoint(help->pos()));
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // As plain text: an error can quote whatever the sheet holds.
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip), viewport());
    }
    return true;
}

void NotebookTextView::mousePressEvent(QMouseEvent *event)
{
    if (pointer_.press(*event, false)) {
        // The click neither moves the caret nor changes the selection.
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void NotebookTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (pointer_.press(*event, true)) {
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void NotebookTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (pointer_.move(*event)) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

void NotebookTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (pointer_.release(*event)) {
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

} // namespace devev
