/*
 * Drives the about window without waiting for real time: a hand-fired timer ends each frame, so a
 * whole run can be stepped through and counted. The fixture builds the controller on a temporary
 * data folder and keeps a pointer to the timer that the controller owns; an about.gif written to
 * that folder replaces the built-in frames. A run goes from show through one timer start per frame
 * to rest on the still icon. Other tests cover the version text, the update line's effect on the
 * window height, and the pop-up opened by a click on the icon.
 */
#include "about/AboutAnimation.h"
#include "about/AboutWindowController.h"
#include "about/AnimatedImageView.h"
#include "about/ClickableImageView.h"
#include "about/GifCodec.h"
#include "chrome/StatusButton.h"
#include "testsupport/ui/WidgetTesting.h"
#include "theme/Theme.h"
#include "update/BundleInfo.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

// Frames move on only when the test says so.
class ManualFrameTimer final : public FrameTimer
{
public:
    // Replaces whatever was pending, so at most one frame end waits at a time.
    void start(double seconds, std::function<void()> fire) override
    {
        delays.push_back(seconds);
        pending = std::move(fire);
    }
    void stop() override { pending = nullptr; }
    bool isActive() const override { return bool(pending); }

    // Runs the pending frame's end; false when none was pending.
    bool fire()
    {
        // Taken out before the call because the callback may start the next frame: clearing
        // afterwards would throw that new entry away. A moved-from std::function has an
        // unspecified value, hence the explicit null.
        auto run = std::move(pending);
        pending = nullptr;
        if (!run)
            return false;
        run();
        return true;
    }

    // Grows over the timer's whole life, and stop does not clear it, so a test comparing the full
    // list has to do so before a second run.
    std::vector<double> delays;
    std::function<void()> pending;
};

// A failed assertion leaves only this helper, not the calling test. The file is flushed and closed
// when the local QFile goes out of scope, so code called afterwards can read all of it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Each test starts with an empty data folder, so the built-in frames play unless the test writes
// an about.gif first.
class AboutWindow : public ::testing::Test
{
protected:
    std::unique_ptr<AboutWindowController> make(std::optional<QString> clickGIF = std::nullopt,
                                                AboutWindowController::Version version = {})
    {
        auto manual = std::make_unique<ManualFrameTimer>();
        // Taken before ownership moves to the controller. The pointer is valid only while that
        // controller lives, and a second make points it at the newer timer.
        timer = manual.get();
        auto about = std::make_unique<AboutWindowController>(folder.path(), std::move(clickGIF),
                                                             std::move(version), std::move(manual));
        // Fixed at 1 so that frames are 96 pixels wide whatever screen the tests run on.
        about->backingScaleFactor = [] { return 1.0; };
        return about;
    }

    // Fires frames until the run ends; the number of frames fired.
    int runToEnd()
    {
        // Ends only when a callback leaves nothing pending, so a looping animation would never
        // return. The end of the last frame counts too: a run of 48 frames gives 48, although show
        // has already put up the first.
        int fired = 0;
        while (timer->fire())
            ++fired;
        return fired;
    }

    QString aboutGif() const { return QDir(folder.path()).filePath(QStringLiteral("about.gif")); }

    QTemporaryDir folder;
    ManualFrameTimer *timer = nullptr;
};

