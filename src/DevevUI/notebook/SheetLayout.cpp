#include "notebook/SheetLayout.h"

#include "theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include <QFontMetricsF>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace devev {

namespace {

// Rects of updates span the whole viewport's width: the numbers and answers of a line stand beside
// its text and move with it.
constexpr double everything = 1e9;

// Past this length a line is wrapped row by row (see layOutRows).
constexpr int rowByRowLength = 1024;

const QTextCharFormat &roleFormat(Role role)
{
    static const std::array<QTextCharFormat, 9> formats = [] {
        std::array<QTextCharFormat, 9> result;
        for (int i = 0; i < 9; ++i) {
            const Role each = static_cast<Role>(i);
            result[i].setForeground(Theme::color(each));
            if (each == Role::ref) {
                result[i].setFontUnderline(true);
                result[i].setUnderlineStyle(QTextCharFormat::SingleUnderline);
                result[i].setUnderlineColor(Theme::withAlpha(Theme::ref(), 0.6));
            }
        }
        return result;
    }();
    return formats[static_cast<std::size_t>(role)];
}

// Roles drawn exactly as plain text need no range of their own.
bool looksPlain(Role role)
{
    return role != Role::ref && Theme::color(role) == Theme::plain();
}

const QTextCharFormat &plainFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result;
        result.setForeground(Theme::plain());
        return result;
    }();
    return format;
}

// A very long line is set without the font's ligatures and contextual forms (writing systems that
// need shaping keep it): shaping is most of the cost of laying it out.
const QTextCharFormat &longLineFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat result = plainFormat();
        result.setFontStyleStrategy(QFont::PreferNoShaping);
        return result;
    }();
    return format;
}

// A left or right alignment in the line's own direction, made absolute, as the platform's layout
// aligns a paragraph.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

} // namespace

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

// --- Estimated heights ---------------------------------------------------------------------------

void SheetLayout::measureFont()
{
    // The probe is laid out and the font's characters looked up anew only when what they depend on
    // changed, not at every new wrap width.
    const QFont font = document()->defaultFont();
    const bool designMetrics = document()->defaultTextOption().useDesignMetrics();
    if (measured_ && font == font_ && spacing_ == measured_->spacing
        && designMetrics == measured_->designMetrics)
        return;
    measured_ = Measure{spacing_, designMetrics};
    font_ = font;
    coverage_.setFont(font_);
    cells_.clear();
    QTextLayout probe(QString(64, QLatin1Char('0')), font_);
    probe.setTextOption(document()->defaultTextOption());
    probe.beginLayout();
    QTextLine row = probe.createLine();
    row.setLeadingIncluded(true);
    row.setLineWidth(1e6);
    probe.endLayout();
    rowHeight_ = toFixed(row.height() + spacing_);
    // The advance of one of the 64 characters, in 1/64 of a pixel.
    cellAdvance_ = static_cast<std::int32_t>(std::lround(row.naturalTextWidth()));
}

bool SheetLayout::isCell(char16_t unit) const
{
    if (unit < 0x20 || unit == 0x7F)
        return false;
    if (cells_.empty())
        cells_.assign(0x10000, 0);
    std::uint8_t &known = cells_[unit];
    if (known == 0) {
        const QChar character(unit);
        bool cell = !character.isSurrogate() && !character.isMark()
                    && character.category() != QChar::Other_Format
                    && character.category() != QChar::Other_Control
                    && character.category() != QChar::Separator_Line
                    && character.category() != QChar::Separator_Paragraph && coverage_.has(unit);
        if (cell)
            cell = toFixed(QFontMetricsF(font_).horizontalAdvance(character)) == cellAdvance_;
        known = cell ? 1 : 2;
    }
    return known == 1;
}

