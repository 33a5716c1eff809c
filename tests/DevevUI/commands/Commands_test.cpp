/*
 * Follows the way from key glyphs to menu actions: the functions in keys turn strings such as ⌘N
 * into Linux key names and QKeySequence values, the command table carries such strings in its
 * rows, and CommandSet gives out a QAction for a command's id. The table test sends the keys of
 * its rows through the conversion that the first test pins down, so a string that cannot be read
 * shows there as an empty sequence. The last test takes one action from no handler, to a handler
 * with a validator that agrees, to a validator that refuses.
 */
#include "commands/CommandSet.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QSet>

namespace devev::testing {
namespace {

TEST(KeyEquivalents, ReadForLinuxKeyboards)
{
    // Each row pins both readings of one input, so that the name a user reads and the sequence Qt
    // listens for cannot drift apart.
    struct Row
    {
        const char16_t *equivalent;
        const char *name;
        QKeySequence sequence;
    };
    const Row rows[] = {
        {u"⌘N", "Ctrl+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {u"⇧⌘N", "Ctrl+Shift+N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {u"⌥⌘F", "Ctrl+Alt+F", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        // Meta belongs to the desktop: Control with Command takes Alt.
        {u"⌃⌘S", "Ctrl+Alt+S", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
        {u"⌃S", "Meta+S", QKeySequence(Qt::META | Qt::Key_S)},
        {u"⌥⌘↑", "Ctrl+Alt+Up", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up)},
        {u"⌥⌘\uF701", "Ctrl+Alt+Down", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down)},
        {u"⌘?", "Ctrl+?", QKeySequence(Qt::CTRL | Qt::Key_Question)},
        {u"⌘,", "Ctrl+,", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {u"⌘+", "Ctrl++", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {u"⌘-", "Ctrl+-", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {u"⌘0", "Ctrl+0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {u"⌘z", "Ctrl+Z", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {u"", "", QKeySequence()},
        {u"⌘", "", QKeySequence()},
        {u"⌘NN", "", QKeySequence()},
    };
    for (const Row &row : rows) {
        const QString equivalent = QString::fromUtf16(row.equivalent);
        SCOPED_TRACE(equivalent.toStdString());
        EXPECT_EQ(keys::name(equivalent), QString::fromUtf8(row.name));
        EXPECT_EQ(keys::sequence(equivalent), row.sequence);
    }
}

TEST(KeyEquivalents, TextsWithKeyGlyphsReadForLinux)
{
    // What ⌥ becomes depends on the text after it: Ctrl before "click", whether a hyphen, a space
    // or a plus sign stands between, and Alt otherwise, as in "⌥-x". Modifiers with no key after
    // them are still spelled out, in the order written: "⌥⌘" gives "Alt+Ctrl". The typographic
    // minus comes out as a plain hyphen.
    const std::pair<const char16_t *, const char *> rows[] = {
        {u"Press ⌘N for a new sheet", "Press Ctrl+N for a new sheet"},
        {u"⌃⌘S opens the drawer", "Ctrl+Alt+S opens the drawer"},
        // Option-click is Ctrl+click: the window managers keep Alt+click for moving windows.
        {u"⌥-click copies", "Ctrl-click copies"},
        {u"⌥ + click", "Ctrl + click"},
        {u"Psst. ⌥ + click", "Psst. Ctrl + click"},
        {u"⌥ click", "Ctrl click"},
        {u"⌥-x", "Alt-x"},
        {u"⇧ + click to select", "Shift + click to select"},
        {u"no keys here", "no keys here"},
        {u"⌥⌘", "Alt+Ctrl"},
        {u"⌥", "Alt"},
        {u"⌘−", "Ctrl+-"},
        {u"or press ⌘Z.", "or press Ctrl+Z."},
    };
    for (const auto &[text, expected] : rows) {
        EXPECT_EQ(keys::linuxText(QString::fromUtf16(text)), QString::fromUtf8(expected));
    }
}

TEST(KeyEquivalents, AKeyHeldForAClickIsTheOneThatWorksOnEveryDesktop)
{
    EXPECT_EQ(keys::clickModifierName(u"⌥"), "Ctrl");
    EXPECT_EQ(keys::clickModifierName(u"⇧"), "Shift");
    // Both glyphs stand for Ctrl here, so the name appears once and not as "Ctrl+Ctrl".
    EXPECT_EQ(keys::clickModifierName(u"⌥⌘"), "Ctrl");
    EXPECT_EQ(keys::clickModifierName(u"⇧⌥"), "Shift+Ctrl");
    EXPECT_EQ(keys::clickModifierName(u"x"), "");
    EXPECT_EQ(keys::clickModifierName(u""), "");
}

TEST(CommandTable, HoldsEveryMenuInOrderWithUniqueNamesAndKeys)
{
    QList<QString> menuTitles;
    for (const auto &[menu, title] : commandMenus()) {
        menuTitles.append(title);
    }
    EXPECT_EQ(menuTitles, (QList<QString>{"DEVEV", "File", "Edit", "View", "Window", "Help"}));

    QSet<QString> ids;
    // One set for the whole table, because Qt treats a sequence shared by two enabled actions as
    // ambiguous and triggers neither. It holds converted sequences, since different glyphs can
    // meet in one: by the rules above, ⌃⌘S and ⌥⌘S both become Ctrl+Alt+S.
    QSet<QKeySequence> sequences;
    int lastMenu = 0;
    for (const CommandRow &row : commandTable()) {
        SCOPED_TRACE(row.id.toStdString());
        EXPECT_FALSE(ids.contains(row.id));
        ids.insert(row.id);
        // Rows of one menu share a value, so equal passes and only a step back fails.
        EXPECT_GE(static_cast<int>(row.menu), lastMenu) << "rows are in menu order";
        lastMenu = static_cast<int>(row.menu);
        for (const QString &key : row.keys) {
            const QKeySequence sequence = keys::sequence(key);
            EXPECT_FALSE(sequence.isEmpty()) << key.toStdString();
            EXPECT_FALSE(sequences.contains(sequence)) << key.toStdString();
            sequences.insert(sequence);
        }
    }
    EXPECT_EQ(commandRow(u"showAbout")->title, QStringLiteral("About DEVEV"));
    EXPECT_EQ(commandRow(u"terminate")->title, QStringLiteral("Quit DEVEV"));
    EXPECT_EQ(commandRow(u"showHelp")->title, QStringLiteral("DEVEV Help"));
    EXPECT_EQ(commandRow(u"checkForUpdates")->title, QString::fromUtf16(u"Check for Updates…"));
    EXPECT_EQ(commandRow(u"nothing"), nullptr);
}

TEST(CommandSet, ACommandIsAvailableOnlyWithAHandlerAndWhileItsValidatorAgrees)
{
    CommandSet commands;
    QAction *bigger = commands.action(u"biggerFont");
    ASSERT_NE(bigger, nullptr);
    // The order counts: Qt takes the first shortcut as the primary one, which a menu shows.
    EXPECT_EQ(bigger->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                                        QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    EXPECT_FALSE(bigger->isEnabled());
    EXPECT_FALSE(commands.trigger(u"biggerFont"));

    int runs = 0;
    bool allowed = true;
    commands.setHandler(u"biggerFont", [&runs] { ++runs; });
    // A validator does two jobs: its result enables or disables the action, and it may change the
    // action's text on the way. The action is enabled right after this, with no call to
    // validate().
    commands.setValidator(u"biggerFont", [&allowed](QAction &action) {
        action.setText(allowed ? QStringLiteral("Bigger") : QStringLiteral("Biggest"));
        return allowed;
    });
    EXPECT_TRUE(bigger->isEnabled());
    EXPECT_TRUE(commands.trigger(u"biggerFont"));
    EXPECT_EQ(runs, 1);

    allowed = false;
    // The flag changed outside the command set, so the validator has to be asked again before the
    // action shows it.
    commands.validate();
    EXPECT_FALSE(bigger->isEnabled());
    EXPECT_EQ(bigger->text(), QStringLiteral("Biggest"));
    EXPECT_FALSE(commands.trigger(u"biggerFont"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(commands.action(u"nothing"), nullptr);
}

} // namespace
} // namespace devev::testing