TEST_F(AboutWindow, ShowsNameVersionAndIcon)
{
    auto about = make(std::nullopt, {QStringLiteral("1.4"), QStringLiteral("27")});
    EXPECT_EQ(about->window()->windowTitle(), QStringLiteral("About DEVEV"));
    QStringList texts;
    for (const QLabel *label : about->window()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("DEVEV")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.4 (27)")));
    EXPECT_TRUE(texts.contains(AboutWindowController::credit()));
    EXPECT_EQ(about->iconView()->size(), QSize(96, 96));
    EXPECT_EQ(about->window()->width(), 300);
    EXPECT_TRUE(about->isShowingStaticIcon());
    EXPECT_EQ(about->staticIcon().deviceIndependentSize(), QSizeF(96, 96));
    // The window has not been shown, so isVisible would be false in either case; isVisibleTo tells
    // whether the line would appear along with it.
    EXPECT_FALSE(about->updateLine()->isVisibleTo(about->window()));
}

TEST(AboutVersion, ReadsTheDeclaredVersionAndBuild)
{
    using V = AboutWindowController::Version;
    // The two parts are independent: a missing version reads "dev", and a missing build drops the
    // brackets.
    const std::pair<V, const char *> rows[] = {
        {{QStringLiteral("1.4"), QStringLiteral("27")}, "Version 1.4 (27)"},
        {{QStringLiteral("1.4"), std::nullopt}, "Version 1.4"},
        {{std::nullopt, QStringLiteral("5")}, "Version dev (5)"},
        {{}, "Version dev"},
    };
    for (const auto &[version, text] : rows)
        EXPECT_EQ(AboutWindowController::versionString(version), QString::fromLatin1(text));
}

TEST(AboutVersion, AnInstalledCopyShowsItsVersionAndItsBuildAsWritten)
{
    QTemporaryDir scratch;
    const QString contents = scratch.filePath(QStringLiteral("DEVEV.app/Contents"));
    ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/MacOS")));
    // Only the folders are created, not the program itself, so the bundle has to be found from the
    // path alone.
    const std::filesystem::path executable
        = (contents + QStringLiteral("/MacOS/DEVEV")).toStdString();
    struct Row
    {
        const char *entries; // the dictionary's inside
        const char *text;
    };
    const Row rows[] = {
        {"<key>CFBundleShortVersionString</key><string>1.4</string>"
         "<key>CFBundleVersion</key><string>27</string>",
         "Version 1.4 (27)"},
        // A build of 0 is still a build; one that is no number is shown as written.
        {"<key>CFBundleShortVersionString</key><string>1.4</string>"
         "<key>CFBundleVersion</key><string>0</string>",
         "Version 1.4 (0)"},
        {"<key>CFBundleShortVersionString</key><string>1.4</string>"
         "<key>CFBundleVersion</key><string>27b</string>",
         "Version 1.4 (27b)"},
        // Missing, or not text: no build.
        {"<key>CFBundleShortVersionString</key><string>1.4</string>", "Version 1.4"},
        {"<key>CFBundleShortVersionString</key><string>1.4</string>"
         "<key>CFBundleVersion</key><integer>27</integer>",
         "Version 1.4"},
        {"<key>CFBundleVersion</key><string>27</string>", "Version dev (27)"},
        {"", "Version dev"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entries);
        // Each row overwrites the same Info.plist, so its contents have to be read afresh for
        // every row.
        writeBytes(contents + QStringLiteral("/Info.plist"),
                   QByteArray("<plist><dict>") + row.entries + "</dict></plist>");
        const auto version
            = AboutWindowController::Version::fromBundle(BundleInfo::forExecutable(executable));
        EXPECT_EQ(AboutWindowController::versionString(version), QString::fromLatin1(row.text));
    }

    // A program outside an application folder is a development build.
    const auto bare = AboutWindowController::Version::fromBundle(
        BundleInfo::forExecutable(scratch.filePath(QStringLiteral("build/DEVEV")).toStdString()));
    EXPECT_EQ(AboutWindowController::versionString(bare), QStringLiteral("Version dev"));
}

TEST_F(AboutWindow, BuiltInRunShowsEveryFrameOnceAndRestsOnTheIcon)
{
    auto about = make();
    about->show();
    EXPECT_TRUE(about->window()->isVisible());
    EXPECT_TRUE(about->isAnimating());
    EXPECT_EQ(about->playCount(), 1);
    EXPECT_EQ(about->framesShown(), 1);
    EXPECT_FALSE(about->isShowingStaticIcon());

    // show puts up frame 1 and starts its delay; 47 firings bring in frames 2 to 48, and the 48th
    // ends the run.
    EXPECT_EQ(runToEnd(), 48); // the last frame stays for its full delay too
    EXPECT_FALSE(about->isAnimating());
    EXPECT_EQ(about->framesShown(), 48);
    EXPECT_TRUE(about->isShowingStaticIcon());
    EXPECT_EQ(timer->delays, std::vector<double>(48, AboutAnimation::frameDelay));
    EXPECT_EQ(about->playCount(), 1); // it does not loop
}

TEST_F(AboutWindow, ShowingAgainRestartsAndCountsANewRun)
{
    auto about = make();
    about->show();
    for (int i = 0; i < 5; ++i)
        timer->fire();
    // One frame from show and five from the timer.
    EXPECT_EQ(about->framesShown(), 6);
    about->show();
    EXPECT_EQ(about->playCount(), 2);
    EXPECT_EQ(about->framesShown(), 1);
    // The new run needs all 48 firings, so it keeps nothing of the position the first one had
    // reached.
    EXPECT_EQ(runToEnd(), 48);

    about->close();
    EXPECT_FALSE(about->window()->isVisible());
    about->show();
    EXPECT_EQ(about->playCount(), 3);
    // Closing mid-run stops on the icon.
    timer->fire();
    // Closes the widget directly, as the user would, rather than through the controller's own
    // close as above.
    about->window()->close();
    EXPECT_FALSE(about->isAnimating());
    EXPECT_TRUE(about->isShowingStaticIcon());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(AboutWindow, ReducedMotionLeavesTheStillIcon)
{
    auto about = make();
    about->show();
    runToEnd();
    // Set after a complete normal run, so a play count still at 1 shows that the second show
    // started nothing and that the setting is asked for again each time.
    about->reduceMotion = [] { return true; };
    about->show();
    EXPECT_FALSE(about->isAnimating());
    EXPECT_TRUE(about->isShowingStaticIcon());
    EXPECT_EQ(about->playCount(), 1);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(AboutWindow, FramesFollowTheDisplaysPixelDensity)
{
    auto about = make();
    // The scale is asked for on each run, so replacing the function stands for a move to another
    // display.
    about->backingScaleFactor = [] { return 2.0; };
    about->playOnce(false);
    ASSERT_FALSE(about->cachedFrames().empty());
    // 96 points at two pixels each make 192; the image carries the ratio, so its size in points
    // stays 96.
    EXPECT_EQ(about->cachedFrames().front().width(), 192);
    EXPECT_EQ(about->iconView()->image().deviceIndependentSize(), QSizeF(96, 96));
    // Unchanged copies of a QImage share one cache key, while a frame drawn again would get a new
    // one.
    const qint64 first = about->cachedFrames().front().cacheKey();
    about->playOnce(false);
    EXPECT_EQ(about->cachedFrames().front().cacheKey(), first); // kept, not redrawn

    about->backingScaleFactor = [] { return 1.0; }; // moved to a 1x display
    about->playOnce(false);
    EXPECT_EQ(about->cachedFrames().front().width(), 96);
    EXPECT_EQ(about->cachedFrames().size(), 48u);
    about->backingScaleFactor = [] { return 0.5; }; // never below the icon's own size
    about->playOnce(false);
    EXPECT_EQ(about->cachedFrames().front().width(), 96);
}

TEST_F(AboutWindow, UsersAboutGifPlaysOnceWithItsOwnTiming)
{
    const QSize size(48, 48);
    writeBytes(aboutGif(), gif::encode({{filled(size, Qt::red), 1},
                                        {filled(size, Qt::green), 50},
                                        {filled(size, Qt::blue), std::nullopt}},
                                       std::nullopt));
    auto about = make();
    about->show();
    EXPECT_TRUE(about->isAnimating());
    EXPECT_EQ(about->iconView()->image().pixelColor(10, 10), QColor(Qt::red));
    timer->fire();
    EXPECT_EQ(about->iconView()->image().pixelColor(10, 10), QColor(Qt::green));
    // Red came with show and green with the first firing, so two are left: one brings in blue and
    // one ends the run.
    EXPECT_EQ(runToEnd(), 2);
    // A delay of one hundredth is raised to 0.02 s, and the missing one becomes 0.1 s. This has to
    // be checked before the next run adds its own delays to the list.
    EXPECT_EQ(timer->delays, (std::vector<double>{0.02, 0.5, 0.1}));
    EXPECT_EQ(about->framesShown(), 3);
    EXPECT_TRUE(about->isShowingStaticIcon());
    EXPECT_TRUE(about->cachedFrames().empty()); // the built-in frames were never drawn

    // A broken file falls back to the built-in frames.
    writeFileText(aboutGif(), QStringLiteral("not a picture"));
    // The file is read again on each show, so the same controller changes from the user's frames
    // to the built-in ones.
    about->show();
    EXPECT_EQ(runToEnd(), 48);
    EXPECT_EQ(about->framesShown(), 48);
    EXPECT_EQ(about->playCount(), 2);
}

TEST_F(AboutWindow, UpdateLineGrowsAndShrinksTheWindow)
{
    auto about = make(std::nullopt, {QStringLiteral("2.0"), QStringLiteral("41")});
    int opened = 0;
    about->onUpdateClick = [&] { ++opened; };
    // The height without an update line, to which the window has to return.
    const int plain = about->window()->height();

    about->setUpdateState(UpdateState::available(UpdateInfo("2.1", 42, {}, "13.0")));
    EXPECT_EQ(about->updateLineText(), QStringLiteral("Update Available: 2.1"));
    EXPECT_TRUE(about->updateLine()->isVisibleTo(about->window()));
    EXPECT_TRUE(about->updateLine()->isEnabled());
    EXPECT_EQ(about->updateLine()->titleColor(), Theme::lime());
    EXPECT_EQ(about->updateLine()->accessibleDescription(), QStringLiteral("Opens the update"));
    // The window grows by exactly the line's preferred height and a gap of 6, so the content above
    // keeps its room.
    EXPECT_EQ(about->window()->height(), plain + about->updateLine()->sizeHint().height() + 6);
    about->updateLine()->click();
    EXPECT_EQ(opened, 1);

    const UpdateState others[] = {UpdateState::idle(),
                                  UpdateState::checking(),
                                  UpdateState::downloading(0.5),
                                  UpdateState::installing(),
                                  UpdateState::failed("No network"),
                                  UpdateState::needsManualInstall("Install it yourself")};
    for (const UpdateState &other : others) {
        // Going through an offer first makes the line visible and the window tall, so each state
        // has to undo that; otherwise the checks would pass on a window that never changed.
        about->setUpdateState(UpdateState::available(UpdateInfo("2.1", 42, {}, "13.0")));
        about->setUpdateState(other);
        EXPECT_TRUE(about->updateLineText().isEmpty()) << int(other.kind());
        EXPECT_FALSE(about->updateLine()->isVisibleTo(about->window()));
        EXPECT_EQ(about->window()->height(), plain);
    }

    about->setUpdateState(UpdateState::upToDate());
    EXPECT_EQ(about->updateLineText(), QStringLiteral("You're Up to Date"));
    EXPECT_EQ(about->updateLine()->titleColor(), Theme::muted());
    EXPECT_FALSE(about->updateLine()->isEnabled());
    EXPECT_GT(about->window()->height(), plain);
    // The line is disabled now, so the click must not reach onUpdateClick and the count stays at
    // 1.
    about->updateLine()->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(AboutWindow, SameVersionOffersNameTheirBuild)
{
    auto about = make(std::nullopt, {QStringLiteral("2.1"), QStringLiteral("41")});
    // The running copy is 2.1 (41), so "2.1" alone would not tell the offer apart. With 2.0
    // running, the same offer is named without its build.
    about->setUpdateState(UpdateState::available(UpdateInfo("2.1", 42, {}, "13.0")));
    EXPECT_EQ(about->updateLineText(), QStringLiteral("Update Available: 2.1 (build 42)"));
}

// Sends a press without a release, so the icon has to act on the press itself. sendEvent returns
// only after the widget has handled it, and the caller can check the result at once.
void pressOn(QWidget *widget)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST_F(AboutWindow, IconClickTogglesThePopupWithTheClickGif)
{
    const QString clickGif = QDir(folder.path()).filePath(QStringLiteral("click.gif"));
    std::vector<gif::EncodedFrame> frames;
    for (QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        frames.push_back({filled(QSize(480, 270), colour), 4});
    writeBytes(clickGif, gif::encode(frames, 0));

    auto about = make(clickGif);
    about->show();
    EXPECT_EQ(about->iconView()->accessibleDescription(), QStringLiteral("Click to play a GIF"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about->iconView())->role(),
              QAccessible::Button);
    pressOn(about->iconView());
    ASSERT_TRUE(about->isPopupShown());
    ASSERT_TRUE(about->popupView());
    // The 480 by 270 picture is shown at half its width and height, which keeps its shape.
    EXPECT_EQ(about->popupView()->size(), QSize(240, 135));
    EXPECT_EQ(about->popupView()->frameCount(), 3);
    EXPECT_TRUE(about->popupView()->isAnimating());
    EXPECT_EQ(about->playCount(), 1); // the click does not replay the icon

    about->togglePopup(); // a second click
    EXPECT_FALSE(about->isPopupShown());
    // The view is still there after the pop-up closes, so its animation has to be stopped and not
    // just hidden.
    EXPECT_FALSE(about->popupView()->isAnimating());

    about->togglePopup();
    EXPECT_TRUE(about->isPopupShown());
    about->close(); // closing the window closes the pop-up
    EXPECT_FALSE(about->isPopupShown());
}

TEST_F(AboutWindow, WithoutAReadableClickGifTheIconDoesNothing)
{
    auto about = make();
    about->show();
    EXPECT_TRUE(about->iconView()->accessibleDescription().isEmpty());
    // With nothing to play, assistive tools are told of a picture rather than a button, and no
    // description promises an action.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about->iconView())->role(),
              QAccessible::Graphic);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(about->iconView())->text(QAccessible::Name),
              QStringLiteral("DEVEV Icon"));
    pressOn(about->iconView());
    // The pop-up is not merely hidden: none has been created.
    EXPECT_FALSE(about->popover());

    const QString broken = QDir(folder.path()).filePath(QStringLiteral("broken.gif"));
    // Only the signature is written, so the file exists and begins like a GIF but holds no
    // picture.
    writeFileText(broken, QStringLiteral("GIF89a"));
    auto withBroken = make(broken);
    withBroken->togglePopup();
    EXPECT_FALSE(withBroken->popover());
    auto withMissing = make(QDir(folder.path()).filePath(QStringLiteral("missing.gif")));
    withMissing->togglePopup();
    EXPECT_FALSE(withMissing->popover());
}

} // namespace
} // namespace devev::testing
