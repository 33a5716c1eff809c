#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace devev {

// A borderless text button with the pointing-hand cursor: status lines and links. Its users set
// the title, its font and colour and its alignment.
class StatusButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit StatusButton(QWidget *parent = nullptr);

    void setTitle(const QString &title, const QFont &font, const QColor &color);
    const QColor &titleColor() const { return color_; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
    // The size last worked out, with the text and font it was for: the status line lays itself
    // out after every keystroke that changes the total, asking each button's size more than once.
    mutable QString hintText_;
    mutable QFont hintFont_;
    mutable QSize hint_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

} // namespace devev
