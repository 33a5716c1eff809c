#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace devev {

// The small panel above the total button that lists the sheet's totals by unit when they cannot
// be added into one ("Mixed Units"); a click on a total copies it. It floats without taking the
// keyboard, so the user goes on typing while it shows, and closes on a press anywhere outside it
// and its anchor (the anchor toggles it itself): on another window of the application or outside
// the application, which takes the activation from the anchor's window.
class TotalsPopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 150;

    explicit TotalsPopover(QWidget *anchor);
    ~TotalsPopover() override;

    // Replaces the buttons with one per total, in order, and fits the panel to them.
    void fill(const QStringList &totals);
    const QList<QAbstractButton *> &buttons() const { return buttons_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *hintLabel() const { return hint_; }

    // Shows the panel with its bottom edge on the anchor's top edge, centred over it.
    void showAboveAnchor();

signals:
    void totalClicked(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeAboveAnchor();

    QPointer<QWidget> anchor_;
    QLabel *title_ = nullptr;
    QLabel *hint_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
    QList<QAbstractButton *> buttons_;
};

} // namespace devev
