#include "notebook/NotebookTextView.h"

#include "notebook/FeedbackTimes.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace devev {

namespace {

// Marks the U+2028 that stands in the document for a lone "\r" of the sheet: the document would
// otherwise turn a "\r" into a block break, and the sheet's lines would drift from the editor's.
constexpr int carriageReturnProperty = QTextFormat::UserProperty + 1;

const QTextCharFormat &carriageReturnFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setProperty(carriageReturnProperty, true);
        return result;
    }();
    return format;
}

double round1(double x)
{
    return Theme::roundHalfAway(x);
}

} // namespace

// Consecutive typing (and deleting) that Undo takes back as one step.
struct NotebookTextView::TypingRun
{
    qsizetype position = 0;
    QString removed;
    QString inserted;
    TextRange before;
    TextRange after;

    bool extend(const SheetText::Change &change)
    {
        const qsizetype runEnd = position + inserted.size();
        if (change.removed.isEmpty() && change.position == runEnd) {
            inserted += change.inserted;
            return true;
        }
        if (!change.inserted.isEmpty())
            return false;
        if (change.position + change.removed.size() == runEnd) {
            if (inserted.size() >= change.removed.size()) {
                inserted.chop(change.removed.size());
                return true;
            }
            if (inserted.isEmpty()) {
                position = change.position;
                removed.prepend(change.removed);
                return true;
            }
            return false;
        }
        if (inserted.isEmpty() && change.position == position) {
            removed += change.removed;
            return true;
        }
        return false;
    }
};

double NotebookTextView::feedbackDuration(PillFeedback feedback)
{
    const auto duration
        = feedback == PillFeedback::inserted ? feedback::insertedPill : feedback::copiedPill;
    return std::chrono::duration<double>(duration).count();
}

NotebookTextView::NotebookTextView(double fontSize, QWidget *parent)
    : QTextEdit(parent)
    , pasteboard_(std::make_shared<platform::SystemPasteboard>())
    , scheduler_(std::make_shared<platform::QtScheduler>())
{
    configure();
    configurePointer();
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
    // The text runs under a thin scroller of our own, so the results column keeps its width.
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

    overlayScrollBar_ = new QScrollBar(Qt::Vertical, this);
    overlayScrollBar_->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
            " min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0;"
            " }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
            " background: transparent; }")
            .arg(Theme::withAlpha(Theme::muted(), 0.55).name(QColor::HexArgb)));
    overlayScrollBar_->hide();
    QScrollBar *scroller = verticalScrollBar();
    connect(scroller, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        overlayScrollBar_->setRange(minimum, maximum);
        overlayScrollBar_->setPageStep(verticalScrollBar()->pageStep());
        overlayScrollBar_->setVisible(maximum > minimum);
        placeOverlayScrollBar();
    });
    connect(scroller, &QScrollBar::valueChanged, overlayScrollBar_, &QScrollBar::setValue);
    connect(overlayScrollBar_, &QScrollBar::valueChanged, scroller, &QScrollBar::setValue);

    connect(document(), &QTextDocument::contentsChange, this,
            &NotebookTextView::documentContentsChange);
    connect(document(), &QTextDocument::contentsChanged, this,
            &NotebookTextView::documentContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NotebookTextView::selectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &NotebookTextView::selectionMoved);
}

// --- Text ------------------------------------------------------------------------------------

QString NotebookTextView::readDocumentText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!text.contains(QChar::LineSeparator))
        return text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (!piece.charFormat().boolProperty(carriageReturnProperty))
                continue;
            for (int i = piece.position(); i < piece.position() + piece.length(); ++i) {
                if (text[i] == QChar::LineSeparator)
                    text[i] = QLatin1Char('\r');
            }
        }
    }
    return text;
}

void NotebookTextView::insertSheetText(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\r'), start);
        if (end < 0)
            end = text.size();
        if (end > start)
            cursor.insertText(text.mid(start, end - start), plain);
        if (end == text.size())
            break;
        cursor.insertText(QString(QChar::LineSeparator), carriageReturnFormat());
        start = end + 1;
    }
    cursor.setCharFormat(plain);
}

