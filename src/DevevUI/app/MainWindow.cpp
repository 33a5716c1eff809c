#include "app/MainWindow.h"

#include "info/DevevInfo.h"
#include "notebook/NotebookController.h"
#include "platform/UserDefaults.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cstdint>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace devev {

namespace {

// The height the title row takes at the top of the content. Window managers here draw their title
// bar outside the content, so the content starts below it and the notebook lays out its own title
// row at the standard height.
constexpr double titleRowHeight = 28;

// The part of the second rectangle (x, y, width, height) that the first covers, in square
// pixels; computed in 64 bits, as a stored frame may hold any integers.
std::int64_t overlap(const QRect &area, std::int64_t x, std::int64_t y, std::int64_t width,
                     std::int64_t height)
{
    const std::int64_t left = std::max<std::int64_t>(x, area.x());
    const std::int64_t right
        = std::min<std::int64_t>(x + width, std::int64_t(area.x()) + area.width());
    const std::int64_t top = std::max<std::int64_t>(y, area.y());
    const std::int64_t bottom
        = std::min<std::int64_t>(y + height, std::int64_t(area.y()) + area.height());
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

// "x y width height" in screen coordinates, fitted to the free area of the screen it lies on most:
// no larger than that area (nor than the window may be), and moved inside it. Nothing for a frame
// on no screen, or one smaller than the window may be. The settings file is outside text: a frame
// of a million pixels square once made every launch crash.
std::optional<QRect> storedFrame(const platform::UserDefaults &defaults, QSize largest)
{
    const auto value = defaults.object(MainWindow::frameKey);
    if (!value || !value->is_string())
        return std::nullopt;
    const QStringList parts = QString::fromStdString(value->get<std::string>())
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    std::int64_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const auto [x, y, width, height] = numbers;
    if (width < MainWindow::minimumSize.width() || height < MainWindow::minimumSize.height())
        return std::nullopt;
    QRect area;
    std::int64_t covered = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        if (const std::int64_t part = overlap(available, x, y, width, height); part > covered) {
            covered = part;
            area = available;
        }
    }
    // A frame left on a screen that is gone is not restored.
    if (covered == 0)
        return std::nullopt;
    const int fittedWidth = static_cast<int>(std::min<std::int64_t>(
        {width, std::max(area.width(), MainWindow::minimumSize.width()), largest.width()}));
    const int fittedHeight = static_cast<int>(std::min<std::int64_t>(
        {height, std::max(area.height(), MainWindow::minimumSize.height()), largest.height()}));
    const auto inside = [](std::int64_t position, int start, int span, int size) {
        return static_cast<int>(std::clamp<std::int64_t>(
            position, start, std::max<std::int64_t>(start, std::int64_t(start) + span - size)));
    };
    return QRect(inside(x, area.x(), area.width(), fittedWidth),
                 inside(y, area.y(), area.height(), fittedHeight), fittedWidth, fittedHeight);
}

class NotebookWindow : public QWidget
{
    Q_OBJECT

public:
    NotebookWindow(NotebookController &content,
                   std::shared_ptr<platform::UserDefaults> frameDefaults)
        : content_(content)
        , frameDefaults_(std::move(frameDefaults))
    {
        setWindowTitle(QString::fromLatin1(DevevInfo::appName));
        QPalette dark = palette();
        dark.setColor(QPalette::Window, Theme::tintBase());
        setPalette(dark);
        setMinimumSize(MainWindow::minimumSize);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content.rootView());
        // A drag or a resize sends many events; the frame is written once it has settled.
        frameTimer_.setSingleShot(true);
        frameTimer_.setInterval(500);
        connect(&frameTimer_, &QTimer::timeout, this, [this] { keepFrame(); });
    }

    void restoreFrame(const QRect &frame)
    {
        setGeometry(frame);
        frameRestored_ = true;
    }

    void setMenuBar(QMenuBar *bar)
    {
        layout()->setMenuBar(bar);
        if (bar->isNativeMenuBar())
            return;
        const int barHeight = bar->sizeHint().height();
        setMinimumHeight(minimumHeight() + barHeight);
        if (!frameRestored_)
            resize(width(), height() + barHeight);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        keepFrame();
        content_.windowWillClose();
        QWidget::closeEvent(event);
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        if (frameDefaults_)
            frameTimer_.start();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (frameDefaults_)
            frameTimer_.start();
    }

private:
    void keepFrame()
    {
        if (!frameDefaults_ || !isVisible())
            return;
        const QRect frame = geometry();
        const std::string text = QStringLiteral("%1 %2 %3 %4")
                                     .arg(frame.x())
                                     .arg(frame.y())
                                     .arg(frame.width())
                                     .arg(frame.height())
                                     .toStdString();
        if (frameDefaults_->object(MainWindow::frameKey) != nlohmann::json(text))
            frameDefaults_->set(text, MainWindow::frameKey);
    }

    NotebookController &content_;
    std::shared_ptr<platform::UserDefaults> frameDefaults_;
    bool frameRestored_ = false;
    QTimer frameTimer_;
};

} // namespace

std::unique_ptr<QWidget> MainWindow::make(NotebookController &content,
                                          std::shared_ptr<platform::UserDefaults> frameDefaults)
{
    const platform::UserDefaults *defaults = frameDefaults.get();
    auto window = std::make_unique<NotebookWindow>(content, std::move(frameDefaults));
    window->resize(defaultSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), defaultSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    if (defaults) {
        if (const auto frame = storedFrame(*defaults, window->maximumSize()))
            window->restoreFrame(*frame);
    }
    content.setTitlebarHeight(titleRowHeight);
    content.textView()->setFocus();
    return window;
}

void MainWindow::setMenuBar(QWidget &window, QMenuBar *bar)
{
    if (auto *notebookWindow = dynamic_cast<NotebookWindow *>(&window))
        notebookWindow->setMenuBar(bar);
}

} // namespace devev

#include "MainWindow.moc"
