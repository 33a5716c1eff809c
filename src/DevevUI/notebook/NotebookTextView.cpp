#include "notebook/NotebookTextView.h"

#include "notebook/OverlayScroller.h"
#include "platform/Pasteboard.h"
#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFocusEvent>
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

NotebookTextView::NotebookTextView(double fontSize, QWidget *parent)
    : QTextEdit(parent)
    , geometry_(*this)
    , overlay_(*this)
    , pointer_(*this)
    , mirror_(*this)
    , pasteboard_(std::make_shared<platform::SystemPasteboard>())
{
    // The fonts before the sheet's layout is made: it measures the editor's font once, never the
    // application's first.
    geometry_.setFontSize(fontSize);
    applyEditorFont();
    configure();
    placeColumns();
}

NotebookTextView::~NotebookTextView()
{
    // The document, and its layout, outlive the mirror.
    sheetLayout_->setTextSource(nullptr);
}

void NotebookTextView::configure()
{
    // Before anything that sets the layout's properties (the caret's width).
    sheetLayout_ = new SheetLayout(document());
    document()->setDocumentLayout(sheetLayout_);
    geometry_.attach(*sheetLayout_);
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
    setCursorWidth(caretWidth);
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

    followCaretRequests();
    mirror_.follow();
    sheetLayout_->setTextSource([this] { return mirror_.textInStep(); });
    connect(&mirror_, &SheetMirror::textEdited, this, &NotebookTextView::didChangeText);
    connect(&mirror_, &SheetMirror::selectionMoved, this, &NotebookTextView::sheetSelectionChanged);

    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

void NotebookTextView::followCaretRequests()
{
    QObject *control = nullptr;
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl"))
            control = child;
    }
    if (!control)
        return;
    // The text edit's own request to scroll to the caret is replaced by one that knows the caret's
    // box in pieces; should the platform's editor name it otherwise, its own stays.
    if (disconnect(control, SIGNAL(visibilityRequest(QRectF)), this,
                   SLOT(_q_ensureVisible(QRectF))))
        connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showRequestedRect(QRectF)));
    // The caret's blink and a changed selection redraw what the editor takes for their place; in
    // a line in pieces that is the line's top, so the caret's box, or the view, is redrawn too.
    connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(redrawPiecedCaret()));
    const auto redrawPieced = [this] {
        const QTextCursor cursor = textCursor();
        if (sheetLayout_->piecedCaretRect(cursor.position())
            || sheetLayout_->piecedCaretRect(cursor.anchor()))
            viewport()->update();
    };
    connect(this, &QTextEdit::selectionChanged, this, redrawPieced);
    connect(this, &QTextEdit::cursorPositionChanged, this, redrawPieced);
}

void NotebookTextView::redrawPiecedCaret()
{
    if (const auto box = sheetLayout_->piecedCaretRect(textCursor().position()))
        viewport()->update(
            box->translated(0, -contentOffsetY()).toAlignedRect().adjusted(-4, 0, 4, 0));
}

void NotebookTextView::showRequestedRect(const QRectF &rect)
{
    QRectF wanted = rect;
    const QTextCursor cursor = textCursor();
    // The editor's own box for a caret in a line whose layout is empty stands at the line's top.
    if (cursor.block().layout()->lineCount() == 0) {
        if (const auto box = sheetLayout_->piecedCaretRect(cursor.position()))
            wanted = box->adjusted(-5, 0, 5, 0);
    }
    QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection,
                              Q_ARG(QRectF, wanted));
}

// --- Text ------------------------------------------------------------------------------------

void NotebookTextView::setText(const QString &text)
{
    // The gutter and the wrap width for the new number of lines before the lines go in: a long
    // sheet's lines are then placed once, not placed and then placed again for a wider gutter.
    layOutFor(text.count(QLatin1Char('\n')) + 1);
    mirror_.setText(text);
    overlay_.forgetShape();
    overlay_.redraw();
}

