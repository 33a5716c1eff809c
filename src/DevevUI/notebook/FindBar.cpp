/*
 * Searches the editor's text for what the field holds and shows the match by selecting it. Typing,
 * the buttons and Return all end in find(), and differ only in direction and starting position:
 * typing starts at the anchor open() stored, the others at the editor's current selection. That
 * selection is thus the search's memory between steps, and moving the caret moves where the next
 * step begins. A match goes on to showCount(), which scans the text again for its place among the
 * others.
 */
#include "notebook/FindBar.h"

#include "chrome/ClearButtonOnFocus.h"
#include "notebook/NotebookTextView.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace devev {

namespace {

QToolButton *barButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click leaves the focus in the field, so typing, Return and Esc go on working there.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(NotebookTextView &editor, QWidget *parent)
    : QWidget(parent)
    , editor_(editor)
{
    setAccessibleName(QStringLiteral("Find"));
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find"));
    enableClearButtonOnFocus(*field_);
    field_->setAccessibleName(QStringLiteral("Find in Sheet"));
    // The filter sees Return and Esc before the field handles them.
    field_->installEventFilter(this);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    QPalette muted = status_->palette();
    muted.setColor(QPalette::WindowText, Theme::muted());
    status_->setPalette(muted);
    previous_
        = barButton(QStringLiteral("\u2039"), QStringLiteral("Previous (Shift+Return)"), this);
    previous_->setAccessibleName(QStringLiteral("Previous"));
    next_ = barButton(QStringLiteral("\u203A"), QStringLiteral("Next (Return)"), this);
    next_->setAccessibleName(QStringLiteral("Next"));
    done_ = barButton(QStringLiteral("Done"), QStringLiteral("Close (Esc)"), this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(field_, 1);
    row->addWidget(status_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(done_);

    // textEdited reports the user's edits, not text set by code.
    connect(field_, &QLineEdit::textEdited, this, [this] { searchAsTyped(); });
    connect(next_, &QToolButton::clicked, this, [this] { findNext(); });
    connect(previous_, &QToolButton::clicked, this, [this] { findPrevious(); });
    connect(done_, &QToolButton::clicked, this, [this] { dismiss(); });
    hide();
}

void FindBar::open()
{
    anchor_ = editor_.selectedRange().location;
    // Read before show(), so reopening a bar already on screen refocuses the field without a
    // needless new layout.
    const bool wasHidden = isHidden();
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    if (wasHidden)
        emit visibilityChanged();
}

void FindBar::dismiss()
{
    if (isHidden())
        return;
    hide();
    status_->clear();
    editor_.setFocus(Qt::OtherFocusReason);
    emit visibilityChanged();
}

QString FindBar::statusText() const
{
    return status_->text();
}

void FindBar::findNext()
{
    const NotebookTextView::TextRange selection = editor_.selectedRange();
    // Starting after the selection keeps the current match from being found again.
    find(Direction::forward, selection.end());
}

void FindBar::findPrevious()
{
    find(Direction::backward, editor_.selectedRange().location);
}

void FindBar::searchAsTyped()
{
    // With nothing to look for, the caret returns to where the bar was opened.
    if (field_->text().isEmpty()) {
        status_->clear();
        editor_.setSelectedRange({anchor_, 0});
        return;
    }
    // Each letter typed searches again from where the bar opened, so the match grows in place.
    find(Direction::forward, anchor_);
}

void FindBar::find(Direction direction, qsizetype from)
{
    const QString needle = field_->text();
    if (needle.isEmpty())
        return;
    const QString &text = editor_.text();
    qsizetype found = -1;
    if (direction == Direction::forward) {
        found = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (found < 0)
            found = text.indexOf(needle, 0, Qt::CaseInsensitive);
    } else {
        // A match has to start before `from`, hence the - 1. In "ab ab ab", "ab" searched back
        // from 3 is found at 0. From 0 nothing can start earlier, so the search wraps and finds 6;
        // there -1 stands for the text's last position.
        found = from > 0 ? text.lastIndexOf(needle, from - 1, Qt::CaseInsensitive) : -1;
        if (found < 0)
            found = text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
    }
    // The selection stays as it was, so a later search goes on from the same place.
    if (found < 0) {
        status_->setText(QStringLiteral("Not found"));
        QApplication::beep();
        return;
    }
    editor_.setSelectedRange({found, needle.size()});
    editor_.ensureCursorVisible();
    showCount(found);
}

void FindBar::showCount(qsizetype matchStart)
{
    const QString needle = field_->text();
    const QString &text = editor_.text();
    qsizetype count = 0;
    qsizetype ordinal = 0;
    // Advances by one unit, not by the needle's length, so overlapping matches count too: "aa" in
    // "aaa" gives 2. The scan therefore meets whichever match find() chose, and the ordinal is at
    // least 1. The needle is not empty here, as find() returns early for that.
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + 1, Qt::CaseInsensitive)) {
        ++count;
        if (at == matchStart)
            ordinal = count;
    }
    status_->setText(QStringLiteral("%1 of %2").arg(ordinal).arg(count));
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Catches Esc that reaches the bar itself; in the field the event filter takes it first.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        // Returning true ends the key here, so the field does not act on it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace devev
