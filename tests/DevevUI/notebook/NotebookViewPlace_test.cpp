#include "AnswersFixture.h"
#include "commands/CommandSet.h"
#include "storage/Preferences.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>

namespace devev::testing {
namespace {

// A long sheet whose every third line is long enough to wrap in a narrower window, and not in a
// wide one: a re-wrap changes the height of the lines above the view.
QString longSheet(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0)
            lines.append(QStringLiteral("rent %1 + heating %2 + water %3 + internet %4 + insurance "
                                        "%5 + cleaning %6")
                             .arg(i)
                             .arg(i * 3)
                             .arg(i * 5)
                             .arg(i * 7)
                             .arg(i * 11)
                             .arg(i * 13));
        else
            lines.append(QStringLiteral("%1 kg + %2 g").arg(i).arg(i * 7));
    }
    return lines.join(QLatin1Char('\n'));
}

// The notebook of the long sheet in a window 1300 wide, scrolled to the middle with the caret at
// the start, far from the view.
struct ScrolledSheet
{
    ScrolledSheet()
        : fixture(QSize(1300, 700))
    {
        fixture.notebook().installCommands(commands);
        fixture.notebook().setText(longSheet(20000));
        fixture.editor().setSelectedRange({0, 0});
        paint();
        QScrollBar *bar = fixture.editor().verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        paint();
    }
    void paint()
    {
        fixture.editor().viewport()->repaint();
        spinEventLoop(1);
    }
    // The line at the top of the view.
    int topLine()
    {
        return fixture.editor().sheetLayout().lineAt(fixture.editor().contentOffsetY());
    }

    AnswersFixture fixture;
    CommandSet commands;
};

TEST(NotebookViewPlace, TheLineAtTheTopStaysThereThroughAReWrapAndEachChangeOfTheTextSize)
{
    ScrolledSheet sheet;
    const int top = sheet.topLine();
    ASSERT_GT(top, 5000);
    Preferences &prefs = sheet.fixture.harness.prefs();
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"narrower window", [&] { sheet.fixture.harness.window().resize(850, 700); }},
        {"Bigger", [&] { sheet.commands.trigger(u"biggerFont"); }},
        {"Bigger again", [&] { sheet.commands.trigger(u"biggerFont"); }},
        {"Smaller", [&] { sheet.commands.trigger(u"smallerFont"); }},
        {"Actual Size", [&] { sheet.commands.trigger(u"resetFont"); }},
        {"Settings", [&] { prefs.write("fontSize", 24, Preferences::fontRange); }},
        {"wider window", [&] { sheet.fixture.harness.window().resize(1200, 700); }},
    };
    double fontSize = sheet.fixture.editor().lineGeometry().fontSize();
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        sheet.paint();
        EXPECT_EQ(sheet.topLine(), top);
        // The caret stays where it was, out of view.
        EXPECT_EQ(sheet.fixture.editor().selectedRange(), (NotebookTextView::TextRange{0, 0}));
        EXPECT_FALSE(sheet.fixture.editor().viewport()->rect().intersects(
            sheet.fixture.editor().cursorRect()));
        if (name != "narrower window" && name != "wider window") {
            EXPECT_NE(sheet.fixture.editor().lineGeometry().fontSize(), fontSize);
            fontSize = sheet.fixture.editor().lineGeometry().fontSize();
        }
    }
    EXPECT_EQ(sheet.fixture.editor().viewport()->width(), 1200);
}

TEST(NotebookViewPlace, ACaretInViewStaysInViewWhenTheWindowNarrows)
{
    ScrolledSheet sheet;
    // The caret on the last line on screen.
    NotebookTextView &editor = sheet.fixture.editor();
    const int bottomLine
        = editor.sheetLayout().lineAt(editor.contentOffsetY() + editor.viewport()->height() - 40);
    const QTextBlock block = editor.document()->findBlockByNumber(bottomLine);
    editor.setSelectedRange({block.position(), 0});
    sheet.paint();
    const int top = sheet.topLine();
    ASSERT_TRUE(editor.viewport()->rect().contains(editor.cursorRect()));

    sheet.fixture.harness.window().resize(850, 700);
    sheet.paint();
    EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect()));
    // The view moved down only as far as the caret needs.
    EXPECT_GE(sheet.topLine(), top);
    EXPECT_LT(sheet.topLine(), bottomLine);
}

} // namespace
} // namespace devev::testing