void NotebookTextView::setSheetReadOnly(bool readOnly)
{
    if (readOnly == isReadOnly())
        return;
    // An editable sheet's caret blinks again (the platform's editor starts it with the typing).
    setReadOnly(readOnly);
    setCursorWidth(readOnly ? readOnlyCaretWidth : caretWidth);
    sheetLayout_->setCaretColor(readOnly ? std::optional<QColor>(Theme::muted()) : std::nullopt);
    if (readOnly) {
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The platform's editor hides the caret of a text that stops taking typing while it has
        // the focus, and shows it again, without blinking, only when the focus comes back: the
        // keys still move and select from it, so it shows now.
        if (hasFocus()) {
            QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
            QTextEdit::focusInEvent(&focus);
        }
    }
    // The caret and the hint, which invites typing and goes with it.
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

void NotebookTextView::colorLines(const std::vector<std::size_t> &lines, const SpansOf &spansOf)
{
    sheetLayout_->setSpansSource(spansOf);
    for (const std::size_t line : lines) {
        if (line < static_cast<std::size_t>(sheetLayout_->lineCount()))
            sheetLayout_->recolor(static_cast<int>(line));
    }
    sheetLayout_->finishColoring();
}

void NotebookTextView::colorAllLines(const SpansOf &spansOf)
{
    sheetLayout_->setSpansSource(spansOf);
    sheetLayout_->recolorAll();
    sheetLayout_->finishColoring();
    sheetLayout_->setColorsComplete();
}

std::int64_t NotebookTextView::lineOfPosition(qsizetype position) const
{
    const qsizetype clamped = std::clamp<qsizetype>(position, 0, text().size());
    return document()->findBlock(static_cast<int>(clamped)).blockNumber();
}

// --- Fonts and columns -----------------------------------------------------------------------

void NotebookTextView::setFontSize(double size)
{
    const TopLine top = topLine();
    geometry_.setFontSize(size);
    overlay_.clearCaches();
    {
        const SheetMirror::QuietChange quiet(mirror_);
        applyEditorFont();
    }
    placeColumns();
    scrollToTopLine(top);
}

void NotebookTextView::applyEditorFont()
{
    setFont(geometry_.editorFont());
    document()->setDefaultFont(geometry_.editorFont());
}

void NotebookTextView::placeColumns()
{
    setLayoutFrame();
    layoutContainer();
    overlay_.redraw();
}

void NotebookTextView::setLayoutFrame()
{
    const double margin = geometry_.verticalMargin();
    sheetLayout_->setFrame(geometry_.gutterWidth(), margin, margin, geometry_.lineSpacing());
}

void NotebookTextView::setResultsFraction(std::optional<double> fraction)
{
    if (fraction == geometry_.resultsFraction())
        return;
    const TopLine top = topLine();
    geometry_.setResultsFraction(fraction);
    layoutContainer();
    scrollToTopLine(top);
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
    layOutFor(document()->blockCount());
}

void NotebookTextView::layOutFor(std::int64_t lineCount)
{
    if (geometry_.updateGutter(lineCount)) {
        setLayoutFrame();
        overlay_.redraw();
    }
    const double wrapWidth = geometry_.gutterWidth() + geometry_.textColumnWidth();
    if (std::abs(lineWrapColumnOrWidth() - wrapWidth) > 0.5)
        setLineWrapColumnOrWidth(static_cast<int>(Theme::roundHalfAway(wrapWidth)));
}

void NotebookTextView::resizeEvent(QResizeEvent *event)
{
    // The line at the top stays at the top when the column wraps anew, and a caret in view stays
    // in view, in a lower window and when a narrower column wraps more rows above it. The viewport
    // has its new size already, and no frame or scroll bar of its own.
    const TopLine top = topLine();
    const bool caretWasVisible = QRect(QPoint(0, 0), event->oldSize()).intersects(caretBox());
    // The text is wrapped at the new width before the scroll range is set from its height.
    layoutContainer();
    QTextEdit::resizeEvent(event);
    scroller_->place();
    scrollToTopLine(top);
    if (caretWasVisible)
        ensureCursorVisible();
    overlay_.redraw();
}

// --- Scrolling -----------------------------------------------------------------------------------

double NotebookTextView::contentOffsetY() const
{
    return verticalScrollBar()->value();
}

NotebookTextView::TopLine NotebookTextView::topLine() const
{
    const double offset = contentOffsetY();
    const int line = sheetLayout_->lineAt(offset);
    const double top = sheetLayout_->lineTop(line);
    const double height = sheetLayout_->lineTop(line + 1) - top;
    return {line, height > 0 ? std::clamp((offset - top) / height, 0.0, 1.0) : 0.0};
}

void NotebookTextView::scrollToTopLine(TopLine top)
{
    // The lines above stand at their worked-out heights, so the line's top is known without laying
    // anything out. The lines a paint lays out (those the view shows, those just above it whose
    // answers reach into it, and the first) are laid out first: a height they correct then moves
    // nothing once the view stands.
    const int line = std::clamp(top.line, 0, std::max(0, sheetLayout_->lineCount() - 1));
    const auto place = [&] {
        const double lineTop = sheetLayout_->lineTop(line);
        const double lineBottom = sheetLayout_->lineTop(line + 1);
        const double wanted = lineTop + top.within * (lineBottom - lineTop);
        // Whole pixels that still fall inside the line, so that it is the one at the top.
        const double first = std::ceil(lineTop);
        const double last = std::max(first, std::ceil(lineBottom) - 1);
        return std::clamp(std::round(wanted), first, last);
    };
    const double reach = ResultsOverlay::reachAbove;
    // Every line's answer stands at the first line's baseline: the first line is laid out too.
    sheetLayout_->laidOutLine(0);
    for (int pass = 0; pass < 3; ++pass) {
        const double value = place();
        if (!sheetLayout_->layOutRange(value - reach, value + viewport()->height()))
            break;
    }
    QScrollBar *bar = verticalScrollBar();
    const int value = static_cast<int>(place());
    if (bar->maximum() < value)
        bar->setRange(0, std::max(0, static_cast<int>(std::ceil(sheetLayout_->contentHeight()))
                                         - viewport()->height()));
    bar->setValue(value);
}

QRect NotebookTextView::caretBox(const QTextCursor &cursor) const
{
    if (const auto box = sheetLayout_->piecedCaretRect(cursor.position()))
        return box->translated(0, -contentOffsetY()).toAlignedRect();
    return cursorRect(cursor);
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
    // The lines on screen are laid out before anything is drawn, so that the text and the numbers
    // and answers beside it stand on the same rows. Should a line's height turn out other than
    // worked out, what moved below it is drawn again at once.
    const double offset = contentOffsetY();
    if (sheetLayout_->layOutRange(offset, offset + viewport()->height()))
        viewport()->update();
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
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
