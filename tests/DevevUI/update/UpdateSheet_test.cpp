/*
 * Renders UpdateSheet from chosen states and compares its labels, buttons and keys with the
 * expected text. The state is passed to render, while a failure is read from the updater, so the
 * fixture sets the updater first and renders after. The sheet itself is never shown; visibility is
 * asked relative to it. It also remembers the offer from earlier renders, which later states
 * without an offer of their own rely on.
 */
#include "FakeUpdates.h"
#include "testsupport/ui/WidgetTesting.h"
#include "update/UpdateMessages.h"
#include "update/UpdateSheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace devev;
using namespace devev::testing;

namespace {

// Meets the sample offer's minimum of 13.0 but not the 14.2 used for the unsupported row.
constexpr OsVersion thisSystem{13, 0, 0};

// A sheet with a fake updater and a count of how often it asked to be closed. The member order
// matters: updates and parent must exist before sheet is built from them. sheet must also be
// destroyed before parent, because a Qt parent deletes the children it still has and this child is
// a member, not a heap object.
struct Sheet
{
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
    QWidget parent;
    UpdateSheet sheet{&parent, updates, thisSystem, "2.0", 51};
    int closes = 0;

    Sheet()
    {
        // The sheet only reports that it wants to close, so the same instance can go on being used
        // after a close.
        sheet.onClose = [this] { ++closes; };
    }
    void show(UpdateState state, std::optional<UpdateFailure> failure = std::nullopt)
    {
        // Must precede render, which receives the state but not the failure.
        updates->set(state, failure);
        sheet.render(state);
    }
};

// The visible buttons in row order, the disabled ones marked with "(off)".
std::string buttons(const UpdateSheet &sheet)
{
    std::string names;
    for (QPushButton *button :
         {sheet.skipButton(), sheet.manualButton(), sheet.showInFinderButton(), sheet.laterButton(),
          sheet.tryAgainButton(), sheet.installButton(), sheet.okButton()}) {
        // The sheet is never shown, so isVisible would be false for every button. isVisibleTo
        // tells whether the button would appear if the sheet did.
        if (!button->isVisibleTo(&sheet))
            continue;
        if (!names.empty())
            names += ", ";
        names += button->text().toStdString() + (button->isEnabled() ? "" : " (off)");
    }
    // The system requirement is a label, not a button, so it's appended after a plus sign: "Skip
    // This Version, Later + Needs macOS 14.2".
    if (sheet.needsLabel()->isVisibleTo(&sheet))
        names += " + " + sheet.needsLabel()->text().toStdString();
    return names;
}

std::string text(const QLabel *label)
{
    return label->text().toStdString();
}

std::string name(const QPushButton *button)
{
    // A key with no button assigned gives a null pointer, which the table writes as "none".
    return button ? button->text().toStdString() : "none";
}

} // namespace