SheetLayout::Estimate SheetLayout::estimate(QStringView text) const
{
    if (text.isEmpty())
        return {rowHeight_, true};
    bool cells = true;
    // Scripts written left to right before Hebrew's block.
    bool leftToRight = true;
    for (const QChar unit : text) {
        if (!isCell(unit.unicode())) {
            cells = false;
            break;
        }
        leftToRight = leftToRight && unit.unicode() < 0x0590;
    }
    const bool pieceable = cells && leftToRight && text.size() >= piecedLength;
    const std::int64_t width = static_cast<std::int64_t>(text.size()) * cellAdvance_;
    const std::int64_t room = toFixed(wrapWidth());
    // A row of equal cells that leaves a cell to spare fits whatever the rounding.
    if (cells && width + cellAdvance_ <= room)
        return {rowHeight_, true};
    const std::int64_t rows = std::max<std::int64_t>(1, room > 0 ? (width + room - 1) / room : 1);
    const std::int64_t height = std::min<std::int64_t>(rows * rowHeight_, 1 << 30);
    return {static_cast<std::int32_t>(height), false, pieceable};
}

// --- Following the document ----------------------------------------------------------------------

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
    replaceLines(first, removed, inserted, editAt);
}

void SheetLayout::replaceLines(int first, int removed, int inserted, std::optional<int> editAt)
{
    QTextDocument *doc = document();
    if (doc->defaultFont() != font_)
        measureFont();
    laidOutWidth_ = wrapWidth();
    // The lines' texts: from one copy of the document's text when many lines are new.
    QString whole;
    if (inserted > 64)
        whole = doc->toRawText();
    std::vector<std::int32_t> heights(static_cast<std::size_t>(inserted));
    std::vector<LineState> states(static_cast<std::size_t>(inserted));
    QTextBlock block = doc->findBlockByNumber(first);
    qsizetype position = block.position();
    for (int i = 0; i < inserted && block.isValid(); ++i, block = block.next()) {
        const qsizetype length = block.length() - 1;
        const QString own = whole.isNull() ? block.text() : QString();
        const QStringView text
            = whole.isNull() ? QStringView(own) : QStringView(whole).mid(position, length);
        position += length + 1;
        const Estimate guess = estimate(text);
        heights[static_cast<std::size_t>(i)] = guess.height;
        LineState &state = states[static_cast<std::size_t>(i)];
        state.exact = guess.exact;
        state.pieceable = guess.pieceable;
        // A line laid out in pieces keeps those well before the change.
        if (editAt && guess.pieceable && lines_[static_cast<std::size_t>(first)].pieces) {
            std::unique_ptr<LinePieces> &old = lines_[static_cast<std::size_t>(first)].pieces;
            old->edit(*editAt, pieceSetup(block));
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

// --- Laying out lines ------------------------------------------------------------------------

QList<QTextLayout::FormatRange> SheetLayout::formatsFor(const QTextBlock &block, int line,
                                                        bool fallbacks) const
{
    QList<QTextLayout::FormatRange> formats;
    const int length = block.length() - 1;
    if (length <= 0)
        return formats;
    formats.append({0, length, length > rowByRowLength ? longLineFormat() : plainFormat()});
    spans_.clear();
    if (spansOf_ && !colorsStale_)
        spansOf_(line, spans_);
    for (const Span &span : spans_) {
        if (looksPlain(span.role))
            continue;
        const int start = std::clamp(span.start, 0, length);
        const int end = std::clamp(span.start + span.length, start, length);
        if (end > start)
            formats.append({start, end - start, roleFormat(span.role)});
    }
    if (fallbacks)
        coverage_.appendFallbackRanges(block.text(), formats);
    return formats;
}

void SheetLayout::applyFormats(const QTextBlock &block, QTextLayout &layout,
                               const QList<QTextLayout::FormatRange> &formats)
{
    // The document hears of the new formats as a change of the line. It is handed on now, while
    // this layout knows it for what it is; left waiting, it would join the next edit and make
    // everything between the two be laid out again.
    applyingFormats_ = true;
    formatsBlock_ = std::make_pair(block.position(), block.length());
    layout.setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
    formatsBlock_.reset();
    applyingFormats_ = false;
}

QTextOption SheetLayout::lineOption(const QTextBlock &block) const
{
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setAlignment(visualAlignment(direction, option.alignment()));
    return option;
}

std::int32_t SheetLayout::layOutRows(const QTextBlock &block, QTextLayout &layout) const
{
    const QTextOption option = lineOption(block);
    const double width = wrapWidth();

    // A long line lays out each row anywhere first and again by words only when the row holds a
    // break opportunity (see wrapRows). The line's text as the layout holds it, with an input
    // method's composition in its place.
    QString text = block.text();
    if (!layout.preeditAreaText().isEmpty())
        text.insert(std::clamp<qsizetype>(layout.preeditAreaPosition(), 0, text.size()),
                    layout.preeditAreaText());
    const bool rowByRow = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
                          && text.size() > rowByRowLength;
    const std::vector<int> breaks = rowByRow ? lineBreaks(text) : std::vector<int>();

    // Its shaped glyphs stay with the line while it is held (see releaseOldest), so that drawing
    // it again and placing the caret in it shape nothing.
    layout.setCacheEnabled(true);
    layout.setTextOption(option);
    layout.beginLayout();
    const double y = wrapRows(layout, option, rowByRow ? &breaks : nullptr, width, spacing_, 0);
    layout.endLayout();
    return toFixed(y);
}

std::int32_t SheetLayout::layOutBlock(const QTextBlock &block, int &line)
{
    QTextLayout *layout = block.layout();
    // An input method's composition keeps the formats it set until it is committed.
    if (layout->preeditAreaText().isEmpty()) {
        const QList<QTextLayout::FormatRange> formats = formatsFor(block, line);
        if (layout->formats() != formats) {
            applyFormats(block, *layout, formats);
            line = block.blockNumber();
            if (line < 0 || line >= lineCount())
                return -1;
        }
    }
    return layOutRows(block, *layout);
}

bool SheetLayout::ensureLaidOut(const QTextBlock &block, int line)
{
    if (line < 0 || line >= lineCount())
        return false;
    if (usesPieces(block, line))
        return layOutPieces(block, line, 0, 0, 0);
    if (lines_[static_cast<std::size_t>(line)].laidOut)
        return false;
    if (lines_[static_cast<std::size_t>(line)].pieces)
        release(block, lines_[static_cast<std::size_t>(line)]);
    const std::int32_t height = layOutBlock(block, line);
    if (height < 0)
        return true;
    QTextLayout *layout = block.layout();
    noteLaidOut(line, true);
    const bool changed = heights_.height(static_cast<std::size_t>(line)) != height;
    if (changed) {
        heights_.set(static_cast<std::size_t>(line), height);
        updateFrom(line);
        noteSizeChange();
    }
    layout->setPosition(QPointF(left_, lineTop(line)));
    return changed;
}

void SheetLayout::noteLaidOut(int line, bool exact)
{
    LineState &state = lines_[static_cast<std::size_t>(line)];
    state.laidOut = true;
    state.exact = exact;
    state.plain = colorsStale_;
    laidOutPlain_ = laidOutPlain_ || colorsStale_;
    if (!state.held) {
        state.held = true;
        ++heldCount_;
    }
    touch(line);
    if (heldCount_ > maxHeldLines)
        releaseOldest(line);
}

void SheetLayout::touch(int line)
{
    lines_[static_cast<std::size_t>(line)].lastUse = ++useClock_;
}

void SheetLayout::forget(LineState &state)
{
    if (state.held)
        --heldCount_;
    state.held = false;
    state.laidOut = false;
    state.pieces.reset();
}

void SheetLayout::release(const QTextBlock &block, LineState &state)
{
    // An empty layout without a glyph cache frees what the last one kept.
    QTextLayout *layout = block.layout();
    layout->setCacheEnabled(false);
    layout->beginLayout();
    layout->endLayout();
    forget(state);
}

void SheetLayout::releaseOldest(int keep)
{
    std::vector<std::pair<std::uint32_t, int>> held;
    held.reserve(static_cast<std::size_t>(heldCount_));
    for (std::size_t line = 0; line < lines_.size(); ++line) {
        if (lines_[line].held && static_cast<int>(line) != keep)
            held.emplace_back(lines_[line].lastUse, static_cast<int>(line));
    }
    const std::size_t dropped = held.size() - std::min(held.size(), std::size_t{maxHeldLines / 2});
    std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(dropped), held.end());
    for (std::size_t i = 0; i < dropped; ++i) {
        const int line = held[i].second;
        release(document()->findBlockByNumber(line), lines_[static_cast<std::size_t>(line)]);
    }
}

// --- Colours ---------------------------------------------------------------------------------

void SheetLayout::setSpansSource(SpansOf spansOf)
{
    spansOf_ = std::move(spansOf);
}

void SheetLayout::recolor(int line)
{
    if (line < 0 || line >= lineCount())
        return;
    LineState &state = lines_[static_cast<std::size_t>(line)];
    if (state.pieces) {
        // Its pieces keep their rows and take their colours when they are next looked at.
        state.pieces->lineFormats.reset();
        state.pieces->markColorsStale();
        recoloredFirst_ = recoloredFirst_ < 0 ? line : std::min(recoloredFirst_, line);
        recoloredLast_ = std::max(recoloredLast_, line);
    } else if (state.laidOut) {
        // Its rows stay where they are; the new formats come with its next layout.
        state.laidOut = false;
        recoloredFirst_ = recoloredFirst_ < 0 ? line : std::min(recoloredFirst_, line);
        recoloredLast_ = std::max(recoloredLast_, line);
    }
}

void SheetLayout::recolorAll()
{
    for (int line = 0; line < lineCount(); ++line)
        recolor(line);
}

void SheetLayout::finishColoring()
{
    // The lines laid out plain meanwhile take their colours with their next layout.
    colorsStale_ = false;
    if (std::exchange(laidOutPlain_, false)) {
        for (int line = 0; line < lineCount(); ++line) {
            if (std::exchange(lines_[static_cast<std::size_t>(line)].plain, false))
                recolor(line);
        }
    }
    if (recoloredFirst_ < 0)
        return;
    const double top = lineTop(recoloredFirst_);
    emit update(QRectF(0, top, everything, lineTop(recoloredLast_ + 1) - top));
    recoloredFirst_ = recoloredLast_ = -1;
}

// --- Geometry --------------------------------------------------------------------------------

double SheetLayout::lineTop(int line) const
{
    return top_
           + static_cast<double>(heights_.top(static_cast<std::size_t>(std::max(0, line)))) / 64.0;
}

int SheetLayout::lineAt(double y) const
{
    return static_cast<int>(heights_.lineAt(std::llround((y - top_) * 64.0)));
}

double SheetLayout::contentHeight() const
{
    return top_ + static_cast<double>(heights_.total()) / 64.0 + bottom_;
}

const QTextLayout *SheetLayout::laidOutLine(int line) const
{
    if (line < 0 || line >= lineCount())
        return nullptr;
    auto *self = const_cast<SheetLayout *>(this);
    const QTextBlock block = document()->findBlockByNumber(line);
    self->ensureLaidOut(block, line);
    const int now = block.blockNumber();
    if (now >= 0 && now < lineCount() && usesPieces(block, now)) {
        const LinePieces &pieces = *lines_[static_cast<std::size_t>(now)].pieces;
        self->touch(now);
        QTextLayout *first = pieces.pieces().front().layout.get();
        first->setPosition(QPointF(left_, lineTop(now)));
        return first;
    }
    QTextLayout *layout = block.layout();
    self->touch(now);
    layout->setPosition(QPointF(left_, lineTop(now)));
    return layout;
}

bool SheetLayout::layOutRange(double top, double bottom)
{
    bool changed = false;
    for (QTextBlock block = document()->findBlockByNumber(lineAt(top)); block.isValid();
         block = block.next()) {
        const int line = block.blockNumber();
        const double lineStart = lineTop(line);
        if (lineStart > bottom)
            break;
        if (usesPieces(block, line))
            changed = layOutPieces(block, line, top - lineStart, bottom - lineStart, 0) || changed;
        else
            changed = ensureLaidOut(block, line) || changed;
    }
    return changed;
}

void SheetLayout::layOutAll()
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int line = block.blockNumber();
        if (usesPieces(block, line))
            layOutPieces(block, line, 0, std::numeric_limits<double>::max(), block.length());
        else
            ensureLaidOut(block, line);
    }
}

