// Statistics over a list of values: sum, average, count, extremes, median, standard deviation,
// greatest common divisor and least common multiple.

#include "parser/LineParser.h"
#include "values/Arith.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace devev {

namespace {

// Euclid's algorithm on the magnitudes; gcd(0, 0) is 0. The callers keep both numbers below
// 9e15 in magnitude, or an lcm that stayed inside 64 bits and is not INT64_MIN, so neither the
// remainder nor the negation can overflow.
std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b)
{
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a < 0 ? -a : a;
}

// The whole numbers of gcd and lcm: plain, whole and below 9e15 in magnitude, each in turn.
Calc<std::vector<std::int64_t>> wholeNumbers(const std::string &name,
                                             const std::vector<Value> &values)
{
    std::vector<std::int64_t> numbers;
    numbers.reserve(values.size());
    for (const auto &value : values) {
        const Quantity &q = *value.quantity();
        const double x = q.value;
        if (!q.unit.isNone() || x != std::round(x) || !(std::fabs(x) < 9e15))
            return fail(name + " needs whole numbers");
        numbers.push_back(static_cast<std::int64_t>(x));
    }
    return numbers;
}

Calc<Value> gcdOrLcm(const std::string &name, const std::vector<Value> &values)
{
    DEVEV_TRY(numbers, wholeNumbers(name, values));
    std::int64_t acc = numbers.front();
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        const std::int64_t m = numbers[i];
        if (name == "gcd") {
            acc = greatestCommonDivisor(acc, m);
            continue;
        }
        const std::int64_t r = greatestCommonDivisor(acc, m);
        if (r == 0) {
            acc = 0;
            continue;
        }
        std::int64_t product = 0;
        if (__builtin_mul_overflow(acc / r, m, &product) || product == INT64_MIN)
            return fail("Result is too large");
        acc = product < 0 ? -product : product;
    }
    return Value(Quantity::number(static_cast<double>(acc)));
}

// The sample standard deviation (divisor n − 1) of two or more numbers.
double sampleDeviation(const std::vector<double> &numbers, double sum)
{
    const double n = static_cast<double>(numbers.size());
    const double mean = sum / n;
    double squares = 0;
    for (double x : numbers)
        squares += (x - mean) * (x - mean);
    return std::sqrt(squares / (n - 1));
}

double median(std::vector<double> numbers)
{
    // A NaN has no place in an order (sorting with it is undefined), and no median either.
    for (double x : numbers) {
        if (std::isnan(x))
            return x;
    }
    std::sort(numbers.begin(), numbers.end());
    const std::size_t middle = numbers.size() / 2;
    if (numbers.size() % 2 == 1)
        return numbers[middle];
    return (numbers[middle - 1] + numbers[middle]) * 0.5;
}

} // namespace

Calc<Value> LineParser::stat(const std::string &name, const std::vector<Value> &values) const
{
    if (values.empty())
        return fail("Nothing to calculate");
    for (const auto &value : values) {
        if (!value.quantity())
            return fail("That needs a number");
    }

    // The common unit is that of the first value with a unit; plain numbers count in it.
    CompoundUnit common;
    for (const auto &value : values) {
        if (!value.quantity()->unit.isNone()) {
            common = value.quantity()->unit;
            break;
        }
    }
    std::vector<double> numbers;
    numbers.reserve(values.size());
    for (const auto &value : values) {
        const Quantity &q = *value.quantity();
        if (!q.unit.isNone() && !common.isNone() && !(q.unit == common)) {
            DEVEV_TRY(converted, Arith::convert(q, common, env_.ctx));
            numbers.push_back(converted.value);
        } else {
            numbers.push_back(q.value);
        }
    }

    double sum = 0;
    for (double x : numbers)
        sum += x;
    const auto result = [&](double number) { return Value(Quantity(number, common)); };

    if (name == "sum")
        return result(sum);
    if (name == "average" || name == "mean" || name == "avg")
        return result(sum / static_cast<double>(numbers.size()));
    if (name == "count")
        return Value(Quantity::number(static_cast<double>(numbers.size())));
    if (name == "max" || name == "min") {
        double best = numbers.front();
        for (double x : numbers) {
            if (name == "max" ? x > best : x < best)
                best = x;
        }
        return result(best);
    }
    if (name == "median")
        return result(median(std::move(numbers)));
    if (name == "stdev") {
        if (numbers.size() < 2)
            return fail("Standard deviation needs two or more values");
        return result(sampleDeviation(numbers, sum));
    }
    if (name == "gcd" || name == "lcm")
        return gcdOrLcm(name, values);
    return fail("Unknown function " + name);
}

} // namespace devev