TEST(UpdateSheet, EveryStateOfTheTable)
{
    // One line of the table: what is rendered, then everything the sheet should show for it.
    struct Row
    {
        const char *name;
        UpdateState state;
        std::optional<UpdateFailure> failure;
        std::string title;
        std::string current;
        std::string buttons;
        // The key columns name the assigned button even when it's off or hidden: the failed row
        // has Later for Escape although OK is the only button shown.
        std::string returnKey;
        std::string escapeKey;
        bool notes;
        // Stands for the progress bar and the status label together, as they appear and disappear
        // as a pair.
        bool progress;
        // Empty means that the message label is hidden.
        std::string message;
    };
    const UpdateInfo offer = sampleOffer();
    const std::vector<Row> rows = {
        {"available",
         UpdateState::available(offer),
         {},
         "DEVEV 2.1 Is Available",
         "You have 2.0",
         "Skip This Version, Later, Install and Relaunch",
         "Install and Relaunch",
         "Later",
         true,
         false,
         ""},
        {"unsupported",
         UpdateState::available(sampleOffer("2.1", "14.2")),
         {},
         "DEVEV 2.1 Is Available",
         "You have 2.0",
         "Skip This Version, Later + Needs macOS 14.2",
         "Later",
         "none",
         true,
         false,
         ""},
        {"a failure beside the offer", UpdateState::available(offer),
         UpdateFailure{UpdateMessages::downloadFailed, true}, "The Update Couldn't Finish",
         "DEVEV 2.1 wasn't installed. You have 2.0.", "Install Manually, Later, Try Again",
         "Try Again", "Later", false, false, UpdateMessages::downloadFailed},
        {"downloading",
         UpdateState::downloading(0.25),
         {},
         "DEVEV 2.1 Is Available",
         "You have 2.0",
         "Skip This Version (off), Later, Install and Relaunch (off)",
         "Install and Relaunch",
         "Later",
         true,
         true,
         ""},
        {"installing",
         UpdateState::installing(),
         {},
         "DEVEV 2.1 Is Available",
         "You have 2.0",
         "Skip This Version (off), Later (off), Install and Relaunch (off)",
         "Install and Relaunch",
         "Later",
         true,
         true,
         ""},
        {"failed",
         UpdateState::failed(UpdateMessages::checkFailed),
         {},
         "Update Failed",
         "DEVEV 2.1 couldn't be installed. You have 2.0.",
         "OK",
         "OK",
         "Later",
         false,
         false,
         UpdateMessages::checkFailed},
        {"manual install",
         UpdateState::needsManualInstall(UpdateMessages::manualSteps),
         {},
         "One More Step",
         "DEVEV 2.1 is ready. You have 2.0.",
         "Show in Finder, OK",
         "OK",
         "Later",
         false,
         false,
         UpdateMessages::manualSteps},
        {"checking",
         UpdateState::checking(),
         {},
         "DEVEV 2.1 Is Available",
         "You have 2.0",
         "Skip This Version, Later, Install and Relaunch",
         "Install and Relaunch",
         "Later",
         true,
         false,
         ""},
    };
    for (const auto &row : rows) {
        // A new sheet for each row, so that no row depends on what the one before it left behind.
        Sheet sheet;
        // Every sheet has seen the offer first.
        sheet.sheet.render(UpdateState::available(row.state.info() ? *row.state.info() : offer));
        // States such as checking carry no offer, yet their rows expect the 2.1 title, which can
        // only come from the render above.
        sheet.show(row.state, row.failure);
        const UpdateSheet &s = sheet.sheet;
        EXPECT_EQ(s.windowTitle().toStdString(), "Update DEVEV") << row.name;
        EXPECT_EQ(text(s.titleLabel()), row.title) << row.name;
        EXPECT_EQ(text(s.currentLabel()), row.current) << row.name;
        EXPECT_EQ(buttons(s), row.buttons) << row.name;
        EXPECT_EQ(name(s.returnButton()), row.returnKey) << row.name;
        EXPECT_EQ(name(s.escapeButton()), row.escapeKey) << row.name;
        EXPECT_EQ(s.notesLabel()->isVisibleTo(&s), row.notes) << row.name;
        EXPECT_EQ(s.progressBar()->isVisibleTo(&s), row.progress) << row.name;
        EXPECT_EQ(s.statusLabel()->isVisibleTo(&s), row.progress) << row.name;
        EXPECT_EQ(s.messageLabel()->isVisibleTo(&s), !row.message.empty()) << row.name;
        if (!row.message.empty()) {
            EXPECT_EQ(text(s.messageLabel()), row.message) << row.name;
        }
        EXPECT_EQ(s.width(), UpdateSheet::sheetWidth) << row.name;
    }
}

