#include "snake/SnakeGame.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

using State = SnakeGame::State;
using Step = SnakeGame::StepResult;
using Dir = SnakeDirection;

SnakeGame::Random always(std::int64_t answer)
{
    return [answer](std::int64_t) { return answer; };
}

std::vector<SnakeCell> cells(std::initializer_list<SnakeCell> list)
{
    return list;
}

TEST(SnakeGame, ANewGameIsReadyInTheMiddleWithFoodInside)
{
    for (int round = 0; round < 50; ++round) {
        SnakeGame game(20, 20);
        EXPECT_EQ(game.snake(), cells({{10, 10}, {9, 10}, {8, 10}}));
        EXPECT_EQ(game.direction(), Dir::right);
        EXPECT_EQ(game.score(), 0);
        EXPECT_EQ(game.state(), State::ready);
        ASSERT_TRUE(game.food());
        const SnakeCell food = *game.food();
        EXPECT_GE(food.x, 1);
        EXPECT_LE(food.x, 18);
        EXPECT_GE(food.y, 1);
        EXPECT_LE(food.y, 18);
        EXPECT_EQ(std::count(game.snake().begin(), game.snake().end(), food), 0);
    }
    const SnakeGame small(3, 100);
    EXPECT_EQ(small.width(), 5);
    EXPECT_EQ(small.height(), 100);
    EXPECT_EQ(SnakeCell({3, 12}).description(), "(3,12)");
    EXPECT_EQ(snakeStyle(1), SnakeStyle::pixel);
    EXPECT_EQ(snakeStyle(2), std::nullopt);
}

TEST(SnakeGame, FoodIndexIsClampedAndRowMajor)
{
    EXPECT_EQ(*SnakeGame(20, 20, always(0)).food(), (SnakeCell{1, 1}));
    EXPECT_EQ(*SnakeGame(20, 20, always(-7)).food(), (SnakeCell{1, 1}));
    EXPECT_EQ(*SnakeGame(20, 20, always(1'000'000'000)).food(), (SnakeCell{18, 18}));
    EXPECT_EQ(SnakeGame::systemRandom(0), 0);
    for (int i = 0; i < 100; ++i) {
        const auto drawn = SnakeGame::systemRandom(3);
        EXPECT_TRUE(drawn >= 0 && drawn < 3);
    }
}

TEST(SnakeGame, TurnsAreQueuedAtMostTwoAndNeverBackwards)
{
    SnakeGame game(20, 20, always(0));
    EXPECT_FALSE(game.turn(Dir::left));  // the opposite of right
    EXPECT_FALSE(game.turn(Dir::right)); // changes nothing
    EXPECT_TRUE(game.turn(Dir::up));
    EXPECT_FALSE(game.turn(Dir::down)); // the opposite of the queued up
    EXPECT_TRUE(game.turn(Dir::left));
    EXPECT_FALSE(game.turn(Dir::down)); // the queue is full
    EXPECT_EQ(game.pendingTurns(), (std::deque<Dir>{Dir::up, Dir::left}));
    EXPECT_EQ(game.state(), State::ready);
}

TEST(SnakeGame, OnlyAPlayingGameSteps)
{
    SnakeGame game(20, 20, always(0));
    game.turn(Dir::up);
    const auto before = game.snake();
    EXPECT_EQ(game.step(), Step::idle); // ready
    game.start();
    game.togglePause();
    EXPECT_EQ(game.step(), Step::idle); // paused
    EXPECT_EQ(game.snake(), before);
    EXPECT_EQ(game.pendingTurns().size(), 1u);
    game.togglePause();
    EXPECT_EQ(game.state(), State::playing);
    EXPECT_EQ(game.step(), Step::moved);
    EXPECT_EQ(game.snake(), cells({{10, 9}, {10, 10}, {9, 10}}));
}

TEST(SnakeGame, TheWallGivesOneTickOfGrace)
{
    SnakeGame game(5, 5, always(0)); // snake (2,2) (1,2) (0,2), heading right
    game.start();
    EXPECT_EQ(game.step(), Step::moved);
    EXPECT_EQ(game.step(), Step::moved); // head on the last column
    EXPECT_EQ(game.head(), (SnakeCell{4, 2}));
    EXPECT_EQ(game.step(), Step::braced);
    EXPECT_TRUE(game.isBracing());
    EXPECT_EQ(game.head(), (SnakeCell{4, 2}));

    SnakeGame saved = game;
    EXPECT_TRUE(saved.turn(Dir::down));
    EXPECT_EQ(saved.step(), Step::moved);
    EXPECT_EQ(saved.head(), (SnakeCell{4, 3}));
    EXPECT_FALSE(saved.isBracing());

    const auto before = game.snake();
    EXPECT_EQ(game.step(), Step::died);
    EXPECT_EQ(game.state(), State::over);
    EXPECT_FALSE(game.isBracing());
    EXPECT_EQ(game.snake(), before);
    EXPECT_FALSE(game.turn(Dir::up));
    EXPECT_EQ(game.step(), Step::idle);
}

TEST(SnakeGame, TheHeadMayTakeTheCellTheTailLeaves)
{
    // Grow to four cells by eating food placed right in front of the head.
    SnakeGame game(20, 20, always(0));
    game.start();
    // Walk to the food at (1,1): up nine rows, then left nine columns.
    game.turn(Dir::up);
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(game.step(), Step::moved);
    }
    game.turn(Dir::left);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(game.step(), Step::moved);
    }
    EXPECT_EQ(game.step(), Step::ate);
    EXPECT_EQ(game.score(), 10);
    EXPECT_EQ(game.length(), 4);
    ASSERT_TRUE(game.food());
    EXPECT_EQ(std::count(game.snake().begin(), game.snake().end(), *game.food()), 0);

    // Four cells circling a 2 × 2 square: every head enters the cell the tail leaves.
    const Dir circle[] = {Dir::down, Dir::right, Dir::up, Dir::left};
    for (int lap = 0; lap < 3; ++lap) {
        for (Dir d : circle) {
            game.turn(d);
            EXPECT_EQ(game.step(), Step::moved);
        }
    }
    EXPECT_EQ(game.state(), State::playing);
}

// Steps the game once in the given direction (turning first when it differs).
Step go(SnakeGame &game, Dir direction)
{
    if (direction != game.direction()) {
        game.turn(direction);
    }
    return game.step();
}

TEST(SnakeGame, RunningIntoTheBodyDiesAndKeepsTheSnake)
{
    SnakeGame game(20, 20, always(0)); // food always at the first free interior cell
    game.start();
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(go(game, Dir::up), Step::moved);
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(go(game, Dir::left), Step::moved);
    }
    ASSERT_EQ(go(game, Dir::left), Step::ate); // at (1,1); the next food is (5,1)
    ASSERT_EQ(*game.food(), (SnakeCell{5, 1}));
    ASSERT_EQ(go(game, Dir::down), Step::moved);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(go(game, Dir::right), Step::moved);
    }
    ASSERT_EQ(go(game, Dir::up), Step::ate);
    EXPECT_EQ(game.length(), 5);
    ASSERT_EQ(go(game, Dir::left), Step::moved);
    const auto before = game.snake();
    EXPECT_EQ(before, cells({{4, 1}, {5, 1}, {5, 2}, {4, 2}, {3, 2}}));
    EXPECT_EQ(go(game, Dir::down), Step::died); // (4,2) is body, not the leaving tail
    EXPECT_EQ(game.state(), State::over);
    EXPECT_EQ(game.snake(), before);
    EXPECT_EQ(game.score(), 20);
}

