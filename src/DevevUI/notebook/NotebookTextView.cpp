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
#include <QTimer>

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
    // Like an overlay scroller: it shows while the sheet scrolls and hides once scrolling rests,
    // unless the pointer is on it or drags it.
    scrollerHideTimer_.setSingleShot(true);
    scrollerHideTimer_.setInterval(scrollerHideDelay_);
    connect(&scrollerHideTimer_, &QTimer::timeout, this, [this] {
        if (overlayScrollBar_->isSliderDown() || overlayScrollBar_->underMouse())
            scrollerHideTimer_.start();
        else
            overlayScrollBar_->hide();
    });
    QScrollBar *scroller = verticalScrollBar();
    connect(scroller, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        overlayScrollBar_->setRange(minimum, maximum);
        overlayScrollBar_->setPageStep(verticalScrollBar()->pageStep());
        if (maximum <= minimum)
            overlayScrollBar_->hide();
        placeOverlayScrollBar();
    });
    connect(scroller, &QScrollBar::valueChanged, overlayScrollBar_, &QScrollBar::setValue);
    connect(scroller, &QScrollBar::valueChanged, this, [this] { revealScroller(); });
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
    if (isLineBreakKey(*event)) {
        insertLineBreak();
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

bool NotebookTextView::isLineBreakKey(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers commandModifiers
        = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commandModifiers);
}

void NotebookTextView::insertLineBreak()
{
    // The text edit's own Return clears the format of an empty line instead of breaking it (the
    // line spacing lives in that format), and Shift+Return would insert U+2028, which the sheet
    // reads as no line end at all. Every line break of the sheet is a "\n" and keeps the spacing.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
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

} // namespace devev
