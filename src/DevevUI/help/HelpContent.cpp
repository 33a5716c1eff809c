/*
 * Keeps the Help texts in tables and writes them into a rich-text document. The tables are built
 * on their first use and then shared, while fonts and paragraph styles are made anew for each
 * document. text() walks the requested sections, and each section's function reads its table and
 * sends styled runs through one Writer, which turns line feeds into paragraphs. Key glyphs stay as
 * they are in the tables and get their Linux names only while the text is written. makeView() puts
 * the finished document in a view and fixes the size from the measured text.
 */
#include "help/HelpContent.h"

#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "help/HelpTextView.h"
#include "theme/Theme.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace devev::HelpContent {
namespace {

// Counted in perceived characters. The second example's column starts 270 pixels after the first
// (366 - 96 in exampleStyle), so a higher limit has to be weighed against that width.
constexpr int longestPairedExample = 34;
// Where the shortcut descriptions start: wide enough for the longest row of key chips,
// "Ctrl+Alt+Up" beside "Ctrl+Alt+Down", so that every description stands in one column.
constexpr double descriptionColumn = 224;
// rows() joins with this and exampleLines() splits at it, so both must use the same string and no
// single example may contain four spaces in a row.
QString exampleSeparator()
{
    return QStringLiteral("    ");
}

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Counts what a reader sees as one character, so a letter with a combining accent or a surrogate
// pair counts once. The finder starts at 0 and returns each later boundary, then -1 at the end:
// "abc" gives 1, 2, 3, -1 and so 3, and an empty text gives 0.
int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QFont monospaced(QFont::Weight weight)
{
    QFont font(Theme::monospacedFamily());
    // The hint and the fixed pitch steer Qt to another monospaced font if the theme's family is
    // not installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setWeight(weight);
    font.setPixelSize(12);
    return font;
}

// The fonts of one styled text, made afresh for each.
struct Fonts
{
    QFont heading = Theme::systemFont(11, QFont::DemiBold);
    QFont body = Theme::systemFont(12);
    QFont mouse = Theme::systemFont(12, QFont::Medium);
    QFont chip = monospaced(QFont::Normal);
    QFont example = monospaced(QFont::Light);
};

QTextCharFormat style(const QFont &font, const QColor &colour)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

// A paragraph with one left tab stop at `tab` to which wrapped lines indent.
QTextBlockFormat para(double tab, double before, double after)
{
    QTextBlockFormat format;
    format.setTabPositions({QTextOption::Tab(tab, QTextOption::LeftTab)});
    // The margin moves every line to the tab stop and the negative indent takes the first line
    // back to 0. With 224, a row's key chips start at 0 and the wrapped lines of its description
    // start at 224.
    format.setLeftMargin(tab);
    format.setTextIndent(-tab);
    format.setTopMargin(before);
    format.setBottomMargin(after);
    // LineDistanceHeight adds 2 pixels between lines; it does not set the line height itself.
    format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    return format;
}

// Label at 0, first example at 96, second at 366. The last line of a table row gets 9 pixels below
// it and the others 3, which keeps the lines of one row together.
QTextBlockFormat exampleStyle(bool last)
{
    QTextBlockFormat format;
    format.setTabPositions(
        {QTextOption::Tab(96, QTextOption::LeftTab), QTextOption::Tab(366, QTextOption::LeftTab)});
    format.setLeftMargin(96);
    format.setTextIndent(-96);
    format.setTopMargin(0);
    format.setBottomMargin(last ? 9 : 3);
    format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    return format;
}

// Appends runs the way an attributed string grows: a line feed ends a paragraph, and a paragraph
// takes the style of its first run.
class Writer
{
public:
    explicit Writer(QTextDocument &document)
        : document_(document)
        , cursor_(&document)
    { }

    // Turns false with the first character or line feed written; text() uses it to leave out the
    // space above the first heading.
    bool isEmpty() const { return empty_; }

    void append(const QString &text, const QTextCharFormat &format, const QTextBlockFormat &block)
    {
        // A text ending in a line feed yields an empty last chunk: "x\n" writes x and opens a
        // paragraph that has no style of its own yet, so the next call to append decides it.
        const QStringList chunks = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            if (i > 0) {
                // A paragraph that receives no text before its line feed still gets its style
                // here.
                styleBlock(block);
                cursor_.insertBlock(block, format);
                // The new paragraph has this block format only provisionally. Clearing the flag
                // lets the next run replace it, which is how a heading and the rows below it get
                // different margins.
                blockStyled_ = false;
                empty_ = false;
            }
            if (!chunks[i].isEmpty()) {
                styleBlock(block);
                cursor_.insertText(chunks[i], format);
                empty_ = false;
            }
        }
    }

