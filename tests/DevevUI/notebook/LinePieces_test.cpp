#include "LongTexts.h"
#include "notebook/LinePieces.h"
#include "notebook/SheetLayout.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace devev::testing {
namespace {

// A row of a line: where it starts in the line, its length, its top in the line and its height.
using Row = std::tuple<int, int, double, double>;

// A document laid out by the sheet layout, wrapping at `width`.
struct PiecedDocument : LaidOutDocument
{
    PiecedDocument(const QString &text, double width)
        : LaidOutDocument(text, width + 40)
    {
        layout->setFrame(40, 10, 10, 8);
    }

    // The line's rows as its pieces hold them, every piece laid out.
    std::vector<Row> piecedRows(int line)
    {
        layout->layOutAll();
        std::vector<Row> rows;
        const LinePieces *pieces = layout->pieces(line);
        if (!pieces)
            return rows;
        for (const LinePieces::Piece &piece : pieces->pieces()) {
            for (int i = LinePieces::firstRow(piece); i < piece.layout->lineCount(); ++i) {
                const QTextLine row = piece.layout->lineAt(i);
                rows.emplace_back(piece.start + row.textStart() - piece.context, row.textLength(),
                                  piece.top + row.y(), row.height());
            }
        }
        return rows;
    }
    // The rows of the line laid out whole, as the editor lays it out to move the caret by rows.
    std::vector<Row> wholeRows(int line)
    {
        layout->layOutWhole(line);
        const QTextLayout *whole = document.findBlockByNumber(line).layout();
        std::vector<Row> rows;
        for (int i = 0; i < whole->lineCount(); ++i) {
            const QTextLine row = whole->lineAt(i);
            rows.emplace_back(row.textStart(), row.textLength(), row.y(), row.height());
        }
        return rows;
    }

    // Compares the pieces with the whole layout: every row, the line's height, and the caret's
    // place at each piece's start and end and at the line's end.
    void expectPiecesAsWhole(int line)
    {
        const std::vector<Row> pieced = piecedRows(line);
        ASSERT_FALSE(pieced.empty()) << "the line is not laid out in pieces";
        const std::vector<Row> whole = wholeRows(line);
        ASSERT_EQ(pieced.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(pieced[i], whole[i]) << "row " << i;
        const auto &[start, length, top, height] = whole.back();
        EXPECT_DOUBLE_EQ(layout->lineTop(line + 1) - layout->lineTop(line),
                         top + height + layout->spacing());

        const QTextBlock block = document.findBlockByNumber(line);
        const QTextLayout *wholeLayout = block.layout();
        std::vector<int> positions = {0, block.length() - 1};
        for (const LinePieces::Piece &piece : layout->pieces(line)->pieces()) {
            positions.push_back(piece.start);
            positions.push_back(piece.start + piece.length - 1);
            positions.push_back(piece.start + 1);
        }
        for (const int position : positions) {
            SCOPED_TRACE(position);
            const auto box = layout->piecedCaretRect(block.position() + position);
            ASSERT_TRUE(box);
            const QTextLine row = wholeLayout->lineForTextPosition(position);
            EXPECT_DOUBLE_EQ(box->left(), layout->left() + row.cursorToX(position));
            EXPECT_DOUBLE_EQ(box->top(), layout->lineTop(line) + row.y());
            // A click on the caret's place finds what the whole layout finds there.
            EXPECT_EQ(layout->hitTest(box->center(), Qt::FuzzyHit),
                      block.position() + row.xToCursor(box->center().x() - layout->left()));
        }
    }
};

const double width = 413;

TEST(LinePieces, ALongLineBreaksItsRowsWhereTheWholeLineBreaksThem)
{
    const int least = SheetLayout::piecedLength;
    const std::vector<std::pair<std::string, QString>> cases = {
        {"shortest in pieces", csvOfLength(least)},
        {"one past", csvOfLength(least + 1)},
        {"a piece past", csvOfLength(least + LinePieces::pieceLength + 1)},
        {"a log", repeatedTo(QStringLiteral("GET /index.html 200 0.31 ms "), least + 3000)},
        {"numbers and signs",
         repeatedTo(QStringLiteral("(12.5%), $3,000.00 - 7/8 \"x\" [a-b] {1:2}; "), least + 999)},
        {"runs of spaces", repeatedTo(QStringLiteral("total     of    "), least + 500)},
        {"words then a run then words", repeatedTo(QStringLiteral("total of "), 20000)
                                            + repeatedTo(QStringLiteral("x"), 9000)
                                            + repeatedTo(QStringLiteral(" and so on"), 8000)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        PiecedDocument sheet(text, width);
        sheet.expectPiecesAsWhole(0);
    }
    // Shorter lines and lines of other characters are laid out whole.
    PiecedDocument shorter(csvOfLength(least - 1), width);
    EXPECT_EQ(shorter.layout->pieces(0), nullptr);
    PiecedDocument hebrew(repeatedTo(QStringLiteral("שלום עולם "), least + 10), width);
    EXPECT_EQ(hebrew.layout->pieces(0), nullptr);
}

TEST(LinePieces, EditsKeepThePiecesBeforeThemAndLeaveTheRowsAFreshLayoutGives)
{
    PiecedDocument sheet(repeatedTo(QStringLiteral("GET /index.html 200 0.31 ms "), 70000), width);
    sheet.expectPiecesAsWhole(0);
    const QTextLayout *first = sheet.layout->pieces(0)->pieces().front().layout.get();
    const auto edit = [&](int position, int removed, const QString &inserted) {
        QTextCursor cursor(&sheet.document);
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
    };
    const int end = sheet.document.characterCount() - 1;

    // A key at the end lays out the last pieces only.
    edit(end, 0, QStringLiteral("7"));
    EXPECT_EQ(sheet.layout->pieces(0)->pieces().front().layout.get(), first);
    sheet.expectPiecesAsWhole(0);

    const std::vector<std::tuple<std::string, int, int, QString>> edits = {
        {"a key in the middle", 30001, 0, QStringLiteral("x")},
        {"a word's end taken", 20000, 3, QString()},
        {"across a piece's end", LinePieces::pieceLength - 50, 100, QStringLiteral("yy")},
        {"a long word", 40000, 0, repeatedTo(QStringLiteral("z"), 700)},
    };
    for (const auto &[name, position, removed, inserted] : edits) {
        SCOPED_TRACE(name);
        edit(position, removed, inserted);
        sheet.expectPiecesAsWhole(0);
        PiecedDocument fresh(sheet.document.toRawText(), width);
        EXPECT_EQ(sheet.piecedRows(0), fresh.piecedRows(0));
    }

    // A line break splits the line in two lines in pieces; taking it out joins them again.
    edit(35000, 0, QStringLiteral("\n"));
    ASSERT_EQ(sheet.document.blockCount(), 2);
    sheet.expectPiecesAsWhole(0);
    sheet.expectPiecesAsWhole(1);
    edit(35000, 1, QString());
    ASSERT_EQ(sheet.document.blockCount(), 1);
    sheet.expectPiecesAsWhole(0);

    // Many lines replaced by one long line, and a new wrap width.
    edit(0, sheet.document.characterCount() - 1, QStringLiteral("a\nb\n") + csvOfLength(50000));
    sheet.expectPiecesAsWhole(2);
    sheet.document.setPageSize(QSizeF(777, -1));
    sheet.expectPiecesAsWhole(2);
}

} // namespace
} // namespace devev::testing
