/*
 * Checks Help at three levels: the tables that hold its rows, the text document built from them,
 * and the widget that shows that document. HelpContent::text takes a list of sections and a flag;
 * with the flag set a section starts with its heading, without it only the rows come out. The
 * document tests read the result block by block, one block for a line, and compare texts, margins
 * and tab stops. The last tests go back to the tables and compare the shortcut keys with those of
 * the command table.
 */
#include "commands/CommandTable.h"
#include "help/HelpContent.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace devev::testing {
namespace {

using HelpContent::Section;

// Gives one string for each text block, without its line break. A QTextDocument has at least one
// block even when empty, so an empty document gives a list of one empty string, not an empty list.
QStringList lines(const QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out << block.text();
    return out;
}

// Turns a UTF-16 literal into a QString, so that the row tables can be plain arrays of literals
// with symbols such as ÷ or ⌘. The length is found from the closing zero, so the text must be
// zero-terminated, as a u"" literal is.
QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(HelpContentText, NoSectionsGiveNoText)
{
    EXPECT_TRUE(HelpContent::text({}, true)->toPlainText().isEmpty());
    // Tests emptiness rather than a count of lines, since lines() would give 1 here.
    EXPECT_TRUE(HelpContent::text({}, false)->isEmpty());
}

TEST(HelpContentText, ShortcutsAreNineteenLinesWithLinuxKeyChips)
{
    const auto document = HelpContent::text({Section::shortcuts}, false);
    const QStringList text = lines(*document);
    ASSERT_EQ(text.size(), 19);
    EXPECT_FALSE(document->toPlainText().endsWith(QLatin1Char('\n')));
    // The number is the 0-based line. A key chip carries one space of padding on each side and
    // chips are joined by one more, so two neighbouring chips show three spaces between their
    // keys, as in " Ctrl+Alt+Up   Ctrl+Alt+Down ". A row without a key, such as 1 or 10, starts
    // with its first word and no padding.
    const std::pair<int, const char16_t *> rows[] = {
        {0, u" Ctrl  Click a Result\tCopy the Result"},
        {1, u"Click a Result\tInsert It on Your Line as a Reference (line2)"},
        {4, u" Ctrl+Shift+C \tCopy All Results, Each Line With Its Answer"},
        {6, u" Ctrl+N \tNew Sheet"},
        {10, u"File › Share Sheet as Link\tCopy a Link That Opens This Sheet in DEVEV"},
        {12, u" Ctrl+Alt+S \tClose or Open the Drawer"},
        {15, u" Ctrl+Alt+Up   Ctrl+Alt+Down \tMove the Current Line Up or Down"},
        {17, u" Ctrl++   Ctrl+-   Ctrl+0 \tBigger, Smaller, Actual Text Size"},
        {18, u" Ctrl+, \tSettings"},
    };
    for (const auto &[index, expected] : rows)
        EXPECT_EQ(text[index], u(expected)) << index;

    // Every line has the description column at 224 (room for the Linux key names) and 4 points
    // after it.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        EXPECT_EQ(format.topMargin(), 0);
        EXPECT_EQ(format.bottomMargin(), 4);
        ASSERT_EQ(format.tabPositions().size(), 1);
        EXPECT_EQ(format.tabPositions().front().position, 224);
        // The margin of 224 and an indent of -224 cancel out, so a line starts at the left edge
        // with its keys, while the wrapped part of a long description hangs under the description
        // column.
        EXPECT_EQ(format.leftMargin() + format.textIndent(), 0);
        EXPECT_EQ(format.leftMargin(), 224);
    }

    // The first chip is a key chip: monospaced on a faint white.
    const QTextBlock first = document->begin();
    // Reads the first run of equally formatted characters; it must hold the key with its padding
    // and nothing of the words after it.
    const QTextCharFormat chip = first.begin().fragment().charFormat();
    EXPECT_EQ(first.begin().fragment().text(), QStringLiteral(" Ctrl "));
    EXPECT_TRUE(chip.font().fixedPitch());
    // 0.09 * 255 is 22.95, which rounds to 23 of 255.
    EXPECT_EQ(chip.background().color().alpha(), qRound(0.09 * 255));
    EXPECT_EQ(chip.background().color().red(), 255);
}

