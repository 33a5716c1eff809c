#pragma once

#include <functional>

#include <QLabel>
#include <QTimer>

namespace devev {

// The product name in the middle of the title area. A plain press or drag on it moves the window,
// a right press passes through, and only an Alt-click (or Ctrl-click, which window managers leave
// alone more often) reaches it: that runs onOptionClick. Resting on it shows a hint. While
// onOptionClick is set, assistive technologies find the same thing as its action "Play Snake".
class WordmarkLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int hintDelayMilliseconds = 450;
    static const QString &hintText();
    static const QString &playActionName();

    explicit WordmarkLabel(QWidget *parent = nullptr);

    std::function<void()> onOptionClick;

    bool hovering() const { return hovering_; }
    void hideHint();

    // Whether a press with these modifiers is the option-click.
    static bool isOptionClick(Qt::KeyboardModifiers modifiers);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopWatchingClicks();

    bool hovering_ = false;
    bool watchingClicks_ = false;
    QTimer hintTimer_;
};

} // namespace devev
