#pragma once

#include <QColor>
#include <QLabel>

namespace devev {

// A one-line label that ends in "…" when its text does not fit its width.
class TruncatingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TruncatingLabel(QWidget *parent = nullptr);

    void setTextColor(const QColor &color);
    const QColor &textColor() const { return color_; }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

} // namespace devev