void NotebookTextView::setText(const QString &text)
{
    ++quietEdits_;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(QTextCharFormat());
    insertSheetText(cursor, text);
    cursor.endEditBlock();
    applyBlockSpacing();
    --quietEdits_;
    shadow_ = readDocumentText();
    typingRun_.reset();
    setCurrentCharFormat(QTextCharFormat());
    lastSelection_ = selectedRange();
    overlayShape_ = {};
    redrawOverlay();
}

NotebookTextView::TextRange NotebookTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void NotebookTextView::setSelectedRange(TextRange range)
{
    const qsizetype size = shadow_.size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, size);
    QTextCursor cursor = textCursor();
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool NotebookTextView::replaceCharacters(TextRange range, const QString &replacement,
                                         TextRange selectionAfter, const QString &actionName)
{
    if (range.location < 0 || range.length < 0 || range.end() > shadow_.size())
        return false;
    typingRun_.reset();
    pendingActionName_ = actionName;
    pendingSelectionAfter_ = selectionAfter;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(range.location));
    cursor.setPosition(static_cast<int>(range.end()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertSheetText(cursor, replacement);
    cursor.endEditBlock();
    pendingActionName_.clear();
    pendingSelectionAfter_.reset();
    setSelectedRange(selectionAfter);
    return true;
}

void NotebookTextView::pasteText(const QString &text)
{
    pendingActionName_ = QStringLiteral("Paste");
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertSheetText(cursor, SheetText::readingForm(text));
    cursor.endEditBlock();
    pendingActionName_.clear();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool NotebookTextView::hasMarkedText() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void NotebookTextView::documentContentsChange(int position, int, int)
{
    if (quietEdits_ > 0)
        return;
    editInProgress_ = true;
    changeHint_ = changeHint_ < 0 ? position : std::min<qsizetype>(changeHint_, position);
}

void NotebookTextView::documentContentsChanged()
{
    if (quietEdits_ > 0)
        return;
    QString now = readDocumentText();
    const qsizetype hint = changeHint_;
    changeHint_ = -1;
    if (now == shadow_) {
        // Formats only (line spacing, an input method's preedit): no edit of the sheet.
        editInProgress_ = false;
        return;
    }
    const SheetText::Change change = SheetText::difference(shadow_, now, hint);
    shadow_ = std::move(now);
    if (!replayingHistory_)
        recordChange(change);
    editInProgress_ = false;
    lastSelection_ = selectedRange();
    didChangeText();
    if (onSelectionChange)
        onSelectionChange();
}

void NotebookTextView::recordChange(const SheetText::Change &change)
{
    if (!history_)
        return;
    const TextRange after = pendingSelectionAfter_.value_or(selectedRange());
    const bool typing = pendingActionName_.isEmpty();
    if (typing && typingRun_ && history_->topSerial() == typingRunSerial_
        && typingRun_->after == lastSelection_ && typingRun_->extend(change)) {
        typingRun_->after = after;
        return;
    }
    auto run = std::make_shared<TypingRun>();
    run->position = change.position;
    run->removed = change.removed;
    run->inserted = change.inserted;
    run->before = lastSelection_;
    run->after = after;
    QPointer<NotebookTextView> self(this);
    UndoHistory::Action action;
    action.name = typing ? QStringLiteral("Typing") : pendingActionName_;
    action.undo = [self, run] {
        if (self)
            self->applyChange(run->position, run->inserted.size(), run->removed, run->before);
    };
    action.redo = [self, run] {
        if (self)
            self->applyChange(run->position, run->removed.size(), run->inserted, run->after);
    };
    const std::uint64_t serial = history_->registerAction(std::move(action));
    if (typing) {
        typingRun_ = run;
        typingRunSerial_ = serial;
    } else {
        typingRun_.reset();
    }
}

void NotebookTextView::applyChange(qsizetype position, qsizetype removedLength,
                                   const QString &inserted, TextRange selection)
{
    if (position < 0 || position + removedLength > shadow_.size())
        return;
    typingRun_.reset();
    replayingHistory_ = true;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(position));
    cursor.setPosition(static_cast<int>(position + removedLength), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertSheetText(cursor, inserted);
    cursor.endEditBlock();
    replayingHistory_ = false;
    setSelectedRange(selection);
    ensureCursorVisible();
}

void NotebookTextView::didChangeText()
{
    layoutContainer();
    // An edit that moves no line leaves the overlay as it is, but for the answers that change,
    // which setItems redraws line by line; anything that moves lines redraws it whole.
    const OverlayShape shape = currentOverlayShape();
    if (shape != overlayShape_) {
        overlayShape_ = shape;
        redrawOverlay();
    }
    if (onTextChange)
        onTextChange();
}

NotebookTextView::OverlayShape NotebookTextView::currentOverlayShape() const
{
    ensureLaidOut();
    return {lineCount_, gutterWidth_, document()->documentLayout()->documentSize().height(),
            shadow_.isEmpty()};
}

void NotebookTextView::selectionMoved()
{
    if (editInProgress_ || quietEdits_ > 0)
        return;
    const TextRange now = selectedRange();
    if (typingRun_ && now != typingRun_->after)
        typingRun_.reset();
    lastSelection_ = now;
    if (onSelectionChange)
        onSelectionChange();
}

void NotebookTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        if (history_)
            history_->undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        if (history_)
            history_->redo();
        event->accept();
        return;
    }
    using Command = void (NotebookTextView::*)();
    const std::pair<QKeySequence::StandardKey, Command> editing[] = {
        {QKeySequence::Copy, &NotebookTextView::copy},
        {QKeySequence::Cut, &NotebookTextView::cut},
        {QKeySequence::Paste, &NotebookTextView::paste},
    };
    for (const auto &[key, command] : editing) {
        if (event->matches(key)) {
            (this->*command)();
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void NotebookTextView::inputMethodEvent(QInputMethodEvent *event)
{
    QTextEdit::inputMethodEvent(event);
}

void NotebookTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString pasted = source->text();
    if (onPasteText && onPasteText(pasted))
        return;
    pasteText(pasted);
}

QMimeData *NotebookTextView::createMimeDataFromSelection() const
{
    // The sheet's own characters, so that no-break spaces and the like survive a copy.
    const TextRange range = selectedRange();
    auto *data = new QMimeData;
    data->setText(shadow_.mid(range.location, range.length));
    return data;
}

void NotebookTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // The standard items speak to the document's own history (which is off) and to the platform's
    // clipboard; they take the editor's commands instead.
    const bool hasSelection = textCursor().hasSelection();
    const struct
    {
        const char *name;
        void (NotebookTextView::*command)();
        bool enabled;
    } rewired[] = {
        {"edit-undo", &NotebookTextView::undo, history_ && history_->canUndo()},
        {"edit-redo", &NotebookTextView::redo, history_ && history_->canRedo()},
        {"edit-cut", &NotebookTextView::cut, hasSelection && !isReadOnly()},
        {"edit-copy", &NotebookTextView::copy, hasSelection},
        {"edit-paste", &NotebookTextView::paste, !isReadOnly() && canPaste()},
    };
    for (QAction *action : menu->actions()) {
        for (const auto &item : rewired) {
            if (action->objectName() != QLatin1String(item.name))
                continue;
            action->disconnect();
            action->setEnabled(item.enabled);
            connect(action, &QAction::triggered, this, item.command);
        }
    }
    if (onContextMenu)
        onContextMenu(*menu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Colours ---------------------------------------------------------------------------------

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

void NotebookTextView::setLineColors(const std::vector<std::vector<Span>> &spansByLine)
{
    std::size_t line = 0;
    QList<QTextLayout::FormatRange> formats;
    // The changed stretch is laid out again once: one layout pass for the whole sheet, not one
    // per line.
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
        }
        QTextLayout *layout = block.layout();
        if (!layout || layout->formats() == formats)
            continue;
        layout->setFormats(formats);
        if (dirtyStart < 0)
            dirtyStart = block.position();
        dirtyEnd = block.position() + block.length();
    }
    if (dirtyStart >= 0)
        document()->markContentsDirty(dirtyStart, dirtyEnd - dirtyStart);
}

// --- Answers and hint ------------------------------------------------------------------------

void NotebookTextView::setItems(std::map<std::int64_t, ResultItem> items)
{
    if (items == items_)
        return;
    // The lines whose answer appears, goes or changes.
    std::vector<std::int64_t> changed;
    auto before = items_.cbegin();
    auto after = items.cbegin();
    while (before != items_.cend() || after != items.cend()) {
        if (after == items.cend() || (before != items_.cend() && before->first < after->first)) {
            changed.push_back((before++)->first);
        } else if (before == items_.cend() || after->first < before->first) {
            changed.push_back((after++)->first);
        } else {
            if (!(before->second == after->second))
                changed.push_back(before->first);
            ++before;
            ++after;
        }
    }
    items_ = std::move(items);
    if (hoveredLine_) {
        auto found = items_.find(*hoveredLine_);
        if (found == items_.end() || found->second.isError)
            hoveredLine_.reset();
    }
    if (changed.size() > 64) {
        redrawOverlay();
        return;
    }
    for (const std::int64_t line : changed)
        redrawLine(line);
}

void NotebookTextView::setHint(QStringList hint)
{
    hint_ = std::move(hint);
    redrawOverlay();
}

void NotebookTextView::setHoveredLine(std::optional<std::int64_t> line)
{
    if (line == hoveredLine_)
        return;
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
    hoveredLine_ = line;
    if (hoveredLine_)
        redrawLine(*hoveredLine_);
}

void NotebookTextView::setDraggingDivider(bool dragging)
{
    if (dragging == draggingDivider_)
        return;
    draggingDivider_ = dragging;
    redrawOverlay();
}

void NotebookTextView::showPillFeedback(PillFeedback feedback, std::int64_t line)
{
    if (pillFeedback_)
        redrawLine(pillFeedback_->first);
    pillFeedback_ = std::make_pair(line, feedback);
    redrawLine(line);
    const std::int64_t token = ++feedbackToken_;
    const auto duration
        = feedback == PillFeedback::inserted ? feedback::insertedPill : feedback::copiedPill;
    scheduler_->after(duration, this, [this, token, line] {
        if (feedbackToken_ != token)
            return;
        pillFeedback_.reset();
        redrawLine(line);
    });
}

std::optional<QColor> NotebookTextView::pillColor(std::int64_t line) const
{
    auto found = items_.find(line);
    if (found == items_.end() || found->second.isError)
        return std::nullopt;
    if (pillFeedback_ && pillFeedback_->first == line) {
        if (pillFeedback_->second == PillFeedback::copied)
            return Theme::copied();
        return Theme::withAlpha(Theme::lime(), Theme::pressedAlpha);
    }
    if (hoveredLine_ == line)
        return Theme::lime();
    return std::nullopt;
}

void NotebookTextView::redrawOverlay()
{
    viewport()->update();
}

void NotebookTextView::redrawLine(std::int64_t line)
{
    const auto metric = lineMetric(line);
    if (!metric) {
        redrawOverlay();
        return;
    }
    // The row across the whole width, with room for a pill's padding.
    const double pad = round1(0.15 * fontSize_) + 1;
    const QRectF band(0, metric->rect.top() - pad - contentOffsetY(), viewWidth(),
                      metric->rect.height() + 2 * pad);
    viewport()->update(band.toAlignedRect());
}

// --- Fonts and geometry ----------------------------------------------------------------------

void NotebookTextView::setFontSize(double size)
{
    fontSize_ = size;
    editorFont_ = Theme::editorFont(size);
    smallFont_ = Theme::smallFont(size);
    const double advance = QFontMetricsF(smallFont_).horizontalAdvance(QLatin1Char('8'));
    digitAdvance_ = advance > 0 ? advance : QFontMetricsF(smallFont_).maxWidth();
    sizeCache_.clear();
    shapedCache_.clear();
    ++quietEdits_;
    setFont(editorFont_);
    document()->setDefaultFont(editorFont_);
    applyBlockSpacing();
    setRootMargins();
    --quietEdits_;
    layoutContainer();
    redrawOverlay();
}

void NotebookTextView::applyBlockSpacing()
{
    ++quietEdits_;
    QTextBlockFormat spacing;
    spacing.setLineHeight(round1(0.42 * fontSize_), QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacing);
    --quietEdits_;
}

void NotebookTextView::setRootMargins()
{
    ++quietEdits_;
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const double top = round1(0.7 * fontSize_);
    if (format.leftMargin() != gutterWidth_ || format.topMargin() != top
        || format.bottomMargin() != top || format.rightMargin() != 0) {
        format.setLeftMargin(gutterWidth_);
        format.setTopMargin(top);
        format.setBottomMargin(top);
        format.setRightMargin(0);
        root->setFrameFormat(format);
    }
    --quietEdits_;
}

double NotebookTextView::viewWidth() const
{
    return viewport()->width();
}

void NotebookTextView::updateGutter()
{
    lineCount_ = document()->blockCount();
    int digits = 1;
    for (std::int64_t n = lineCount_; n >= 10; n /= 10)
        ++digits;
    const double gutter = std::ceil(std::max(2, digits) * digitAdvance_ + 1.7 * fontSize_);
    if (gutter != gutterWidth_) {
        gutterWidth_ = gutter;
        setRootMargins();
        redrawOverlay();
    }
}

double NotebookTextView::resultsWidth() const
{
    const double width = viewWidth();
    const double preferred = width * resultsFraction_.value_or(defaultResultsFraction);
    const double room = width - gutterWidth_ - minColumnWidth;
    if (room < minColumnWidth)
        return std::max(0.0, round1((width - gutterWidth_) * 0.5));
    return round1(preferred <= minColumnWidth ? minColumnWidth : std::min(room, preferred));
}

double NotebookTextView::dividerX() const
{
    return viewWidth() - resultsWidth();
}

double NotebookTextView::resultsLeft() const
{
    return dividerX() + round1(0.8 * round1(1.1 * fontSize_));
}

double NotebookTextView::textColumnWidth() const
{
    return std::max(60.0, viewWidth() - gutterWidth_ - resultsWidth() - round1(1.1 * fontSize_));
}

void NotebookTextView::setResultsFraction(std::optional<double> fraction)
{
    if (fraction == resultsFraction_)
        return;
    resultsFraction_ = fraction;
    layoutContainer();
    redrawOverlay();
}

void NotebookTextView::setResultsWidth(double width)
{
    const double viewW = viewWidth();
    if (!(viewW > 0))
        return;
    const double room = viewW - gutterWidth_ - minColumnWidth;
    double clamped;
    if (room < minColumnWidth)
        clamped = std::max(0.0, round1((viewW - gutterWidth_) * 0.5));
    else
        clamped = round1(width <= minColumnWidth ? minColumnWidth : std::min(room, width));
    setResultsFraction(clamped / viewW);
}

void NotebookTextView::layoutContainer()
{
    updateGutter();
    const double wrapWidth = gutterWidth_ + textColumnWidth();
    if (std::abs(lineWrapColumnOrWidth() - wrapWidth) > 0.5)
        setLineWrapColumnOrWidth(static_cast<int>(round1(wrapWidth)));
}

void NotebookTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    layoutContainer();
    placeOverlayScrollBar();
    redrawOverlay();
}

