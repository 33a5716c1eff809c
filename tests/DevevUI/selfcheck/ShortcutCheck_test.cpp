/*
 * Drives the shortcut check's runner and its helpers without real waits and without quitting the
 * program. In the runner tests, runNext(0) works up to its first wait, each wait lands in a queue,
 * and drain() plays that queue, so focus waits, verdicts, the summary, the quit press and its
 * guard follow one another on one thread. The tests then compare the recorded lines, waits and
 * exit statuses. The other tests click in a launched window, quote text, and read small widget
 * trees and menus.
 */
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "selfcheck/ShortcutCheck.h"
#include "testsupport/ui/WidgetTesting.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

namespace devev {
namespace {

using Verdict = std::optional<QString>;

// A runner over an application that is not launched, whose waits, focus, quit and lines are all
// recorded: the test plays the main queue by hand.
class Runner
{
public:
    // The hooks set here capture this, so a Runner has to stay where it was built. They are in
    // place before a test calls runNext or start.
    Runner()
    {
        delegate = std::make_unique<AppDelegate>(AppEnvironment::live(
            {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}}));
        delegate->writeLine
            = [this](const QByteArray &line) { lines.push_back(QString::fromUtf8(line)); };
        check = std::make_unique<ShortcutCheck>(*delegate);
        // Notes the delay and returns at once; the callback runs only when drain() reaches it, so
        // a wait of 4.0 seconds costs no time.
        check->after = [this](double seconds, std::function<void()> callback) {
            waits.push_back(seconds);
            queue.push_back(std::move(callback));
        };
        check->isActive = [this] { return active; };
        check->activate = [this] { activations.push_back(rounds); };
        // Unlike a real process end, this returns to its caller. The ended flag is what keeps
        // drain() from running callbacks that would have died with the process.
        check->endProcess = [this](int status) {
            exits.push_back(status);
            ended = true;
        };
        // Only counts the press, so nothing quits and the guard queued behind it gets its turn.
        check->postQuit = [this] { ++quitPresses; };
    }

    // Runs the queued callbacks, in order, until none is left or the process ended.
    void drain()
    {
        // A callback may queue the next one, so the size is looked at afresh each round. The
        // callback is moved out and its slot popped before the call, as popping destroys the slot.
        while (!queue.empty() && !ended) {
            auto next = std::move(queue.front());
            queue.pop_front();
            ++rounds;
            next();
        }
    }

    // The verdict decides the printed line: nullopt gives PASS, a text starting with SKIP gives
    // SKIP, and other text gives FAIL. A step added without an act only waits and verifies.
    void addStep(QString name, Verdict verdict, std::function<void()> act = {})
    {
        check->steps.push_back({std::move(name), std::move(act), [verdict] { return verdict; },
                                ShortcutCheck::defaultWait});
    }

    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
    // Declared after the delegate it is built on, so it is destroyed first.
    std::unique_ptr<ShortcutCheck> check;
    std::deque<std::function<void()>> queue;
    std::vector<double> waits;
    std::vector<QString> lines;
    std::vector<int> activations; // the round of each activation
    std::vector<int> exits;
    // What the runner is told about focus. Tests flip it from a step's act or from activate to
    // take focus away or give it back.
    bool active = true;
    bool ended = false;
    // Callbacks started by drain() so far. It is still 0 during a test's direct runNext(0), and is
    // raised before each callback, so the first one sees 1.
    int rounds = 0;
    int quitPresses = 0;
};

TEST(ShortcutCheckRunner, PrintsAVerdictPerStepThenTheSummaryAndQuitsWithCtrlQ)
{
    Runner runner;
    runner.addStep(QStringLiteral("first"), std::nullopt);
    runner.addStep(QStringLiteral("second"), QStringLiteral("SKIP not here"));
    runner.addStep(QStringLiteral("third"), QStringLiteral("text is \"7\""));
    runner.addStep(QStringLiteral("fourth"), QStringLiteral("size 15.0"));
    runner.check->runNext(0);
    runner.drain();

    // Two of the four steps fail, hence the 2 in the summary: the skip is printed but not counted.
    // The last line comes from the quit guard, which runs because the recorded quit press ends
    // nothing.
    EXPECT_EQ(runner.lines, (std::vector<QString>{
                                QStringLiteral("PASS first"),
                                QStringLiteral("SKIP second: SKIP not here"),
                                QStringLiteral("FAIL third: text is \"7\""),
                                QStringLiteral("FAIL fourth: size 15.0"),
                                QStringLiteral("SHORTCUTS_FAILED 2"),
                                QStringLiteral("⌘Q Quit …"),
                                QStringLiteral("FAIL ⌘Q did not quit"),
                            }));
    EXPECT_EQ(runner.check->failures, 2);
    EXPECT_EQ(runner.quitPresses, 1);
    // The quit was not refused here: the guard ends the run with 1 two seconds later.
    EXPECT_EQ(runner.exits, std::vector<int>{1});
    EXPECT_EQ(runner.waits.back(), 2.0);
}

TEST(ShortcutCheckRunner, AllPassingSaysShortcutsOkAndStepsNeverOverlap)
{
    Runner runner;
    std::vector<QString> log;
    for (const char *name : {"a", "b", "c"}) {
        const QString step = QString::fromLatin1(name);
        // The name is captured by value because the loop's variable is gone by the time drain()
        // calls these.
        runner.check->steps.push_back(
            {step, [&log, step] { log.push_back(QStringLiteral("act ") + step); },
             [&log, step]() -> Verdict {
                 log.push_back(QStringLiteral("verify ") + step);
                 return std::nullopt;
             },
             step == QLatin1String("b") ? 4.0 : ShortcutCheck::defaultWait});
    }
    runner.check->runNext(0);
    runner.drain();

    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("act a"), QStringLiteral("verify a"),
                                         QStringLiteral("act b"), QStringLiteral("verify b"),
                                         QStringLiteral("act c"), QStringLiteral("verify c")}));
    // Steps a and c use the default wait of 0.35, b its own 4.0, and the final 2.0 is the quit
    // guard. With focus present no focus wait is added.
    EXPECT_EQ(runner.waits, (std::vector<double>{0.35, 4.0, 0.35, 2.0}));
    ASSERT_GE(runner.lines.size(), 5u);
    EXPECT_EQ(runner.lines[3], QStringLiteral("SHORTCUTS_OK"));
    EXPECT_EQ(runner.lines[4], QStringLiteral("⌘Q Quit …"));
}

