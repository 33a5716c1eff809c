/*
 * Adds up a block's rows as they join and answers its sum, mean, median or count. add() extends
 * the running sum_ and lists the contributing rows in amounts_, or records the first failure_,
 * which result() then returns for every kind. The median needs the single amounts, so it fetches
 * them again through the outcomes callback and caches them in the sum's unit.
 */
#include "document/BlockTally.h"

#include "support/Text.h"
#include "values/Arith.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unicode/utf8.h>

namespace devev {

namespace {

// "Can't add length and mass" → "can't add length and mass", to follow "line4: ".
std::string withLowerCaseFirstLetter(const std::string &message)
{
    if (message.empty())
        return message;
    // U8_NEXT moves end past the whole first code point, so a letter of several bytes is lowered
    // in one piece.
    std::int32_t end = 0;
    UChar32 c = 0;
    U8_NEXT(message.data(), end, static_cast<std::int32_t>(message.size()), c);
    const auto first = static_cast<std::size_t>(end);
    return text::toLower(std::string_view(message).substr(0, first)) + message.substr(first);
}

std::string lineName(std::size_t index)
{
    return "line" + std::to_string(index + 1);
}

// Ascending, with NaN after every number, so that the order is total and sorting is safe.
bool ascending(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

} // namespace

void BlockTally::clear()
{
    rows_.clear();
    failure_.reset();
    sum_.reset();
    amounts_.clear();
    numbers_.clear();
    numbersUnit_.reset();
}

void BlockTally::add(std::size_t index, const LineOutcome &row, const EvalContext &context)
{
    // Recorded before any check, so that rows() also lists failing and skipped rows.
    rows_.push_back(index);
    if (failure_)
        return;
    if (row.kind == LineOutcome::Kind::error) {
        failure_ = CalcError(lineName(index) + " has an error");
        return;
    }
    // A row without a value is passed over: it enters neither the sum nor the count the mean
    // divides by.
    if (row.kind != LineOutcome::Kind::value || !row.value)
        return;
    switch (row.value->kind()) {
    case Value::Case::quantity:
        break;
    case Value::Case::boolean:
    case Value::Case::text:
        failure_ = CalcError("Can't total true/false or text (" + lineName(index) + ")");
        return;
    case Value::Case::date:
    case Value::Case::clock:
    case Value::Case::dateTime:
    case Value::Case::zoned:
        failure_ = CalcError("Can't total dates or times (" + lineName(index) + ")");
        return;
    }
    const Quantity &amount = *row.value->quantity();
    if (!sum_) {
        sum_ = amount;
    } else {
        auto added = Arith::add(*sum_, amount, context, false);
        if (!added) {
            failure_ = CalcError(lineName(index) + ": "
                                 + withLowerCaseFirstLetter(added.error().message));
            return;
        }
        sum_ = std::move(*added);
    }
    // Reached only once the amount is in sum_, so a non-empty amounts_ means sum_ is set; result()
    // and median() rely on it.
    amounts_.push_back(index);
}

Calc<Quantity> BlockTally::result(SummaryKind kind, const OutcomeAt &outcomes,
                                  const EvalContext &context) const
{
    if (failure_)
        return fail(*failure_);
    if (kind == SummaryKind::count)
        return Quantity::number(static_cast<double>(amounts_.size()));
    // Without amounts sum_ is unset and the mean would divide by zero.
    if (amounts_.empty())
        return Quantity::number(0);
    switch (kind) {
    case SummaryKind::sum:
        return Quantity(sum_->value, sum_->unit);
    case SummaryKind::mean:
        return Quantity(sum_->value / static_cast<double>(amounts_.size()), sum_->unit);
    case SummaryKind::median:
    case SummaryKind::count:
        break;
    }
    auto middle = median(outcomes, context);
    if (!middle)
        return middle.failure();
    return Quantity(*middle, sum_->unit);
}

Calc<double> BlockTally::median(const OutcomeAt &outcomes, const EvalContext &context) const
{
    // Every amount in the sum's unit, the plain numbers taken as numbers of it.
    if (!numbersUnit_ || !(*numbersUnit_ == sum_->unit)) {
        numbers_.clear();
        numbersUnit_ = sum_->unit;
    }
    // numbers_[i] belongs to amounts_[i], so its size is the next amount to read: with 3 cached
    // and 5 amounts, only the last two are converted.
    while (numbers_.size() < amounts_.size()) {
        const Quantity &amount = *outcomes(amounts_[numbers_.size()]).value->quantity();
        if (amount.unit.isNone() || amount.unit == sum_->unit) {
            numbers_.push_back(amount.value);
            continue;
        }
        auto converted = Arith::convert(amount, sum_->unit, context);
        if (!converted)
            return fail(converted.error().message);
        numbers_.push_back(converted->value);
    }
    // The middle of the sorted numbers, or the mean of the two middle ones.
    std::vector<double> sorted = numbers_;
    const std::size_t half = sorted.size() / 2;
    // Works on the copy, as reordering numbers_ would break its match with amounts_. For 40, 10,
    // 30, 20 half is 2 and upper is 30.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(half),
                     sorted.end(), ascending);
    const double upper = sorted[half];
    if (sorted.size() % 2 == 1)
        return upper;
    // The elements before half are no greater than upper but unsorted, so their largest is the
    // other middle one: 20 in the example, giving 25.
    const double lower = *std::max_element(
        sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(half), ascending);
    return (lower + upper) / 2;
}

} // namespace devev
