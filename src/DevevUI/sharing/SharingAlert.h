#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace devev {

// A question with a bold title, an optional informative text, an optional accessory widget and
// buttons. Its answer is the response of the button pressed: 1000 for the first button added,
// 1001 for the second, 1002 for the third; Escape or closing the window answers 0. The first
// button is the default, so Return presses it. Titles and texts show as plain text: they may
// carry a shared sheet's name and lines.
class SharingAlert : public QDialog
{
    Q_OBJECT

public:
    static constexpr int firstButtonResponse = 1000;

    explicit SharingAlert(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setInformativeText(const QString &text);
    QString informativeText() const;
    void setAccessory(QWidget *accessory);
    QWidget *accessory() const { return accessory_; }

    QPushButton *addButton(const QString &title);
    const QList<QPushButton *> &buttons() const { return buttons_; }
    QStringList buttonTitles() const;

    void setVisible(bool visible) override;

private:
    // The title and the text take the alert's usual width, more for a text line that needs it,
    // but never more than the screen the alert shows on leaves; a line longer than that wraps.
    void fitTextWidth();

    QLabel *title_ = nullptr;
    QLabel *informative_ = nullptr;
    QWidget *accessory_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    QWidget *buttonRow_ = nullptr;
    QList<QPushButton *> buttons_;
};

} // namespace devev
