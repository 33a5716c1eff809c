#pragma once

#include <QString>

// Sheet and folder names are capped in user-perceived characters (extended grapheme clusters), so
// that a cut never splits an accented letter, a flag or an emoji sequence.
namespace devev::nametext {

qsizetype characterCount(const QString &text);

// The first `count` user-perceived characters (the whole text when it has fewer).
QString leadingCharacters(const QString &text, qsizetype count);

// The text without spaces (any space separator) and tabs at both ends; line breaks stay.
QString trimmedOfSpacesAndTabs(const QString &text);

} // namespace devev::nametext
