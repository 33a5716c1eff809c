#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace devev {

// A lime dot followed by "Update Available", shown in the status line while an update is offered.
class UpdateNoticeButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double dotSize = 7;
    static const QString &noticeText();

    explicit UpdateNoticeButton(QWidget *parent = nullptr);

    QRectF dotRect() const;
    QRectF labelRect() const;
    QSize sizeHint() const override;
    bool hovering() const { return hovering_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool hovering_ = false;
};

} // namespace devev
