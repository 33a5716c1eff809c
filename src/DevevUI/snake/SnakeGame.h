#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devev {

// One cell of the Snake board: column x from the left edge, row y from the top edge.
struct SnakeCell
{
    std::int64_t x = 0;
    std::int64_t y = 0;

    friend bool operator==(const SnakeCell &, const SnakeCell &) = default;
    // "(10,10)"
    std::string description() const;
};

struct SnakeCellHash
{
    std::size_t operator()(const SnakeCell &cell) const noexcept;
};

enum class SnakeDirection { up, down, left, right };

std::int64_t dx(SnakeDirection direction);
std::int64_t dy(SnakeDirection direction);
SnakeDirection opposite(SnakeDirection direction);

enum class SnakeStyle { rounded = 0, pixel = 1 };
std::optional<SnakeStyle> snakeStyle(int rawValue);

// The rules of the hidden Snake game as one plain value: the board, the snake, the queued turns,
// the food, the score and the state. It has no timer and draws nothing; its owner steps it.
// Copies are independent except for the random source, which they share.
class SnakeGame
{
public:
    enum class State { ready, playing, paused, over };
    enum class StepResult { idle, moved, ate, died, braced };

    // Answers an integer meant to lie in 0…n−1; the game clamps whatever it gets.
    using Random = std::function<std::int64_t(std::int64_t n)>;

    static constexpr std::int64_t pointsPerFood = 10;
    static constexpr std::int64_t startLength = 3;
    static constexpr std::size_t maxQueuedTurns = 2;
    static constexpr double baseSpeed = 7.0;
    static constexpr double reducedMotionSpeed = 5.0;
    static constexpr double speedStep = 0.25;
    static constexpr double maxSpeed = 15.0;

    // Uniform in 0…n−1 from the system's random device; 0 when n is below 1.
    static std::int64_t systemRandom(std::int64_t n);

    // A board of at least 5 × 5, reset and ready with food placed.
    SnakeGame(std::int64_t width, std::int64_t height, Random random = systemRandom);

    void reset();
    void spawnFood();
    void start();
    void togglePause();
    bool turn(SnakeDirection direction);
    StepResult step();

    static double movesPerSecond(std::int64_t length, bool reduceMotion);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::vector<SnakeCell> &snake() const { return snake_; }
    SnakeDirection direction() const { return direction_; }
    const std::deque<SnakeDirection> &pendingTurns() const { return pendingTurns_; }
    const std::optional<SnakeCell> &food() const { return food_; }
    std::int64_t score() const { return score_; }
    State state() const { return state_; }
    bool isBracing() const { return isBracing_; }
    const SnakeCell &head() const { return snake_.front(); }
    std::int64_t length() const { return static_cast<std::int64_t>(snake_.size()); }

    // For the controller, which pauses and resumes without going through the toggle.
    void setState(State state) { state_ = state; }

private:
    bool onBoard(const SnakeCell &cell) const;

    std::int64_t width_;
    std::int64_t height_;
    std::vector<SnakeCell> snake_; // head first
    SnakeDirection direction_ = SnakeDirection::right;
    std::deque<SnakeDirection> pendingTurns_;
    std::optional<SnakeCell> food_;
    std::int64_t score_ = 0;
    State state_ = State::ready;
    bool isBracing_ = false;
    std::shared_ptr<Random> random_;
};

} // namespace devev