// Measures where the descriptions really land after layout. The tab stop in the block format does
// not prove this: keys wider than 224 would run past the stop and push their description to the
// right.
TEST(HelpContentText, DescriptionsStandInOneColumn)
{
    const auto document = HelpContent::text({Section::shortcuts}, false);
    document->setTextWidth(636);
    document->documentLayout(); // lays the text out
    for (int index = 0; index < 19; ++index) {
        const QTextBlock block = document->findBlockByNumber(index);
        // The character after the tab is the first one of the description.
        const int tab = int(block.text().indexOf(QLatin1Char('\t')));
        const QTextLine line = block.layout()->lineForTextPosition(tab + 1);
        ASSERT_TRUE(line.isValid());
        // cursorToX is relative to the block's layout, so the layout's own x is added to get a
        // document position. One point of tolerance takes up rounding in the font measures.
        EXPECT_NEAR(line.cursorToX(tab + 1) + block.layout()->position().x(), 224, 1) << index;
    }
}

TEST(HelpContentText, NotesStartWithTheirHeadingAndEndWithTheLegend)
{
    const auto document = HelpContent::text({Section::notes}, true);
    const QStringList text = lines(*document);
    // The heading, seven notes and the legend make 9.
    ASSERT_EQ(text.size(), 9);
    EXPECT_EQ(text.front(), QStringLiteral("GOOD TO KNOW"));
    // As the first line of the document the heading has no space above it; the same heading after
    // another section has 14.
    EXPECT_EQ(document->begin().blockFormat().topMargin(), 0);
    EXPECT_EQ(document->begin().blockFormat().bottomMargin(), 8);
    EXPECT_EQ(text[1],
              u(u"•\tTotal, Average, Median and Count use the rows since the last blank line."));
    EXPECT_EQ(text[5],
              QStringLiteral("•\tDeleted a sheet by mistake? Click Undo on the bar that appears, "
                             "or press Ctrl+Z."));
    EXPECT_EQ(
        text.back(),
        QStringLiteral("text   numbers   operators   units and currencies   line references"));
    EXPECT_EQ(document->lastBlock().blockFormat().topMargin(), 8);
    EXPECT_EQ(document->lastBlock().blockFormat().bottomMargin(), 0);
    EXPECT_FALSE(document->toPlainText().endsWith(QLatin1Char('\n')));
    // Each legend word is in its own syntax colour.
    QStringList coloured;
    // A fragment is a run of characters in one format. The spaces between the legend words are
    // runs of their own and are skipped, which leaves the words.
    for (auto it = document->lastBlock().begin(); !it.atEnd(); ++it) {
        if (it.fragment().text().trimmed().isEmpty())
            continue;
        coloured << it.fragment().text();
        const auto &items = HelpContent::legendItems();
        // Looks the word up by its exact text, so two words that ran together in one format would
        // match no entry and fail here.
        const auto item = std::find_if(items.begin(), items.end(), [&](const auto &entry) {
            return entry.text == it.fragment().text();
        });
        // Must stop the test, since the next line reads through the iterator.
        ASSERT_NE(item, items.end());
        EXPECT_EQ(it.fragment().charFormat().foreground().color(), item->color);
    }
    // Without the count, a legend with missing words would still pass the loop.
    EXPECT_EQ(coloured.size(), 5);
}

