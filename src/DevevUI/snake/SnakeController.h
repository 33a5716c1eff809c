#pragma once

#include "snake/SnakeGame.h"
#include "snake/SnakeOverlayView.h"

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QKeyEvent;

namespace devev {

class Preferences;

// Runs the hidden Snake game over a window: lays the overlay over the window's content, steps the
// game on a timer whose speed follows the snake's length, turns keys into moves, pauses or closes
// when the window or the application loses attention, keeps the best score in the preferences and
// gives the focus back when the game closes. Main thread only.
class SnakeController : public QObject
{
    Q_OBJECT

public:
    static constexpr int newBestFlashMilliseconds = 1600;
    static constexpr int boardCells = 20;
    static QString accessibilityText();

    explicit SnakeController(std::shared_ptr<Preferences> prefs, QObject *parent = nullptr);
    ~SnakeController() override;

    // Covers the window's content with a fresh round; when the game already shows there, only
    // takes the focus back.
    void present(QWidget *window);
    // Answers whether the game consumed the key.
    bool handleKey(QKeyEvent *event);
    void close();

    bool isShowing() const { return isShowing_; }
    const SnakeGame &game() const { return game_; }
    bool isNewBest() const { return isNewBest_; }
    bool isFlashingNewBest() const { return isFlashingNewBest_; }
    Preferences &prefs() const { return *prefs_; }
    SnakeStyle style() const { return SnakeStyle::pixel; }
    SnakeOverlayView *overlay() const { return overlay_; }
    QWidget *hostWindow() const { return hostWindow_; }

    // The step timer: running exactly while the game shows and plays.
    bool isStepping() const { return timer_.isActive(); }
    // The wanted time between steps, in seconds; 0 while not stepping.
    double stepInterval() const { return isStepping() ? stepInterval_ : 0; }

    // Seams: where food goes, and the desktop's wish for less motion (read anew each time).
    SnakeGame::Random random = SnakeGame::systemRandom;
    std::function<bool()> reduceMotion = [] { return false; };

    void steer(SnakeDirection direction);
    void begin();
    void pause();
    void tick();
    void scored();
    void refresh();
    // The end of the "New Best" badge, when its timer runs out.
    void endNewBestFlash();
    const QTimer &flashTimer() const { return flashTimer_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recordBest();
    bool belongsToHost(QObject *object) const;
    QWidget *contentOf(QWidget *window) const;
    // The part of the content the game covers: all of it below a menu bar the window holds.
    QRect coveredArea() const;
    bool isInWindowMenuBar(const QObject *object) const;
    // Lays the overlay over the covered area and the click catcher below its title strip.
    void layoutCover();
    void restoreFocus();

    std::shared_ptr<Preferences> prefs_;
    bool isShowing_ = false;
    SnakeGame game_;
    bool isNewBest_ = false;
    bool isFlashingNewBest_ = false;
    QPointer<QWidget> hostWindow_;
    QPointer<QWidget> content_;
    QPointer<SnakeOverlayView> overlay_;
    QPointer<SnakeClickCatcher> catcher_;
    QPointer<QWidget> previousFocus_;
    QTimer timer_;
    double stepInterval_ = 0;
    QTimer flashTimer_;
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection prefsConnection_;
    std::int64_t bestAtRoundStart_ = 0;
};

} // namespace devev
