/*
 * Builds and shows a dialog with a sheet's link as a QR code, a message that depends on whether a
 * code could be made and how long the link is, and buttons to copy and close. create() makes the
 * link first and builds the widgets only if there is one; present() then shows the finished panel.
 * The code, the message and the copied text all come from the one stored link.
 */
#include "sharing/SendToPhoneController.h"

#include "sharing/QrCode.h"
#include "storage/ShownName.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace devev {

namespace {

constexpr int textWidth = 312;
constexpr double imageCornerRadius = 8;

// The code on its rounded corners, drawn at its own size.
class QrImageView : public QWidget
{
    Q_OBJECT

public:
    QrImageView(QImage image, QWidget *parent)
        : QWidget(parent)
        , image_(std::move(image))
    {
        setFixedSize(SendToPhoneController::side, SendToPhoneController::side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), imageCornerRadius, imageCornerRadius);
        // Rounding cuts into the quiet zone alone: even for the widest code, 177 modules, the
        // margin is 4 × 220 / 185, about 4.8 pixels, and the curve takes about 2.3 at the corner.
        painter.setClipPath(corners);
        painter.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

} // namespace

QString SendToPhoneController::titleText(const QString &name)
{
    // The name may come from any program that wrote the index.
    return QStringLiteral("Scan to Open ") + quotedName(name);
}

QString SendToPhoneController::messageText(bool hasImage, qsizetype linkLength)
{
    // A missing code decides before the length does, since both other texts tell the reader to
    // point a camera at it.
    if (!hasImage) {
        return QStringLiteral("This sheet is too long for a QR code. Copy the link and send it to "
                              "your phone another way, such as in a message.");
    }
    if (linkLength > static_cast<qsizetype>(ShareLink::softLimit)) {
        return QStringLiteral("Point your phone’s camera at the code to open this sheet in the "
                              "DEVEV web app. It’s a long sheet, so hold the phone steady, or "
                              "copy the link instead.");
    }
    return QStringLiteral("Point your phone’s camera at the code to open this sheet in the DEVEV "
                          "web app. The sheet travels inside the link, so nothing is uploaded.");
}

std::unique_ptr<SendToPhoneController>
SendToPhoneController::create(const ShareLink::Sheet &sheet,
                              std::shared_ptr<platform::Pasteboard> pasteboard)
{
    const std::optional<std::string> link = ShareLink::link(sheet);
    if (!link)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SendToPhoneController> controller(
        new SendToPhoneController(QString::fromStdString(*link), std::move(pasteboard)));
    controller->build(sheet.name ? QString::fromStdString(*sheet.name) : QStringLiteral("Sheet"));
    return controller;
}

SendToPhoneController::SendToPhoneController(QString link,
                                             std::shared_ptr<platform::Pasteboard> pasteboard)
    : link_(std::move(link))
    , pasteboard_(std::move(pasteboard))
{
    // These hints ask for a title bar without a close button; Done and Escape close the panel.
    panel_ = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    panel_->setWindowTitle(QStringLiteral("Scan to Open This Sheet"));
}

SendToPhoneController::~SendToPhoneController()
{
    // A parent window given in present() may have deleted the panel already. The QPointer is then
    // null, and deleting null does nothing.
    delete panel_;
}

void SendToPhoneController::build(const QString &name)
{
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    // The dialog follows its content's size and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    title_ = new QLabel(panel_);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::systemFont(15, QFont::DemiBold));
    const QString title = titleText(name);
    // A long title loses its middle, so its start and its end stay visible; screen readers get the
    // whole of it from the accessible name.
    title_->setText(QFontMetrics(title_->font()).elidedText(title, Qt::ElideMiddle, textWidth));
    title_->setAccessibleName(title);
    title_->setMaximumWidth(textWidth);
    title_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title_, 0, Qt::AlignHCenter);

    // Made before the message, whose text depends on the outcome. Without a code, imageView_ stays
    // null and the layout has no gap for it.
    image_ = qrcode::image(link_, side);
    if (!image_.isNull()) {
        imageView_ = new QrImageView(image_, panel_);
        imageView_->setAccessibleName(QStringLiteral("QR Code for ") + name);
        layout->addWidget(imageView_, 0, Qt::AlignHCenter);
    }

    message_ = new QLabel(messageText(!image_.isNull(), link_.size()), panel_);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setFont(Theme::systemFont(12));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, Theme::muted());
    message_->setPalette(palette);
    message_->setFixedWidth(textWidth);
    layout->addWidget(message_, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    copyButton_ = new QPushButton(QStringLiteral("Copy Link"), panel_);
    // Push buttons in a dialog are auto-default unless told otherwise, and this one would then
    // take Return from Done whenever it had the focus.
    copyButton_->setAutoDefault(false);
    doneButton_ = new QPushButton(QStringLiteral("Done"), panel_);
    doneButton_->setDefault(true);
    buttons->addWidget(copyButton_);
    buttons->addWidget(doneButton_);
    layout->addLayout(buttons);
    layout->setAlignment(buttons, Qt::AlignHCenter);
    connect(copyButton_, &QPushButton::clicked, this, &SendToPhoneController::copyLink);
    connect(doneButton_, &QPushButton::clicked, this, &SendToPhoneController::done);

    // The panel is 360 wide (the message and its insets) and as tall as its content: shorter
    // without a code.
    panel_->adjustSize();
}

void SendToPhoneController::present(QWidget *parent)
{
    if (!panel_)
        return;
    if (parent) {
        // Passing the flags again keeps the panel a window of its own; setParent() with the parent
        // alone would embed it in the parent as a plain child.
        panel_->setParent(parent, panel_->windowFlags());
        panel_->setWindowModality(Qt::WindowModal);
        panel_->open();
        return;
    }
    panel_->setWindowModality(Qt::NonModal);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The frame includes the title bar, so the whole window is centred in the area that panels
        // and docks leave free.
        QRect frame = panel_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel_->move(frame.topLeft());
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void SendToPhoneController::copyLink()
{
    if (pasteboard_)
        pasteboard_->writeText(link_);
    copyButton_->setText(QStringLiteral("Link Copied"));
}

void SendToPhoneController::done()
{
    // accept() only hides the dialog. The widgets and the link stay until the controller or the
    // parent window goes.
    if (panel_)
        panel_->accept();
}

} // namespace devev

#include "SendToPhoneController.moc"