TEST(ShortcutCheckRunner, WithoutFocusItActivatesThreeTimesThenGivesUpWithStatusThree)
{
    Runner runner;
    runner.active = false;
    bool acted = false;
    runner.addStep(QStringLiteral("only"), std::nullopt, [&acted] { acted = true; });
    runner.check->runNext(0);
    runner.drain();

    EXPECT_FALSE(acted);
    // Attempts 0, 10 and 20 activate; each round waits 0.1 s.
    EXPECT_EQ(runner.activations, (std::vector<int>{0, 10, 20}));
    // Attempt 0 runs inside runNext(0) and attempt n in round n. Attempts 0 to 29 each queue a
    // wait, about 3 seconds in all, and the thirtieth callback gives up without queuing another.
    EXPECT_EQ(runner.waits.size(), 30u);
    EXPECT_EQ(runner.waits.front(), 0.1);
    EXPECT_EQ(runner.lines, (std::vector<QString>{QStringLiteral(
                                "FOCUS_UNAVAILABLE another app kept keyboard focus (couldn't "
                                "bring DEVEV to the front)")}));
    EXPECT_EQ(runner.exits, std::vector<int>{3});
}

TEST(ShortcutCheckRunner, FocusThatComesBackInTimeLetsTheStepRun)
{
    Runner runner;
    runner.active = false;
    // The activation at round 0 leaves focus away; the next one, at round 10, brings it back, well
    // before the thirtieth round gives up.
    runner.check->activate = [&runner] { runner.active = runner.rounds >= 10; };
    runner.addStep(QStringLiteral("late"), std::nullopt);
    runner.check->runNext(0);
    runner.drain();

    ASSERT_FALSE(runner.lines.empty());
    EXPECT_EQ(runner.lines.front(), QStringLiteral("PASS late"));
}

