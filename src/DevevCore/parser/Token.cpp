/*
 * Two comparisons on a token: against a lower-case word in any letter case, and against another
 * token by kind and payload.
 */
#include "parser/Token.h"

#include "support/Text.h"

namespace devev {

bool Token::isWord(std::string_view lowerWord) const
{
    if (kind != Kind::word)
        return false;
    // An exact match returns before any lower-casing is done.
    if (text.size() == lowerWord.size() && text == lowerWord)
        return true;
    return text::toLower(text) == lowerWord;
}

bool Token::sameKind(const Token &other) const
{
    return kind == other.kind && number == other.number && text == other.text
           && dateTime == other.dateTime && offsetSeconds == other.offsetSeconds
           && clockSeconds == other.clockSeconds && valid == other.valid
           && meridiem == other.meridiem;
}

} // namespace devev
