#pragma once

#include <QString>

// The sheet's text as the editor and the evaluator share it: lines end with "\n" only; a "\r",
// U+2028 or a no-break space is an ordinary character of its line. Positions are UTF-16 units.
namespace devev::SheetText {

// The text a sheet file holds, as it is edited: CRLF line ends read as "\n". A lone "\r" stays.
QString readingForm(const QString &fileText);

// One replacement that turns a text into another.
struct Change
{
    qsizetype position = 0;
    QString removed;
    QString inserted;

    bool operator==(const Change &) const = default;
};

// The smallest replacement that turns `before` into `after`. Where the texts alone leave its place
// open (typing "a" after "a" could be either character), it stands at `hint`, or as near it as it
// can; without a hint (-1), at the latest place.
Change difference(const QString &before, const QString &after, qsizetype hint);

} // namespace devev::SheetText
