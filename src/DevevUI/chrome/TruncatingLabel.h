#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>

namespace devev {

// A one-line label that ends in "…" when its text does not fit its width; the whole text is then
// its tooltip. A text may end in a part that is never cut (an instruction the reader must see):
// what comes before it is shortened instead. Its text and its tooltip (set or the whole text) are
// plain text, the tooltip a paragraph that wraps.
class TruncatingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TruncatingLabel(QWidget *parent = nullptr);

    void setTextColor(const QColor &color);
    const QColor &textColor() const { return color_; }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    // The end of the text that stays whole however narrow the label; empty for none. It counts
    // only while the text ends with it.
    void setWholeEnding(const QString &ending);
    const QString &wholeEnding() const { return wholeEnding_; }

    // Names within the text (sheets, folders) that lose their middle, down to a few characters
    // each, before the text is cut at its end: the reader still tells one name from another by its
    // beginning and its end. They are looked for in order; empty for none.
    void setShortenableNames(const QStringList &names);
    const QStringList &shortenableNames() const { return names_; }

    // The text as it fits the label's width, and whether it had to be cut.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The text with its names shortened until it fits the width, or down to a few characters each.
    QString withShortenedNames(double room) const;

    QColor color_;
    QString wholeEnding_;
    QStringList names_;
};

} // namespace devev
