/*
 * Tests how UpdatePresenter turns updater states into a notice button, a sheet or an alert, and
 * how WakeMonitor tells sleep from elapsed time. A test sets a state on the fake updater, the
 * presenter reacts, and the widgets are then inspected. What appears depends on history as well as
 * on the state: whether a user check is pending, whether a sheet is already open, and which
 * failure was shown last. The order of the set calls within a test therefore matters.
 */
#include "FakeUpdates.h"
#include "chrome/UpdateNoticeButton.h"
#include "testsupport/ui/WidgetTesting.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePresenter.h"
#include "update/WakeMonitor.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace devev;
using namespace devev::testing;

namespace {

// A host window with a presenter wired to a fake updater. The lambdas in the view capture this, so
// an instance has to stay where it was built. The presenter is declared after the widgets and the
// updater, and so is destroyed before them.
struct Window
{
    QWidget window;
    // Owned by window through Qt's parent link, so it's never deleted here.
    UpdateNoticeButton *notice = new UpdateNoticeButton(&window);
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
    bool reduceMotion = false;
    int relayouts = 0;
    std::unique_ptr<UpdatePresenter> presenter;
    std::unique_ptr<QSignalSpy> announced;

    explicit Window(bool visible = true)
    {
        notice->hide();
        if (visible)
            window.show();
        // reduceMotion is read through a lambda when the presenter asks, so a test can change it
        // after construction.
        UpdatePresenter::View view{&window, notice, [this] { ++relayouts; },
                                   [this] { return reduceMotion; }};
        presenter = std::make_unique<UpdatePresenter>(view, "2.0", 51, OsVersion{13, 0, 0});
        // Listening starts before setUpdates, so the announcement made by attaching the updater is
        // counted too.
        announced
            = std::make_unique<QSignalSpy>(presenter.get(), &UpdatePresenter::updateStateDidChange);
        presenter->setUpdates(updates);
    }
    bool sheetShown() const { return presenter->sheet() && presenter->sheet()->isVisible(); }
    std::string alertText() const
    {
        QMessageBox *alert = presenter->alert();
        // A missing or hidden alert reads as an empty string, which the tests compare with to say
        // that no alert is up.
        if (!alert || !alert->isVisible())
            return "";
        return (alert->text() + " / " + alert->informativeText()).toStdString();
    }
};

} // namespace

TEST(UpdatePresenter, NoticeFollowsTheOfferAndEveryChangeIsAnnounced)
{
    Window w;
    // This one comes from setUpdates in the constructor.
    EXPECT_EQ(w.announced->count(), 1);
    EXPECT_TRUE(w.notice->isHidden());
    w.updates->set(UpdateState::available(sampleOffer()));
    EXPECT_FALSE(w.notice->isHidden());
    EXPECT_GE(w.relayouts, 1);
    // Fading in: transparent at first, opaque half a second later at the latest.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w.notice->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_LT(effect->opacity(), 1.0);
    // The effect is removed once the fade ends, so a null effect marks the end of the animation.
    EXPECT_TRUE(spinUntil([&] { return w.notice->graphicsEffect() == nullptr; }, 10000));
    // An automatic offer opens no sheet.
    EXPECT_FALSE(w.presenter->sheet());

    w.updates->set(UpdateState::downloading(0.5));
    EXPECT_TRUE(w.notice->isHidden());
    w.updates->set(UpdateState::needsManualInstall(UpdateMessages::manualSteps));
    EXPECT_FALSE(w.notice->isHidden());
    // One for attaching the updater plus one for each of the three states set above.
    EXPECT_EQ(w.announced->count(), 4);

    // With reduced motion the notice appears at full opacity at once.
    Window still;
    still.reduceMotion = true;
    still.updates->set(UpdateState::available(sampleOffer()));
    EXPECT_FALSE(still.notice->isHidden());
    EXPECT_EQ(still.notice->graphicsEffect(), nullptr);
}

