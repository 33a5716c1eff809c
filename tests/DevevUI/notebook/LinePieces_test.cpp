#include "LongTexts.h"
#include "notebook/LinePieces.h"
#include "notebook/SheetLayout.h"
#include "theme/Theme.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include <QImage>
#include <QPainter>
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

    // The positions looked at: every one near each piece's start, and some all along.
    std::vector<int> probedPositions(int line)
    {
        const int length = document.findBlockByNumber(line).length() - 1;
        std::vector<int> positions = {0, length};
        for (const LinePieces::Piece &piece : layout->pieces(line)->pieces()) {
            for (int at = std::max(0, piece.start - 24); at <= std::min(length, piece.start + 24);
                 ++at)
                positions.push_back(at);
        }
        for (int at = 0; at < length; at += 7)
            positions.push_back(at);
        return positions;
    }

    // Compares the pieces with the whole layout: every row, the line's height, the caret's place
    // at each position probed, and a click there.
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
        for (const int position : probedPositions(line)) {
            SCOPED_TRACE(position);
            const auto box = layout->piecedCaretRect(block.position() + position);
            ASSERT_TRUE(box);
            const QTextLine row = wholeLayout->lineForTextPosition(position);
            ASSERT_DOUBLE_EQ(box->left(), layout->left() + row.cursorToX(position));
            ASSERT_DOUBLE_EQ(box->top(), layout->lineTop(line) + row.y());
            // A click on the caret's place finds what the whole layout finds there, where the
            // whole layout finds the caret there (among combining marks it may find a place
            // further on).
            const int found = row.xToCursor(box->center().x() - layout->left());
            if (found == position) {
                ASSERT_EQ(layout->hitTest(box->center(), Qt::FuzzyHit), block.position() + found);
            }
        }
    }

    // The line's pieces draw, around each piece's start, the pixels its whole layout draws.
    void expectDrawnAsWhole(int line)
    {
        const QTextBlock block = document.findBlockByNumber(line);
        layout->layOutWhole(line);
        const QTextLayout *whole = block.layout();
        const double lineTop = layout->lineTop(line);
        const int imageWidth = static_cast<int>(document.pageSize().width()) + 40;
        for (const LinePieces::Piece &piece : layout->pieces(line)->pieces()) {
            // A band of the line's rows: the lines above and below are not the whole layout's.
            const double top = std::max(lineTop, lineTop + piece.top - 80);
            const double bottom = std::min(layout->lineTop(line + 1), lineTop + piece.top + 80);
            const QRectF band(0, top, imageWidth, bottom - top);
            SCOPED_TRACE(piece.start);
            const auto drawn = [&](const std::function<void(QPainter &)> &draw) {
                QImage image(band.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::black);
                QPainter painter(&image);
                painter.translate(0, -band.top());
                painter.setClipRect(band);
                draw(painter);
                return image;
            };
            const QImage inPieces = drawn([&](QPainter &painter) {
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = band;
                layout->draw(&painter, context);
            });
            const QImage wholly = drawn([&](QPainter &painter) {
                painter.setPen(
                    QAbstractTextDocumentLayout::PaintContext().palette.color(QPalette::Text));
                whole->draw(&painter, QPointF(0, 0), {}, band);
            });
            ASSERT_EQ(inPieces, wholly);
        }
    }

    // Caret moves by rows from each position probed, through the pieces and out of the line,
    // land where the platform's editor lands moving through the whole layout; so does a walk
    // down every row and back up, keeping its x.
    void expectRowMovesAsWhole(int line)
    {
        using Move = SheetLayout::RowMove;
        const std::pair<Move, QTextCursor::MoveOperation> moves[] = {
            {Move::up, QTextCursor::Up},
            {Move::down, QTextCursor::Down},
            {Move::rowStart, QTextCursor::StartOfLine},
            {Move::rowEnd, QTextCursor::EndOfLine},
        };
        layout->layOutAll();
        const std::vector<int> positions = probedPositions(line);
        layout->layOutWhole(line);
        const int start = document.findBlockByNumber(line).position();
        for (const int position : positions) {
            for (const auto &[move, operation] : moves) {
                SCOPED_TRACE(::testing::Message()
                             << position << " move " << static_cast<int>(move));
                const auto target = layout->movedByRows(start + position, move, -1);
                ASSERT_TRUE(target);
                QTextCursor cursor(&document);
                cursor.setPosition(start + position);
                cursor.movePosition(operation);
                ASSERT_EQ(target->position, cursor.position())
                    << "x " << target->x << " and " << cursor.verticalMovementX();
                if (move == Move::up || move == Move::down) {
                    ASSERT_EQ(static_cast<int>(target->x), cursor.verticalMovementX());
                }
            }
        }
        for (const auto &[move, operation] : {moves[1], moves[0]}) {
            QTextCursor cursor(&document);
            cursor.setPosition(move == Move::down ? (line > 0 ? start - 1 : 5)
                                                  : document.characterCount() - 1);
            int position = cursor.position();
            double x = -1;
            while (cursor.movePosition(operation)) {
                const auto target = layout->movedByRows(position, move, x);
                ASSERT_TRUE(target) << position;
                ASSERT_EQ(target->position, cursor.position()) << "from " << position;
                position = target->position;
                x = target->x;
            }
        }
    }

    // Page moves land where the platform's editor's page move lands in the whole layout: row by
    // row, keeping the caret's x, while the rows passed add up to less than a page, then a row
    // back. From positions all along the line and around its pieces' starts, and a walk of pages
    // down from the first line to the last and back up, keeping x.
    void expectPageMovesAsWhole(int line)
    {
        const double page = 300;
        layout->layOutAll();
        const std::vector<int> probed = probedPositions(line);
        layout->layOutWhole(line);
        const auto rowTop = [&](const QTextCursor &cursor) {
            const QTextBlock block = cursor.block();
            const QTextLine row
                = layout->laidOutLine(block.blockNumber()) == nullptr
                      ? QTextLine()
                      : block.layout()->lineForTextPosition(cursor.positionInBlock());
            return layout->blockBoundingRect(block).top() + (row.isValid() ? row.y() : 0);
        };
        // The platform's page move, on the whole layout; true when it went a whole page.
        const auto wholePageMove = [&](QTextCursor &cursor, bool down) {
            const auto operation = down ? QTextCursor::Down : QTextCursor::Up;
            double lastTop = rowTop(cursor);
            double distance = 0;
            bool moved = false;
            do {
                const double top = rowTop(cursor);
                distance += std::abs(top - lastTop);
                lastTop = top;
                moved = cursor.movePosition(operation);
            } while (moved && distance < page);
            if (moved)
                cursor.movePosition(down ? QTextCursor::Up : QTextCursor::Down);
            return moved;
        };
        const int start = document.findBlockByNumber(line).position();
        for (std::size_t i = 0; i < probed.size(); i += 5) {
            for (const bool down : {false, true}) {
                SCOPED_TRACE(::testing::Message() << probed[i] << (down ? " down" : " up"));
                QTextCursor cursor(&document);
                cursor.setPosition(start + probed[i]);
                const bool wholePage = wholePageMove(cursor, down);
                const auto target = layout->movedByPage(start + probed[i], down, -1, page);
                ASSERT_TRUE(target);
                ASSERT_EQ(target->position, cursor.position());
                ASSERT_EQ(target->wholePage, wholePage);
                ASSERT_EQ(static_cast<int>(target->x), cursor.verticalMovementX());
            }
        }
        for (const bool down : {true, false}) {
            QTextCursor cursor(&document);
            cursor.setPosition(down ? 0 : document.characterCount() - 1);
            int position = cursor.position();
            double x = -1;
            for (bool wholePage = true; wholePage;) {
                wholePage = wholePageMove(cursor, down);
                const auto target = layout->movedByPage(position, down, x, page);
                ASSERT_TRUE(target) << position;
                ASSERT_EQ(target->position, cursor.position()) << "from " << position;
                ASSERT_EQ(target->wholePage, wholePage);
                position = target->position;
                x = target->x;
            }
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
        ASSERT_NO_FATAL_FAILURE(sheet.expectPiecesAsWhole(0));
        ASSERT_NO_FATAL_FAILURE(sheet.expectDrawnAsWhole(0));
    }
    // Shorter lines are laid out whole.
    PiecedDocument shorter(csvOfLength(least - 1), width);
    EXPECT_EQ(shorter.layout->pieces(0), nullptr);
}

