// The sheet layout: its frame, and following the document's edits with the lines' worked-out
// heights.

#include "notebook/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QTextBlock>
#include <QTextDocument>

namespace devev {

std::int32_t SheetLayout::toFixed(double pixels)
{
    return static_cast<std::int32_t>(std::lround(pixels * 64.0));
}

SheetLayout::SheetLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
{
    // Measures the font as it places the lines.
    resync();
}

SheetLayout::~SheetLayout() = default;

void SheetLayout::setFrame(double left, double top, double bottom, double spacing)
{
    if (left == left_ && top == top_ && bottom == bottom_ && spacing == spacing_)
        return;
    const bool rowsChange = left != left_ || spacing != spacing_;
    left_ = left;
    top_ = top;
    bottom_ = bottom;
    spacing_ = spacing;
    if (rowsChange) {
        relayoutAll();
        return;
    }
    emit update(QRectF());
    noteSizeChange();
}

double SheetLayout::wrapWidth() const
{
    const double page = document()->pageSize().width();
    // Without a page width nothing wraps.
    if (!(page > 0))
        return 1e7;
    return std::max(1.0, page - left_);
}

void SheetLayout::documentChanged(int position, int charsRemoved, int charsAdded)
{
    if (applyingFormats_ && formatsBlock_ && position == formatsBlock_->first
        && charsRemoved == formatsBlock_->second && charsAdded == formatsBlock_->second)
        return;
    QTextDocument *doc = document();
    const int count = doc->blockCount();
    // The page width, the default font or options changed: every line is presented anew.
    if (position == 0 && charsRemoved == 0 && charsAdded == doc->characterCount()
        && count == lineCount()) {
        if (doc->defaultFont() != font_ || wrapWidth() != laidOutWidth_)
            relayoutAll();
        return;
    }
    const QTextBlock firstBlock = doc->findBlock(position);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
    const QTextBlock lastBlock = doc->findBlock(position + charsAdded);
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
    const int inserted = last - first + 1;
    const int removed = inserted - (count - lineCount());
    if (inserted < 1 || removed < 0 || first + removed > lineCount()) {
        resync();
        return;
    }
    std::optional<int> editAt;
    if (inserted == 1 && removed == 1)
        editAt = position - firstBlock.position();
    replaceLines(first, removed, inserted, editAt, charsAdded);
}

void SheetLayout::replaceLines(int first, int removed, int inserted, std::optional<int> editAt,
                               int added)
{
    QTextDocument *doc = document();
    if (doc->defaultFont() != font_)
        measureFont();
    laidOutWidth_ = wrapWidth();
    // The lines' texts: from the text's holder when it is in step with the document, else from
    // one copy of the document's text when many lines are new. A line's estimate reads its
    // characters only, which the holder has as the document does.
    const QString *held = textSource_ ? textSource_() : nullptr;
    if (held && held->size() != doc->characterCount() - 1)
        held = nullptr;
    QString whole;
    if (!held && inserted > 64)
        whole = doc->toRawText();
    const QStringView lines = held ? QStringView(*held) : QStringView(whole);
    const bool readLines = held || !whole.isNull();
    std::vector<std::int32_t> heights(static_cast<std::size_t>(inserted));
    std::vector<LineState> states(static_cast<std::size_t>(inserted));
    QTextBlock block = doc->findBlockByNumber(first);
    qsizetype position = block.position();
    for (int i = 0; i < inserted && block.isValid(); ++i, block = block.next()) {
        const qsizetype length = block.length() - 1;
        const qsizetype lineStart = position;
        position += length + 1;
        // A key in a long line in pieces reads the keyed characters, not the line.
        std::optional<Estimate> edited;
        if (editAt)
            edited = estimateEdited(block, first, *editAt, added);
        const Estimate guess = edited      ? *edited
                               : readLines ? estimate(lines.mid(lineStart, length))
                                           : estimate(block.text());
        heights[static_cast<std::size_t>(i)] = guess.height;
        LineState &state = states[static_cast<std::size_t>(i)];
        state.exact = guess.exact;
        state.pieceable = guess.pieceable;
        // A line laid out in pieces keeps those well before the change.
        if (editAt && guess.pieceable && lines_[static_cast<std::size_t>(first)].pieces) {
            std::unique_ptr<LinePieces> &old = lines_[static_cast<std::size_t>(first)].pieces;
            old->edit(*editAt);
            if (!old->empty()) {
                state.pieces = std::move(old);
                // They keep their colours until the colouring after the edit.
                heights[static_cast<std::size_t>(i)] = piecedHeight(block, *state.pieces);
            }
        }
        // A changed line's old rows belong to its old text: none may be read until it is laid out.
        block.clearLayout();
    }
    // Until the colouring after the edit, the evaluation's lines are not the document's. The
    // document dropped the replaced lines' glyphs.
    colorsStale_ = true;
    const auto at = lines_.begin() + first;
    for (int i = 0; i < removed; ++i)
        forget(at[i]);
    // Kept pieces are held as the line's layout.
    for (LineState &state : states) {
        if (state.pieces) {
            state.held = true;
            state.laidOut = true;
            ++heldCount_;
        }
    }
    const bool sameShape = removed == inserted;
    bool heightChanged = !sameShape;
    if (sameShape) {
        for (int i = 0; i < inserted; ++i) {
            heightChanged = heightChanged
                            || heights_.height(static_cast<std::size_t>(first + i))
                                   != heights[static_cast<std::size_t>(i)];
            heights_.set(static_cast<std::size_t>(first + i), heights[static_cast<std::size_t>(i)]);
        }
        std::move(states.begin(), states.end(), at);
    } else {
        heights_.splice(static_cast<std::size_t>(first), static_cast<std::size_t>(removed),
                        heights);
        lines_.erase(at, at + removed);
        lines_.insert(lines_.begin() + first, std::make_move_iterator(states.begin()),
                      std::make_move_iterator(states.end()));
    }
    if (first == 0 && inserted == lineCount())
        colorsComplete_ = false;
    if (heightChanged)
        updateFrom(first);
    else
        for (int i = 0; i < inserted; ++i)
            updateLine(first + i);
    noteSizeChange();
}

std::optional<SheetLayout::Estimate> SheetLayout::estimateEdited(const QTextBlock &block, int line,
                                                                 int position, int charsAdded) const
{
    if (!lines_[static_cast<std::size_t>(line)].pieceable || charsAdded > LinePieces::pieceLength)
        return std::nullopt;
    const int length = block.length() - 1;
    const std::optional<std::int32_t> height = heightByLength(length);
    if (length < piecedLength || !height)
        return std::nullopt;
    // The line held nothing that reads the whole line: only what the change added may. A unit on
    // either side comes along, for a surrogate pair the change completed.
    const QString added = lineStretch(block, std::max(0, position - 1),
                                      std::min(length, position + charsAdded + 1));
    if (readsWholeLineIn(added))
        return std::nullopt;
    return Estimate{*height, false, true};
}

QString SheetLayout::lineStretch(const QTextBlock &block, int from, int to) const
{
    // Character by character: a text cursor placed in the line would have its whole layout
    // analysed to know the caret's x.
    QString text;
    text.reserve(std::max(0, to - from));
    const QTextDocument *doc = document();
    for (int at = block.position() + from; at < block.position() + to; ++at)
        text.append(doc->characterAt(at));
    return text;
}

void SheetLayout::relayoutAll()
{
    QTextDocument *doc = document();
    measureFont();
    laidOutWidth_ = wrapWidth();
    const QString whole = doc->toRawText();
    std::vector<std::int32_t> heights;
    heights.reserve(lines_.size());
    qsizetype position = 0;
    std::size_t line = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && line < lines_.size();
         block = block.next(), ++line) {
        const qsizetype length = block.length() - 1;
        const Estimate guess = estimate(QStringView(whole).mid(position, length));
        position += length + 1;
        heights.push_back(guess.height);
        if (lines_[line].held)
            release(block, lines_[line]);
        lines_[line].exact = guess.exact;
        lines_[line].pieceable = guess.pieceable;
        lines_[line].laidOut = false;
        block.clearLayout();
    }
    heights_.splice(0, heights_.size(), heights);
    emit update(QRectF());
    noteSizeChange();
}

void SheetLayout::resync()
{
    // Starts over from the document as it is; colours are lost until the next colouring.
    lines_.clear();
    lines_.resize(static_cast<std::size_t>(document()->blockCount()));
    heldCount_ = 0;
    heights_.splice(0, heights_.size(), std::vector<std::int32_t>(lines_.size(), rowHeight_));
    colorsComplete_ = false;
    relayoutAll();
}

} // namespace devev
