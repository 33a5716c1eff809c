/*
 * Holds the rules of Snake without any drawing or timing: the caller decides when a step happens.
 * The snake is a list of cells with the head first, and turns wait in a short queue from which
 * each step takes at most one. A step moves, eats, braces at a wall or ends the round, and does
 * nothing unless the game is playing. Food is placed on a free cell through a replaceable random
 * function, and the speed is worked out separately from the snake's length.
 */
#include "snake/SnakeGame.h"

#include <algorithm>
#include <random>
#include <unordered_set>

namespace devev {

std::string SnakeCell::description() const
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

std::size_t SnakeCellHash::operator()(const SnakeCell &cell) const noexcept
{
    const std::hash<std::int64_t> hash;
    // Multiplying one part makes the order count: a plain XOR would give (1,2) and (2,1) the same
    // hash.
    return hash(cell.x) ^ (hash(cell.y) * 0x9E3779B97F4A7C15ULL);
}

std::int64_t dx(SnakeDirection direction)
{
    switch (direction) {
    case SnakeDirection::left:
        return -1;
    case SnakeDirection::right:
        return 1;
    default:
        return 0;
    }
}

// Rows count downwards from the top, so up is -1.
std::int64_t dy(SnakeDirection direction)
{
    switch (direction) {
    case SnakeDirection::up:
        return -1;
    case SnakeDirection::down:
        return 1;
    default:
        return 0;
    }
}

SnakeDirection opposite(SnakeDirection direction)
{
    switch (direction) {
    case SnakeDirection::up:
        return SnakeDirection::down;
    case SnakeDirection::down:
        return SnakeDirection::up;
    case SnakeDirection::left:
        return SnakeDirection::right;
    case SnakeDirection::right:
        return SnakeDirection::left;
    }
    return direction;
}

std::optional<SnakeStyle> snakeStyle(int rawValue)
{
    if (rawValue == static_cast<int>(SnakeStyle::rounded)) {
        return SnakeStyle::rounded;
    }
    if (rawValue == static_cast<int>(SnakeStyle::pixel)) {
        return SnakeStyle::pixel;
    }
    return std::nullopt;
}

std::int64_t SnakeGame::systemRandom(std::int64_t n)
{
    // With n = 0 the range below would run from 0 to -1, which the distribution does not allow.
    if (n < 1) {
        return 0;
    }
    static thread_local std::random_device device;
    std::uniform_int_distribution<std::int64_t> uniform(0, n - 1);
    return uniform(device);
}

// Five cells is the least either way: the centre is then 2, and the starting body fills columns 2,
// 1 and 0.
SnakeGame::SnakeGame(std::int64_t width, std::int64_t height, Random random)
    : width_(std::max<std::int64_t>(5, width))
    , height_(std::max<std::int64_t>(5, height))
    , random_(std::make_shared<Random>(std::move(random)))
{
    reset();
}

void SnakeGame::reset()
{
    const std::int64_t cx = width_ / 2;
    const std::int64_t cy = height_ / 2;
    snake_ = {{cx, cy}, {cx - 1, cy}, {cx - 2, cy}};
    direction_ = SnakeDirection::right;
    pendingTurns_.clear();
    score_ = 0;
    state_ = State::ready;
    isBracing_ = false;
    // Comes last, since it needs the new body to know which cells are taken and may itself set the
    // state to over.
    spawnFood();
}

void SnakeGame::spawnFood()
{
    const std::unordered_set<SnakeCell, SnakeCellHash> occupied(snake_.begin(), snake_.end());
    std::vector<SnakeCell> free;
    std::vector<SnakeCell> interior;
    for (std::int64_t y = 0; y < height_; ++y) {
        for (std::int64_t x = 0; x < width_; ++x) {
            const SnakeCell cell{x, y};
            if (occupied.contains(cell)) {
                continue;
            }
            free.push_back(cell);
            if (x >= 1 && x <= width_ - 2 && y >= 1 && y <= height_ - 2) {
                interior.push_back(cell);
            }
        }
    }
    if (free.empty()) {
        food_.reset();
        // The snake fills the board, so the round ends here, although the step that caused it
        // still answers ate.
        state_ = State::over;
        return;
    }
    // Food reaches the outer ring only once the interior is full.
    const std::vector<SnakeCell> &candidates = interior.empty() ? free : interior;
    const auto n = static_cast<std::int64_t>(candidates.size());
    const std::int64_t drawn = (*random_)(n);
    // Clamped, so a replaced random function that answers outside 0 to n - 1 still picks a real
    // cell.
    food_ = candidates[static_cast<std::size_t>(std::clamp<std::int64_t>(drawn, 0, n - 1))];
}

void SnakeGame::start()
{
    // Only a finished round is reset; a ready or paused one keeps its snake and queued turns.
    if (state_ == State::over) {
        reset();
    }
    state_ = State::playing;
}

void SnakeGame::togglePause()
{
    if (state_ == State::playing) {
        state_ = State::paused;
    } else if (state_ == State::paused) {
        state_ = State::playing;
    }
}

bool SnakeGame::turn(SnakeDirection direction)
{
    if (state_ == State::over || pendingTurns_.size() >= maxQueuedTurns) {
        return false;
    }
    // Compares with the last queued turn, not the present heading. Moving right, Up followed by
    // Left is accepted because Left is checked against Up, while Left alone is refused.
    const SnakeDirection reference = pendingTurns_.empty() ? direction_ : pendingTurns_.back();
    if (direction == reference || direction == opposite(reference)) {
        return false;
    }
    pendingTurns_.push_back(direction);
    return true;
}

bool SnakeGame::onBoard(const SnakeCell &cell) const
{
    return cell.x >= 0 && cell.y >= 0 && cell.x < width_ && cell.y < height_;
}

SnakeGame::StepResult SnakeGame::step()
{
    if (state_ != State::playing) {
        return StepResult::idle;
    }
    if (!pendingTurns_.empty()) {
        // One turn a step, so two quick presses bend the snake in two successive cells and it
        // cannot fold back onto itself.
        direction_ = pendingTurns_.front();
        pendingTurns_.pop_front();
    }
    const SnakeCell next{head().x + dx(direction_), head().y + dy(direction_)};
    if (!onBoard(next)) {
        // One tick of grace at the wall: a turn queued before the next tick still saves the snake.
        if (isBracing_) {
            state_ = State::over;
            isBracing_ = false;
            return StepResult::died;
        }
        // On a board 20 wide, a head at x = 19 moving right stays there for this step. The next
        // step ends the round unless a queued turn leads it along the wall.
        isBracing_ = true;
        return StepResult::braced;
    }
    isBracing_ = false;
    const bool eating = food_ && *food_ == next;
    // Without eating, the tail moves away in this same step, so the head may take its cell.
    const auto bodyEnd = eating ? snake_.end() : snake_.end() - 1;
    if (std::find(snake_.begin(), bodyEnd, next) != bodyEnd) {
        state_ = State::over;
        return StepResult::died;
    }
    snake_.insert(snake_.begin(), next);
    if (eating) {
        score_ += pointsPerFood;
        // After the new head is inserted, so food cannot land beneath it.
        spawnFood();
        return StepResult::ate;
    }
    snake_.pop_back();
    return StepResult::moved;
}

double SnakeGame::movesPerSecond(std::int64_t length, bool reduceMotion)
{
    const double base = reduceMotion ? reducedMotionSpeed : baseSpeed;
    // Cells beyond the starting length each add speedStep, until maxSpeed caps the sum.
    const auto extra = static_cast<double>(std::max<std::int64_t>(0, length - startLength));
    return std::min(maxSpeed, base + speedStep * extra);
}

} // namespace devev
