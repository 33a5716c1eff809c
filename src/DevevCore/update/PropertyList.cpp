/*
 * Reads the XML form of a property list into a dictionary and writes that form from a map of
 * texts. parse() makes one pass with a Reader: document() checks the outer elements, dict() pairs
 * keys with values, and skipValue() passes over values that are not strings. The methods share the
 * position at_, which only moves forward. Malformed input yields an empty result that each caller
 * passes up, so nothing has to step back.
 */
#include "update/PropertyList.h"

#include <cstdint>

namespace devev::plist {

namespace {

// A reader over the few XML forms a property list uses: a prolog and doctype, comments, elements
// without attributes (except <plist version=...>), text with the five entities and numeric
// character references.
class Reader
{
public:
    // The reader keeps a view of the XML, so the text must outlive it.
    explicit Reader(std::string_view xml)
        : xml_(xml)
    { }

    std::optional<Dictionary> document()
    {
        skipMisc();
        const auto open = tag();
        if (!open || open->name != "plist" || open->closing || open->empty)
            return std::nullopt;
        skipMisc();
        const auto top = tag();
        if (!top || top->name != "dict" || top->closing)
            return std::nullopt;
        auto dictionary = top->empty ? Dictionary{} : dict();
        if (!dictionary)
            return std::nullopt;
        skipMisc();
        const auto close = tag();
        if (!close || close->name != "plist" || !close->closing)
            return std::nullopt;
        skipMisc();
        // Only white space, comments and the like may follow the closing plist tag; other text
        // makes the whole document fail.
        if (at_ != xml_.size())
            return std::nullopt;
        return dictionary;
    }

private:
    struct Tag
    {
        std::string name;
        bool closing = false;
        bool empty = false;
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipSpace()
    {
        while (at_ < xml_.size() && isSpace(xml_[at_]))
            ++at_;
    }

    // White space, the XML declaration, a doctype and comments.
    void skipMisc()
    {
        while (true) {
            skipSpace();
            std::string_view rest = xml_.substr(at_);
            std::string_view end;
            // The comment form is tested before the plain "<!", because a comment may contain ">"
            // and must run to "-->". A doctype ends at its first ">", so one with declarations in
            // brackets leaves "]>" behind, which tag() refuses.
            if (rest.starts_with("<?"))
                end = "?>";
            else if (rest.starts_with("<!--"))
                end = "-->";
            else if (rest.starts_with("<!"))
                end = ">";
            else
                return;
            const std::size_t found = rest.find(end);
            if (found == std::string_view::npos) {
                at_ = xml_.size();
                return;
            }
            at_ += found + end.size();
        }
    }

    // Expects at_ to stand on "<", so callers skip white space and comments first. The position
    // moves past ">" before the name is checked; a refused tag is therefore not read again.
    std::optional<Tag> tag()
    {
        if (at_ >= xml_.size() || xml_[at_] != '<')
            return std::nullopt;
        const std::size_t end = xml_.find('>', at_);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view inside = xml_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        Tag result;
        if (inside.starts_with('/')) {
            result.closing = true;
            inside.remove_prefix(1);
        }
        if (inside.ends_with('/')) {
            result.empty = true;
            inside.remove_suffix(1);
        }
        const std::size_t nameEnd = inside.find_first_of(" \t\r\n");
        result.name = std::string(inside.substr(0, nameEnd));
        // A tag with a slash at both ends is neither a closing nor an empty element.
        if (result.name.empty() || (result.closing && result.empty))
            return std::nullopt;
        // Attributes are allowed only on <plist>, and ignored there.
        if (nameEnd != std::string_view::npos && result.name != "plist")
            return std::nullopt;
        return result;
    }

    // Character data up to the next tag, with entities and character references decoded.
    std::optional<std::string> text()
    {
        // at_ is left on the "<", where tag() expects it. Text that runs to the end of the input
        // has no closing tag and fails.
        const std::size_t end = xml_.find('<', at_);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view raw = xml_.substr(at_, end - at_);
        at_ = end;
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t semicolon = raw.find(';', i);
            if (semicolon == std::string_view::npos)
                return std::nullopt;
            const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
            if (!appendEntity(out, entity))
                return std::nullopt;
            // The loop's own increment then steps past the semicolon. In "a&amp;b" the ampersand
            // is at 1 and the semicolon at 5, so reading goes on at 6 with "b".
            i = semicolon;
        }
        return out;
    }