int SheetLayout::laidOutCount() const
{
    return heldCount_;
}

void SheetLayout::updateFrom(int line)
{
    emit update(QRectF(0, lineTop(line), everything, everything));
}

void SheetLayout::updateLine(int line)
{
    const double top = lineTop(line);
    emit update(QRectF(0, top, everything, lineTop(line + 1) - top));
}

void SheetLayout::noteSizeChange()
{
    const double height = contentHeight();
    if (height == lastContentHeight_)
        return;
    lastContentHeight_ = height;
    emit documentSizeChanged(documentSize());
}

QSizeF SheetLayout::documentSize() const
{
    const double page = document()->pageSize().width();
    return {page > 0 ? page : left_, contentHeight()};
}

QRectF SheetLayout::frameBoundingRect(QTextFrame *) const
{
    return {QPointF(0, 0), documentSize()};
}

QRectF SheetLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    // A line in pieces leaves its own layout empty (see layOutWhole).
    const int line = block.blockNumber();
    if (line >= 0 && line < lineCount() && usesPieces(block, line))
        return {left_, lineTop(line), wrapWidth(), lineTop(line + 1) - lineTop(line)};
    const QTextLayout *layout = laidOutLine(block.blockNumber());
    if (!layout)
        return {};
    return layout->boundingRect().translated(layout->position());
}

int SheetLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (lineCount() == 0)
        return -1;
    const int line = lineAt(point.y());
    const QTextBlock block = document()->findBlockByNumber(line);
    if (usesPieces(block, line))
        return hitPieces(block, line, point);
    const QTextLayout *layout = laidOutLine(line);
    if (!layout || layout->lineCount() == 0)
        return -1;
    const QPointF local = point - layout->position();
    // The row that holds the point: the last whose top is at most its height.
    int low = 0;
    int high = layout->lineCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->lineAt(middle).y() <= local.y())
            low = middle;
        else
            high = middle - 1;
    }
    const QTextLine row = layout->lineAt(low);
    if (accuracy == Qt::ExactHit
        && (local.x() < row.x() || local.x() > row.x() + row.naturalTextWidth()
            || local.y() < row.y() || local.y() > row.y() + row.height()))
        return -1;
    return document()->findBlockByNumber(line).position() + row.xToCursor(local.x());
}

// --- Drawing ---------------------------------------------------------------------------------

void SheetLayout::draw(QPainter *painter, const PaintContext &context)
{
    const QRectF clip
        = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    bool widthKnown = false;
    const int cursorWidth = property("cursorWidth").toInt(&widthKnown);
    for (QTextBlock block = document()->findBlockByNumber(lineAt(clip.top())); block.isValid();
         block = block.next()) {
        const int line = block.blockNumber();
        if (lineTop(line) > clip.bottom())
            break;
        if (usesPieces(block, line)) {
            drawPieces(painter, context, block, line, clip, widthKnown ? cursorWidth : 1);
            continue;
        }
        ensureLaidOut(block, line);
        QTextLayout *layout = block.layout();
        const int drawn = block.blockNumber();
        touch(drawn);
        // The layout draws at its own position (plus the origin given).
        layout->setPosition(QPointF(left_, lineTop(drawn)));
        const QPointF origin(0, 0);

        // The selections as the platform's own layout passes them to a line: a range ending
        // past the line's text covers its line end too.
        const int start = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &range : context.selections) {
            const int from = range.cursor.selectionStart() - start;
            const int to = range.cursor.selectionEnd() - start;
            if (from < length && to > 0 && to > from) {
                selections.append({from, to - from, range.format});
            } else if (!range.cursor.hasSelection()
                       && range.format.hasProperty(QTextFormat::FullWidthSelection)
                       && block.contains(range.cursor.position())) {
                const QTextLine row = layout->lineForTextPosition(range.cursor.position() - start);
                selections.append({row.textStart(), std::max(1, row.textLength()), range.format});
            }
        }
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, origin, selections, clip);

        const bool caretHere
            = context.cursorPosition >= start && context.cursorPosition < start + length;
        const bool composing = context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
        if (caretHere || composing) {
            const int caret = composing
                                  ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                  : context.cursorPosition - start;
            layout->drawCursor(painter, origin, caret, widthKnown ? cursorWidth : 1);
        }
    }
}

} // namespace devev