void NotebookTextView::placeOverlayScrollBar()
{
    if (!overlayScrollBar_)
        return;
    const QRect area = viewport()->geometry();
    overlayScrollBar_->setGeometry(area.right() - 9, area.top(), 10, area.height());
    overlayScrollBar_->raise();
}

void NotebookTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
}

double NotebookTextView::contentOffsetY() const
{
    return verticalScrollBar()->value();
}

// --- Line metrics ----------------------------------------------------------------------------

void NotebookTextView::ensureLaidOut() const
{
    const QTextBlock last = document()->lastBlock();
    document()->documentLayout()->blockBoundingRect(last);
}

double NotebookTextView::firstBaselineOffset() const
{
    const QTextBlock first = document()->firstBlock();
    const QTextLayout *layout = first.layout();
    if (first.length() > 1 && layout && layout->lineCount() > 0)
        return layout->lineAt(0).ascent();
    return QFontMetricsF(editorFont_).ascent();
}

NotebookTextView::LineMetric NotebookTextView::metricOf(const QTextBlock &block,
                                                        double firstBaseline) const
{
    const double spacing = round1(0.42 * fontSize_);
    LineMetric metric;
    metric.index = block.blockNumber();
    const QTextLayout *layout = block.layout();
    const QPointF origin = layout ? layout->position() : QPointF();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        metric.rect = QRectF(gutterWidth_, origin.y() + line.y(), textColumnWidth(),
                             line.height() + spacing);
        metric.textMaxX
            = block.length() > 1 ? origin.x() + line.x() + line.naturalTextWidth() : gutterWidth_;
    } else {
        const double lineHeight = QFontMetricsF(editorFont_).height();
        metric.rect = QRectF(gutterWidth_, origin.y(), textColumnWidth(), lineHeight + spacing);
        metric.textMaxX = gutterWidth_;
    }
    metric.baseline = metric.rect.top() + firstBaseline;
    return metric;
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics() const
{
    ensureLaidOut();
    std::vector<LineMetric> metrics;
    metrics.reserve(static_cast<std::size_t>(document()->blockCount()));
    const double baseline = firstBaselineOffset();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        metrics.push_back(metricOf(block, baseline));
    return metrics;
}