    static bool appendEntity(std::string &out, std::string_view entity)
    {
        static constexpr std::pair<std::string_view, char> named[]
            = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto &[name, c] : named) {
            if (entity == name) {
                out += c;
                return true;
            }
        }
        if (!entity.starts_with('#') || entity.size() < 2)
            return false;
        const bool hex = entity[1] == 'x';
        std::string_view digits = entity.substr(hex ? 2 : 1);
        // Eight digits are at most 0xFFFFFFFF in hex and 99999999 in decimal, so `code` cannot
        // overflow its 32 bits below.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t code = 0;
        for (char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        // NUL, values above the Unicode range and surrogate halves are refused, so appendUtf8()
        // gets only code points that have a UTF-8 form.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        appendUtf8(out, code);
        return true;
    }

    // The lead byte tells the length and each further byte carries six bits. For 0xE9: 0xC0 | 3 =
    // 0xC3, then 0x80 | 0x29 = 0xA9. For 0x20AC the bytes are E2 82 AC.
    static void appendUtf8(std::string &out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // After "<name>": the text up to "</name>".
    std::optional<std::string> elementText(const std::string &name)
    {
        auto content = text();
        const auto close = tag();
        // Text must be followed directly by its own closing tag, so a nested element or a comment
        // inside a string or key makes the read fail.
        if (!content || !close || !close->closing || close->name != name)
            return std::nullopt;
        return content;
    }

    // After an opening tag: skips the value to its closing tag; false when malformed.
    bool skipValue(const Tag &open, int depth)
    {
        if (open.empty)
            return true;
        // dict() starts at depth 1 and each level adds one, so malformed or very deep nesting
        // cannot use up the call stack.
        if (depth > 64)
            return false;
        // Anything but a dict or array is taken as plain text, whatever its name. Inside a skipped
        // dict, keys are passed over like other elements, without checking that they pair with
        // values.
        if (open.name != "dict" && open.name != "array")
            return elementText(open.name).has_value();
        while (true) {
            skipMisc();
            const auto next = tag();
            if (!next)
                return false;
            if (next->closing)
                return next->name == open.name;
            if (!skipValue(*next, depth + 1))
                return false;
        }
    }

    // After "<dict>": key and value pairs up to "</dict>".
    std::optional<Dictionary> dict()
    {
        Dictionary result;
        while (true) {
            skipMisc();
            const auto keyTag = tag();
            if (!keyTag)
                return std::nullopt;
            if (keyTag->closing)
                return keyTag->name == "dict" ? std::optional(result) : std::nullopt;
            if (keyTag->name != "key" || keyTag->empty)
                return std::nullopt;
            auto key = elementText("key");
            if (!key)
                return std::nullopt;
            skipMisc();
            const auto valueTag = tag();
            if (!valueTag || valueTag->closing)
                return std::nullopt;
            // Stays empty for a value that is not a string, so the key is still recorded but
            // without text. An empty string element gives an empty text instead, which keeps the
            // two cases apart.
            std::optional<std::string> value;
            if (valueTag->name == "string") {
                value = valueTag->empty ? std::string() : elementText("string");
                if (!value)
                    return std::nullopt;
            } else if (!skipValue(*valueTag, 1)) {
                return std::nullopt;
            }
            // When a key comes again, the later value replaces the earlier one.
            result[*key] = std::move(value);
        }
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

// Working character by character keeps the ampersands it adds from being escaped again. Quotes can
// stay as they are, because the result is placed between tags and not in an attribute.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<Dictionary> parse(std::string_view xml)
{
    return Reader(xml).document();
}

// The map hands out its keys in sorted order, so equal maps give equal bytes. The reader trims
// nothing, so parse() returns white space inside a value as it was written.
std::string write(const std::map<std::string, std::string> &texts)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (const auto &[key, value] : texts)
        out += "\t<key>" + escaped(key) + "</key>\n\t<string>" + escaped(value) + "</string>\n";
    out += "</dict>\n</plist>\n";
    return out;
}

} // namespace devev::plist
