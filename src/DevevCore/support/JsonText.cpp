/*
 * Writes text as a quoted JSON string by copying stretches that need no escape in one go and
 * breaking off only at bytes that do.
 */
#include "support/JsonText.h"

namespace devev::json {

void appendQuoted(std::string &out, std::string_view text, Slash slash)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Runs of bytes written as they are go in whole: a list of many long names is mostly such runs.
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && c != '"' && c != '\\' && (c != '/' || slash == Slash::plain))
            continue;
        out.append(text, run, at - run);
        run = at + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

} // namespace devev::json
