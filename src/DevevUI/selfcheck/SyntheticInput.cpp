#include "selfcheck/SyntheticInput.h"

#include "commands/KeyEquivalent.h"

#include <array>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Qt's own entry points for input as the window system delivers it (the test library uses them).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text = QString(), bool autorep = false,
                                    ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace devev::synthetic {
namespace {

// Keys whose characters are not the key's glyph: the arrows (the Mac's private-use characters)
// and Escape, by their virtual key codes.
struct NamedKey
{
    int keyCode;
    char16_t glyph;
};
constexpr std::array<NamedKey, 4> namedKeys{{
    {126, u'↑'},
    {125, u'↓'},
    {123, u'←'},
    {53, u'⎋'},
}};

// The glyphs of the modifier bits, in the order key equivalents write them.
struct ModifierGlyph
{
    unsigned flag;
    char16_t glyph;
};
constexpr std::array<ModifierGlyph, 4> modifierGlyphs{{
    {control, u'⌃'},
    {option, u'⌥'},
    {shift, u'⇧'},
    {command, u'⌘'},
}};

QString glyphsOf(unsigned flags)
{
    QString glyphs;
    for (const ModifierGlyph &modifier : modifierGlyphs) {
        if (flags & modifier.flag)
            glyphs += QChar(modifier.glyph);
    }
    return glyphs;
}

std::optional<QChar> keyGlyph(const KeyPress &press)
{
    for (const NamedKey &named : namedKeys) {
        if (named.keyCode == press.keyCode)
            return QChar(named.glyph);
    }
    if (press.characters.size() != 1)
        return std::nullopt;
    const QChar c = press.characters.front();
    if (c.unicode() < 0x21 || c.unicode() > 0x7E)
        return std::nullopt;
    return c;
}

QWindow *windowOf(QWidget *target)
{
    if (!target)
        return nullptr;
    QWidget *window = target->window();
    return window ? window->windowHandle() : nullptr;
}

// The system uptime in milliseconds, as the window system stamps its events; a second press at
// the same spot within the double-click time would count as a double click, as it would for a user.
int timestamp()
{
    QElapsedTimer uptime;
    uptime.start();
    return static_cast<int>(uptime.msecsSinceReference() & 0x7fffffff);
}

// A mouse event delivered into the window now.
void deliverMouse(QWindow *window, QPointF windowPoint, QEvent::Type type,
                  Qt::KeyboardModifiers modifiers)
{
    const QPointF global = window->mapToGlobal(windowPoint);
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    qt_handleMouseEvent(window, windowPoint, global, held, button, type, modifiers, timestamp());
}

} // namespace

std::optional<LinuxKey> linuxKey(const KeyPress &press)
{
    const auto glyph = keyGlyph(press);
    if (!glyph)
        return std::nullopt;
    // A symbol typed with Shift ("+", "?") carries the Shift in itself, as the menus write "⌘+"
    // and "⌘?"; a letter keeps it ("⇧⌘Z").
    unsigned flags = press.flags;
    if (!glyph->isLetterOrNumber() && glyph->unicode() >= 0x21 && glyph->unicode() <= 0x7E)
        flags &= ~unsigned(shift);
    const QKeySequence sequence = keys::sequence(glyphsOf(flags) + *glyph);
    if (sequence.isEmpty())
        return std::nullopt;
    LinuxKey key{sequence[0], {}};
    const Qt::KeyboardModifiers mods = key.combination.keyboardModifiers();
    if (press.keyCode == 53)
        key.text = QStringLiteral("\x1b");
    else if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        key.text = press.characters;
    return key;
}

Qt::KeyboardModifiers modifiers(unsigned flags)
{
    const QString glyphs = glyphsOf(flags);
    if (glyphs.isEmpty())
        return Qt::NoModifier;
    // Any key will do: the table decides the modifiers.
    return keys::sequence(glyphs + QLatin1Char('A'))[0].keyboardModifiers();
}

void postKey(QWidget *target, const KeyPress &press)
{
    const auto key = linuxKey(press);
    QPointer<QWindow> window = windowOf(target);
    if (!key || !window)
        return;
    QTimer::singleShot(0, window, [window, key = *key] {
        if (window)
            qt_handleKeyEvent(window, QEvent::KeyPress, key.combination.key(),
                              key.combination.keyboardModifiers(), key.text);
    });
}

void postMouse(QWidget *target, QPointF windowPoint, QEvent::Type type,
               Qt::KeyboardModifiers modifiers)
{
    QPointer<QWindow> window = windowOf(target);
    if (!window)
        return;
    QPointer<QWidget> widget = target->window();
    QTimer::singleShot(0, window, [window, widget, windowPoint, type, modifiers] {
        if (!window || !widget)
            return;
        if (type == QEvent::MouseButtonPress && QApplication::activeWindow() != widget)
            bringToFront(*widget);
        deliverMouse(window, windowPoint, type, modifiers);
    });
}

void postBackgroundClick(QWidget *target, QPointF windowPoint,
                         std::function<void(QWidget *activeAtPress)> pressed)
{
    QPointer<QWindow> window = windowOf(target);
    if (!window)
        return;
    QPointer<QWidget> widget = target->window();
    QTimer::singleShot(0, window, [window, widget, windowPoint, pressed = std::move(pressed)] {
        if (!window || !widget)
            return;
        if (pressed)
            pressed(QApplication::activeWindow());
        deliverMouse(window, windowPoint, QEvent::MouseButtonPress, Qt::NoModifier);
        deliverMouse(window, windowPoint, QEvent::MouseButtonRelease, Qt::NoModifier);
        bringToFront(*widget);
    });
}

void bringToFront(QWidget &window)
{
    // A minimised window comes back first: the window system gives the keyboard to no window
    // that is off the screen.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    if (!QApplication::activeWindow() && QGuiApplication::focusWindow() == window.windowHandle())
        QApplication::setActiveWindow(&window);
}

void postClick(QWidget *target, QPointF windowPoint, Qt::KeyboardModifiers modifiers)
{
    postMouse(target, windowPoint, QEvent::MouseButtonPress, modifiers);
    postMouse(target, windowPoint, QEvent::MouseButtonRelease, modifiers);
}

} // namespace devev::synthetic