TEST(SnakeGame, EatingTheLastFreeCellEndsTheRound)
{
    // A 6 × 6 board and a cycle through every cell: along row 0, back and forth over columns
    // 1…5 down to row 5, then up column 0. A snake that follows it eats every food.
    SnakeGame game(6, 6, always(0));
    game.start();
    ASSERT_EQ(go(game, Dir::up), Step::moved); // from (3,3) onto row 2 of the cycle
    const auto along = [](const SnakeCell &head) {
        if (head.x == 0) {
            return head.y == 0 ? Dir::right : Dir::up;
        }
        if (head.y == 0 || head.y % 2 == 0) {
            return head.x < 5 ? Dir::right : Dir::down;
        }
        if (head.x > 1) {
            return Dir::left;
        }
        return head.y == 5 ? Dir::left : Dir::down;
    };
    int eaten = 0;
    Step last = Step::moved;
    for (int steps = 0; steps < 10'000 && game.state() == State::playing; ++steps) {
        last = go(game, along(game.head()));
        ASSERT_NE(last, Step::died) << game.head().description();
        ASSERT_NE(last, Step::braced) << game.head().description();
        eaten += last == Step::ate ? 1 : 0;
    }
    EXPECT_EQ(game.state(), State::over);
    EXPECT_EQ(last, Step::ate);
    EXPECT_FALSE(game.food());
    EXPECT_EQ(game.length(), 36);
    EXPECT_EQ(eaten, 33);
    EXPECT_EQ(game.score(), 330);

    game.start(); // over: a fresh round that plays at once
    EXPECT_EQ(game.state(), State::playing);
    EXPECT_EQ(game.length(), 3);
    EXPECT_EQ(game.score(), 0);
}

TEST(SnakeGame, SpeedGrowsWithLengthUpToTheLimit)
{
    const std::tuple<std::int64_t, bool, double> rows[] = {
        {3, false, 7.0},    {1, false, 7.0}, {4, false, 7.25}, {11, false, 9.0}, {35, false, 15.0},
        {100, false, 15.0}, {3, true, 5.0},  {4, true, 5.25},  {43, true, 15.0},
    };
    for (const auto &[length, reduce, speed] : rows) {
        EXPECT_DOUBLE_EQ(SnakeGame::movesPerSecond(length, reduce), speed) << length;
    }
}

} // namespace
} // namespace devev::testing