std::vector<NotebookTextView::LineMetric> NotebookTextView::lineMetrics(double top,
                                                                        double bottom) const
{
    ensureLaidOut();
    std::vector<LineMetric> metrics;
    const double baseline = firstBaselineOffset();
    // Blocks stand in document order from top to bottom: find the first one reaching `top`.
    int low = 0;
    int high = document()->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const QTextBlock block = document()->findBlockByNumber(middle);
        const double blockTop = block.layout() ? block.layout()->position().y() : 0;
        if (blockTop <= top)
            low = middle;
        else
            high = middle - 1;
    }
    for (QTextBlock block = document()->findBlockByNumber(low); block.isValid();
         block = block.next()) {
        LineMetric metric = metricOf(block, baseline);
        if (metric.rect.top() > bottom)
            break;
        if (metric.rect.bottom() >= top)
            metrics.push_back(metric);
    }
    return metrics;
}

std::optional<NotebookTextView::LineMetric> NotebookTextView::lineMetric(std::int64_t line) const
{
    if (line < 0 || line >= document()->blockCount())
        return std::nullopt;
    ensureLaidOut();
    return metricOf(document()->findBlockByNumber(static_cast<int>(line)), firstBaselineOffset());
}

// --- Answers ---------------------------------------------------------------------------------

