/*
 * Small widgets of the drawer and its undo bar. Most of them paint themselves in theme colours or
 * pass keys on, and the decisions are left to callbacks their owner assigns. The two text fields
 * share one Escape test. They first claim the key while Qt is still looking for shortcuts, then
 * act on it when it comes back as an ordinary key press. A field whose callback is unset treats
 * the key as a plain line edit would.
 */
#include "drawer/DrawerViews.h"

#include "chrome/AccessibleGroup.h"
#include "chrome/TranslucentFill.h"
#include "chrome/WindowDrag.h"
#include "commands/KeyEquivalent.h"
#include "theme/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace devev {

SidebarBackground::SidebarBackground(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    WindowDrag::install(this);
}

void SidebarBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillTranslucent(painter, rect(), Theme::drawerShade());
    // The divider is the last pixel column inside the widget: at a width of 240 it covers x from
    // 239 to 240.
    fillTranslucent(painter, QRectF(width() - 1, 0, 1, height()), Theme::divider());
}

void SidebarBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base class has handled the new size. Until an owner assigns the callback, a
    // resize lays nothing out.
    if (onResize)
        onResize();
}

void SidebarBackground::mousePressEvent(QMouseEvent *event)
{
    // The press is the backdrop's, so that a drag from it moves the window.
    event->accept();
}

NewFolderButton::NewFolderButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, for instance in the editor.
    setFocusPolicy(Qt::NoFocus);
}

void NewFolderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color
        = isDown() ? Theme::withAlpha(Theme::text(), Theme::pressedAlpha) : Theme::text();
    // Everything is placed from the centre. At the hinted size of 24 × 22 the centre is (12, 11),
    // so the folder's body spans x 4 to 18 and y 7 to 17, and its tab y 5.5 to 8.5.
    const QPointF centre = QRectF(rect()).center();
    // A folder of 14 × 10 with its tab, and a plus at its lower right.
    QPainterPath folder;
    folder.addRoundedRect(QRectF(centre.x() - 8, centre.y() - 4, 14, 10), 1.5, 1.5);
    folder.addRoundedRect(QRectF(centre.x() - 8, centre.y() - 5.5, 6, 3), 1, 1);
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    // The tab and the body overlap. Merging them first gives one outline; stroking the path as it
    // is would also draw the edges inside the overlap.
    painter.drawPath(folder.simplified());
    const QPointF plus(centre.x() + 6, centre.y() + 5);
    // The plus is drawn twice. This wide stroke in the tint colour cuts a gap into the folder's
    // outline, and the thin one below draws the sign itself, so the order matters.
    painter.setPen(QPen(Theme::tintBase(), 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(plus - QPointF(3, 0), plus + QPointF(3, 0));
    painter.drawLine(plus - QPointF(0, 3), plus + QPointF(0, 3));
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(plus - QPointF(3, 0), plus + QPointF(3, 0));
    painter.drawLine(plus - QPointF(0, 3), plus + QPointF(0, 3));
}

PassthroughView::PassthroughView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QString &UndoDeleteBar::message()
{
    static const QString text = QStringLiteral("Sheet Deleted");
    return text;
}

UndoDeleteBar::UndoDeleteBar(QWidget *parent)
    : QWidget(parent)
    , label_(new QLabel(message(), this))
    , undoButton_(new StatusButton(this))
{
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(Theme::systemFont(12, QFont::Medium));
    QPalette colors = label_->palette();
    colors.setColor(QPalette::WindowText, Theme::text());
    label_->setPalette(colors);

    undoButton_->setTitle(QStringLiteral("Undo"), Theme::systemFont(12, QFont::DemiBold),
                          Theme::lime());
    undoButton_->setAccessibleName(QStringLiteral("Undo Delete"));
    undoButton_->setToolTip(QStringLiteral("Bring the Sheet Back (")
                            + keys::name(QStringLiteral("⌘Z")) + QLatin1Char(')'));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(16);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addWidget(undoButton_, 0, Qt::AlignVCenter);

    // Before the name is set: setting it may already create the default accessible interface.
    presentAsAccessibleGroup<UndoDeleteBar>();
    setAccessibleName(message());
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    shadow->setColor(Theme::undoBarShadow());
    setGraphicsEffect(shadow);
    setFixedHeight(height);
}

QSize UndoDeleteBar::sizeHint() const
{
    // Repeats the layout's margins (14 and 12) and spacing (16) from the constructor; change them
    // together. A label 80 wide and a button 30 wide give 14 + 80 + 16 + 30 + 12 = 152.
    return {14 + label_->sizeHint().width() + 16 + undoButton_->sizeHint().width() + 12, height};
}

void UndoDeleteBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::undoBarBorder(), 1));
    painter.setBrush(Theme::undoBarFill());
    // A 1-pixel pen straddles the path it follows. The half-pixel inset puts the border on whole
    // pixels inside the widget, so it is neither blurred nor cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void UndoDeleteBar::mousePressEvent(QMouseEvent *event)
{
    // A press on the bar stays with the bar; it neither reaches the editor nor moves the window.
    event->accept();
}

namespace {

// The type is checked before the cast, as only key events may be read as QKeyEvent. Escape with a
// modifier, such as Shift, does not count.
bool isPlainEscape(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

RenameField::RenameField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
}

bool RenameField::event(QEvent *event)
{
    // Accepting the override tells Qt that the field wants the key itself. Escape then arrives as
    // a key press, where keyPressEvent cancels the rename, instead of triggering a shortcut.
    if (event->type() == QEvent::ShortcutOverride && isPlainEscape(event)) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    if (isPlainEscape(event) && onCancel) {
        event->accept();
        onCancel();
        return;
    }
    // Key_Enter is the keypad's key; both commit, whatever modifiers are held.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onCommit) {
        event->accept();
        onCommit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    // The base class finishes its own focus handling first, since the commit may hide the field.
    // Tab and a click elsewhere have no code of their own: they commit by taking the focus away.
    QLineEdit::focusOutEvent(event);
    // A menu opening over the field leaves the rename running.
    if (event->reason() != Qt::PopupFocusReason && onCommit)
        onCommit();
}

DrawerSearchField::DrawerSearchField(QWidget *parent)
    : QLineEdit(parent)
{ }

bool DrawerSearchField::event(QEvent *event)
{
    // Escape would otherwise be taken as a shortcut override before it reaches keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && isPlainEscape(event)) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void DrawerSearchField::keyPressEvent(QKeyEvent *event)
{
    std::optional<Command> command;
    // The keypad's Enter carries KeypadModifier, so that one is let through. With any other
    // modifier, as in Shift+Down, the key stays with the line edit.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            command = Command::cancel;
            break;
        case Qt::Key_Down:
            command = Command::moveDown;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = Command::insertNewline;
            break;
        default:
            break;
        }
    }
    // A command that onCommand declines, answering false, falls through to the line edit as normal
    // input.
    if (command && onCommand && onCommand(*command)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace devev
