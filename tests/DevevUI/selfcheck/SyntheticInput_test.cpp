/*
 * Checks how key presses and clicks described by data turn into real Qt input. The first tests are
 * pure translation: a character with modifier flags goes through linuxKey and is compared with the
 * Qt key and text expected. The later ones post events to live windows and spin the event loop
 * until they arrive, so they need a window system that can activate windows. ClickRecorder is the
 * target there, logging the mouse events it gets so that a test can check their order and
 * position.
 */
#include "commands/KeyEquivalent.h"
#include "selfcheck/SyntheticInput.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

namespace devev {
namespace {

using synthetic::KeyPress;

TEST(SyntheticKeys, TheStepsKeysBecomeTheShellsKeyEquivalents)
{
    const QString up(QChar(0xF700));
    const QString down(QChar(0xF701));
    const struct
    {
        KeyPress press;
        const char16_t *equivalent; // as the command table writes it
    } rows[] = {
        {{QStringLiteral("z"), synthetic::command, 6}, u"⌘Z"},
        {{QStringLiteral("Z"), synthetic::shift | synthetic::command, 6}, u"⇧⌘Z"},
        {{QStringLiteral("z"), synthetic::shift | synthetic::command, 6}, u"⇧⌘Z"},
        {{up, synthetic::arrowFlags, 126}, u"⌥⌘↑"},
        {{down, synthetic::arrowFlags, 125}, u"⌥⌘↓"},
        {{QStringLiteral("="), synthetic::command, 24}, u"⌘="},
        {{QStringLiteral("+"), synthetic::shift | synthetic::command, 24}, u"⌘+"},
        {{QStringLiteral("?"), synthetic::shift | synthetic::command, 44}, u"⌘?"},
        {{QStringLiteral(","), synthetic::command, 43}, u"⌘,"},
        {{QStringLiteral("s"), synthetic::control | synthetic::command, 1}, u"⌃⌘S"},
        {{QStringLiteral("f"), synthetic::option | synthetic::command, 3}, u"⌥⌘F"},
    };
    // The expected side goes through keys::sequence, so this holds the two translations together.
    // Shift stays with a letter whichever case arrives: "Z" and "z" both give ⇧⌘Z. It is dropped
    // where it only served to reach the symbol: shift with "+" gives ⌘+, without ⇧.
    for (const auto &row : rows) {
        const auto key = synthetic::linuxKey(row.press);
        const QString equivalent = QString::fromUtf16(row.equivalent);
        ASSERT_TRUE(key.has_value()) << equivalent.toStdString();
        EXPECT_EQ(QKeySequence(key->combination), keys::sequence(equivalent))
            << equivalent.toStdString();
        // A chord has no text, unlike the plain keys of the next test.
        EXPECT_TRUE(key->text.isEmpty()) << equivalent.toStdString();
    }
}

TEST(SyntheticKeys, PlainKeysCarryTheirTextAndUnknownKeysNothing)
{
    const auto digit = synthetic::linuxKey({QStringLiteral("1"), 0, 18});
    ASSERT_TRUE(digit.has_value());
    EXPECT_EQ(digit->combination, QKeyCombination(Qt::Key_1));
    EXPECT_EQ(digit->text, QStringLiteral("1"));

    const auto escape = synthetic::linuxKey({QString(QChar(0x1B)), 0, 53});
    ASSERT_TRUE(escape.has_value());
    EXPECT_EQ(escape->combination, QKeyCombination(Qt::Key_Escape));
    EXPECT_EQ(escape->text, QStringLiteral("\x1b"));

    // This character lies in the same private-use range as the two arrows above, yet has no
    // translation, so the result is empty, not a key without text.
    EXPECT_FALSE(synthetic::linuxKey({QString(QChar(0xF704)), 0, 122}).has_value());
    EXPECT_EQ(synthetic::modifiers(synthetic::option), Qt::AltModifier);
    EXPECT_EQ(synthetic::modifiers(synthetic::control | synthetic::command),
              Qt::ControlModifier | Qt::AltModifier);
}

class ClickRecorder : public QWidget
{
public:
    std::vector<std::pair<QEvent::Type, QPoint>> presses;
    std::vector<Qt::KeyboardModifiers> modifiers;

protected:
    // Neither handler calls the base class, which would ignore the event and let it pass on to the
    // parent.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Releases go into the same list, so one click makes two entries, while modifiers gets one
        // entry for each press only.
        presses.emplace_back(event->type(), event->position().toPoint());
        modifiers.push_back(event->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        presses.emplace_back(event->type(), event->position().toPoint());
    }
};

TEST(SyntheticDelivery, KeysReachTheShortcutMapAndClicksTheWidgetUnderThePoint)
{
    QWidget window;
    window.resize(300, 200);
    auto *child = new ClickRecorder;
    child->setParent(&window);
    // The child starts at (100, 50), so the window point (110, 60) clicked below is (10, 10) in
    // its own coordinates.
    child->setGeometry(100, 50, 80, 40);
    auto *help = new QAction(&window);
    help->setShortcut(keys::sequence(u"⌘?"));
    help->setShortcutContext(Qt::ApplicationShortcut);
    // A shortcut takes part in matching only once its action belongs to a widget.
    window.addAction(help);
    int triggered = 0;
    QObject::connect(help, &QAction::triggered, [&triggered] { ++triggered; });
    window.show();
    window.activateWindow();
    // Activation is asynchronous, and the shortcut is not matched while the application has no
    // active window.
    ASSERT_TRUE(
        testing::spinUntil([&window] { return QApplication::activeWindow() == &window; }, 10000));

    // Nothing is delivered before the current callback returns.
    synthetic::postKey(&window, {QStringLiteral("?"), synthetic::shift | synthetic::command, 44});
    synthetic::postClick(&window, QPointF(110, 60), Qt::AltModifier);
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(child->presses.empty());

    // The key was posted before the click, so once the release has arrived the shortcut must
    // already have fired and needs no wait of its own.
    ASSERT_TRUE(testing::spinUntil([&] { return child->presses.size() == 2; }, 10000));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(child->presses[0], std::pair(QEvent::MouseButtonPress, QPoint(10, 10)));
    EXPECT_EQ(child->presses[1], std::pair(QEvent::MouseButtonRelease, QPoint(10, 10)));
    EXPECT_EQ(child->modifiers.front(), Qt::AltModifier);
}

TEST(SyntheticDelivery, APressOnAWindowNotInFrontBringsItForwardFirst)
{
    QWidget behind;
    behind.resize(200, 120);
    auto *target = new ClickRecorder;
    target->setParent(&behind);
    target->setGeometry(0, 0, 200, 120);
    QWidget front;
    front.resize(200, 120);
    behind.show();
    front.show();
    front.activateWindow();
    // Without this wait the last check could pass with the other window never having been in
    // front.
    ASSERT_TRUE(
        testing::spinUntil([&front] { return QApplication::activeWindow() == &front; }, 10000));

    synthetic::postClick(&behind, QPointF(20, 20));
    ASSERT_TRUE(testing::spinUntil([&] { return target->presses.size() == 2; }, 10000));
    EXPECT_TRUE(
        testing::spinUntil([&behind] { return QApplication::activeWindow() == &behind; }, 10000));
}

// A minimised window comes out of its state as it comes to the front: no window system hands the
// keyboard to a window off the screen.
TEST(SyntheticDelivery, BringingAMinimisedWindowToTheFrontRestoresItFirst)
{
    QWidget window;
    window.resize(200, 120);
    window.show();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());

    synthetic::bringToFront(window);
    // The state is read without spinning the event loop, so the restore has to happen inside the
    // call; only the activation may come later.
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(
        testing::spinUntil([&window] { return QApplication::activeWindow() == &window; }, 10000));
}

} // namespace
} // namespace devev
