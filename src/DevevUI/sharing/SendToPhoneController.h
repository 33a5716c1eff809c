#pragma once

#include "platform/Pasteboard.h"
#include "share/ShareLink.h"

#include <memory>

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace devev {

// The panel that shows a sheet's share link as a QR code, so that a phone's camera opens the sheet
// in the companion web app. The link and the code are made once, when the panel is made: later
// edits of the sheet do not change an open panel.
class SendToPhoneController : public QObject
{
    Q_OBJECT

public:
    // The side of the code, in logical pixels.
    static constexpr int side = 220;

    // The panel of the sheet; nothing when the sheet makes no link.
    static std::unique_ptr<SendToPhoneController>
    create(const ShareLink::Sheet &sheet, std::shared_ptr<platform::Pasteboard> pasteboard);
    ~SendToPhoneController() override;

    // With a parent window, the panel opens as a window-modal sheet on it; without, it is centred
    // on the screen and brought to the front.
    void present(QWidget *parent);
    // "Copy Link": the link on the clipboard as plain text; the button then reads "Link Copied".
    void copyLink();
    // "Done" (or Return): the panel closes.
    void done();

    const QString &link() const { return link_; }
    QDialog *panel() const { return panel_; }
    // The code as drawn; a null image when no code could be made.
    const QImage &image() const { return image_; }
    QWidget *imageView() const { return imageView_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *message() const { return message_; }
    QPushButton *copyButton() const { return copyButton_; }
    QPushButton *doneButton() const { return doneButton_; }

    static QString titleText(const QString &name);
    static QString messageText(bool hasImage, qsizetype linkLength);

private:
    SendToPhoneController(QString link, std::shared_ptr<platform::Pasteboard> pasteboard);
    void build(const QString &name);

    QString link_;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
    QImage image_;
    QPointer<QDialog> panel_;
    QWidget *imageView_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *copyButton_ = nullptr;
    QPushButton *doneButton_ = nullptr;
};

} // namespace devev
