#pragma once

#include "about/AnimatedImageView.h"
#include "about/FrameTimer.h"
#include "update/UpdateState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace devev {

struct BundleInfo;
class ClickableImageView;
class StatusButton;

// The About window: the icon, which plays its animation once at every showing (or the user's own
// "about.gif" from the data folder), the name, the version, a line about updates and the credit.
// A click on the icon opens a pop-up with the bundled click GIF. Created once and kept, so its
// counters add up over showings.
class AboutWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int iconSize = 96;
    static constexpr int popupWidth = 240;

    // The running version as the application declares it; either part may be missing.
    struct Version
    {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        // A bundle's "CFBundleShortVersionString" and "CFBundleVersion" texts, each missing when
        // the bundle lacks it or does not hold it as text.
        static Version fromBundle(const BundleInfo &bundle);
        // The version of the application folder this process runs from.
        static Version running();
    };

    AboutWindowController(std::optional<QString> dataDirectory, std::optional<QString> clickGIF,
                          Version version = Version::running(),
                          std::unique_ptr<FrameTimer> timer = std::make_unique<QtFrameTimer>(),
                          QObject *parent = nullptr);
    ~AboutWindowController() override;

    // The bundled "AboutClick.gif": beside the executable, or in ../Resources from it.
    static std::optional<QString> defaultClickGIF();
    // "Version " and the short version ("dev" without one), then " (" the build ")" when known.
    static QString versionString(const Version &version);
    static QString credit();

    QWidget *window() const { return window_.get(); }
    ClickableImageView *iconView() const { return iconView_; }
    StatusButton *updateLine() const { return updateLine_; }
    QWidget *popover() const { return popover_; }
    AnimatedImageView *popupView() const { return popupView_; }
    const std::optional<QString> &clickGIF() const { return clickGIF_; }
    const QImage &staticIcon() const { return staticIcon_; }
    const std::vector<QImage> &cachedFrames() const { return cachedFrames_; }
    const QString &updateLineText() const { return updateLineText_; }
    bool isAnimating() const { return isAnimating_; }
    int playCount() const { return playCount_; }
    int framesShown() const { return framesShown_; }
    // The icon view shows the very static icon (not merely equal pixels).
    bool isShowingStaticIcon() const;
    bool isPopupShown() const;

    // Centres the window, shows it in front and plays the icon once (unless motion is reduced).
    void show();
    void setUpdateState(const UpdateState &state);
    void playOnce(bool reduceMotion);
    void stop();
    void togglePopup();
    void close();

    std::function<void()> onUpdateClick;
    // The desktop's wish for less motion, read at every showing; off unless set.
    std::function<bool()> reduceMotion = [] { return false; };
    // The window's device pixel ratio, read at every run to choose the frames' pixel size.
    std::function<double()> backingScaleFactor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const Version &version);
    void relayout();
    void showFrame(std::size_t index);
    void windowWillClose();
    void closePopover();

    std::optional<QString> dataDirectory_;
    std::optional<QString> clickGIF_;
    std::unique_ptr<FrameTimer> timer_;
    std::unique_ptr<QWidget> window_;
    ClickableImageView *iconView_ = nullptr;
    StatusButton *updateLine_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    QSpacerItem *updateLineSpace_ = nullptr;
    QPointer<QWidget> popover_;
    QPointer<AnimatedImageView> popupView_;
    QImage staticIcon_;
    std::vector<QImage> cachedFrames_;
    // The run in progress: its frames and how long each stays.
    std::vector<QImage> runFrames_;
    std::vector<double> runDelays_;
    QString updateLineText_;
    // The running version as offers are compared with it.
    std::string runningVersion_;
    bool isAnimating_ = false;
    int playCount_ = 0;
    int framesShown_ = 0;
};

} // namespace devev
