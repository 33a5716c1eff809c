/*
 * Connects the game's rules to a window, a timer and the stored best score. Presenting builds the
 * overlay and click catcher, starts a fresh game and installs an application-wide event filter,
 * which sends the host window's keys to the key handler and watches for reasons to pause or close.
 * Key presses and timer ticks change the game and then call refresh(), the one place that starts,
 * retimes or stops the step timer and updates the overlay. Closing undoes the presentation and can
 * be called repeatedly.
 */
#include "snake/SnakeController.h"

#include "snake/SnakeOverlayView.h"
#include "storage/Preferences.h"

#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

namespace devev {
namespace {

// Ctrl+Q is left to the application, so quitting still works while the game holds the keyboard.
bool isQuitKey(const QKeyEvent *event)
{
    return event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_Q;
}

} // namespace

QString SnakeController::accessibilityText()
{
    return QStringLiteral("Snake game. Arrow keys to steer, Escape to close.");
}

// The game receives a copy of random, so replacing that member later takes effect at the next
// present(), which builds a new game.
SnakeController::SnakeController(std::shared_ptr<Preferences> prefs, QObject *parent)
    : QObject(parent)
    , prefs_(std::move(prefs))
    , game_(boardCells, boardCells, random)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SnakeController::tick);
    flashTimer_.setSingleShot(true);
    connect(&flashTimer_, &QTimer::timeout, this, &SnakeController::endNewBestFlash);
}

SnakeController::~SnakeController()
{
    // The overlay was built with a pointer to this controller, so a game still showing is taken
    // down first.
    close();
}

QWidget *SnakeController::contentOf(QWidget *window) const
{
    // A main window's central widget may be null; present() then shows nothing.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        return main->centralWidget();
    }
    return window;
}

QRect SnakeController::coveredArea() const
{
    QRect area = content_->rect();
    // A menu bar held inside the window is not part of its content: the game covers what lies
    // below it, so the title row starts at the content's own top.
    for (const QMenuBar *bar : content_->findChildren<QMenuBar *>(Qt::FindDirectChildrenOnly)) {
        if (bar->isVisibleTo(content_) && !bar->isNativeMenuBar()) {
            // QRect::bottom() is the last row inside the rectangle: a bar 24 high at 0 ends at 23,
            // so the cover starts at 24.
            area.setTop(std::max(area.top(), bar->geometry().bottom() + 1));
        }
    }
    return area;
}

bool SnakeController::isInWindowMenuBar(const QObject *object) const
{
    return content_ && object != nullptr && object->parent() == content_
           && qobject_cast<const QMenuBar *>(object) != nullptr;
}

void SnakeController::layoutCover()
{
    if (!content_ || !overlay_ || !catcher_) {
        return;
    }
    const QRect area = coveredArea();
    overlay_->setGeometry(area);
    const int strip = static_cast<int>(SnakeOverlayView::titleStripHeight);
    // The catcher leaves the title strip free. A window shorter than the strip gives it height 0,
    // not a negative one.
    catcher_->setGeometry(area.left(), area.top() + strip, area.width(),
                          std::max(0, area.height() - strip));
}

void SnakeController::present(QWidget *window)
{
    if (window == nullptr) {
        return;
    }
    // Any widget inside a window may be passed; its top-level window becomes the host.
    window = window->window();
    if (isShowing_ && overlay_ && hostWindow_ == window) {
        overlay_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (isShowing_) {
        // Showing over another window: that game ends first, with its score recorded and its focus
        // restored.
        close();
    }
    QWidget *content = contentOf(window);
    if (content == nullptr) {
        return;
    }
    hostWindow_ = window;
    content_ = content;
    // Must be read before the overlay takes the focus, or closing would have nothing useful to
    // return to.
    previousFocus_ = window->focusWidget();
    game_ = SnakeGame(boardCells, boardCells, random);
    isNewBest_ = false;
    isFlashingNewBest_ = false;
    bestAtRoundStart_ = prefs_->snakeBest();

    overlay_ = new SnakeOverlayView(this, content);
    catcher_ = new SnakeClickCatcher(overlay_, content);
    layoutCover();
    overlay_->show();
    overlay_->raise();
    catcher_->show();
    // Raised after the overlay, so the catcher lies on top of it.
    catcher_->raise();

    isShowing_ = true;
    overlay_->setFocus(Qt::OtherFocusReason);

    // Keys of the host window, its closing and minimising, and menus opening, are all seen here.
    qApp->installEventFilter(this);
    content->installEventFilter(this);
    stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                               [this](Qt::ApplicationState state) {
                                   // Leaving the application ends the game, whereas losing only
                                   // the window's activation pauses it.
                                   if (state != Qt::ApplicationActive) {
                                       close();
                                   }
                               });
    prefsConnection_ = connect(prefs_.get(), &Preferences::didChange, this, [this] {
        if (overlay_) {
            overlay_->update();
        }
    });
    refresh();
}