// `piece` repeated whole until the text is at least `length` long.
QString repeatedPast(const QString &piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text;
}

// Lines of tabs, CJK, Hangul, emoji (with skin tones, joined families, flags) and combining
// marks, between two short lines: each character of them stands where the whole line sets it, on
// the same rows, drawn with the same pixels, and the caret moves by rows through them as through
// the whole line.
//
// The whole line is shaped in runs of 4096 characters from its start, and a cluster of
// characters across the end of such a run (a joined family of emoji) is shaped there as two: the
// pieces shape it whole. The texts with such clusters repeat in 8, 16 or 32 characters, so that
// none stands across those places.
TEST(LinePieces, LinesOfTabsWideCharactersEmojiAndMarksAreLaidOutAsTheWholeLine)
{
    const int least = SheetLayout::piecedLength + 3000;
    const std::vector<std::pair<std::string, QString>> cases = {
        {"tabs", repeatedPast(QStringLiteral("name\tvalue\t12.5\t\tend "), least)},
        {"tabs without spaces", repeatedPast(QStringLiteral("12.5,item\t7,\t\t"), least)},
        {"CJK", repeatedPast(QStringLiteral("合計は１５％引きの価格です。"), least)},
        {"CJK and Latin", repeatedPast(QStringLiteral("total 合計 15% off 価格 $80; "), least)},
        {"Hangul", repeatedPast(QStringLiteral("한국어 텍스트 합계 "), least)},
        {"emoji", repeatedPast(QStringLiteral(
                                   "ok 😀 👍🏽 👨‍👩‍👧‍👦 🇯🇵 ✔️ x"),
                               least)},
        {"combining marks",
         repeatedPast(QStringLiteral("e\u0301\u0323 a\u0308 n\u0303o total"), least)},
        {"stacked marks",
         repeatedPast(QStringLiteral("Z\u0336\u0337\u0338\u0335\u0334\u0321\u0322"), least)},
        {"all of them without spaces",
         repeatedPast(QStringLiteral("12.5,日本,\t,😀,e\u0301,👍🏽,item,abcdef"), least)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        PiecedDocument sheet(QStringLiteral("10 kg\n") + text + QStringLiteral("\nTotal"), width);
        ASSERT_NO_FATAL_FAILURE(sheet.expectPiecesAsWhole(1));
        ASSERT_NO_FATAL_FAILURE(sheet.expectDrawnAsWhole(1));
        ASSERT_NO_FATAL_FAILURE(sheet.expectRowMovesAsWhole(1));
        ASSERT_NO_FATAL_FAILURE(sheet.expectPageMovesAsWhole(1));
    }
}

// A line of text written right to left, or in a script broken by a dictionary, may order or
// break a row by text anywhere in the line: it is laid out whole.
TEST(LinePieces, LinesWhoseRowsReadTheWholeLineAreLaidOutWhole)
{
    const int least = SheetLayout::piecedLength + 10;
    const QString csv = csvOfLength(least);
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Hebrew", repeatedTo(QStringLiteral("שלום עולם "), least)},
        {"one Hebrew word", QStringLiteral("שלום ") + csv},
        {"Arabic digits", csv + QStringLiteral("١٢٣")},
        {"a right-to-left mark", csv + QStringLiteral("\u200F")},
        {"an isolate", QStringLiteral("\u2068x\u2069") + csv},
        {"Thai", repeatedTo(QStringLiteral("ราคารวมภาษี"), least)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        PiecedDocument sheet(text, width);
        EXPECT_EQ(sheet.layout->pieces(0), nullptr);
        EXPECT_FALSE(sheet.layout->movedByRows(10, SheetLayout::RowMove::down, -1));
    }
}

// A key in a long line in pieces works out the line's height and whether it stays in pieces from
// the keyed characters, not the line: before anything is laid out again, the line stands where a
// fresh layout of its new text stands it, and is laid out in pieces or whole as a fresh layout is.
TEST(LinePieces, EditsWorkOutALongLinesHeightAndWayAsAFreshLayoutDoes)
{
    const int least = SheetLayout::piecedLength;
    PiecedDocument sheet(
        QStringLiteral("10 kg\n") + csvOfLength(least + 400) + QStringLiteral("\nTotal"), width);
    const int start = sheet.document.findBlockByNumber(1).position();
    const auto edit = [&](int position, int removed, const QString &inserted) {
        QTextCursor cursor(&sheet.document);
        cursor.setPosition(start + position);
        cursor.setPosition(start + position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
    };
    const QChar phoenician[] = {QChar(0xD802), QChar(0xDD00)};
    const std::vector<std::tuple<std::string, int, int, QString>> edits = {
        {"a digit", 500, 0, QStringLiteral("7")},
        {"wide characters and an emoji", 30000, 0, QStringLiteral("日本😀")},
        {"a row's worth taken out", 100, 60, QString()},
        {"a Hebrew letter", 20, 0, QStringLiteral("ש")},
        {"the Hebrew letter taken out", 20, 1, QString()},
        {"half of a letter written right to left", 700, 0, QString(phoenician[0])},
        {"its other half", 701, 0, QString(phoenician[1])},
        {"the letter taken out", 700, 2, QString()},
        {"a paste longer than a piece", 9000, 0, csvOfLength(LinePieces::pieceLength + 10)},
        {"taken out to below the length laid out in pieces", 0, 4500, QString()},
        {"back to it", 0, 0, csvOfLength(100)},
    };
    for (const auto &[name, position, removed, inserted] : edits) {
        SCOPED_TRACE(name);
        edit(position, removed, inserted);
        const auto height = [](PiecedDocument &document) {
            return document.layout->lineTop(2) - document.layout->lineTop(1);
        };
        PiecedDocument fresh(sheet.document.toRawText(), width);
        const bool inPieces = fresh.layout->pieces(1) != nullptr;
        // A line laid out whole is laid out by the edit (the editor asks for the caret's row).
        if (!inPieces)
            fresh.layout->laidOutLine(1);
        PiecedDocument estimated(sheet.document.toRawText(), width);
        EXPECT_EQ(height(sheet), inPieces ? height(estimated) : height(fresh));
        EXPECT_EQ(sheet.layout->pieces(1) != nullptr, inPieces);
        // The line's pieces are let go of (the pieces kept by an edit stand the line at their own
        // height): a wrap width and back.
        sheet.document.setPageSize(QSizeF(width + 1, -1));
        sheet.document.setPageSize(QSizeF(width + 40, -1));
    }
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

// A line's pieces stay with it when lines above it come or go, are let go of with it, and are kept
// for the rows before a key in it; a line of another line's length never takes them up. After
// each edit every line stands, and is in pieces or not, as in a fresh layout of the same text.
TEST(LinePieces, PiecesFollowTheirLineThroughEditsAroundIt)
{
    const QString shortLines = QStringLiteral("10 kg\nx = 5\n");
    const QString first = csvOfLength(SheetLayout::piecedLength + 9000);
    const QString second = repeatedTo(QStringLiteral("GET /index.html 200 0.31 ms "), 41000);
    // As long as the first, but written right to left: laid out whole.
    const QString arabic = repeatedTo(QStringLiteral("12.5,\u0627\u0644,"), first.size());
    PiecedDocument sheet(shortLines + first + QStringLiteral("\nnote\n") + arabic
                             + QStringLiteral("\n") + second + QStringLiteral("\nTotal"),
                         width);
    // Where each long line is: a line in pieces and its first piece's layout, while it holds.
    struct Pieced
    {
        int line;
        const QTextLayout *firstPiece;
    };
    Pieced a{2, nullptr};
    Pieced b{5, nullptr};
    const auto firstPiece = [&](int line) {
        const LinePieces *pieces = sheet.layout->pieces(line);
        return pieces ? pieces->pieces().front().layout.get() : nullptr;
    };
    a.firstPiece = firstPiece(a.line);
    b.firstPiece = firstPiece(b.line);
    ASSERT_NE(a.firstPiece, nullptr);
    ASSERT_NE(b.firstPiece, nullptr);
    ASSERT_EQ(sheet.layout->pieces(4), nullptr);

    const auto edit = [&](int line, int inLine, int removed, const QString &inserted) {
        QTextCursor cursor(&sheet.document);
        const int position = sheet.document.findBlockByNumber(line).position() + inLine;
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
    };
    const auto lineLength
        = [&](int line) { return sheet.document.findBlockByNumber(line).length() - 1; };
    const auto linesFrom = [&](int line, int count) {
        const int start = sheet.document.findBlockByNumber(line).position();
        return sheet.document.findBlockByNumber(line + count).position() - start;
    };
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("%1 kg").arg(i));
    struct Step
    {
        const char *name;
        std::function<void()> apply;
        // Where the long lines are after it; -1 for gone. Whether their pieces were kept.
        int aLine;
        bool aKept;
        int bLine;
        bool bKept;
    };
    const std::vector<Step> steps = {
        {"a line break above both", [&] { edit(0, 2, 0, QStringLiteral("\n")); }, 3, true, 6, true},
        {"a line between them taken out", [&] { edit(4, 0, linesFrom(4, 1), QString()); }, 3, true,
         5, true},
        {"many lines pasted above both",
         [&] { edit(1, 0, 0, many.join(QLatin1Char('\n')) + QLatin1Char('\n')); }, 203, true, 205,
         true},
        {"a key at the end of the first",
         [&] { edit(203, lineLength(203), 0, QStringLiteral("7")); }, 203, true, 205, true},
        // The document reports the change as one of the line the first now starts: it is laid
        // out anew.
        {"the short lines above both taken out", [&] { edit(0, 0, linesFrom(0, 203), QString()); },
         0, false, 2, true},
        {"a line break at the start of the second", [&] { edit(2, 0, 0, QStringLiteral("\n")); }, 0,
         true, 3, false},
        {"a line break at the end of the line above the second",
         [&] { edit(2, 0, 0, QStringLiteral("\n")); }, 0, true, 4, true},
        {"the first taken out with the line after it",
         [&] { edit(0, 0, linesFrom(0, 2), QString()); }, -1, false, 2, true},
        {"an Arabic line pasted into the empty line above the second",
         [&] { edit(1, 0, 0, arabic); }, -1, false, 2, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        for (auto [pieced, line, kept] :
             {std::tuple(&a, step.aLine, step.aKept), std::tuple(&b, step.bLine, step.bKept)}) {
            pieced->line = line;
            if (line < 0)
                continue;
            const QTextLayout *now = firstPiece(line);
            ASSERT_NE(now, nullptr) << line;
            if (kept) {
                EXPECT_EQ(now, pieced->firstPiece) << line;
            }
            pieced->firstPiece = now;
        }
        PiecedDocument fresh(sheet.document.toRawText(), width);
        ASSERT_EQ(sheet.layout->lineCount(), fresh.layout->lineCount());
        for (int line = 0; line < fresh.layout->lineCount(); ++line)
            ASSERT_EQ(sheet.layout->pieces(line) != nullptr, fresh.layout->pieces(line) != nullptr)
                << line;
        sheet.layout->layOutAll();
        fresh.layout->layOutAll();
        for (int line = 0; line <= fresh.layout->lineCount(); ++line)
            ASSERT_EQ(sheet.layout->lineTop(line), fresh.layout->lineTop(line)) << line;
        for (const Pieced *pieced : {&a, &b}) {
            if (pieced->line >= 0) {
                ASSERT_EQ(sheet.piecedRows(pieced->line), fresh.piecedRows(pieced->line))
                    << pieced->line;
            }
        }
    }
}

// Wide characters, tabs, emoji and marks typed, pasted and taken out across the pieces' starts
// and ends: the pieces kept and those laid out again give what a fresh layout and the whole line
// give.
TEST(LinePieces, EditsOfOtherScriptsAcrossPieceBoundariesLeaveTheRowsAFreshLayoutGives)
{
    PiecedDocument sheet(repeatedTo(QStringLiteral("total 合計 15% off\t価格 $80; "), 60000),
                         width);
    sheet.expectPiecesAsWhole(0);
    const auto boundary = [&](std::size_t index) {
        sheet.layout->layOutAll();
        return sheet.layout->pieces(0)->pieces().at(index).start;
    };
    const auto edit = [&](int position, int removed, const QString &inserted) {
        QTextCursor cursor(&sheet.document);
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
    };
    const std::vector<std::tuple<std::string, std::size_t, int, int, QString>> edits = {
        {"CJK just before a piece's start", 3, -1, 0, QStringLiteral("日本")},
        {"a tab at a piece's start", 2, 0, 0, QStringLiteral("\t")},
        {"a joined emoji across a piece's start", 4, -3, 6, QStringLiteral("👨‍👩‍👧")},
        {"marks after a piece's first character", 5, 1, 0, QStringLiteral("\u0301\u0323")},
        {"a flag and a skin tone over two pieces' starts", 1, -20, 4200,
         QStringLiteral("🇯🇵👍🏽")},
        {"wide characters taken out across a piece's end", 6, -40, 80, QString()},
    };
    for (const auto &[name, piece, offset, removed, inserted] : edits) {
        SCOPED_TRACE(name);
        edit(boundary(piece) + offset, removed, inserted);
        ASSERT_NO_FATAL_FAILURE(sheet.expectPiecesAsWhole(0));
        ASSERT_NO_FATAL_FAILURE(sheet.expectDrawnAsWhole(0));
        PiecedDocument fresh(sheet.document.toRawText(), width);
        EXPECT_EQ(sheet.piecedRows(0), fresh.piecedRows(0));
    }
    sheet.expectRowMovesAsWhole(0);
    sheet.expectPageMovesAsWhole(0);
}

} // namespace
} // namespace devev::testing