TEST(HelpContentText, HeadingsAfterTheFirstHaveSpaceBefore)
{
    // Builds the three sections together, because the space above a heading depends on whether it
    // comes first.
    const auto document = HelpContent::text(
        {HelpContent::allSections.begin(), HelpContent::allSections.end()}, true);
    std::vector<std::pair<QString, double>> headings;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Headings are recognised by their look: no lower-case letters, more than four characters
        // and no tab. An example line such as "\t√81" also equals its upper-case form, but it has
        // a tab and only four characters.
        if (block.text() == block.text().toUpper() && block.text().size() > 4
            && !block.text().contains(QLatin1Char('\t')))
            headings.emplace_back(block.text(), block.blockFormat().topMargin());
    }
    const std::vector<std::pair<QString, double>> expected{{QStringLiteral("SHORTCUTS"), 0},
                                                           {QStringLiteral("TRY TYPING"), 14},
                                                           {QStringLiteral("GOOD TO KNOW"), 14}};
    // Compares the whole list, so the order of the sections is checked along with the spacing.
    EXPECT_EQ(headings, expected);
    // Heading plus rows for each section: 20 for the shortcuts, 19 for the examples and 9 for the
    // notes, 48 in all. An empty line left between two sections would raise the sum.
    EXPECT_EQ(lines(*document).size(), 1 + 19 + 1 + 18 + 1 + 8);
}

// A line is a label, a tab, then one or two examples with a tab between them. When a label's
// examples need more lines, the later ones start with the tab alone, so their examples stay in the
// same columns.
TEST(HelpContentText, ExamplesStandInTwoColumnsUnderTheirLabels)
{
    const auto document = HelpContent::text({Section::examples}, false);
    const QStringList text = lines(*document);
    const std::pair<int, const char16_t *> rows[] = {
        {0, u"Maths\t48 ÷ 6 + 2^3\t17 mod 4"},
        {1, u"\t√81"},
        {4, u"Totals\tFlights: 420 + 385, then Total or Average on the next line"},
        {6, u"Units\t750 g to lb\t6 ft 2 13/16 in to cm"},
        {7, u"\t160 cm to ft\t36 px to pt"},
        {13, u"Money\t$5,000 after 10 years at 4%\tgain from $800 to $1,000"},
        {17, u"Notes\t# heading\t// comment"},
    };
    ASSERT_EQ(text.size(), 18);
    for (const auto &[index, expected] : rows)
        EXPECT_EQ(text[index], u(expected)) << index;
    // A row's last line has 9 points after it, the others 3.
    EXPECT_EQ(document->findBlockByNumber(0).blockFormat().bottomMargin(), 3);
    EXPECT_EQ(document->findBlockByNumber(1).blockFormat().bottomMargin(), 9);
    // Totals has a single line, which is therefore also its last.
    EXPECT_EQ(document->findBlockByNumber(4).blockFormat().bottomMargin(), 9);
    const auto tabs = document->findBlockByNumber(6).blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    // The first stop is where the first example starts, the second where its partner starts.
    EXPECT_EQ(tabs[0].position, 96);
    EXPECT_EQ(tabs[1].position, 366);
    // The label and its tab form one run, in a proportional font unlike the key chips.
    const auto label = document->begin().begin().fragment();
    EXPECT_EQ(label.text(), QStringLiteral("Maths\t"));
    EXPECT_FALSE(label.charFormat().font().fixedPitch());
}