QString NotebookTextView::cacheKey(const QString &text, const QFont &font)
{
    return QString::number(static_cast<double>(font.pixelSize()), 'f', 1) + QLatin1Char('|')
           + font.family() + QLatin1Char('|') + QString::number(font.weight()) + QLatin1Char('|')
           + text;
}

QSizeF NotebookTextView::measure(const QString &text, const QFont &font) const
{
    const QString key = cacheKey(text, font);
    auto found = sizeCache_.find(key);
    if (found != sizeCache_.end())
        return found->second;
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    if (sizeCache_.size() > 4000)
        sizeCache_.clear();
    sizeCache_.emplace(key, size);
    return size;
}

QString NotebookTextView::truncate(const QString &text, const QFont &font, double width) const
{
    if (measure(text, font).width() <= width)
        return text;
    static const QString ellipsis(QChar(0x2026));
    std::vector<qsizetype> boundaries; // ends of the user-perceived characters
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    if (boundaries.size() < 2)
        return ellipsis;
    // The longest run of whole characters that fits with the ellipsis; a longer prefix is never
    // narrower, so a binary search finds it in a few measurements even for a very long answer.
    std::size_t low = 0; // characters known to fit (0 always does: the ellipsis alone)
    std::size_t high = boundaries.size() - 1;
    while (low < high) {
        const std::size_t keep = (low + high + 1) / 2;
        const QString candidate = text.left(boundaries[keep - 1]) + ellipsis;
        if (QFontMetricsF(font).horizontalAdvance(candidate) <= width)
            low = keep;
        else
            high = keep - 1;
    }
    return low == 0 ? ellipsis : text.left(boundaries[low - 1]) + ellipsis;
}

