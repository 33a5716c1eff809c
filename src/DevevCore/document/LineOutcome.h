#pragma once

#include "parser/HighlightList.h"
#include "parser/Role.h"
#include "parser/Token.h"
#include "values/Value.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devev {

// An error line's message, or none: the room of a pointer on the many lines without one (a long
// sheet keeps an outcome a line). Read as a std::optional<std::string>.
class OutcomeMessage
{
public:
    OutcomeMessage() = default;
    explicit OutcomeMessage(std::string text)
        : text_(std::make_unique<std::string>(std::move(text)))
    { }
    OutcomeMessage(const OutcomeMessage &other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr)
    { }
    OutcomeMessage(OutcomeMessage &&) noexcept = default;
    OutcomeMessage &operator=(const OutcomeMessage &other)
    {
        if (this != &other)
            text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    OutcomeMessage &operator=(OutcomeMessage &&) noexcept = default;
    OutcomeMessage &operator=(std::string text)
    {
        text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string &operator*() const { return *text_; }
    const std::string *operator->() const { return text_.get(); }
    std::string value_or(std::string fallback) const
    {
        return text_ ? *text_ : std::move(fallback);
    }
    void reset() { text_.reset(); }

    friend bool operator==(const OutcomeMessage &a, const OutcomeMessage &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OutcomeMessage &a, std::string_view b)
    {
        return a.has_value() && *a == b;
    }

private:
    std::unique_ptr<std::string> text_;
};

// A range within a line or none, in the room of a highlight's range: a negative length stands for
// none (a long sheet keeps an outcome a line). Read as a std::optional<TextRange>.
class OptionalRange
{
public:
    OptionalRange() = default;
    OptionalRange(std::nullopt_t) { }
    OptionalRange(TextRange range)
        : range_(range)
    { }
    OptionalRange &operator=(TextRange range)
    {
        range_ = range;
        return *this;
    }
    OptionalRange &operator=(std::nullopt_t)
    {
        range_ = none();
        return *this;
    }

    bool has_value() const { return range_.length >= 0; }
    explicit operator bool() const { return has_value(); }
    TextRange operator*() const { return {range_.location, range_.length}; }
    const HighlightRange *operator->() const { return &range_; }
    void reset() { range_ = none(); }

    friend bool operator==(const OptionalRange &a, const OptionalRange &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalRange &a, const TextRange &b)
    {
        return a.has_value() && *a == b;
    }

private:
    static HighlightRange none() { return HighlightRange{0, -1}; }

    HighlightRange range_ = none();
};

// A line's range in 32 bits a count, as its label's and its highlights' are kept: a long sheet
// keeps an outcome a line. No text the window evaluates comes near 2^31 UTF-16 units: its
// document counts positions in `int`, and a sheet's file is read whole only up to 10 MiB (a
// larger one opens read-only with its first 2 MiB). Reads as a TextRange.
struct LineRange
{
    std::int32_t location = 0;
    std::int32_t length = 0;

    LineRange() = default;
    LineRange(const TextRange &range)
        : location(static_cast<std::int32_t>(range.location))
        , length(static_cast<std::int32_t>(range.length))
    {
        assert(location == range.location && length == range.length);
    }
    operator TextRange() const { return TextRange{location, length}; }

    std::int64_t end() const { return std::int64_t{location} + length; }
    friend bool operator==(const LineRange &, const LineRange &) = default;
    friend bool operator==(const LineRange &a, const TextRange &b) { return TextRange(a) == b; }
};

// What one line of a sheet came to: its kind, its answer or error, and where its parts lie. All
// ranges are UTF-16 ranges from the start of the sheet text.
struct LineOutcome
{
    enum class Kind : std::uint8_t { blank, heading, comment, text, value, error };

    // Present exactly on `value` lines.
    OptionalValue value;
    // Present on `error` lines.
    OutcomeMessage message;
    // Syntax roles of stretches of the line: the label first, then in token order.
    HighlightList highlights;
    // The line's characters, without its line feed.
    LineRange range;
    // The kind and the flags after the 4-byte ranges, packed together: a long sheet keeps an
    // outcome a line.
    Kind kind = Kind::blank;
    // On `error` lines: the line merely ends too early, so the error can wait while it is typed.
    bool incomplete = false;
    // A "Total", "Average", "Median" or "Count" row, whether it succeeded or failed.
    bool isSummary = false;
    // The line named a value or defined a unit, and has a value.
    bool isAssignment = false;

    bool isValue() const { return kind == Kind::value; }

    // The leading "Label:" with the spaces after its colon, or none.
    OptionalRange labelRange() const
    {
        return labelLength_ < 0 ? OptionalRange()
                                : OptionalRange(TextRange{range.location, labelLength_});
    }
    void setLabelLength(std::int64_t length)
    {
        assert(length >= 0 && length <= range.length);
        labelLength_ = static_cast<std::int32_t>(length);
    }

private:
    // A label always starts its line, so only its length is kept (negative for none): the label
    // moves with the line's range.
    std::int32_t labelLength_ = -1;
};

// A sheet keeps an outcome for each of its lines (some 710,000 in a 10 MiB sheet) inside the
// evaluator's record of the line, which adds 24 bytes to it: at 96 bytes, that record takes a
// 128-byte block of the allocator, not a 144-byte one.
static_assert(sizeof(LineOutcome) <= 96, "a long sheet keeps an outcome a line");

} // namespace devev
