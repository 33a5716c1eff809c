#pragma once

// Long lines, and documents laid out by the sheet layout, for the layout tests.

#include "notebook/SheetLayout.h"
#include "theme/Theme.h"

#include <utility>
#include <vector>

#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace devev::testing {

// `piece` repeated up to exactly `length` characters.
inline QString repeatedTo(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// A pasted CSV row of `length` characters: no break opportunity anywhere in it.
inline QString csvOfLength(int length)
{
    QString row;
    for (int i = 0; row.size() < length; ++i)
        row += QString::number(i * 37 % 1000) + QStringLiteral(".5,item") + QString::number(i)
               + QLatin1Char(',');
    row.truncate(length);
    return row;
}

// A document laid out by the sheet layout, wrapping at `width`.
struct LaidOutDocument
{
    explicit LaidOutDocument(const QString &text, double width)
    {
        document.setDefaultFont(Theme::editorFont(18));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        layout = new SheetLayout(&document);
        document.setDocumentLayout(layout);
        document.setPageSize(QSizeF(width, -1));
        QTextCursor(&document).insertText(text);
    }
    std::vector<std::pair<int, int>> rows(int line) const
    {
        const QTextLayout *laidOut = layout->laidOutLine(line);
        std::vector<std::pair<int, int>> result;
        for (int i = 0; i < laidOut->lineCount(); ++i)
            result.emplace_back(laidOut->lineAt(i).textStart(), laidOut->lineAt(i).textLength());
        return result;
    }

    QTextDocument document;
    SheetLayout *layout = nullptr; // owned by the document
};

} // namespace devev::testing
