#include "app/MainWindow.h"

#include "info/DevevInfo.h"
#include "notebook/NotebookController.h"
#include "platform/UserDefaults.h"
#include "theme/Theme.h"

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

// "x y width height" in screen coordinates.
std::optional<QRect> storedFrame(const platform::UserDefaults &defaults)
{
    const auto value = defaults.object(MainWindow::frameKey);
    if (!value || !value->is_string())
        return std::nullopt;
    const QStringList parts = QString::fromStdString(value->get<std::string>())
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (frame.width() < MainWindow::minimumSize.width()
        || frame.height() < MainWindow::minimumSize.height())
        return std::nullopt;
    // A frame left on a screen that is gone is not restored.
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            return frame;
    }
    return std::nullopt;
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
        if (const auto frame = storedFrame(*defaults))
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
