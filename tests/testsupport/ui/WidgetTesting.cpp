/*
 * Registers a test environment that creates the QApplication before the first test and destroys it
 * after the last, and gives tests synthetic typing and file access. Typing goes through
 * pressKey(), which sends events straight to the target, so they are handled before it returns and
 * need no focus.
 */
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

namespace devev::testing {

namespace {

// The widgets need a QApplication. The tests run on the offscreen platform so that they need no
// display, and in the C locale so that nothing depends on the machine's settings.
class WidgetApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Set before the QApplication is made, since it chooses its platform and locale while
        // being constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("LANG", "C");
        qputenv("LC_ALL", "C");
        qputenv("TZ", "UTC");
        // QApplication keeps references to these, so they must outlive it.
        static int argc = 1;
        static char name[] = "devev_ui_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Runs during static initialization, before the tests start; GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] const auto *registered
    = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace

void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void type(QWidget *target, const QString &text)
{
    for (const QChar character : text) {
        if (character == QLatin1Char('\n')) {
            pressKey(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            continue;
        }
        // Qt's codes for Latin letters and digits equal their uppercase characters: 'a' and 'A'
        // both give 0x41, Key_A. No Shift is sent, so only the text tells them apart.
        const int key = character.isLetterOrNumber()
                            ? static_cast<int>(character.toUpper().unicode())
                            : static_cast<int>(Qt::Key_unknown);
        pressKey(target, key, Qt::NoModifier, QString(character));
    }
}

QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeFileText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure here returns from this function only; the calling test goes on unless it checks
    // for it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace devev::testing