TEST(ShortcutCheckRunner, AFailingCheckWithoutFocusEndsTheRunButASkipDoesNot)
{
    Runner runner;
    runner.addStep(QStringLiteral("skipped"), QStringLiteral("SKIP elsewhere"),
                   [&runner] { runner.active = false; });
    runner.addStep(QStringLiteral("broken"), QStringLiteral("text is \"\""));
    // The skip is reported although focus is gone; the next step waits for focus, which the
    // activation brings back, and then loses it again during its wait.
    runner.check->activate = [&runner] { runner.active = true; };
    // Losing focus in the act means it is gone when the verdict is read. The failing text is then
    // put down to the lost focus: no FAIL line is printed, failures stays 0 and the run ends with
    // status 3.
    runner.check->steps[1].act = [&runner] { runner.active = false; };
    runner.check->runNext(0);
    runner.drain();

    EXPECT_EQ(
        runner.lines,
        (std::vector<QString>{
            QStringLiteral("SKIP skipped: SKIP elsewhere"),
            QStringLiteral("FOCUS_UNAVAILABLE another app kept keyboard focus (lost focus during "
                           "'broken')"),
        }));
    EXPECT_EQ(runner.check->failures, 0);
    EXPECT_EQ(runner.exits, std::vector<int>{3});
}

TEST(ShortcutCheckRunner, AForcedStepFailsWhateverItFinds)
{
    Runner runner;
    // Matched against the step's name. The second step's own verdict is a pass, yet it is printed
    // and counted as a failure, while the first is left alone.
    runner.check->forcedFailure = QStringLiteral("second");
    runner.addStep(QStringLiteral("first"), std::nullopt);
    runner.addStep(QStringLiteral("second"), std::nullopt);
    runner.check->runNext(0);
    runner.drain();

    ASSERT_GE(runner.lines.size(), 3u);
    EXPECT_EQ(runner.lines[0], QStringLiteral("PASS first"));
    EXPECT_EQ(runner.lines[1], QStringLiteral("FAIL second: forced failure"));
    EXPECT_EQ(runner.lines[2], QStringLiteral("SHORTCUTS_FAILED 1"));
}

// A step that is still settling (an animation a loaded machine plays late) is judged once it has
// settled, or when the time allowed is up; its check runs once either way.
TEST(ShortcutCheckRunner, AStepStillSettlingIsJudgedOnceItSettlesOrTheTimeIsUp)
{
    struct Row
    {
        const char *name;
        int settlingRounds; // how often `settling` answers true before it answers false
        std::size_t retries;
        const char *line;
    };
    // Doubles as a mark: the row that carries it also gets the failing verdict below. It only has
    // to exceed the number of retries allowed.
    const int endless = 1000000;
    const auto allowed = static_cast<std::size_t>(ShortcutCheck::settleRetries);
    const Row rows[] = {
        {"settled at once", 0, 0, "PASS settled at once"},
        {"late", 3, 3, "PASS late"},
        {"never settles", endless, allowed, "FAIL never settles: still playing"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Runner runner;
        int settlingCalls = 0;
        int verifyCalls = 0;
        ShortcutCheck::Step step{QString::fromLatin1(row.name), nullptr, nullptr, 2.52};
        // The count is compared before it is raised. For "late", calls 0, 1 and 2 answer true and
        // call 3 answers false, which makes three retries before the verdict.
        step.settling = [&] { return settlingCalls++ < row.settlingRounds; };
        step.verify = [&]() -> Verdict {
            ++verifyCalls;
            if (row.settlingRounds == endless)
                return QStringLiteral("still playing");
            return std::nullopt;
        };
        runner.check->steps.push_back(step);
        runner.check->runNext(0);
        runner.drain();

        EXPECT_EQ(verifyCalls, 1);
        ASSERT_FALSE(runner.lines.empty());
        EXPECT_EQ(runner.lines.front(), QString::fromLatin1(row.line));
        // The step's wait, each retry's, then the quit guard's.
        ASSERT_EQ(runner.waits.size(), row.retries + 2);
        EXPECT_EQ(runner.waits.front(), 2.52);
        for (std::size_t i = 1; i <= row.retries; ++i)
            EXPECT_EQ(runner.waits[i], ShortcutCheck::settleRetrySeconds);
    }
}

TEST(ShortcutCheckRunner, TheAboutCheckHasTheFifteenAboutSteps)
{
    Runner runner;
    runner.check->aboutOnly = true;
    runner.active = false; // nothing runs: only the list is looked at
    // The step list is filled here, so aboutOnly has to be set first. Without a drain() no queued
    // callback runs.
    runner.check->start();
    ASSERT_EQ(runner.check->steps.size(), 15u);
    EXPECT_EQ(runner.check->steps.front().name,
              QStringLiteral("About DEVEV opens and the animation starts"));
    EXPECT_EQ(runner.check->steps.back().name, QStringLiteral("close About"));
}

// Counts the mouse presses and releases that reach a window and keeps them from going further.
class ClickCounter : public QObject
{
public:
    // Installed on the application, the filter sees an event before the window it is meant for
    // does.
    explicit ClickCounter(QWindow *window)
        : window_(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ClickCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only events addressed to the native window count, so one click gives 2. Stopping them
        // there keeps the click from reaching the widgets and changing the text between rows.
        if (watched != window_
            || (event->type() != QEvent::MouseButtonPress
                && event->type() != QEvent::MouseButtonRelease))
            return false;
        ++count;
        return true;
    }

private:
    QWindow *window_;
};

TEST(ShortcutCheckClick, ClicksAnAnswerAndForALineWithoutOneSaysSoAndClicksNothing)
{
    QTemporaryDir folder;
    AppDelegate delegate(AppEnvironment::live(
        {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}}));
    delegate.quitEventLoop = [](int) {};
    delegate.writeLine = [](const QByteArray &) {};
    delegate.applicationDidFinishLaunching();
    QWidget *window = delegate.window();
    window->activateWindow();
    ASSERT_TRUE(
        testing::spinUntil([window] { return QApplication::activeWindow() == window; }, 10000));
    ShortcutCheck check(delegate);
    check.setText(QStringLiteral("2 + 3\n\n4 * 5"));

    struct Row
    {
        std::int64_t line;
        std::string printed;
        int events; // press and release, or none
    };
    const Row rows[] = {
        {0, "", 2},
        {1, "DBG no result rect for line 1\n", 0}, // a blank line has no answer
        {5, "DBG no result rect for line 5\n", 0}, // past the last line
    };
    for (const Row &row : rows) {
        ClickCounter counter(window->windowHandle());
        ::testing::internal::CaptureStdout();
        check.click(row.line);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, row.printed) << "line " << row.line;
        // Posted events arrive from the event loop; none may come later either.
        testing::spinUntil([&counter, &row] { return counter.count > row.events; }, 500);
        // The spin above stops early only on a surplus event. When all is well it lasts its full
        // 500 ms, which also gives the expected press and release time to arrive.
        EXPECT_EQ(counter.count, row.events) << "line " << row.line;
    }
}

