// What the status line's left label shows besides the save status: brief messages that keep the
// label for their whole time, and texts too long for the label that stay readable.
#include "AnswersFixture.h"
#include "notebook/SelectionSum.h"
#include "notebook/StatusLine.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/NamesInText.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

TEST(StatusMessages, AddedKeepsTheLabelForItsTimeWhileTheSheetIsSaved)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\n30");
    fixture.selectLines(0, 2);
    fixture.notebook().selectionSum().addSum();
    ASSERT_EQ(fixture.status(), "Added 60");

    // The save half a second later reports "Saved": the message stays.
    fixture.clock->advance(500ms);
    fixture.notebook().notes().flush();
    ASSERT_EQ(fixture.notebook().notes().statusText(), "Saved");
    EXPECT_EQ(fixture.status(), "Added 60");
    fixture.clock->advance(999ms);
    EXPECT_EQ(fixture.status(), "Added 60");
    // Its 1.5 s over, the save status comes back as it is now.
    fixture.clock->advance(1ms);
    EXPECT_EQ(fixture.status(), "Saved");
}

TEST(StatusMessages, EachMessageLastsItsOwnTimeAndTheLastOneGivesTheLabelBack)
{
    struct Row
    {
        const char *name;
        std::function<void(StatusLine &)> first;
        std::function<void(StatusLine &)> second;
        std::chrono::milliseconds secondLasts;
    };
    const Row rows[] = {
        {"a flash after a copy", [](StatusLine &line) { line.showConfirmation("Copied 20"); },
         [](StatusLine &line) { line.flashStatus("Link copied"); }, 3000ms},
        {"a copy after a flash", [](StatusLine &line) { line.flashStatus("Link copied"); },
         [](StatusLine &line) { line.showConfirmation("Copied 20"); }, 1500ms},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AnswersFixture fixture;
        StatusLine &line = fixture.notebook().statusLine();
        row.first(line);
        fixture.clock->advance(200ms);
        row.second(line);
        const QString second = line.saveLabel()->text();
        // The first message's time ends, and a save reports in between: the second one stays.
        fixture.notebook().notes().textDidChange("1");
        fixture.notebook().notes().flush();
        fixture.clock->advance(row.secondLasts - 1ms);
        EXPECT_EQ(line.saveLabel()->text(), second);
        fixture.clock->advance(1ms);
        EXPECT_EQ(line.saveLabel()->text(), "Saved");
    }
}

TEST(StatusMessages, ACutMessageShowsWhollyAsTheLabelsTooltip)
{
    AnswersFixture fixture({420, 300});
    StatusLine &line = fixture.notebook().statusLine();
    TruncatingLabel *label = line.saveLabel();
    const QString whole
        = "Recovered 3 sheets missing from the sheet list; they are at the end of the drawer";
    line.flashStatus(whole);
    ASSERT_TRUE(label->isElided());
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));

    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(label, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(shownToolTip(), whole);
    QToolTip::hideText();
    ASSERT_TRUE(spinUntil([] { return !QToolTip::isVisible(); }, 10000));

    // A text that fits has no tooltip.
    line.flashStatus("Copied");
    ASSERT_FALSE(label->isElided());
    QHelpEvent again(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(label, &again);
    EXPECT_FALSE(QToolTip::isVisible());
}

// What the storage tells unasked stays long enough to be noticed and read, its whole text a
// hover away even where it fits; the next message or the save status takes all that away again.
TEST(StatusMessages, AStorageNoticeStaysLongerAndKeepsItsWholeTextAsTooltip)
{
    AnswersFixture fixture;
    StatusLine &line = fixture.notebook().statusLine();
    TruncatingLabel *label = line.saveLabel();
    const QString notice = "Another program's \u201cRent\u201d is kept as \u201cRent Disk "
                           "Version\u201d";
    line.flashStorageNotice(notice, {"\u201cRent\u201d", "\u201cRent Disk Version\u201d"});
    EXPECT_EQ(label->shownText(), notice);
    EXPECT_EQ(label->toolTip(), notice);
    // A save in between leaves it.
    fixture.notebook().notes().textDidChange("1");
    fixture.notebook().notes().flush();
    fixture.clock->advance(9999ms);
    EXPECT_EQ(label->text(), notice);
    fixture.clock->advance(1ms);
    EXPECT_EQ(label->text(), "Saved");
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_TRUE(label->shortenableNames().isEmpty());
}

// Names in a message lose their middle, each as much as the others, before the message its end;
// with no room even for short names, the end goes as well.
TEST(StatusMessages, NamesGiveWayInTheMiddleBeforeTheMessageItsEnd)
{
    AnswersFixture fixture;
    TruncatingLabel *label = fixture.notebook().statusLine().saveLabel();
    const QString first = "\u201cA sheet with a rather long name for the groceries\u201d";
    const QString second = "\u201cNotes on the garden and everything that grows there\u201d";
    const QString text = "Another program's " + first + " is kept as " + second;
    label->setText(text);
    label->setShortenableNames({first, second});
    const QFontMetricsF metrics(label->font());
    const auto shownAt = [&](double width) {
        label->resize(int(width), label->height());
        return label->shownText();
    };

    EXPECT_EQ(shownAt(metrics.horizontalAdvance(text) + 2), text);
    const QString shortened = shownAt(metrics.horizontalAdvance(text) * 0.7);
    EXPECT_LE(metrics.horizontalAdvance(shortened), label->width());
    EXPECT_TRUE(shortened.startsWith("Another program's \u201cA sheet")) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains("groceries\u201d is kept as \u201cNotes"))
        << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith("grows there\u201d")) << shortened.toStdString();
    EXPECT_EQ(shortened.count(QChar(0x2026)), 2);
    EXPECT_TRUE(label->isElided());

    const QString cut = shownAt(metrics.horizontalAdvance("Another program's"));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), label->width());
}

TEST(StatusMessages, AFailureKeepsItsInstructionWholeAndTakesTheRatesRoom)
{
    AnswersFixture fixture({600, 360});
    StatusLine &line = fixture.notebook().statusLine();
    const QString instruction = "Quit again to quit without saving.";
    line.showStatusError("Not saved: No space left on device.", instruction);
    TruncatingLabel *label = line.saveLabel();
    EXPECT_EQ(label->text(), "Not saved: No space left on device. " + instruction);
    EXPECT_TRUE(label->shownText().endsWith(instruction)) << label->shownText().toStdString();
    EXPECT_TRUE(label->shownText().startsWith("Not saved"));

    // However narrow, the instruction is what stays.
    label->resize(QFontMetrics(label->font()).horizontalAdvance(instruction) + 40, label->height());
    EXPECT_TRUE(label->shownText().endsWith(" " + instruction)) << label->shownText().toStdString();
    EXPECT_TRUE(label->shownText().contains(QChar(0x2026)));

    // The next save status ends it, and the label shortens at its end again.
    line.updateSaveStatus();
    EXPECT_TRUE(label->wholeEnding().isEmpty());
}

} // namespace
} // namespace devev::testing