TEST(UpdateSheet, NotesAreBulletedPlainText)
{
    Sheet sheet;
    sheet.show(UpdateState::available(sampleOffer()));
    // Of the three sample notes the blank one gets no bullet, and the markup in the last is shown
    // as typed.
    EXPECT_EQ(sheet.sheet.notesLabel()->text(), QStringLiteral("•  Faster sums\n•  <b>x</b>"));
    for (const QLabel *label : sheet.sheet.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // When every note is blank, the notes label is hidden and not left empty.
    UpdateInfo blank("2.1", 52, {" ", "\t"}, "13.0");
    sheet.show(UpdateState::available(blank));
    EXPECT_FALSE(sheet.sheet.notesLabel()->isVisibleTo(&sheet.sheet));
}

TEST(UpdateSheet, BuildNumbersWhenTheVersionsReadTheSame)
{
    Sheet sheet;
    // The offer and the installed copy both read 2.0, so builds 52 and 51 are all that tells them
    // apart.
    sheet.show(UpdateState::available(sampleOffer("2.0")));
    EXPECT_EQ(text(sheet.sheet.titleLabel()), "DEVEV 2.0 (build 52) Is Available");
    EXPECT_EQ(text(sheet.sheet.currentLabel()), "You have 2.0 (build 51)");
}

TEST(UpdateSheet, ProgressIsClampedAndIndeterminateWhileInstalling)
{
    Sheet sheet;
    sheet.show(UpdateState::available(sampleOffer()));
    // Fetched once and used across the renders below, which update this bar in place.
    const QProgressBar *bar = sheet.sheet.progressBar();
    for (const auto &[fraction, expected] :
         {std::pair{-0.5, 0.0}, std::pair{0.5, 0.5}, std::pair{1.7, 1.0}}) {
        sheet.show(UpdateState::downloading(fraction));
        // Compared as a share of the maximum, so the bar's scale is free to change: -0.5 gives 0,
        // 0.5 stays and 1.7 gives 1.
        EXPECT_DOUBLE_EQ(static_cast<double>(bar->value()) / bar->maximum(), expected) << fraction;
        EXPECT_EQ(text(sheet.sheet.statusLabel()), "Downloading…");
    }
    sheet.show(UpdateState::installing());
    // With minimum and maximum both 0, a QProgressBar shows a busy indicator instead of a share.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(text(sheet.sheet.statusLabel()), "Installing…");
}

TEST(UpdateSheet, ButtonsDriveTheUpdaterAndClose)
{
    Sheet sheet;
    sheet.show(UpdateState::available(sampleOffer()));
    sheet.sheet.installButton()->click();
    // Install leaves the sheet open so that it can go on to show the progress.
    EXPECT_EQ(sheet.closes, 0);
    sheet.sheet.skipButton()->click();
    EXPECT_EQ(sheet.closes, 1);
    // Keys: Escape is Later, Return is Install and Relaunch.
    pressKey(&sheet.sheet, Qt::Key_Escape);
    // Skip was the first close and Escape is the second.
    EXPECT_EQ(sheet.closes, 2);
    pressKey(&sheet.sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.updates->calls,
              (std::vector<std::string>{"install", "skip", "later", "install"}));

    // The failure brings up Try Again, and its true flag brings up Install Manually.
    sheet.show(UpdateState::available(sampleOffer()), UpdateFailure{"x", true});
    sheet.sheet.tryAgainButton()->click();
    sheet.sheet.manualButton()->click();
    EXPECT_EQ(sheet.updates->calls.back(), "manual");
    // Try Again is logged as "install": it calls the same operation as the install button.
    EXPECT_EQ(sheet.updates->calls[sheet.updates->calls.size() - 2], "install");

    // With the updater gone, the buttons still close the sheet and nothing else happens.
    sheet.updates.reset();
    sheet.sheet.render(UpdateState::failed("gone"));
    sheet.sheet.okButton()->click();
    // Skip, Escape and now OK. Try Again and Install Manually added nothing, so they keep the
    // sheet open.
    EXPECT_EQ(sheet.closes, 3);
}
