/*
 * Drives the settings window's controls and follows each value through Preferences into an
 * in-memory store, and back from there to the window. The fixture builds a fresh store,
 * preferences and window for each test and counts the didChange signals, so a test can tell a
 * needless write from none. Typing writes as soon as the text is a number in range, while clamping
 * and snapping back wait for the end of the edit. Tests that type show the window first, because
 * the end of an edit depends on keyboard focus.
 */
#include "settings/SettingsWindowController.h"
#include "settings/Stepper.h"
#include "storage/MemoryIntStore.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace devev::testing {
namespace {

class SettingsWindow : public ::testing::Test
{
protected:
    SettingsWindow()
    {
        // The window member is already built here, so signals during its construction would not be
        // counted.
        QObject::connect(prefs.get(), &Preferences::didChange, [this] { ++changes; });
    }

    // Reads the store and not the preferences, so a key that was never written gives nullopt where
    // the preferences would give a default.
    std::optional<std::int64_t> stored(std::string_view key) const { return store->intForKey(key); }

    // The window shown and active, so that its fields can hold the keyboard focus.
    void showWindow()
    {
        settings.window()->show();
        settings.window()->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return settings.window()->isActiveWindow(); }, 10000));
    }

    // Replaces the field's text by typing, as a user does after selecting it all.
    void typeInto(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        // Typing an empty string would press no key and leave the old text, so the selection is
        // deleted instead.
        if (text.isEmpty())
            pressKey(field, Qt::Key_Backspace);
        else
            type(field, text);
    }

    // The order of these members matters: the preferences take the store and the window takes the
    // preferences, each when it is constructed.
    std::shared_ptr<MemoryIntStore> store = std::make_shared<MemoryIntStore>();
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(store);
    SettingsWindowController settings{prefs};
    int changes = 0;
};