// Qt hands a key to the native QWindow first and to a widget after that, so both are recognised. A
// dialog is its own window and therefore keeps its keys.
bool SnakeController::belongsToHost(QObject *object) const
{
    if (!hostWindow_ || object == nullptr) {
        return false;
    }
    if (object->isWidgetType()) {
        return static_cast<QWidget *>(object)->window() == hostWindow_;
    }
    if (auto *window = qobject_cast<QWindow *>(object)) {
        return window == hostWindow_->windowHandle();
    }
    return false;
}

bool SnakeController::eventFilter(QObject *watched, QEvent *event)
{
    if (!isShowing_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!belongsToHost(watched) || isQuitKey(key)) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed, so no shortcut of the window fires: the key comes to the game instead.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            handleKey(key);
        }
        // Presses and releases stop here. A press handled at the QWindow is thus not handled a
        // second time at the focus widget.
        return true;
    }
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Hide:
        if (watched == content_ || isInWindowMenuBar(watched)) {
            layoutCover();
        }
        return false;
    case QEvent::Close:
        if (watched == hostWindow_) {
            close();
        }
        // The event passes on, so the window itself still closes.
        return false;
    case QEvent::WindowStateChange:
        if (watched == hostWindow_ && hostWindow_->isMinimized()) {
            close();
        }
        return false;
    case QEvent::WindowDeactivate:
        if (watched == hostWindow_) {
            pause();
        }
        return false;
    case QEvent::Show:
        if (qobject_cast<QMenu *>(watched) != nullptr) {
            // An opening menu pauses the game, which does not resume by itself when the menu
            // closes.
            pause();
        } else if (isInWindowMenuBar(watched)) {
            layoutCover();
        }
        return false;
    default:
        return false;
    }
}

bool SnakeController::handleKey(QKeyEvent *event)
{
    if (!isShowing_) {
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return true;
    }
    // Every Ctrl combination is swallowed, so Ctrl+A or Ctrl+S does not steer; only Ctrl+W and
    // Ctrl+Period act, and both close the game.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->key() == Qt::Key_W || event->key() == Qt::Key_Period) {
            close();
        }
        return true;
    }
    const QString c = event->text().toLower();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return starts or resumes but never pauses: begin() resets only a finished round, so a
        // paused one continues.
        if (game_.state() != SnakeGame::State::playing) {
            begin();
        }
        refresh();
        return true;
    case Qt::Key_Space:
        switch (game_.state()) {
        case SnakeGame::State::ready:
        case SnakeGame::State::over:
            begin();
            break;
        default:
            game_.togglePause();
            break;
        }
        refresh();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
        steer(SnakeDirection::up);
        return true;
    case Qt::Key_Down:
        steer(SnakeDirection::down);
        return true;
    case Qt::Key_Left:
        steer(SnakeDirection::left);
        return true;
    case Qt::Key_Right:
        steer(SnakeDirection::right);
        return true;
    default:
        break;
    }
    // Letters are matched by the text they type, in lower case, so they also steer with Caps Lock
    // on.
    if (c == QStringLiteral("w")) {
        steer(SnakeDirection::up);
    } else if (c == QStringLiteral("s")) {
        steer(SnakeDirection::down);
    } else if (c == QStringLiteral("a")) {
        steer(SnakeDirection::left);
    } else if (c == QStringLiteral("d")) {
        steer(SnakeDirection::right);
    }
    return true;
}

void SnakeController::steer(SnakeDirection direction)
{
    // A late key press after the crash must not replace the final board with a new round.
    if (game_.state() == SnakeGame::State::over) {
        return;
    }
    // Queued before start(), so the first step already takes the turn. In a fresh game heading
    // right, Left is refused as a reversal, yet the game still starts and moves right.
    game_.turn(direction);
    if (game_.state() != SnakeGame::State::playing) {
        game_.start();
    }
    refresh();
}

void SnakeController::begin()
{
    if (game_.state() == SnakeGame::State::over) {
        // The finished score is stored before the best is read again, so the new round has to beat
        // it too.
        recordBest();
        bestAtRoundStart_ = prefs_->snakeBest();
        isNewBest_ = false;
        isFlashingNewBest_ = false;
    }
    game_.start();
}

