/*
 * Turns a JSON value into text by walking it recursively, with one writer holding the layout and
 * the growing output. Depth is passed down from 0 at the top and serves both the indentation and
 * the nesting limit. A value that cannot be written stops the whole walk, and the partial text is
 * then thrown away. Dropping unwritable members runs the same walk on each member, so both agree
 * on what can be written.
 */
#include "platform/SortedJson.h"

#include "support/JsonText.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace devev::platform {

namespace {

// Bounds the recursion, and so the stack used. The top value is depth 0, so a value at depth 512
// is still written and one at 513 fails.
constexpr int maximumDepth = 512;

bool appendReal(std::string &out, double value)
{
    if (!std::isfinite(value))
        return false;
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the exponent form and comes out as "0". 0.0001 itself stays fixed, while
    // 0.00001 becomes "1e-05".
    const bool exponentForm = magnitude > 0x1.0p54 || (magnitude != 0 && magnitude < 1e-4);
    const auto format = exponentForm ? std::chars_format::scientific : std::chars_format::fixed;
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // whatever the locale. The limits on the fixed form keep it well within the buffer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    if (error != std::errc())
        return false;
    out.append(buffer, end);
    return true;
}

template<class Integer>
void appendInteger(std::string &out, Integer value)
{
    char buffer[32];
    // A 64-bit integer needs at most 20 characters, so this cannot run out of room.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

class Writer
{
public:
    explicit Writer(JsonLayout layout)
        : pretty_(layout == JsonLayout::pretty)
    { }

    bool write(const nlohmann::json &value, int depth)
    {
        if (depth > maximumDepth)
            return false;
        switch (value.type()) {
        case nlohmann::json::value_t::null:
            out_ += "null";
            return true;
        case nlohmann::json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return true;
        case nlohmann::json::value_t::number_integer:
            appendInteger(out_, value.get<std::int64_t>());
            return true;
        // Kept apart from the signed case so that values above the signed 64-bit maximum keep
        // their value.
        case nlohmann::json::value_t::number_unsigned:
            appendInteger(out_, value.get<std::uint64_t>());
            return true;
        case nlohmann::json::value_t::number_float:
            return appendReal(out_, value.get<double>());
        case nlohmann::json::value_t::string:
            json::appendQuoted(out_, value.get_ref<const std::string &>(), json::Slash::escaped);
            return true;
        case nlohmann::json::value_t::array:
            return writeArray(value, depth);
        case nlohmann::json::value_t::object:
            return writeObject(value, depth);
        default:
            return false; // binary values have no JSON form
        }
    }

    std::string take() { return std::move(out_); }

private:
    void beginContainer(char open)
    {
        out_ += open;
        if (pretty_)
            out_ += '\n';
    }

    // Before a member or element at the given depth.
    void separate(bool first, int depth)
    {
        if (!first)
            out_ += pretty_ ? ",\n" : ",";
        if (pretty_)
            out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void endContainer(char close, int depth)
    {
        // The line break is added even when nothing was written, so an empty array at the top
        // level becomes "[", an empty line and "]".
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
        out_ += close;
    }

    bool writeArray(const nlohmann::json &array, int depth)
    {
        beginContainer('[');
        bool first = true;
        for (const auto &element : array) {
            separate(first, depth + 1);
            first = false;
            if (!write(element, depth + 1))
                return false;
        }
        endContainer(']', depth);
        return true;
    }

    // nlohmann keeps object members in a std::map, so they come out in byte order of their keys.
    bool writeObject(const nlohmann::json &object, int depth)
    {
        beginContainer('{');
        bool first = true;
        for (const auto &[key, member] : object.items()) {
            separate(first, depth + 1);
            first = false;
            json::appendQuoted(out_, key, json::Slash::escaped);
            out_ += pretty_ ? " : " : ":";
            if (!write(member, depth + 1))
                return false;
        }
        endContainer('}', depth);
        return true;
    }

    bool pretty_;
    std::string out_;
};

} // namespace

std::optional<std::string> writeSortedJson(const nlohmann::json &value, JsonLayout layout)
{
    Writer writer(layout);
    if (!writer.write(value, 0))
        return std::nullopt;
    return writer.take();
}

bool appendSortedJsonReal(std::string &out, double value)
{
    return appendReal(out, value);
}

bool dropUnwritableMembers(nlohmann::json &object)
{
    if (!object.is_object())
        return false;
    // Keys are gathered first because erasing during the loop would invalidate its iterator.
    std::vector<std::string> unwritable;
    for (const auto &[key, member] : object.items()) {
        // A member is written one level inside its object.
        Writer writer(JsonLayout::compact);
        // One bad value deep inside costs the whole member: in {"a": 1, "b": [1, infinity]} all of
        // "b" goes and "a" stays.
        if (!writer.write(member, 1))
            unwritable.push_back(key);
    }
    for (const std::string &key : unwritable)
        object.erase(key);
    return !unwritable.empty();
}

} // namespace devev::platform
