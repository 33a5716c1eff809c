/*
 * Handles the pointer on the wordmark. Entering it starts a one-shot timer that shows the hint,
 * and also installs an application-wide event filter; a press, leaving or hiding cancels the hint,
 * and the last two remove the filter as well. A left press with Alt or Ctrl runs onOptionClick,
 * which the accessible interface offers as a named action too.
 */
#include "chrome/WordmarkLabel.h"

#include "chrome/HoverTip.h"
#include "chrome/WindowDrag.h"
#include "commands/KeyEquivalent.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>

namespace devev {
namespace {

// What assistive technologies see of the wordmark: its text, and the option-click as an action.
class WordmarkAccessible : public QAccessibleWidget
{
public:
    explicit WordmarkAccessible(WordmarkLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    { }

    QString text(QAccessible::Text kind) const override
    {
        QString result = QAccessibleWidget::text(kind);
        // The label's text stands in just for a missing name; a name set on the widget wins.
        if (kind == QAccessible::Name && result.isEmpty())
            result = label()->text();
        return result;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (label()->onOptionClick)
            names.append(WordmarkLabel::playActionName());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name != WordmarkLabel::playActionName()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Checked again here, since the callback may have been cleared after the action was
        // listed.
        if (label()->onOptionClick)
            label()->onOptionClick();
    }

private:
    WordmarkLabel *label() const { return static_cast<WordmarkLabel *>(widget()); }
};

QAccessibleInterface *wordmarkAccessible(const QString &className, QObject *object)
{
    // Qt asks factories by class name, so the match on the name is what makes the cast below
    // valid. Returning nullptr for other classes lets Qt go on looking.
    if (className == QLatin1String(WordmarkLabel::staticMetaObject.className()) && object != nullptr
        && object->isWidgetType())
        return new WordmarkAccessible(static_cast<WordmarkLabel *>(object));
    return nullptr;
}

} // namespace

const QString &WordmarkLabel::hintText()
{
    static const QString text = keys::linuxText(u"Psst. ⌥ + click");
    return text;
}

const QString &WordmarkLabel::playActionName()
{
    static const QString name = QStringLiteral("Play Snake");
    return name;
}

WordmarkLabel::WordmarkLabel(QWidget *parent)
    : QLabel(parent)
{
    // A static initialiser runs once, so the factory is installed once however many labels are
    // made.
    [[maybe_unused]] static const bool accessible
        = (QAccessible::installFactory(wordmarkAccessible), true);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    WindowDrag::install(this);
    hintTimer_.setSingleShot(true);
    hintTimer_.setInterval(hintDelayMilliseconds);
    connect(&hintTimer_, &QTimer::timeout, this, [this] {
        if (hovering_)
            HoverTip::shared().show(hintText(), this);
    });
}

bool WordmarkLabel::isOptionClick(Qt::KeyboardModifiers modifiers)
{
    // Either modifier is enough, and others held with it, such as Shift, make no difference.
    return modifiers & (Qt::AltModifier | Qt::ControlModifier);
}

void WordmarkLabel::hideHint()
{
    // Stopping the timer matters as much as hiding the tip: a press 200 ms after entering would
    // otherwise be followed by the hint at 450 ms. The timer starts again at the next enter.
    hintTimer_.stop();
    HoverTip::shared().hideFor(this);
}

void WordmarkLabel::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    hintTimer_.start();
    // Any press anywhere while the pointer rests here hides the hint, whoever takes the press.
    if (!watchingClicks_) {
        qApp->installEventFilter(this);
        watchingClicks_ = true;
    }
    QLabel::enterEvent(event);
}

void WordmarkLabel::leaveEvent(QEvent *event)
{
    hovering_ = false;
    hideHint();
    stopWatchingClicks();
    QLabel::leaveEvent(event);
}

void WordmarkLabel::hideEvent(QHideEvent *event)
{
    // Hiding does the same cleanup as leaving, so the application filter does not stay behind on a
    // hidden label.
    hovering_ = false;
    hideHint();
    stopWatchingClicks();
    QLabel::hideEvent(event);
}

void WordmarkLabel::stopWatchingClicks()
{
    if (watchingClicks_) {
        qApp->removeEventFilter(this);
        watchingClicks_ = false;
    }
}

bool WordmarkLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        hideHint();
    return QLabel::eventFilter(watched, event);
}

void WordmarkLabel::mousePressEvent(QMouseEvent *event)
{
    hideHint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isOptionClick(event->modifiers())) {
        // The press is accepted even with no callback set.
        if (onOptionClick)
            onOptionClick();
        event->accept();
        return;
    }
    // Kept by the label, so that a drag from it moves the window.
    event->accept();
}

} // namespace devev
