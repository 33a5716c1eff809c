#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace devev {

// Lays out the rows of `layout`, between its beginLayout() and endLayout(), from its next row on,
// breaking them where word-wrapping the whole text at once breaks them, and returns the height
// below the last row. Word wrapping looks for the end of a word before it breaks it, so every row
// inside a run without a break opportunity would read the rest of the run: the square of its
// length. Such a row breaks at the same place when it breaks anywhere (a word longer than the row
// breaks where the row is full), so with `breaks` (the text's line-break opportunities, in order)
// each row is laid out anywhere first and again by words only when it holds an opportunity.
// Before each row `stopBefore` is asked with the row's start; true ends the layout there.
double wrapRows(QTextLayout &layout, const QTextOption &option, const std::vector<int> *breaks,
                double width, double spacing, double top,
                const std::function<bool(int)> &stopBefore = {});

// The line-break opportunities of a text, in order, between its first and last character.
std::vector<int> lineBreaks(const QString &text);

// The rows of one very long line, laid out in pieces of a few thousand characters, each piece a
// layout of its own that ends where a row ends. An edit lays out again only the piece it falls in
// and those after it that are looked at; the rows before it stay as they are. A piece breaks its
// rows exactly where a layout of the whole line breaks them: it holds, before its own text, as
// much of the line's text before it as decides its first break opportunities (in a row of its own,
// never shown), and it is laid out past its end far enough for its last row to know the word that
// follows it.
//
// Only lines made of characters of one width in a left-to-right script are laid out this way (see
// SheetLayout): their rows do not depend on the text's direction further away.
class LinePieces
{
public:
    // What every piece of the line is laid out with.
    struct Setup
    {
        QFont font;
        QTextOption option;
        double width = 0;
        double spacing = 0;
        // The most characters a row can hold, give or take one.
        int rowCharacters = 0;
        // Adds the formats of a piece's own text that depend on its characters alone (fonts
        // standing in for missing letters), relative to that text; read there rather than in
        // the whole line.
        std::function<void(QStringView, QList<QTextLayout::FormatRange> &)> textFormats;
    };

    struct Piece
    {
        int start = 0;   // in the line
        int length = 0;  // its own characters (its last row's trailing spaces included)
        int context = 0; // characters of the line before `start` the layout begins with
        int read = 0;    // the end of the text its layout read, in the line (past it at its end)
        double top = 0;  // from the line's top
        double height = 0;
        std::unique_ptr<QTextLayout> layout;
        bool colorsStale = false;
    };

    // The characters a piece holds, short of the row that ends it.
    static constexpr int pieceLength = 4096;
    // The text before a piece its layout holds, where the line has that much before it (and a
    // little more, to start where the text's analysis starts afresh).
    static constexpr int contextLength = 128;

    // Forgets every piece.
    void clear();
    bool empty() const { return pieces_.empty(); }
    // The text changed from `at` (in the line) on: the pieces whose layouts read nothing past it
    // are kept.
    void edit(int at);
    // Whether the pieces reach `bottom` (from the line's top) and the position `through`.
    bool covers(double bottom, int through) const;
    // Whether a piece that reaches into [top, bottom] waits for its new colours.
    bool colorsStaleIn(double top, double bottom) const;
    // The line's formats the pieces were last laid out with, while they hold.
    std::optional<QList<QTextLayout::FormatRange>> lineFormats;

    // Lays out pieces, after those laid out, until they reach `bottom` (from the line's top) and
    // the position `through`, or the end of the line. False when the line cannot be laid out in
    // pieces here (a row that does not end where a piece should); the caller lays it out whole.
    bool extend(const QString &text, const Setup &setup,
                const QList<QTextLayout::FormatRange> &formats, double bottom, int through);
    // Lays out the pieces that reach into [top, bottom] again with the line's new colours.
    void recolor(const QString &text, const Setup &setup,
                 const QList<QTextLayout::FormatRange> &formats, double top, double bottom);
    void markColorsStale();

    // Whether the pieces reach the end of the line, the characters they cover, and their height.
    bool complete() const { return complete_; }
    int laidOutEnd() const;
    double laidOutHeight() const;

    const std::vector<Piece> &pieces() const { return pieces_; }
    // The piece holding the height y (from the line's top), or the position; the last when past
    // the end; none when nothing is laid out.
    const Piece *pieceAtHeight(double y) const;
    const Piece *pieceAtPosition(int position) const;

    // The rows of a piece's own text: the first is 1 when it begins with a row of context.
    static int firstRow(const Piece &piece) { return piece.context > 0 ? 1 : 0; }

private:
    bool layOutPiece(const QString &text, const Setup &setup,
                     const QList<QTextLayout::FormatRange> &formats, Piece &piece) const;

    std::vector<Piece> pieces_;
    bool complete_ = false;
};

} // namespace devev
