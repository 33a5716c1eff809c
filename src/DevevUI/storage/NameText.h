#pragma once

#include <QString>

// Sheet and folder names are capped in user-perceived characters (extended grapheme clusters), so
// that a cut never splits an accented letter, a flag or an emoji sequence.
namespace devev::nametext {

// The longest name the library keeps: this many characters, and never more than
// `largestNameLength` UTF-16 code units, since one character may be built of any number of marks.
constexpr qsizetype nameLimit = 60;
constexpr qsizetype largestNameLength = 1024;

qsizetype characterCount(const QString &text);

// The first `count` user-perceived characters (the whole text when it has fewer).
QString leadingCharacters(const QString &text, qsizetype count);

// The first characters of the text that keep within the name limit (above): the names another
// program writes are bounded as the library's own are, so that none can grow the index past what
// it reads back or hold the drawer.
QString withinNameLimit(const QString &text);

// The text without spaces (any space separator) and tabs at both ends; line breaks stay.
QString trimmedOfSpacesAndTabs(const QString &text);

} // namespace devev::nametext