TEST(SettingsReading, IntegersAreDigitsWithAnOptionalSign)
{
    // The range ends at the 64-bit limits: one past the largest value gives no number and does not
    // wrap. Spaces are refused as well, so a caller that wants to accept " 14 " has to trim it
    // first.
    const std::pair<const char *, std::optional<std::int64_t>> rows[] = {
        {"14", 14},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 14", std::nullopt},
        {"14 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"٣", std::nullopt}, // digits of other scripts are not read
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(settings::readInteger(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(settings::trimSpacesAndTabs(QStringLiteral(" \t14 \t")), QStringLiteral("14"));
    EXPECT_EQ(settings::trimSpacesAndTabs(QStringLiteral("\n14\n")), QStringLiteral("\n14\n"));
}

TEST_F(SettingsWindow, ShowsTheStoredValuesAndTheirDefaults)
{
    store->set(22, "fontSize");
    store->set(12, "inchFractions"); // not a choice: reads as 16
    store->set(1, "updatesOff");
    // The fixture's own window was built before these values were stored, so a second one is made
    // to read them at construction.
    SettingsWindowController window(prefs);
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window.window()->width(), 460);
    const std::pair<SettingsWindowController::Row *, const char *> rows[]
        = {{&window.fontRow(), "22"},
           {&window.decimalsRow(), "8"},
           {&window.currencyRow(), "2"},
           {&window.cryptoRow(), "8"},
           {&window.emRow(), "16"}};
    for (const auto &[row, text] : rows) {
        EXPECT_EQ(row->field->text(), QString::fromLatin1(text));
        EXPECT_EQ(row->stepper->value(), QString::fromLatin1(text).toInt());
    }
    EXPECT_EQ(window.inchPopup()->currentText(), QStringLiteral("1/16 inch"));
    EXPECT_EQ(window.inchPopup()->count(), 4);
    EXPECT_TRUE(window.foldersCheckbox()->isChecked());
    // The key is stored inverted: updatesOff at 1 shows as an unchecked box.
    EXPECT_FALSE(window.updatesCheckbox()->isChecked());
    // The first text field in the window is the text size.
    EXPECT_EQ(window.window()->findChildren<QLineEdit *>().front(), window.fontRow().field);
    // Showing the values changes no preference, not even the stored 12 that is displayed as 16.
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsWindow, TypingStoresOnlyWholeNumbersInRangeAndEndingTheEditSnapsBack)
{
    showWindow();
    struct Row
    {
        SettingsWindowController::Row *row;
        const char *typed;
        bool pressReturn; // else the edit ends by leaving the field
        // The stored value after the last keystroke but before the edit ends.
        std::optional<std::int64_t> storedWhileTyping;
        std::optional<std::int64_t> storedAfter;
        const char *shownAfter;
    };
    // The rows share one store, so each starts from what the row before it left. "99" is out of
    // range and leaves 11 stored until Return clamps it to 30. " 14 " is trimmed only at the end,
    // so 20 stays until then. Text that is no number goes back to the stored value, or to the
    // default 8 when nothing is stored. Twenty nines overflow 64 bits and count as no number, so
    // the 9 stored at the first keystroke remains.
    const Row rows[] = {
        {&settings.fontRow(), "7", false, std::nullopt, 11, "11"},
        {&settings.fontRow(), "99", true, 11, 30, "30"},
        {&settings.fontRow(), "20", true, 20, 20, "20"},
        {&settings.fontRow(), " 14 ", true, 20, 14, "14"},
        {&settings.fontRow(), "", false, 14, 14, "14"},
        {&settings.decimalsRow(), "abc", false, std::nullopt, std::nullopt, "8"},
        {&settings.decimalsRow(), "-5", true, std::nullopt, 0, "0"},
        {&settings.decimalsRow(), "+7", true, 7, 7, "7"},
        // Each prefix that reads as a number in range is stored as it is typed.
        {&settings.decimalsRow(), "1e3", true, 1, 1, "1"},
        {&settings.decimalsRow(), "99999999999999999999", false, 9, 9, "9"},
        {&settings.emRow(), "96", false, 96, 96, "96"},
        {&settings.emRow(), "0", true, 96, 8, "8"},
    };
    const char *keys[] = {"fontSize", "maxDecimals", "emBasePixels"};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.typed));
        const char *key = row.row == &settings.fontRow()
                              ? keys[0]
                              : (row.row == &settings.decimalsRow() ? keys[1] : keys[2]);
        typeInto(row.row->field, QString::fromLatin1(row.typed));
        EXPECT_EQ(stored(key), row.storedWhileTyping);
        EXPECT_EQ(row.row->field->text(), QString::fromLatin1(row.typed)); // left as typed
        // Both ways of ending the edit must give the same result. The button is only focused, not
        // clicked, so no defaults are restored.
        if (row.pressReturn)
            pressKey(row.row->field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else
            settings.restoreButton()->setFocus(); // leaving the field
        EXPECT_EQ(stored(key), row.storedAfter);
        EXPECT_EQ(row.row->field->text(), QString::fromLatin1(row.shownAfter));
        EXPECT_EQ(row.row->stepper->value(), QString::fromLatin1(row.shownAfter).toInt());
    }
}

TEST_F(SettingsWindow, AFirstDigitIsLeftAloneUntilTheSecondMakesANumberInRange)
{
    showWindow();
    QLineEdit *field = settings.fontRow().field;
    field->setFocus();
    field->selectAll();
    type(field, QStringLiteral("2"));
    // 2 is below the smallest size, 11. Clamping it at this point would put 11 in the field and
    // make 24 impossible to type.
    EXPECT_FALSE(stored("fontSize"));
    type(field, QStringLiteral("4"));
    EXPECT_EQ(stored("fontSize"), 24);
    EXPECT_EQ(field->text(), QStringLiteral("24"));
    EXPECT_EQ(settings.fontRow().stepper->value(), 24);
    // Showing the new value in the field and stepper must not write it a second time.
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsWindow, SteppersPopUpAndCheckBoxesWriteAtOnce)
{
    // Nothing is stored yet, so the step starts from the default 15.
    settings.fontRow().stepper->upButton()->click();
    EXPECT_EQ(stored("fontSize"), 16);
    EXPECT_EQ(settings.fontRow().field->text(), QStringLiteral("16"));
    settings.decimalsRow().stepper->setValue(0);
    settings.decimalsRow().stepper->downButton()->click(); // stays at the bottom of the range
    EXPECT_EQ(stored("maxDecimals"), 0);

    store->set(12, "inchFractions");
    // The store was written behind the preferences' back, so no signal came and the window has to
    // be told to read again.
    settings.sync();
    EXPECT_EQ(settings.inchPopup()->currentText(), QStringLiteral("1/16 inch"));
    settings.inchPopup()->setCurrentIndex(settings.inchPopup()->currentIndex());
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it by hand. Choosing the entry already shown still writes, which replaces the stored
    // 12 with 16.
    emit settings.inchPopup()->activated(settings.inchPopup()->currentIndex());
    EXPECT_EQ(stored("inchFractions"), 16);
    settings.inchPopup()->setCurrentIndex(0);
    emit settings.inchPopup()->activated(0);
    EXPECT_EQ(stored("inchFractions"), 0);
    EXPECT_EQ(settings.inchPopup()->currentText(), QStringLiteral("Off"));

    EXPECT_TRUE(settings.foldersCheckbox()->isChecked());
    settings.foldersCheckbox()->click();
    EXPECT_EQ(stored("foldersOff"), 1);
    settings.updatesCheckbox()->click();
    EXPECT_EQ(stored("updatesOff"), 1);
    settings.updatesCheckbox()->click();
    // Checking the box again stores 0; the key is not removed.
    EXPECT_EQ(stored("updatesOff"), 0);
}

TEST_F(SettingsWindow, RestoreDefaultsWritesOnlyWhatDiffers)
{
    // These are the defaults, written out so that the store holds all eight of them and restoring
    // has nothing to do.
    prefs->setFontSize(15);
    prefs->setMaxDecimals(8);
    prefs->setCurrencyDecimals(2);
    prefs->setCryptoDecimals(8);
    prefs->setEmBasePixels(16);
    prefs->setInchFractions(16);
    prefs->setFoldersEnabled(true);
    prefs->setAutoUpdateCheck(true);
    // The setters above have signalled too, so the count starts again just before the click.
    changes = 0;
    settings.restoreButton()->click();
    EXPECT_EQ(changes, 0);

    prefs->setFontSize(25);
    prefs->setInchFractions(0);
    prefs->setFoldersEnabled(false);
    prefs->setHelpTab(2);
    prefs->setDrawerWidth(300);
    changes = 0;
    settings.restoreButton()->click();
    // Text size, inch fractions and folders differ. The help tab and drawer width were changed as
    // well but are not among the restored settings, so they keep their values below.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(stored("fontSize"), 15);
    EXPECT_EQ(stored("inchFractions"), 16);
    EXPECT_EQ(stored("foldersOff"), 0);
    EXPECT_EQ(stored("helpTab"), 2);
    EXPECT_EQ(prefs->drawerWidth(), 300);
    EXPECT_EQ(settings.fontRow().field->text(), QStringLiteral("15"));
    EXPECT_TRUE(settings.foldersCheckbox()->isChecked());

    // On a fresh store every default is written once.
    auto freshStore = std::make_shared<MemoryIntStore>();
    auto fresh = std::make_shared<Preferences>(freshStore);
    int freshChanges = 0;
    QObject::connect(fresh.get(), &Preferences::didChange, [&] { ++freshChanges; });
    SettingsWindowController freshWindow(fresh);
    freshWindow.restoreDefaults();
    // The preferences already read as their defaults here, yet all eight are written: a missing
    // key counts as different from a stored default.
    EXPECT_EQ(freshChanges, 8);
    EXPECT_EQ(freshStore->intForKey("updatesOff"), 0);
}

TEST_F(SettingsWindow, AChangeMadeElsewhereShowsInTheOpenWindow)
{
    showWindow();
    // No sync call follows: the open window picks the change up from the preferences by itself.
    prefs->setFontSize(prefs->fontSize() + 1); // the View menu's Bigger
    EXPECT_EQ(settings.fontRow().field->text(), QStringLiteral("16"));
    EXPECT_EQ(settings.fontRow().stepper->value(), 16);
    prefs->setInchFractions(32);
    EXPECT_EQ(settings.inchPopup()->currentText(), QStringLiteral("1/32 inch"));
    prefs->setAutoUpdateCheck(false);
    EXPECT_FALSE(settings.updatesCheckbox()->isChecked());

    // An edit in progress that already reads as the stored number is left as typed.
    QLineEdit *field = settings.emRow().field;
    typeInto(field, QStringLiteral("+20"));
    EXPECT_EQ(stored("emBasePixels"), 20);
    // Changing another setting refreshes the window while this edit is still open. "+20" reads as
    // the stored 20, so rewriting it as "20" would only disturb the typing.
    prefs->setCurrencyDecimals(4);
    EXPECT_EQ(field->text(), QStringLiteral("+20"));
    EXPECT_EQ(settings.currencyRow().field->text(), QStringLiteral("4"));
    // One that does not is replaced by the stored number.
    prefs->setEmBasePixels(30);
    EXPECT_EQ(field->text(), QStringLiteral("30"));
}

} // namespace
} // namespace devev::testing