    // While the text ends with a line feed, the line feed goes.
    void trimTrailingLineFeeds()
    {
        // A block's length includes its paragraph separator, so an empty block has length 1. An
        // empty document also consists of one such block, and without the count check the loop
        // would never end.
        while (document_.blockCount() > 1 && document_.lastBlock().length() == 1) {
            cursor_.movePosition(QTextCursor::End);
            // At the start of the empty last block the previous character is the paragraph break,
            // so deleting it removes the block.
            cursor_.deletePreviousChar();
        }
    }

private:
    void styleBlock(const QTextBlockFormat &block)
    {
        // Only the first run of a paragraph sets its style; later runs may pass another block
        // format without effect.
        if (blockStyled_)
            return;
        cursor_.setBlockFormat(block);
        blockStyled_ = true;
    }

    QTextDocument &document_;
    QTextCursor cursor_;
    bool blockStyled_ = false;
    bool empty_ = true;
};

// A key chip: a command's key as the menus name it, or the keys held for the row's click.
QString chipText(const QString &equivalent, bool heldForClick)
{
    // A row with a mouse gesture shows its key as one held during the click. If that yields no
    // name, the key is named as a menu key, and failing that its glyphs are converted as plain
    // text.
    if (heldForClick) {
        const QString held = keys::clickModifierName(equivalent);
        if (!held.isEmpty())
            return held;
    }
    const QString named = keys::name(equivalent);
    return named.isEmpty() ? keys::linuxText(equivalent) : named;
}

void writeShortcuts(Writer &out, const Fonts &fonts)
{
    const QTextBlockFormat block = para(descriptionColumn, 0, 4);
    const QTextCharFormat body = style(fonts.body, Theme::text());
    QTextCharFormat chip = style(fonts.chip, Theme::text());
    chip.setBackground(Theme::withAlpha(Qt::white, 0.09));
    for (const Shortcut &row : shortcuts()) {
        for (qsizetype i = 0; i < row.keys.size(); ++i) {
            if (i > 0)
                out.append(QStringLiteral(" "), body, block);
            // The spaces around the name carry the chip's background and act as its padding; the
            // space between two chips is in the body style and so leaves a gap.
            out.append(QLatin1Char(' ') + chipText(row.keys[i], !row.mouse.isEmpty())
                           + QLatin1Char(' '),
                       chip, block);
        }
        if (!row.mouse.isEmpty()) {
            // A gesture needs the space only when a chip stands before it; otherwise it starts at
            // the left edge.
            const QString lead = row.keys.isEmpty() ? QString() : QStringLiteral(" ");
            out.append(lead + row.mouse, style(fonts.mouse, Theme::text()), block);
        }
        // The tab leads to the description column whatever the width before it, and the line feed
        // ends the row's paragraph.
        out.append(QLatin1Char('\t') + row.what + QLatin1Char('\n'), body, block);
    }
}

void writeExamples(Writer &out, const Fonts &fonts)
{
    const QTextCharFormat label = style(fonts.body, Theme::muted());
    const QTextCharFormat example = style(fonts.example, Theme::text());
    for (const ExampleRow &row : rows()) {
        const auto lines = exampleLines(row.examples);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const QTextBlockFormat block = exampleStyle(k + 1 == lines.size());
            // Only the first line shows the label, but every line needs the tab to reach the
            // examples. Units has four short examples, so it takes two lines: the first starts
            // with "Units" and a tab, the second with the tab alone.
            out.append((k == 0 ? row.label : QString()) + QLatin1Char('\t'), label, block);
            for (qsizetype i = 0; i < lines[k].size(); ++i)
                out.append((i > 0 ? QStringLiteral("\t") : QString()) + lines[k][i], example,
                           block);
            out.append(QStringLiteral("\n"), example, block);
        }
    }
}

void writeNotes(Writer &out, const Fonts &fonts)
{
    const QTextBlockFormat block = para(14, 0, 4);
    for (const QString &line : footer()) {
        out.append(QStringLiteral("•\t"), style(fonts.body, Theme::muted()), block);
        // The conversion runs over the whole sentence, so a key glyph inside it, such as the one
        // for Undo, is replaced too.
        out.append(keys::linuxText(line) + QLatin1Char('\n'), style(fonts.body, Theme::text()),
                   block);
    }
    // The legend is one paragraph, each entry in the colour it explains. It starts in its own
    // style because the last note ended with a line feed, and it writes no line feed itself.
    const QTextBlockFormat legend = para(0, 8, 0);
    bool first = true;
    for (const LegendItem &item : legendItems()) {
        if (!first)
            out.append(QStringLiteral("   "), style(fonts.chip, Theme::muted()), legend);
        out.append(item.text, style(fonts.chip, item.color), legend);
        first = false;
    }
}

} // namespace

