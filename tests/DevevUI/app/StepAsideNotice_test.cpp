#include "app/StepAsideNotice.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

// What a launch that leaves its data folder to a DEVEV that holds it tells the user before it ends.
namespace devev::testing {
namespace {

using namespace std::chrono_literals;

TEST(StepAsideNotice, NamesTheAccountTheHolderRunsAsWhenItIsAnother)
{
    const QString folder = "/home/shared/<b>DEVEV</b>";
    const auto other = StepAsideNotice::about(folder, uid_t(65534));
    EXPECT_EQ(other.line(), "DEVEV already runs on this data folder. It runs as the account "
                            "\u201cnobody\u201d. Only one DEVEV at a time can use a data folder, "
                            "so this one ends. Data folder: /home/shared/<b>DEVEV</b>");
    const auto unnamed = StepAsideNotice::about(folder, uid_t(4242424));
    EXPECT_TRUE(unnamed.detail().startsWith("It runs as another account (user ID 4242424)."));

    // The holder is this account's own instance, or not known: it did not answer.
    for (const auto holder : {std::optional<uid_t>(::geteuid()), std::optional<uid_t>()}) {
        const auto notice = StepAsideNotice::about(folder, holder);
        EXPECT_EQ(notice.otherAccount, std::nullopt);
        EXPECT_EQ(notice.detail(), "It didn't answer when asked to show its window (it may be "
                                   "busy). Only one DEVEV at a time can use a data folder, so this "
                                   "one ends.");
    }
}

// The window is shown without a loop of its own, draws the folder's path as it is, and ends the
// event loop when it closes: by the user, or by itself after the launch check's time.
TEST(StepAsideNotice, ItsWindowShowsWithoutWaitingAndEndsTheLoopWhenClosed)
{
    const auto notice = StepAsideNotice::about("/data/<i>sheets</i>", uid_t(65534));
    for (const bool byItself : {false, true}) {
        SCOPED_TRACE(byItself ? "closed by itself" : "closed by the user");
        const auto box = notice.show(byItself ? std::optional(50ms) : std::nullopt);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), "DEVEV");
        EXPECT_EQ(box->text(), StepAsideNotice::headline());
        EXPECT_TRUE(box->informativeText().contains(notice.detail()));
        EXPECT_TRUE(box->informativeText().endsWith("Data folder: /data/<i>sheets</i>"));
        for (QLabel *label : box->findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        if (!byItself)
            QTimer::singleShot(0, box.get(), [&box] { box->button(QMessageBox::Ok)->click(); });
        // A guard: a window that never closes would leave the loop running.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(box->isVisible());
    }
}

} // namespace
} // namespace devev::testing