// Examples are split at four spaces and put two on a line, but only where both have at most 34
// characters. A longer one stands alone, and pairing starts afresh after it.
TEST(HelpContentExamples, PairOnlyShortExamples)
{
    const QString sep = QStringLiteral("    ");
    const QString long35(35, QLatin1Char('x'));
    const QString long34(34, QLatin1Char('y'));
    // Shows that length is counted in characters as a reader sees them: an e with a combining
    // accent is two code units but one character, so this text still counts as 34 and may be
    // paired.
    QString accented;
    for (int i = 0; i < 34; ++i)
        accented += u(u"e\u0301"); // 34 perceived characters in 68 code units
    struct Row
    {
        QString text;
        // One entry for each expected line, holding its one or two examples.
        std::vector<QStringList> lines;
    };
    // With a, b and c, the first two share a line and c is left alone. When the first is 35 long
    // it takes a line by itself, and b and c then pair up. Empty text gives one line with one
    // empty piece, not an empty list.
    const Row rows[] = {
        {QStringLiteral("a") + sep + QStringLiteral("b") + sep + QStringLiteral("c"),
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}},
        {long35 + sep + QStringLiteral("b") + sep + QStringLiteral("c"),
         {{long35}, {QStringLiteral("b"), QStringLiteral("c")}}},
        {QStringLiteral("a") + sep + long35, {{QStringLiteral("a")}, {long35}}},
        {long34 + sep + accented, {{long34, accented}}},
        // Three spaces do not separate; five leave a space on the next piece.
        {QStringLiteral("a   b"), {{QStringLiteral("a   b")}}},
        {QStringLiteral("a     b"), {{QStringLiteral("a"), QStringLiteral(" b")}}},
        {QString(), {{QString()}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(HelpContent::exampleLines(row.text), row.lines) << row.text.toStdString();
}

TEST(HelpContentView, HoldsAllSectionsWithHeadings)
{
    // The caller owns the view; the unique_ptr deletes it together with the text widget inside.
    std::unique_ptr<QWidget> view(HelpContent::makeView());
    EXPECT_EQ(view->width(), 644);
    const auto texts = view->findChildren<QTextEdit *>();
    ASSERT_EQ(texts.size(), 1);
    const QString plain = texts.front()->document()->toPlainText();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("SHORTCUTS\n")));
    EXPECT_TRUE(plain.contains(QStringLiteral("\nTRY TYPING\n")));
    // The end of the legend is the end of the text, so this also rules out a trailing empty line.
    EXPECT_TRUE(plain.endsWith(QStringLiteral("line references")));
    EXPECT_TRUE(texts.front()->isReadOnly());
    EXPECT_EQ(texts.front()->width(), 600);
    // The view's height follows the text, with 40 points over for the space around it.
    EXPECT_EQ(view->height(), texts.front()->height() + 40);
}

TEST(HelpContentData, TablesHoldTheirRows)
{
    EXPECT_EQ(HelpContent::shortcuts().size(), 19u);
    // The table keeps the keys as Mac symbols. The same row 17 reads Ctrl++, Ctrl+- and Ctrl+0 in
    // the Linux document above, so the names are translated when the text is built.
    EXPECT_EQ(HelpContent::shortcuts()[17].keys, (QStringList{u(u"⌘+"), u(u"⌘-"), u(u"⌘0")}));
    // Twelve labelled rows, which spread over the 18 example lines.
    EXPECT_EQ(HelpContent::rows().size(), 12u);
    EXPECT_EQ(HelpContent::footer().size(), 7);
    EXPECT_EQ(HelpContent::legendItems().size(), 5u);
    EXPECT_EQ(HelpContent::title(Section::examples), QStringLiteral("Try Typing"));
    EXPECT_EQ(HelpContent::section(2), Section::notes);
    // An index outside 0 to 2 gives no section, on either side of the range.
    EXPECT_FALSE(HelpContent::section(3));
    EXPECT_FALSE(HelpContent::section(-1));
}

TEST(HelpContentData, KeyChipsAreTheKeysTheMenusShow)
{
    // Every chip but the Option held for a click is the key a menu command shows, so that Help
    // and the menus never disagree.
    QStringList menuKeys;
    for (const CommandRow &command : commandTable()) {
        // A command may have no key, and front() on an empty list is not allowed. Where it has
        // several, only the first counts here, so a chip that showed a later one would fail.
        if (!command.keys.isEmpty())
            menuKeys << command.keys.front();
    }
    int chips = 0;
    for (const HelpContent::Shortcut &row : HelpContent::shortcuts()) {
        for (const QString &key : row.keys) {
            // Both the key and the mouse text have to match, so the same symbol on another row is
            // still looked up.
            if (key == u(u"⌥") && row.mouse == u(u"Click a Result"))
                continue;
            EXPECT_TRUE(menuKeys.contains(key))
                << key.toStdString() << " " << row.what.toStdString();
            // Counts the chips that were looked up, so the skipped one is not among the 14.
            ++chips;
        }
    }
    // A command name the table does not know would leave its row without a chip.
    EXPECT_EQ(chips, 14);
}

} // namespace
} // namespace devev::testing