QString title(Section section)
{
    switch (section) {
    case Section::shortcuts:
        return QStringLiteral("Shortcuts");
    case Section::examples:
        return QStringLiteral("Try Typing");
    case Section::notes:
        break;
    }
    // Reached by notes, and by a value that is no enumerator.
    return QStringLiteral("Good to Know");
}

std::optional<Section> section(int raw)
{
    // The bounds repeat the numbering of Section; a section added there must raise the 2 here, or
    // it would be turned away.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Section>(raw);
}

// Built once, on the first call, so the reference stays valid and the keys are those the command
// table holds at that moment.
const std::vector<Shortcut> &shortcuts()
{
    static const std::vector<Shortcut> table = [] {
        // A row leads with the keys of its menu commands, as the command table has them, or with
        // a key held for a mouse gesture.
        struct Row
        {
            std::array<const char16_t *, 3> commands; // unused places are null
            const char16_t *heldKey, *mouse, *what;
        };
        const Row rows[] = {
            {{}, u"⌥", u"Click a Result", u"Copy the Result"},
            {{}, nullptr, u"Click a Result", u"Insert It on Your Line as a Reference (line2)"},
            {{}, nullptr, u"Click the Total", u"Copy the Total in the Bottom Right"},
            {{}, nullptr, u"Select Answers", u"See Their Sum, Average and Count, Then Add Sum"},
            {{u"copyAllResults"}, nullptr, u"", u"Copy All Results, Each Line With Its Answer"},
            {{u"insertLineReference"},
             nullptr,
             u"",
             u"Start a Line Reference, Then Type Its Number"},
            {{u"newPage"}, nullptr, u"", u"New Sheet"},
            {{u"newGroup"}, nullptr, u"", u"New Folder in the Drawer (Drag Sheets Onto It)"},
            {{u"duplicateSelected"}, nullptr, u"", u"Duplicate Sheet"},
            {{u"openFromLink"},
             nullptr,
             u"",
             u"Open Sheet From Link (or Paste the Link Into a Sheet)"},
            {{},
             nullptr,
             u"File › Share Sheet as Link",
             u"Copy a Link That Opens This Sheet in DEVEV"},
            {{},
             nullptr,
             u"File › Share Sheet as QR Code",
             u"Open This Sheet on Your Phone With a QR Code"},
            {{u"toggleDrawer"}, nullptr, u"", u"Close or Open the Drawer"},
            {{u"searchDrawer"}, nullptr, u"", u"Search the Drawer by Name or Contents"},
            {{}, nullptr, u"Right-Click a Sheet", u"Pin It to the Top of the Drawer"},
            {{u"moveLineUp", u"moveLineDown"}, nullptr, u"", u"Move the Current Line Up or Down"},
            {{}, nullptr, u"Drag the Divider", u"Resize the Columns (Double-Click to Reset)"},
            {{u"biggerFont", u"smallerFont", u"resetFont"},
             nullptr,
             u"",
             u"Bigger, Smaller, Actual Text Size"},
            {{u"showSettings"}, nullptr, u"", u"Settings"},
        };
        std::vector<Shortcut> out;
        for (const Row &row : rows) {
            QStringList keyLabels;
            // The held key comes first, then the commands in their written order, so moveLineUp
            // and moveLineDown give two chips in that order.
            if (row.heldKey)
                keyLabels << u(row.heldKey);
            for (const char16_t *id : row.commands) {
                if (!id)
                    continue;
                // The key the menu shows for the command.
                const CommandRow *command = commandRow(QStringView(id));
                // Only a command's first key is shown. An id that is not in the table, or a
                // command with no key, adds no chip, but its row is still listed.
                if (command && !command->keys.isEmpty())
                    keyLabels << command->keys.front();
            }
            out.push_back({keyLabels, u(row.mouse), u(row.what)});
        }
        return out;
    }();
    return table;
}

const std::vector<ExampleRow> &rows()
{
    static const std::vector<ExampleRow> table = [] {
        struct Row
        {
            const char16_t *label;
            std::array<const char16_t *, 4> examples; // unused places are null
        };
        const Row rows[] = {
            {u"Maths", {u"48 ÷ 6 + 2^3", u"17 mod 4", u"√81"}},
            {u"Percent", {u"15% of 80", u"15% off $80", u"12 is what % of 48"}},
            {u"Totals", {u"Flights: 420 + 385, then Total or Average on the next line"}},
            {u"Variables", {u"hourly rate = $65", u"hourly rate × 38"}},
            {u"Units", {u"750 g to lb", u"6 ft 2 13/16 in to cm", u"160 cm to ft", u"36 px to pt"}},
            {u"Dates", {u"March 3 + 45 days", u"days until Nov 27", u"today + 10 workdays"}},
            {u"Times", {u"9:15 AM to 5:40 PM in hours", u"7pm Berlin in Singapore"}},
            {u"Currency", {u"€250 to JPY", u"0.2 ETH in AUD", u"2 BTC + $500"}},
            {u"Money", {u"$5,000 after 10 years at 4%", u"gain from $800 to $1,000"}},
            {u"Loans", {u"loan payment on $18k over 4 years at 5.5%"}},
            {u"Other", {u"4095 as hex", u"2/7 to 3 dp", u"1,234 to nearest 100"}},
            {u"Notes", {u"# heading", u"// comment"}},
        };
        std::vector<ExampleRow> out;
        for (const auto &[label, examples] : rows) {
            QStringList chunks;
            // Fewer than four examples leave null places, which must not reach the join as empty
            // pieces.
            for (const char16_t *example : examples) {
                if (example)
                    chunks << u(example);
            }
            out.push_back({u(label), chunks.join(exampleSeparator())});
        }
        return out;
    }();
    return table;
}

