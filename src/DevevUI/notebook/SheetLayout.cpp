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

    QTextBlock block = doc->findBlockByNumber(first);
    // A key in a long line in pieces reads the keyed characters, not the line; the line keeps
    // its pieces well before the change.
    std::optional<Estimate> edited;
    std::unique_ptr<LinePieces> keptPieces;
    if (editAt) {
        edited = estimateEdited(block, first, *editAt, added);
        if (HeldLine *line = heldLine(first))
            keptPieces = std::move(line->pieces);
    }
    // Until the colouring after the edit, the evaluation's lines are not the document's. The
    // document dropped the replaced lines' glyphs.
    colorsStale_ = true;
    moveHeldLines(first, removed, inserted);
    // The new lines' states are made in place: a whole sheet's lines are replaced at once, and a
    // second list of them would double what they take.
    const bool sameShape = removed == inserted;
    if (inserted > removed)
        lines_.insert(lines_.begin() + first + removed,
                      static_cast<std::size_t>(inserted - removed), LineState());
    else if (inserted < removed)
        lines_.erase(lines_.begin() + first + inserted, lines_.begin() + first + removed);

    qsizetype position = block.position();
    // The next new line's worked-out height, its state set.
    int next = 0;
    const auto estimateNext = [&]() -> std::int32_t {
        const int line = first + next++;
        LineState &state = lines_[static_cast<std::size_t>(line)];
        state = LineState();
        if (!block.isValid())
            return 0;
        const qsizetype length = block.length() - 1;
        const qsizetype lineStart = position;
        position += length + 1;
        const Estimate guess = edited      ? *edited
                               : readLines ? estimate(lines.mid(lineStart, length))
                                           : estimate(block.text());
        std::int32_t height = guess.height;
        state.exact = guess.exact;
        state.pieceable = guess.pieceable;
        if (keptPieces && guess.pieceable) {
            keptPieces->edit(*editAt);
            if (!keptPieces->empty()) {
                // Kept pieces are held as the line's layout; they keep their colours until the
                // colouring after the edit.
                height = piecedHeight(block, *keptPieces);
                hold(line);
                heldLine(line)->pieces = std::move(keptPieces);
                state.laidOut = true;
            }
        }
        keptPieces.reset();
        // A changed line's old rows belong to its old text: none may be read until it is laid out.
        block.clearLayout();
        block = block.next();
        return height;
    };
    bool heightChanged = !sameShape;
    if (sameShape) {
        for (int i = 0; i < inserted; ++i) {
            const std::int32_t height = estimateNext();
            heightChanged
                = heightChanged || heights_.height(static_cast<std::size_t>(first + i)) != height;
            heights_.set(static_cast<std::size_t>(first + i), height);
        }
    } else {
        heights_.splice(static_cast<std::size_t>(first), static_cast<std::size_t>(removed),
                        static_cast<std::size_t>(inserted), estimateNext);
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
    // Every line is read: from the text's holder when it is in step, else from one copy of the
    // document's text.
    const QString *held = textSource_ ? textSource_() : nullptr;
    if (held && held->size() != doc->characterCount() - 1)
        held = nullptr;
    const QString whole = held ? QString() : doc->toRawText();
    const QStringView text = held ? QStringView(*held) : QStringView(whole);
    const std::size_t count
        = std::min(lines_.size(), static_cast<std::size_t>(std::max(0, doc->blockCount())));
    qsizetype position = 0;
    std::size_t line = 0;
    QTextBlock block = doc->begin();
    heights_.splice(0, heights_.size(), count, [&] {
        const qsizetype length = block.length() - 1;
        const Estimate guess = estimate(text.mid(position, length));
        position += length + 1;
        LineState &state = lines_[line];
        if (state.held) {
            emptyLayout(block);
            state.held = false;
        }
        state.exact = guess.exact;
        state.pieceable = guess.pieceable;
        state.laidOut = false;
        block.clearLayout();
        block = block.next();
        ++line;
        return guess.height;
    });
    held_.clear();
    emit update(QRectF());
    noteSizeChange();
}

void SheetLayout::resync()
{
    // Starts over from the document as it is; colours are lost until the next colouring.
    lines_.clear();
    lines_.resize(static_cast<std::size_t>(document()->blockCount()));
    held_.clear();
    heights_.splice(0, heights_.size(), std::vector<std::int32_t>(lines_.size(), rowHeight_));
    colorsComplete_ = false;
    relayoutAll();
}

} // namespace devev
