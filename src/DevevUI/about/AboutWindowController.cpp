/*
 * Builds the About window once and drives what changes in it: the icon's animation, the update
 * line and the pop-up with the click GIF. Each showing starts a run in playOnce(), which fills
 * runFrames_ and runDelays_; showFrame() then steps through them by timer until stop() puts the
 * static icon back. The update line changes the window's height, so setUpdateState() ends in a new
 * layout. Closing reaches this class through an event filter on the window, which ends the run and
 * the pop-up.
 */
#include "about/AboutWindowController.h"

#include "about/AboutAnimation.h"
#include "about/AnimatedImageView.h"
#include "about/ClickableImageView.h"
#include "about/GifCodec.h"
#include "chrome/StatusButton.h"
#include "chrome/WindowDrag.h"
#include "info/DevevInfo.h"
#include "theme/Theme.h"
#include "update/AppVersion.h"
#include "update/BundleInfo.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWindow>

namespace devev {
namespace {

constexpr int windowWidth = 300;
constexpr int updateLineGap = 6;

// A file the application ships: beside the executable, or in ../Resources from it.
std::optional<QString> bundleResource(const QString &name)
{
    const QDir home(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         {home.filePath(name), home.filePath(QStringLiteral("../Resources/") + name)}) {
        // The first match wins, so a file beside the executable is preferred to one in Resources;
        // a folder of that name does not count.
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

// Drawn at its own pixel size into the icon's 96 points.
QImage atIconSize(QImage image)
{
    // An image 192 pixels wide gets ratio 2 and so measures 96 points. A null image passes through
    // unchanged.
    if (!image.isNull() && image.width() > 0)
        image.setDevicePixelRatio(double(image.width()) / AboutWindowController::iconSize);
    return image;
}

// The parent owns the label. A null colour keeps the palette's own text colour, and plain text
// format keeps markup in the text from being interpreted.
QLabel *label(const QString &text, const QFont &font, const QColor *colour, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    out->setFont(font);
    out->setAlignment(Qt::AlignHCenter);
    if (colour) {
        QPalette colours = out->palette();
        colours.setColor(QPalette::WindowText, *colour);
        out->setPalette(colours);
    }
    return out;
}

} // namespace

AboutWindowController::Version AboutWindowController::Version::fromBundle(const BundleInfo &bundle)
{
    const auto text = [&bundle](const char *key) -> std::optional<QString> {
        if (auto value = bundle.text(key))
            return QString::fromStdString(*value);
        return std::nullopt;
    };
    return {text("CFBundleShortVersionString"), text("CFBundleVersion")};
}

AboutWindowController::Version AboutWindowController::Version::running()
{
    return fromBundle(BundleInfo::running());
}

// The static icon must be ready before build(), which hands it to the icon view. A missing short
// version becomes "dev" for comparing offers, as it does in the displayed text.
AboutWindowController::AboutWindowController(std::optional<QString> dataDirectory,
                                             std::optional<QString> clickGIF, Version version,
                                             std::unique_ptr<FrameTimer> timer, QObject *parent)
    : QObject(parent)
    , dataDirectory_(std::move(dataDirectory))
    , clickGIF_(std::move(clickGIF))
    , timer_(std::move(timer))
{
    const auto iconFile = bundleResource(QStringLiteral("AppIcon.png"));
    staticIcon_ = iconFile ? QImage(*iconFile) : QImage();
    // Covers both a missing file and one that does not load as an image.
    if (staticIcon_.isNull())
        staticIcon_ = AboutAnimation::iconImage(256);
    staticIcon_ = atIconSize(staticIcon_);
    runningVersion_ = version.shortVersion.value_or(QStringLiteral("dev")).toStdString();
    build(version);
}

AboutWindowController::~AboutWindowController()
{
    // A pending timer callback uses this object and its icon view, so it is stopped before the
    // members go. The filter is removed so that events sent while the window is destroyed do not
    // reach a controller that is itself being torn down.
    timer_->stop();
    if (window_)
        window_->removeEventFilter(this);
}

std::optional<QString> AboutWindowController::defaultClickGIF()
{
    return bundleResource(QStringLiteral("AboutClick.gif"));
}

QString AboutWindowController::versionString(const Version &version)
{
    QString text
        = QStringLiteral("Version ") + version.shortVersion.value_or(QStringLiteral("dev"));
    // A build is shown even without a short version: build 42 alone gives "Version dev (42)".
    if (version.build)
        text += QStringLiteral(" (") + *version.build + QLatin1Char(')');
    return text;
}

QString AboutWindowController::credit()
{
    return QString::fromUtf8(DevevInfo::credit);
}

void AboutWindowController::build(const Version &version)
{
    // The window has no parent and belongs to window_. The widgets below are its children and are
    // deleted with it, so the class keeps plain pointers to them.
    window_
        = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint
                                                 | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("About ") + QString::fromUtf8(DevevInfo::appName));
    window_->installEventFilter(this);
    // The window moves when its background is dragged.
    WindowDrag::install(window_.get());
    QWidget *content = window_.get();

    iconView_ = new ClickableImageView(content);
    iconView_->setFixedSize(iconSize, iconSize);
    iconView_->setImage(staticIcon_);
    iconView_->setAccessibleName(QStringLiteral("DEVEV Icon"));
    // Without a click GIF, onClick stays empty and the icon is not presented as a button.
    if (clickGIF_) {
        iconView_->setActsAsButton(true);
        iconView_->setAccessibleDescription(QStringLiteral("Click to play a GIF"));
        iconView_->onClick = [this] { togglePopup(); };
    }

    const QColor muted = Theme::muted();
    QLabel *name = label(QString::fromUtf8(DevevInfo::appName), Theme::systemFont(15, QFont::Bold),
                         nullptr, content);
    QLabel *versionLabel = label(versionString(version), Theme::systemFont(11), &muted, content);
    updateLine_ = new StatusButton(content);
    updateLine_->setVisible(false);
    // onUpdateClick is looked up at each click, so it can be set or replaced after construction.
    connect(updateLine_, &StatusButton::clicked, this, [this] {
        if (onUpdateClick)
            onUpdateClick();
    });
    QLabel *creditLabel = label(credit(), Theme::systemFont(11), &muted, content);

    layout_ = new QVBoxLayout(content);
    layout_->setContentsMargins(0, 34, 0, 22);
    layout_->setSpacing(0);
    layout_->addWidget(iconView_, 0, Qt::AlignHCenter);
    layout_->addSpacing(10);
    layout_->addWidget(name, 0, Qt::AlignHCenter);
    layout_->addSpacing(6);
    layout_->addWidget(versionLabel, 0, Qt::AlignHCenter);
    layout_->addSpacing(2);
    layout_->addWidget(updateLine_, 0, Qt::AlignHCenter);
    // The gap below the update line goes with it when it is hidden.
    updateLineSpace_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The layout owns the spacer; the kept pointer serves only to resize it. It starts at height 0
    // because the update line starts hidden.
    layout_->addSpacerItem(updateLineSpace_);
    layout_->addWidget(creditLabel, 0, Qt::AlignHCenter);
    relayout();
}

void AboutWindowController::relayout()
{
    // Resizing a spacer does not tell the layout, so its cached sizes are dropped before the new
    // height is read.
    layout_->invalidate();
    layout_->activate();
    window_->setFixedSize(windowWidth, layout_->sizeHint().height());
}

bool AboutWindowController::isShowingStaticIcon() const
{
    // Copies of a QImage share their data and cache key, so the keys match after
    // setImage(staticIcon_) but not for another image with the same pixels.
    return iconView_->image().cacheKey() == staticIcon_.cacheKey();
}

bool AboutWindowController::isPopupShown() const
{
    // popover_ is a QPointer and turns null when the pop-up is deleted, so the test holds after
    // that too.
    return popover_ && popover_->isVisible();
}

void AboutWindowController::show()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    // An empty reduceMotion function counts as no wish for less motion.
    playOnce(reduceMotion && reduceMotion());
}

// Only an available update and the up-to-date state produce text; every other kind leaves it
// empty, which hides the line and its gap.
void AboutWindowController::setUpdateState(const UpdateState &state)
{
    QColor colour = Theme::muted();
    QString help;
    switch (state.kind()) {
    case UpdateState::Kind::available:
        updateLineText_
            = QStringLiteral("Update Available: ")
              + QString::fromStdString(AppVersion::label(*state.info(), runningVersion_));
        colour = Theme::lime();
        help = QStringLiteral("Opens the update");
        break;
    case UpdateState::Kind::upToDate:
        updateLineText_ = QStringLiteral("You're Up to Date");
        break;
    default:
        updateLineText_.clear();
        break;
    }
    updateLine_->setTitle(updateLineText_, Theme::systemFont(11), colour);
    // The up-to-date line is shown as text only; a click has an effect just for an offer.
    updateLine_->setEnabled(state.is(UpdateState::Kind::available));
    updateLine_->setAccessibleName(updateLineText_);
    updateLine_->setAccessibleDescription(help);
    const bool shown = !updateLineText_.isEmpty();
    updateLine_->setVisible(shown);
    updateLineSpace_->changeSize(0, shown ? updateLineGap : 0, QSizePolicy::Minimum,
                                 QSizePolicy::Fixed);
    // Comes last because the line's text, visibility and gap all affect the window's height.
    relayout();
}

void AboutWindowController::playOnce(bool reduce)
{
    // Ends any earlier run and restores the static icon, which is what stays visible if the method
    // returns early below.
    stop();
    if (reduce)
        return;
    const double scale = backingScaleFactor ? backingScaleFactor() : window_->devicePixelRatioF();
    // A scale of 1.5 gives 144 pixels; a scale below 1 still gives 96.
    const int pixelSize = int(iconSize * std::max(1.0, scale));

    // The user's file is read again at each run, so a change to it shows at the next one. Only the
    // built-in frames are cached.
    if (auto custom = AboutAnimation::customFrames(dataDirectory_)) {
        runFrames_.clear();
        for (QImage &image : custom->images)
            runFrames_.push_back(atIconSize(std::move(image)));
        runDelays_ = std::move(custom->delays);
    } else {
        // The cache holds one pixel size. width() counts device pixels whatever the ratio set on
        // the image, so a window that moves from scale 1 to 2 gets new frames of 192 instead of
        // 96.
        if (cachedFrames_.empty() || cachedFrames_.front().width() != pixelSize) {
            cachedFrames_.clear();
            for (QImage &image : AboutAnimation::frames(pixelSize))
                cachedFrames_.push_back(atIconSize(std::move(image)));
        }
        // Copying the vector is cheap, since QImage copies share their pixels.
        runFrames_ = cachedFrames_;
        runDelays_.assign(runFrames_.size(), AboutAnimation::frameDelay);
    }
    if (runFrames_.empty())
        return;
    // playCount_ adds up over runs, while framesShown_ starts again with each one.
    ++playCount_;
    framesShown_ = 0;
    isAnimating_ = true;
    showFrame(0);
}

// The index must be valid in both runFrames_ and runDelays_. Each callback shows the next frame
// or, after the last one has had its full delay, calls stop(); 48 built-in frames of 0.04 s take
// 1.92 s.
void AboutWindowController::showFrame(std::size_t index)
{
    iconView_->setImage(runFrames_[index]);
    ++framesShown_;
    timer_->start(runDelays_[index], [this, index] {
        if (index + 1 < runFrames_.size())
            showFrame(index + 1);
        else
            stop();
    });
}

void AboutWindowController::stop()
{
    timer_->stop();
    isAnimating_ = false;
    iconView_->setImage(staticIcon_);
}

void AboutWindowController::togglePopup()
{
    if (isPopupShown()) {
        popover_->close();
        return;
    }
    if (!clickGIF_)
        return;
    // The file is decoded at each opening; if that fails or yields no frames, no pop-up appears.
    auto animation = gif::decodeFile(*clickGIF_);
    if (!animation || animation->width <= 0 || animation->frames.empty())
        return;
    // Keeps the proportions at the fixed width: 480 x 270 becomes 240 x 135. The width was checked
    // above because it is the divisor.
    const int height = int(std::lround(double(animation->height) * popupWidth / animation->width));

    // A closed pop-up stays as a hidden child of the window until the next opening replaces it
    // here.
    if (popover_)
        popover_->deleteLater();
    auto *popup = new QWidget(window_.get(), Qt::Popup);
    // A click on the icon that closes the pop-up must not open it again.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    // The decoded animation is moved into the view, so its size has to be read before this point.
    auto *view = new AnimatedImageView(std::move(*animation), popup);
    view->setFixedSize(popupWidth, height);
    view->setAccessibleName(QStringLiteral("Animated GIF"));
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    popover_ = popup;
    popupView_ = view;

    // The middle of the icon's right edge: the pop-up goes 4 points to its right, centred on it
    // vertically.
    const QPoint edge = iconView_->mapToGlobal(QPoint(iconView_->width(), iconView_->height() / 2));
    popup->adjustSize();
    popup->move(edge.x() + 4, edge.y() - height / 2);
    popup->show();
}

void AboutWindowController::closePopover()
{
    if (popover_)
        popover_->close();
}

void AboutWindowController::windowWillClose()
{
    stop();
    closePopover();
}

void AboutWindowController::close()
{
    // The window's close event leads to the same two steps through the event filter; repeating
    // them does no harm.
    stop();
    closePopover();
    window_->close();
}

bool AboutWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_.get())
        return false;
    if (event->type() == QEvent::Close)
        windowWillClose();
    // Returning false lets the window handle the event itself, so the close goes ahead.
    return false;
}

} // namespace devev