NotebookTextView::ResultLayout NotebookTextView::resultLayout(const ResultItem &item,
                                                              const LineMetric &metric) const
{
    ResultLayout layout;
    layout.font = item.isError ? smallFont_ : editorFont_;
    const double left = resultsLeft();
    const double right = viewWidth() - round1(1.2 * fontSize_);
    layout.text = truncate(item.text, layout.font, std::max(1.0, right - left));
    const double width = measure(layout.text, layout.font).width();
    const double x = std::max(left, right - width);
    const QFontMetricsF metrics(layout.font);
    layout.rect = QRectF(x, metric.baseline - metrics.ascent(), width,
                         std::ceil(metrics.ascent() + metrics.descent()));
    return layout;
}

std::optional<QRectF> NotebookTextView::resultRect(std::int64_t line) const
{
    auto found = items_.find(line);
    if (found == items_.end() || found->second.isError)
        return std::nullopt;
    const auto metric = lineMetric(line);
    if (!metric)
        return std::nullopt;
    return resultLayout(found->second, *metric).rect;
}

bool NotebookTextView::isTruncated(std::int64_t line) const
{
    auto found = items_.find(line);
    if (found == items_.end())
        return false;
    const auto metric = lineMetric(line);
    if (!metric)
        return false;
    return resultLayout(found->second, *metric).text != found->second.text;
}