TEST(ShortcutCheckText, QuotesTheTextWithItsEscapes)
{
    const std::pair<QString, QString> rows[] = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("10\n20"), QStringLiteral("\"10\\n20\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
        {QStringLiteral("a\\b"), QStringLiteral("\"a\\\\b\"")},
        {QStringLiteral("a\tb\r"), QStringLiteral("\"a\\tb\\r\"")},
        {QStringLiteral("bell\x07"), QStringLiteral("\"bell\\u{7}\"")},
        {QStringLiteral("€ 5"), QStringLiteral("\"€ 5\"")},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(ShortcutCheck::quoted(text), expected) << text.toStdString();
}

TEST(ShortcutCheckViews, LabelsFieldsAndMenuItemsAreReadDepthFirst)
{
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *title = new QLabel(QStringLiteral("DEVEV"));
    layout->addWidget(title);
    auto *box = new QWidget;
    auto *inner = new QVBoxLayout(box);
    auto *size = new QLineEdit(QStringLiteral("15"));
    auto *readOnly = new QLineEdit(QStringLiteral("shown"));
    readOnly->setReadOnly(true);
    inner->addWidget(size);
    inner->addWidget(readOnly);
    inner->addWidget(new QLabel(QStringLiteral("Version 1.0")));
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("credit")));

    // The contents of the box come before "credit", although that label sits directly in the root.
    // Line edits count as labels, read-only ones too, whereas fields() below leaves the read-only
    // one out.
    EXPECT_EQ(ShortcutCheck::labels(&root),
              (QStringList{QStringLiteral("DEVEV"), QStringLiteral("15"), QStringLiteral("shown"),
                           QStringLiteral("Version 1.0"), QStringLiteral("credit")}));
    EXPECT_EQ(ShortcutCheck::fields(&root), (QList<QLineEdit *>{size}));

    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    QAction *newSheet = file->addAction(QStringLiteral("New Sheet"));
    QMenu *more = file->addMenu(QStringLiteral("More"));
    QAction *pin = more->addAction(QStringLiteral("Pin"));
    QAction *quit = bar.addAction(QStringLiteral("Quit"));
    // A submenu's own action comes just before its entries, so "More" precedes "Pin", and "Quit",
    // directly on the bar, comes last.
    EXPECT_EQ(ShortcutCheck::items(&bar),
              (QList<QAction *>{file->menuAction(), newSheet, more->menuAction(), pin, quit}));
}

} // namespace
} // namespace devev