TEST(UpdatePresenter, UserChecksAreAnswered)
{
    Window w;
    w.presenter->checkForUpdates();
    EXPECT_EQ(w.updates->calls, std::vector<std::string>{"checkNow(user)"});
    EXPECT_TRUE(w.presenter->userCheckPending());
    w.updates->set(UpdateState::checking());
    // The checking state is only a step on the way, so the request stays pending until a result
    // arrives.
    EXPECT_TRUE(w.presenter->userCheckPending());
    w.updates->set(UpdateState::upToDate());
    EXPECT_FALSE(w.presenter->userCheckPending());
    EXPECT_EQ(w.alertText(), "You're Up to Date / DEVEV 2.0 is the latest version.");
    EXPECT_EQ(w.presenter->alert()->windowModality(), Qt::WindowModal);
    // Closed so that the next alertText reads the answer to the next check and not this one.
    w.presenter->alert()->close();

    w.presenter->checkForUpdates();
    w.updates->set(UpdateState::failed(UpdateMessages::checkFailed));
    EXPECT_EQ(w.alertText(),
              std::string("Couldn't Check for Updates / ") + UpdateMessages::checkFailed);
    w.presenter->alert()->close();

    w.presenter->checkForUpdates();
    w.updates->set(UpdateState::available(sampleOffer()));
    // The same available state opened no sheet in the notice test; here the pending user check
    // makes the difference.
    EXPECT_TRUE(w.sheetShown());
    EXPECT_EQ(w.presenter->sheet()->windowModality(), Qt::WindowModal);

    // A failed check while the sheet is open: no alert, the sheet shows it.
    w.presenter->checkForUpdates();
    w.updates->set(UpdateState::failed(UpdateMessages::checkFailed));
    EXPECT_EQ(w.alertText(), "");
    EXPECT_EQ(w.presenter->sheet()->titleLabel()->text(), QStringLiteral("Update Failed"));
    // Up to date closes the sheet.
    w.updates->set(UpdateState::upToDate());
    EXPECT_FALSE(w.presenter->sheet());

    // An automatic failure shows nothing at all.
    Window quiet;
    // No checkForUpdates came before this, so no one is waiting for an answer.
    quiet.updates->set(UpdateState::failed(UpdateMessages::checkFailed));
    EXPECT_EQ(quiet.alertText(), "");
    EXPECT_FALSE(quiet.presenter->sheet());
}

TEST(UpdatePresenter, EachNewFailureOpensTheSheetOnce)
{
    Window w;
    // A failure beside the offer opens the sheet with no user check and no click on the notice.
    w.updates->set(UpdateState::available(sampleOffer()), UpdateFailure{"first", false});
    ASSERT_TRUE(w.sheetShown());
    w.presenter->sheet()->laterButton()->click();
    EXPECT_FALSE(w.presenter->sheet());
    EXPECT_EQ(w.updates->calls.back(), "later");
    // The same failure again: nothing.
    w.updates->set(UpdateState::available(sampleOffer()), UpdateFailure{"first", false});
    // Passing through another state must not make the presenter forget which failure it has shown.
    w.updates->set(UpdateState::downloading(0.1), UpdateFailure{"first", false});
    w.updates->set(UpdateState::available(sampleOffer()), UpdateFailure{"first", false});
    EXPECT_FALSE(w.presenter->sheet());
    // Another message, or another manual-install flag: the sheet again.
    w.updates->set(UpdateState::available(sampleOffer()), UpdateFailure{"first", true});
    ASSERT_TRUE(w.sheetShown());
    // Closes the sheet without pressing a button. The failure set next differs from the last one
    // in its message alone.
    w.presenter->closeUpdateSheet();
    w.updates->set(UpdateState::available(sampleOffer()), UpdateFailure{"second", true});
    EXPECT_TRUE(w.sheetShown());
}

TEST(UpdatePresenter, TheNoticeOpensOneSheet)
{
    Window w;
    w.updates->set(UpdateState::available(sampleOffer()));
    w.notice->click();
    UpdateSheet *first = w.presenter->sheet();
    ASSERT_TRUE(first);
    w.notice->click();
    EXPECT_EQ(w.presenter->sheet(), first);
    // Counts the window's children as well, since a second sheet could exist without the presenter
    // pointing to it.
    EXPECT_EQ(w.window.findChildren<UpdateSheet *>().size(), 1);
    // Skip closes it; the sheet follows the state while open.
    first->installButton()->click();
    // first is still used here, so the click on Install must have left the sheet open.
    w.updates->set(UpdateState::downloading(0.3));
    EXPECT_EQ(first->statusLabel()->text(), QStringLiteral("Downloading…"));
    w.updates->set(UpdateState::idle());
    EXPECT_FALSE(w.presenter->sheet());
}

TEST(UpdatePresenter, WithoutAnUpdaterNothingOpens)
{
    Window w;
    w.presenter->setUpdates(nullptr);
    w.presenter->checkForUpdates();
    w.presenter->showUpdateSheet();
    EXPECT_FALSE(w.presenter->sheet());
    EXPECT_FALSE(w.presenter->userCheckPending());
    // The fixture still holds the fake after the presenter let go of it, so its log can show that
    // the check never reached it.
    EXPECT_TRUE(w.updates->calls.empty());
}

TEST(WakeMonitor, AJumpOfTheBootClockIsAWake)
{
    WakeMonitor monitor;
    // The first clock keeps counting during sleep, the second only while awake. Their difference
    // is 500 at the start, then 500, 530 and 610 at the three polls, so it grows by 0, 30 and 80
    // seconds. Only the last step is large enough to signal a wake.
    WakeMonitor::Clocks clocks{1000, 500};
    monitor.readClocks = [&] { return clocks; };
    monitor.restart();
    QSignalSpy woke(&monitor, &WakeMonitor::woke);
    clocks = {1030, 530}; // awake all along
    monitor.poll();
    clocks = {1090, 560}; // 30 s asleep: not yet
    monitor.poll();
    EXPECT_EQ(woke.count(), 0);
    clocks = {1200, 590}; // 80 s asleep
    monitor.poll();
    EXPECT_EQ(woke.count(), 1);
}
