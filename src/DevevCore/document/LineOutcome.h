#pragma once

#include "parser/HighlightList.h"
#include "parser/Role.h"
#include "parser/Token.h"
#include "values/Value.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev {

// An error line's message, or none: the room of a pointer on the many lines without one (a long
// sheet keeps an outcome a line), and a single block of the allocator on a line with one, its
// length and then its characters (a std::string would take one block for itself and another for
// its characters: most messages name what they failed on, longer than a string holds within).
// Read as a std::optional of the text.
class OutcomeMessage
{
public:
    OutcomeMessage() = default;
    explicit OutcomeMessage(std::string_view text)
        : block_(make(text))
    { }
    OutcomeMessage(const OutcomeMessage &other)
        : block_(other.block_ ? make(*other) : nullptr)
    { }
    OutcomeMessage(OutcomeMessage &&other) noexcept
        : block_(std::exchange(other.block_, nullptr))
    { }
    ~OutcomeMessage() { release(); }
    OutcomeMessage &operator=(const OutcomeMessage &other)
    {
        if (this != &other)
            *this = other.block_ ? OutcomeMessage(*other) : OutcomeMessage();
        return *this;
    }
    OutcomeMessage &operator=(OutcomeMessage &&other) noexcept
    {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    OutcomeMessage &operator=(std::string_view text)
    {
        // Made before the block it replaces goes: the text may lie in it.
        std::byte *made = make(text);
        release();
        block_ = made;
        return *this;
    }

    bool has_value() const { return block_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    std::string_view operator*() const
    {
        std::uint32_t size = 0;
        std::memcpy(&size, block_, sizeof size);
        return {reinterpret_cast<const char *>(block_ + sizeof size), size};
    }
    // `message->size()` and the like read the text.
    struct Arrow
    {
        std::string_view text;
        const std::string_view *operator->() const { return &text; }
    };
    Arrow operator->() const { return Arrow{**this}; }
    std::string value_or(std::string fallback) const
    {
        return block_ ? std::string(**this) : std::move(fallback);
    }
    void reset() { release(); }

    friend bool operator==(const OutcomeMessage &a, const OutcomeMessage &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OutcomeMessage &a, std::string_view b)
    {
        return a.has_value() && *a == b;
    }

private:
    static std::byte *make(std::string_view text)
    {
        assert(text.size() <= std::numeric_limits<std::uint32_t>::max());
        const auto size = static_cast<std::uint32_t>(text.size());
        auto *block = static_cast<std::byte *>(::operator new(sizeof size + text.size()));
        std::memcpy(block, &size, sizeof size);
        if (!text.empty())
            std::memcpy(block + sizeof size, text.data(), text.size());
        return block;
    }
    void release() noexcept
    {
        if (block_)
            ::operator delete(std::exchange(block_, nullptr));
    }

    // The length, as a std::uint32_t, then the characters; null for no message.
    std::byte *block_ = nullptr;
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
// evaluator's record of the line: every word of it is 5.7 MB of such a sheet.
static_assert(sizeof(LineOutcome) <= 72, "a long sheet keeps an outcome a line");

} // namespace devev
