#include "notebook/LinePieces.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace devev {

double wrapRows(QTextLayout &layout, const QTextOption &option, const std::vector<int> *breaks,
                double width, double spacing, double top,
                const std::function<bool(int)> &stopBefore)
{
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    double y = top;
    int next = 0;
    if (layout.lineCount() > 0) {
        const QTextLine previous = layout.lineAt(layout.lineCount() - 1);
        next = previous.textStart() + previous.textLength();
    }
    while (!stopBefore || !stopBefore(next)) {
        QTextLine row = layout.createLine();
        if (!row.isValid())
            break;
        row.setLeadingIncluded(true);
        if (breaks) {
            layout.setTextOption(anywhere);
            row.setLineWidth(width);
            const int start = row.textStart();
            const auto opportunity = std::upper_bound(breaks->begin(), breaks->end(), start);
            if (opportunity != breaks->end() && *opportunity <= start + row.textLength()) {
                layout.setTextOption(option);
                row.setLineWidth(width);
            }
        } else {
            row.setLineWidth(width);
        }
        row.setPosition(QPointF(0, y));
        y += row.height() + spacing;
        next = row.textStart() + row.textLength();
    }
    layout.setTextOption(option);
    return y;
}

std::vector<int> lineBreaks(const QString &text)
{
    std::vector<int> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary())
        breaks.push_back(static_cast<int>(at));
    return breaks;
}

namespace {

// How far past an edit, or past a piece's end, the text decides a row: the word after a row's end
// (at most a row) and the break opportunities around it.
int reach(const LinePieces::Setup &setup)
{
    return std::max(256, 3 * setup.rowCharacters) + LinePieces::contextLength;
}

} // namespace

void LinePieces::clear()
{
    lineFormats.reset();
    pieces_.clear();
    complete_ = false;
}

int LinePieces::laidOutEnd() const
{
    return pieces_.empty() ? 0 : pieces_.back().start + pieces_.back().length;
}

double LinePieces::laidOutHeight() const
{
    return pieces_.empty() ? 0 : pieces_.back().top + pieces_.back().height;
}

void LinePieces::edit(int at, const Setup &setup)
{
    lineFormats.reset();
    // The rows of a piece that ends well before the change read none of the changed text; its
    // own text and its context are unchanged, so it stays as it is.
    const int keptEnd = at - reach(setup);
    const auto firstChanged = std::find_if(pieces_.begin(), pieces_.end(), [&](const Piece &piece) {
        return piece.start + piece.length > keptEnd;
    });
    pieces_.erase(firstChanged, pieces_.end());
    complete_ = false;
}

bool LinePieces::layOutPiece(const QString &text, const Setup &setup,
                             const QList<QTextLayout::FormatRange> &formats, Piece &piece) const
{
    const int start = piece.start;
    const int context = std::min(contextLength, start);
    const int from = start - context;
    const qsizetype end
        = std::min<qsizetype>(text.size(), qsizetype{start} + pieceLength + reach(setup));
    const bool reachesEnd = end == text.size();
    const QString chunk = text.mid(from, end - from);

    auto layout = std::make_unique<QTextLayout>(chunk, setup.font);
    QList<QTextLayout::FormatRange> own;
    for (const QTextLayout::FormatRange &range : formats) {
        const int first = std::max<int>(range.start, from);
        const int last = std::min<int>(range.start + range.length, static_cast<int>(end));
        if (last > first)
            own.append({first - from, last - first, range.format});
    }
    layout->setFormats(own);
    layout->setCacheEnabled(true);
    const std::vector<int> breaks = lineBreaks(chunk);
    QTextOption anywhere = setup.option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(setup.option);
    layout->beginLayout();
    bool sound = true;
    if (context > 0) {
        // The context's row, above anything drawn: only its characters count.
        layout->setTextOption(anywhere);
        QTextLine row = layout->createLine();
        row.setNumColumns(context);
        row.setPosition(QPointF(0, -1e7));
        sound = row.textLength() == context;
        layout->setTextOption(setup.option);
    }
    double height = 0;
    if (sound) {
        // A piece ends before a row that starts past its length, unless that row begins with a
        // space (a row of the whole line never does; the context's row would take it).
        const int ownEnd = context + pieceLength;
        height = wrapRows(*layout, setup.option, &breaks, setup.width, setup.spacing, 0,
                          [&](int rowStart) {
                              return !reachesEnd && rowStart >= ownEnd && rowStart < chunk.size()
                                     && !chunk.at(rowStart).isSpace();
                          });
    }
    layout->endLayout();
    const int rows = layout->lineCount() - (context > 0 ? 1 : 0);
    if (!sound || rows <= 0)
        return false;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const int lastEnd = last.textStart() + last.textLength();
    // The last row must have seen the word after it.
    if (!reachesEnd && lastEnd + 2 * setup.rowCharacters + contextLength > chunk.size())
        return false;
    piece.context = context;
    piece.length = lastEnd - context;
    piece.height = height;
    piece.layout = std::move(layout);
    piece.colorsStale = false;
    return true;
}

bool LinePieces::covers(double bottom, int through) const
{
    return complete_ || (!pieces_.empty() && laidOutHeight() > bottom && laidOutEnd() > through);
}

bool LinePieces::colorsStaleIn(double top, double bottom) const
{
    return std::any_of(pieces_.begin(), pieces_.end(), [&](const Piece &piece) {
        return piece.colorsStale && piece.top <= bottom && piece.top + piece.height >= top;
    });
}

bool LinePieces::extend(const QString &text, const Setup &setup,
                        const QList<QTextLayout::FormatRange> &formats, double bottom, int through)
{
    while (!covers(bottom, through)) {
        Piece piece;
        piece.start = laidOutEnd();
        piece.top = laidOutHeight();
        if (!layOutPiece(text, setup, formats, piece))
            return false;
        complete_ = piece.start + piece.length >= text.size();
        pieces_.push_back(std::move(piece));
    }
    return true;
}

void LinePieces::markColorsStale()
{
    for (Piece &piece : pieces_)
        piece.colorsStale = true;
}

void LinePieces::recolor(const QString &text, const Setup &setup,
                         const QList<QTextLayout::FormatRange> &formats, double top, double bottom)
{
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece &piece = pieces_[i];
        if (!piece.colorsStale || piece.top > bottom || piece.top + piece.height < top)
            continue;
        // Colours change no row: the piece comes out as it was, in its new colours.
        Piece again;
        again.start = piece.start;
        again.top = piece.top;
        const bool laidOut = layOutPiece(text, setup, formats, again);
        if (laidOut && again.length == piece.length && again.height == piece.height) {
            piece = std::move(again);
            continue;
        }
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i), pieces_.end());
        complete_ = false;
        return;
    }
}

const LinePieces::Piece *LinePieces::pieceAtHeight(double y) const
{
    if (pieces_.empty())
        return nullptr;
    const auto after
        = std::upper_bound(pieces_.begin(), pieces_.end(), y,
                           [](double at, const Piece &piece) { return at < piece.top; });
    return after == pieces_.begin() ? &pieces_.front() : &*(after - 1);
}

const LinePieces::Piece *LinePieces::pieceAtPosition(int position) const
{
    if (pieces_.empty() || (!complete_ && position >= laidOutEnd()))
        return nullptr;
    const auto after
        = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                           [](int at, const Piece &piece) { return at < piece.start; });
    return after == pieces_.begin() ? &pieces_.front() : &*(after - 1);
}

} // namespace devev
