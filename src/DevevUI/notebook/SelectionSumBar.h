#pragma once

#include <optional>

#include <QString>
#include <QWidget>

namespace devev {

class LimePillButton;

// One statistic of the sum bar: a muted caption ("Sum") and its value in figures of equal width.
// The value is shortened at its end when the bar runs out of room.
class StatField : public QWidget
{
    Q_OBJECT

public:
    explicit StatField(QWidget *parent = nullptr);

    void setStat(const QString &caption, const QString &value);
    const QString &caption() const { return caption_; }
    const QString &value() const { return value_; }
    // What it reads as: the caption, one space, the value.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
    QString value_;
};

// The floating bar at the bottom of the editor that sums the selected answers: "Sum 60",
// "Avg 20", "Count 3" and a lime "Add Sum" button. Hidden until the notebook shows it.
class SelectionSumBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 32;

    explicit SelectionSumBar(QWidget *parent = nullptr);

    StatField *sumField() const { return sumField_; }
    StatField *averageField() const { return averageField_; }
    StatField *countField() const { return countField_; }
    LimePillButton *addButton() const { return addButton_; }

    // Fills the bar and shows it; without a sum it reads "Mixed Units" and offers nothing to add.
    void show(const std::optional<QString> &sum, const std::optional<QString> &average, int count);
    // What assistive technologies read: "Sum 12, Average 4, Count 3".
    const QString &accessibleValue() const { return accessibleValue_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    StatField *sumField_ = nullptr;
    StatField *averageField_ = nullptr;
    StatField *countField_ = nullptr;
    LimePillButton *addButton_ = nullptr;
    QString accessibleValue_;
};

} // namespace devev
