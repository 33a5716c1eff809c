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

// Whether a UTF-16 unit takes room in a row: marks, joiners and other format characters, and the
// second halves of surrogate pairs, take none.
bool takesRoom(QStringView text, qsizetype at)
{
    const QChar unit = text[at];
    if (unit.isLowSurrogate())
        return false;
    char32_t codePoint = unit.unicode();
    if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(unit, text[at + 1]);
    const QChar::Category category = QChar::category(codePoint);
    return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
           && category != QChar::Mark_Enclosing && category != QChar::Other_Format;
}

// How many characters that take room past a row's end decide it: the word after it (at most a row)
// and the break opportunities around it.
int decidingRoom(const LinePieces::Setup &setup)
{
    return 2 * setup.rowCharacters + LinePieces::contextLength;
}

// How far past an edit, or past a piece's end, the text decides a row, in characters that take
// room.
int reach(const LinePieces::Setup &setup)
{
    return std::max(256, 3 * setup.rowCharacters) + LinePieces::contextLength;
}

// Where the text has taken `room` characters that take room from `from` on, or its end.
qsizetype pastRoom(QStringView text, qsizetype from, int room)
{
    qsizetype at = std::min(from, text.size());
    for (int taken = 0; at < text.size(); ++at) {
        if (takesRoom(text, at) && taken++ == room)
            break;
    }
    return at;
}

// Whether the analysis of the text's clusters and break opportunities can start afresh before the
// unit: one that starts a cluster whatever comes before it, and is not a space (spaces after an
// opening bracket or a quote hold off a break however many there are).
bool startsAfresh(QChar unit)
{
    const char16_t code = unit.unicode();
    const bool hangulJamo = (code >= 0x1100 && code <= 0x11FF) || (code >= 0xA960 && code <= 0xA97F)
                            || (code >= 0xD7B0 && code <= 0xD7FF);
    return !unit.isSurrogate() && !unit.isMark() && !unit.isSpace() && !hangulJamo
           && unit.category() != QChar::Other_Format && unit.category() != QChar::Other_Control;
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

void LinePieces::edit(int at)
{
    lineFormats.reset();
    // A piece whose layout read none of the changed text stays as it is: its rows read none of
    // the text past it.
    const auto firstChanged = std::find_if(pieces_.begin(), pieces_.end(),
                                           [&](const Piece &piece) { return piece.read > at; });
    pieces_.erase(firstChanged, pieces_.end());
    complete_ = false;
}

bool LinePieces::layOutPiece(const QString &text, const Setup &setup,
                             const QList<QTextLayout::FormatRange> &formats, Piece &piece) const
{
    const int start = piece.start;
    // The layout starts where the analysis of the text can start afresh.
    int from = std::max(0, start - contextLength);
    const int farthest = std::max(0, start - 4 * contextLength);
    while (from > farthest && !startsAfresh(text.at(from)))
        --from;
    if (from > 0 && !startsAfresh(text.at(from)))
        return false;
    const int context = start - from;
    const qsizetype end = pastRoom(text, qsizetype{start} + pieceLength, reach(setup));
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
    if (setup.textFormats)
        setup.textFormats(chunk, own);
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
        // Tabs, clusters and wide characters count otherwise than one column each: the row is
        // given the width that holds the context's characters.
        if (row.textLength() != context) {
            double narrow = 0;
            double wide = 1024;
            for (row.setLineWidth(wide); row.textLength() < context && wide < 1e9;
                 row.setLineWidth(wide))
                narrow = wide, wide *= 2;
            for (int step = 0; step < 64 && row.textLength() != context; ++step) {
                const double middle = (narrow + wide) / 2;
                row.setLineWidth(middle);
                (row.textLength() < context ? narrow : wide) = middle;
            }
        }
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
    if (!reachesEnd && pastRoom(chunk, lastEnd, decidingRoom(setup)) == chunk.size())
        return false;
    piece.context = context;
    // A layout that reached the line's end read that it ends there.
    piece.read = static_cast<int>(end) + (reachesEnd ? 1 : 0);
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