const QStringList &footer()
{
    static const QStringList lines = [] {
        QStringList out;
        // Adjacent literals without a comma form one sentence, as in the note on rates; a comma
        // between them would make two bullets.
        for (const char16_t *line : {
                 u"Total, Average, Median and Count use the rows since the last blank line.",
                 u"Start a line with + × or / to keep working on the line above.",
                 u"Mixing crypto with a normal currency answers in the normal currency.",
                 u"References follow line numbers, so moving lines can change them.",
                 u"Deleted a sheet by mistake? Click Undo on the bar that appears, or press ⌘Z.",
                 u"Rates are indicative, not for accounting or trading. Click the rates label to "
                 u"refresh.",
                 u"Updates: a lime dot by the gear means a new version is ready. Click it to "
                 u"install.",
             })
            out << u(line);
        return out;
    }();
    return lines;
}

const std::vector<LegendItem> &legendItems()
{
    // The colours are taken from the theme at the first call and kept from then on.
    static const std::vector<LegendItem> items{
        {QStringLiteral("text"), Theme::plain()},
        {QStringLiteral("numbers"), Theme::number()},
        {QStringLiteral("operators"), Theme::op()},
        {QStringLiteral("units and currencies"), Theme::unit()},
        {QStringLiteral("line references"), Theme::ref()},
    };
    return items;
}

std::vector<QStringList> exampleLines(const QString &examples)
{
    std::vector<QStringList> lines;
    for (const QString &piece : examples.split(exampleSeparator())) {
        // A piece joins the last line only if that line holds one example and both are short
        // enough. Dates has three short ones, giving a line of two and a line of one. A long
        // example stands alone, and a short one after it starts a new line. An empty text gives
        // one line with one empty piece.
        const bool pairs = !lines.empty() && lines.back().size() == 1
                           && perceivedLength(lines.back().front()) <= longestPairedExample
                           && perceivedLength(piece) <= longestPairedExample;
        if (pairs)
            lines.back() << piece;
        else
            lines.push_back({piece});
    }
    return lines;
}

std::unique_ptr<QTextDocument> text(const std::vector<Section> &sections, bool headings)
{
    auto document = std::make_unique<QTextDocument>();
    // Without this Qt would add its default margin inside the document, and the text would not
    // start at the view's edge.
    document->setDocumentMargin(0);
    const Fonts fonts;
    Writer out(*document);
    for (const Section section : sections) {
        if (headings) {
            // The heading ends with a line feed, so the section's first run can set its own
            // paragraph style. The 14 pixels above apply only to headings that follow other text.
            out.append(title(section).toUpper() + QLatin1Char('\n'),
                       style(fonts.heading, Theme::muted()), para(0, out.isEmpty() ? 0 : 14, 8));
        }
        switch (section) {
        case Section::shortcuts:
            writeShortcuts(out, fonts);
            break;
        case Section::examples:
            writeExamples(out, fonts);
            break;
        case Section::notes:
            writeNotes(out, fonts);
            break;
        }
    }
    // Shortcut and example rows each end with a line feed; the empty paragraph after the last one
    // would add a blank line to the measured height.
    out.trimTrailingLineFeeds();
    return document;
}

QWidget *makeView(QWidget *parent)
{
    auto *container = new QWidget(parent);
    // 600 for the text plus the layout's margins of 22 on both sides.
    container->setFixedWidth(644);
    auto *label = new HelpTextView(QRect(22, 20, 600, 10), container);
    // The text has to be set before the height is measured; the height of 10 given above is only a
    // start value. After release() the document is no longer freed here.
    label->setHelpText(text({allSections.begin(), allSections.end()}, true).release());
    const int height = label->fittedHeight();
    label->setFixedSize(600, height);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->addWidget(label);
    // The 40 are the layout's top and bottom margins of 20 each; a change to the margins must be
    // made here as well.
    container->setFixedHeight(height + 40);
    return container;
}

} // namespace devev::HelpContent
