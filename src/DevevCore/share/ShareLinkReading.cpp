/*
 * Turns the text of a share link, or the bare code from one, back into a sheet. sheetFrom runs the
 * steps in a fixed order: candidate picks out the code, the version before its first dot is
 * compared, the rest goes through base64 and raw inflation, and sheetOfJson reads the resulting
 * JSON through SheetObjectReader. A step that fails ends the reading with nothing, so no partly
 * read sheet is returned. An unusable colour is the exception: it is left out and the sheet still
 * opens.
 */
#include "share/Base64.h"
#include "share/RawDeflate.h"
#include "share/ShareLink.h"
#include "share/SheetFields.h"
#include "support/Text.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

namespace devev::ShareLink {

namespace {

bool isUtf8(std::string_view bytes)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the whole sequence and sets c negative when the bytes are
        // ill-formed, such as a sequence cut short at the end.
        U8_NEXT(data, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// RFC 3986 percent escapes read as UTF-8; "+" stays a plus sign. Nothing for a malformed escape
// or bytes that are not UTF-8.
// The link's text with its escapes decoded: it must then be UTF-8.
std::optional<std::string> decodedText(std::string_view text)
{
    std::optional<std::string> bytes = text::percentDecoded(text);
    if (!bytes || !isUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

// candidate := fragment-piece-after-"s=" | whole-text        (fragment := "#" piece ("&" piece)*)
std::optional<std::string> candidate(std::string_view text)
{
    // Text without "#" is taken whole and undecoded, which lets a bare code be read. With "#",
    // only an "s=" piece counts: "#a=1&s=1.xyz" gives "1.xyz", and "#a=1" gives nothing.
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos)
        return std::string(text);
    std::string_view fragment = text.substr(hash + 1);
    while (!fragment.empty()) {
        const std::size_t amp = fragment.find('&');
        const std::string_view piece = fragment.substr(0, amp);
        // The last piece has no "&" after it; the fragment then becomes empty, which ends the
        // loop.
        fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
        if (!piece.starts_with("s="))
            continue;
        const std::string_view rest = piece.substr(2);
        std::optional<std::string> decoded = decodedText(rest);
        // The first "s=" piece decides, even if another follows. When its escapes cannot be
        // decoded, the raw text is handed on for the later steps to judge.
        return decoded ? std::move(*decoded) : std::string(rest);
    }
    return std::nullopt;
}

// version := ["+" | "-"] digit+       (its value must be the one version read)
bool isReadVersion(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // Leading zeros go but the last digit stays, so "+007" compares as "7" and "000" as "0".
    // Comparing as text means that a very long run of digits cannot overflow a number.
    while (text.size() > 1 && text[0] == '0')
        text.remove_prefix(1);
    return !negative && text == std::to_string(version);
}

// Reads the sheet object without building a tree: only the top level's string values of "t",
// "n" and "c" are kept (a later duplicate key wins), so a deeply nested document costs nothing
// beyond the parser's own stack of flags.
class SheetObjectReader
{
public:
    using json = nlohmann::json;

    std::optional<std::string> text, name, color;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t) { return scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(); }
    bool number_float(json::number_float_t, const json::string_t &) { return scalar(); }
    bool binary(json::binary_t &) { return scalar(); }
    bool string(json::string_t &value)
    {
        // Returning false stops the parser: at depth 0 the value is the document itself, which
        // must be an object.
        if (depth_ == 0)
            return false;
        if (depth_ == 1) {
            if (std::optional<std::string> *field = fieldOfKey())
                *field = std::move(value);
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        // Must come before the depth changes: the object is a value under the current key only
        // while depth_ is still the parent's. For {"n":"a","n":{}} this drops the "a".
        clearFieldAtTopLevel();
        ++depth_;
        return true;
    }
    bool end_object()
    {
        --depth_;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (depth_ == 0)
            return false;
        clearFieldAtTopLevel();
        ++depth_;
        return true;
    }
    bool end_array()
    {
        --depth_;
        return true;
    }
    bool key(json::string_t &value)
    {
        // Keys of nested objects are ignored, so a "t" deeper down can neither set nor clear a
        // field.
        if (depth_ == 1)
            key_ = std::move(value);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

private:
    bool scalar()
    {
        if (depth_ == 0)
            return false;
        clearFieldAtTopLevel();
        return true;
    }
    // A value of another kind under a key replaces an earlier string under the same key.
    void clearFieldAtTopLevel()
    {
        if (depth_ != 1)
            return;
        if (std::optional<std::string> *field = fieldOfKey())
            field->reset();
    }
    std::optional<std::string> *fieldOfKey()
    {
        if (key_ == "t")
            return &text;
        if (key_ == "n")
            return &name;
        if (key_ == "c")
            return &color;
        return nullptr;
    }

    int depth_ = 0;
    std::string key_;
};

std::optional<Sheet> sheetOfJson(const std::string &json)
{
    SheetObjectReader reader;
    // The last argument makes the parse strict: anything but white space after the object refuses
    // the document. "t" is the one required field.
    if (!nlohmann::json::sax_parse(json, &reader, nlohmann::json::input_format_t::json, true)
        || !reader.text) {
        return std::nullopt;
    }
    Sheet sheet;
    // A text beyond textCap characters is shortened, not refused. Nothing comes back when a
    // character reached holds more than maxCharacterCodePoints code points, and then the whole
    // sheet is refused.
    const auto text = text::leadingBoundedGraphemes(*reader.text, textCap, maxCharacterCodePoints);
    if (!text)
        return std::nullopt;
    sheet.text = std::string(*text);
    if (reader.name) {
        // Trimmed before the cap is applied, so that white space in front does not use up the
        // name's characters. A name of white space alone leaves sheet.name unset.
        const std::string_view trimmed = sheetfields::trimmedOfWhiteSpace(*reader.name);
        const auto name = text::leadingBoundedGraphemes(trimmed, nameCap, maxCharacterCodePoints);
        if (!name)
            return std::nullopt;
        if (!name->empty())
            sheet.name = std::string(*name);
    }
    // The check has to come first, because asciiHexColor hands back text that is not hexadecimal
    // unchanged.
    if (reader.color && sheetfields::isHexColor(*reader.color))
        sheet.color = sheetfields::asciiHexColor(*reader.color);
    return sheet;
}

} // namespace

std::optional<Sheet> sheetFrom(std::string_view text)
{
    // Checked before anything else, so that the copies and decoding below work on input of bounded
    // size.
    if (text.size() > maxLinkBytes)
        return std::nullopt;
    const std::optional<std::string> found = candidate(text);
    if (!found)
        return std::nullopt;
    const std::size_t dot = found->find('.');
    if (dot == std::string::npos || !isReadVersion(std::string_view(*found).substr(0, dot)))
        return std::nullopt;
    std::string payload = found->substr(dot + 1);
    // The link carries the URL-safe base64 alphabet; "-" and "_" are put back to the standard "+"
    // and "/" before decoding.
    for (char &c : payload) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // Restores the padding up to a multiple of four: 6 characters get 4 - 2 = 2 signs. The outer
    // remainder turns 4 into 0 for a length that is already a multiple.
    payload.append((4 - payload.size() % 4) % 4, '=');
    const std::optional<std::string> compressed = base64::decodeStrict(payload);
    if (!compressed)
        return std::nullopt;
    // The limit bounds the output, since a short compressed text can expand to a very large one.
    const std::optional<std::string> json = rawdeflate::inflate(*compressed, maxInflatedBytes);
    if (!json)
        return std::nullopt;
    return sheetOfJson(*json);
}

} // namespace devev::ShareLink