QRectF NotebookTextView::pillRect(const QRectF &answerRect) const
{
    const double padX = round1(0.5 * fontSize_);
    const double padY = round1(0.15 * fontSize_);
    QRectF pill = answerRect.adjusted(-padX, -padY, padX, padY);
    const double leftLimit = dividerX() + 3;
    if (pill.left() < leftLimit)
        pill.setLeft(leftLimit);
    pill.setWidth(std::min(pill.width(), viewWidth() - 2 - pill.left()));
    return pill;
}

// --- Drawing ---------------------------------------------------------------------------------

void NotebookTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const double offset = contentOffsetY();
    painter.translate(0, -offset);
    drawOverlay(painter, QRectF(event->rect()).translated(0, offset));
}

void NotebookTextView::drawText(QPainter &painter, double x, double baseline, const QString &text,
                                const QFont &font) const
{
    const QString key = cacheKey(text, font);
    auto found = shapedCache_.find(key);
    if (found == shapedCache_.end()) {
        if (shapedCache_.size() > 4000)
            shapedCache_.clear();
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.setPerformanceHint(QStaticText::AggressiveCaching);
        shaped.prepare(QTransform(), font);
        found = shapedCache_.emplace(key, std::move(shaped)).first;
    }
    painter.setFont(font);
    painter.drawStaticText(QPointF(x, baseline - QFontMetricsF(font).ascent()), found->second);
}

void NotebookTextView::drawOverlay(QPainter &painter, const QRectF &dirty) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.fillRect(QRectF(round1(dividerX()), dirty.top(), 1, dirty.height()),
                     draggingDivider_ ? Theme::muted() : Theme::divider());

    const std::vector<LineMetric> metrics = lineMetrics(dirty.top() - 40, dirty.bottom() + 40);
    const double numberRight = gutterWidth_ - round1(0.9 * fontSize_);
    for (const LineMetric &metric : metrics) {
        const QString label = QString::number(metric.index + 1);
        painter.setPen(Theme::muted());
        drawText(painter, numberRight - label.size() * digitAdvance_, metric.baseline, label,
                 smallFont_);

        auto found = items_.find(metric.index);
        if (found == items_.end())
            continue;
        const ResultLayout layout = resultLayout(found->second, metric);
        QColor textColor = found->second.isError ? Theme::error() : Theme::result();
        if (const auto pill = pillColor(metric.index)) {
            const QRectF box = pillRect(layout.rect);
            painter.setPen(Qt::NoPen);
            painter.setBrush(*pill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            textColor = Theme::ink();
        }
        painter.setPen(textColor);
        drawText(painter, layout.rect.left(), metric.baseline, layout.text, layout.font);
    }

    if (shadow_.isEmpty() && !hint_.isEmpty()) {
        const auto first = lineMetric(0);
        if (!first)
            return;
        painter.setPen(Theme::withAlpha(Theme::muted(), 0.55));
        for (qsizetype i = 0; i < hint_.size(); ++i) {
            const double baseline = i * first->rect.height() + first->baseline;
            drawText(painter, first->rect.left() + 2, baseline, hint_[i], editorFont_);
        }
    }
}

} // namespace devev