void SnakeController::pause()
{
    if (isShowing_ && game_.state() == SnakeGame::State::playing) {
        game_.setState(SnakeGame::State::paused);
        refresh();
    }
}

void SnakeController::tick()
{
    if (game_.step() == SnakeGame::StepResult::ate) {
        scored();
    }
    refresh();
}

void SnakeController::recordBest()
{
    if (game_.score() > prefs_->snakeBest()) {
        // Higher scores are stored as 1,000,000, which also keeps the cast to int in range.
        prefs_->setSnakeBest(static_cast<int>(std::min<std::int64_t>(game_.score(), 1'000'000)));
    }
}

void SnakeController::scored()
{
    // Raises the stored best at once, which is why the badge compares with the best from the
    // round's start. With 50 then and 60 now, the stored best is already 60, but 60 > 50 still
    // earns the badge.
    recordBest();
    // The badge flashes once a round; isNewBest_ stays set for the game over message.
    if (isNewBest_) {
        return;
    }
    // The first round ever played, with no stored best, never shows the badge.
    if (bestAtRoundStart_ <= 0 || game_.score() <= bestAtRoundStart_) {
        return;
    }
    isNewBest_ = true;
    isFlashingNewBest_ = true;
    flashTimer_.start(newBestFlashMilliseconds);
}

void SnakeController::endNewBestFlash()
{
    flashTimer_.stop();
    isFlashingNewBest_ = false;
    if (overlay_) {
        overlay_->update();
    }
}

void SnakeController::refresh()
{
    if (game_.state() == SnakeGame::State::over) {
        recordBest();
        isFlashingNewBest_ = false;
    }
    if (isShowing_ && game_.state() == SnakeGame::State::playing) {
        const double wanted = 1.0 / SnakeGame::movesPerSecond(game_.length(), reduceMotion());
        // Starting a running QTimer begins its wait anew. Since each key press also comes through
        // here, an unconditional start would let quick typing hold the snake back.
        if (!timer_.isActive() || std::abs(stepInterval_ - wanted) > 1e-9) {
            stepInterval_ = wanted;
            // At 8 moves a second, 0.125 seconds becomes 125 milliseconds.
            timer_.start(static_cast<int>(std::lround(wanted * 1000)));
        }
    } else {
        timer_.stop();
    }
    if (overlay_) {
        const std::int64_t best = std::max<std::int64_t>(prefs_->snakeBest(), game_.score());
        overlay_->setAccessibleDescription(
            QStringLiteral("Score %1, Best %2").arg(game_.score()).arg(best));
        overlay_->update();
    }
}

void SnakeController::restoreFocus()
{
    if (!hostWindow_) {
        return;
    }
    QWidget *target = previousFocus_;
    // The old focus widget may have been deleted, which leaves the pointer null, or moved to
    // another window.
    if (target == nullptr || target->window() != hostWindow_) {
        // The window's first focusable widget, as at its opening.
        target = nullptr;
        for (QWidget *w = hostWindow_->nextInFocusChain(); w != nullptr && w != hostWindow_;
             w = w->nextInFocusChain()) {
            if (w->isVisibleTo(hostWindow_) && w->isEnabled()
                && (w->focusPolicy() & Qt::TabFocus) != 0) {
                target = w;
                break;
            }
        }
    }
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void SnakeController::close()
{
    if (!isShowing_) {
        return;
    }
    // Cleared first, because hiding the views and moving the focus send events: a nested close()
    // returns at once and the event filter ignores them.
    isShowing_ = false;
    timer_.stop();
    flashTimer_.stop();
    qApp->removeEventFilter(this);
    if (content_) {
        content_->removeEventFilter(this);
    }
    disconnect(stateConnection_);
    disconnect(prefsConnection_);
    recordBest();
    // Hidden now and deleted later: close() may run inside one of their own event handlers.
    for (QWidget *view : {static_cast<QWidget *>(catcher_), static_cast<QWidget *>(overlay_)}) {
        if (view != nullptr) {
            view->hide();
            view->deleteLater();
        }
    }
    // deleteLater() leaves these pointers set until the views are really gone, so they are cleared
    // by hand.
    catcher_ = nullptr;
    overlay_ = nullptr;
    // Needs hostWindow_ and previousFocus_, so it comes before they are cleared.
    restoreFocus();
    previousFocus_ = nullptr;
    hostWindow_ = nullptr;
    content_ = nullptr;
}

} // namespace devev
