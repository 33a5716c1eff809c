/*
 * Paints the rows of the drawer's list and measures them for the view. The painting entry point
 * looks up the row's data in the model, trims the spacing from the view's rectangle and hands the
 * remaining cell to the painter for a page, a group or a section title. The drawing helpers save
 * and restore the painter, so pens, brushes and hints set in one do not leak into the next. The
 * pixel offsets are shared by convention: an indented page's dot and name line up with the folder
 * icon and name of a group row, so a change to one offset must be carried to the others.
 */
#include "drawer/PagesDelegate.h"

#include "drawer/DrawerRows.h"
#include "storage/ShownName.h"
#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace devev {

namespace {

constexpr int dotSize = 10;

// Fills the circle when the text parses as a colour, and otherwise draws an empty ring. The circle
// is 8 across, inset by 1 on each side of dotSize, which leaves room for the ring's pen: half of
// its width falls outside the circle.
void drawDot(QPainter &painter, const std::optional<QString> &hex, QPointF centre)
{
    const QRectF circle(centre.x() - dotSize / 2.0 + 1, centre.y() - dotSize / 2.0 + 1, dotSize - 2,
                        dotSize - 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto fill = PagesDelegate::dotColor(hex)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
    } else {
        painter.setPen(QPen(Theme::dotRing(), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circle);
    painter.restore();
}

// The pin mark: a round head on a short needle.
void drawPin(QPainter &painter, QPointF centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::pin(), 1.2, Qt::SolidLine, Qt::RoundCap));
    // The needle starts at the centre, inside the head drawn afterwards (from 5 above to 1 below),
    // so no gap shows between them.
    painter.drawLine(QPointF(centre.x(), centre.y()), QPointF(centre.x(), centre.y() + 5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::pin());
    painter.drawEllipse(QRectF(centre.x() - 3, centre.y() - 5, 6, 6));
    painter.restore();
}

// Points right for a collapsed folder and down for an open one.
void drawChevron(QPainter &painter, QPointF centre, bool collapsed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::muted(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (collapsed) {
        path.moveTo(centre.x() - 1.5, centre.y() - 3.5);
        path.lineTo(centre.x() + 2, centre.y());
        path.lineTo(centre.x() - 1.5, centre.y() + 3.5);
    } else {
        path.moveTo(centre.x() - 3.5, centre.y() - 1.5);
        path.lineTo(centre.x(), centre.y() + 2);
        path.lineTo(centre.x() + 3.5, centre.y() - 1.5);
    }
    painter.drawPath(path);
    painter.restore();
}

void drawFolder(QPainter &painter, QPointF centre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::muted());
    QPainterPath path;
    path.addRoundedRect(QRectF(centre.x() - 7, centre.y() - 4, 14, 9.5), 1.5, 1.5);
    path.addRoundedRect(QRectF(centre.x() - 7, centre.y() - 5.5, 6, 3), 1, 1);
    // The tab overlaps the body between 4 and 2.5 above the centre. Under the path's default
    // odd-even fill that strip would be left as a hole; simplified() merges the two shapes first.
    painter.drawPath(path.simplified());
    painter.restore();
}

// Text wider than the box is cut with an ellipsis at the right. The caller passes horizontal
// alignment only, as vertical centring is added here.
void drawText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
              const QRectF &box, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

// 29 puts the centre of the 10-wide dot at 34, directly below the folder icon of a group row.
int pageDotLeft(const ShownRow &row)
{
    return row.indented ? 29 : 8;
}

} // namespace

PagesDelegate::PagesDelegate(const PagesModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , model_(model)
{ }

// Reads hexadecimal digits with at most one leading plus: "+FF0000" gives 0xFF0000. Absent or
// empty text, a lone plus or any other character gives no colour, which drawDot shows as a ring.
std::optional<QColor> PagesDelegate::dotColor(const std::optional<QString> &hex)
{
    if (!hex || hex->isEmpty())
        return std::nullopt;
    QStringView digits(*hex);
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        const bool hexDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hexDigit)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    // The conversion fails beyond 64 bits, and the bound then makes the cast to 32 bits lossless:
    // "1FFFFFFFF" is refused.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return Theme::rgb(static_cast<std::uint32_t>(value), 1.0);
}

// The size sets the image and where its centre lies; the circle itself does not scale.
QImage PagesDelegate::dot(const std::optional<QString> &hex, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawDot(painter, hex, QPointF(size / 2.0, size / 2.0));
    return image;
}

// Undoes the spacing that sizeHint adds, half above and half below, so an even rowSpacing leaves
// exactly the model's height.
QRect PagesDelegate::cellRect(const QRect &rowRect)
{
    return rowRect.adjusted(0, rowSpacing / 2, 0, -(rowSpacing / 2));
}

QRect PagesDelegate::nameRect(const ShownRow &row, const QRect &cell)
{
    if (row.row.asGroup()) {
        const int top = cell.top() + 13 - 10;
        return QRect(cell.left() + 47, top, std::max(0, cell.width() - 47 - 30), 20);
    }
    const int left = cell.left() + pageDotLeft(row) + dotSize + 8;
    const int right
        = cell.right() - (row.row.asPage() && row.row.asPage()->pinned ? 8 + 10 + 4 : 6);
    return QRect(left, cell.center().y() - 10, std::max(0, right - left), 20);
}

void PagesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    const ShownRow *shown = model_.shownRow(index.row());
    if (!shown)
        return;
    const QRect cell = cellRect(option.rect);
    if (shown->row.asPage()) {
        paintPage(*painter, *shown, cell, option.state & QStyle::State_Selected);
    } else if (shown->row.asGroup()) {
        paintGroup(*painter, *shown, cell);
    } else if (const auto *section = shown->row.asSection()) {
        paintSection(*painter, section->title, true, cell);
    } else {
        paintSection(*painter, pinnedTitle(), false, cell);
    }
}

QSize PagesDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), model_.heightOfRow(index.row()) + rowSpacing);
}

void PagesDelegate::paintPage(QPainter &painter, const ShownRow &row, const QRect &cell,
                              bool selected) const
{
    const PageLibrary::Page &page = *row.row.asPage();
    if (selected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::selection());
        painter.drawRoundedRect(QRectF(cell), 6, 6);
        painter.restore();
    }
    if (row.indented) {
        // The guides of adjacent rows join into one line.
        painter.fillRect(QRectF(cell.left() + 12.5, cell.top() - 1, 1, cell.height() + 2),
                         Theme::folderGuide());
    }
    const double centreY = cell.top() + cell.height() / 2.0;
    drawDot(painter, page.color, QPointF(cell.left() + pageDotLeft(row) + dotSize / 2.0, centreY));
    if (page.pinned)
        drawPin(painter, QPointF(cell.right() - 8 - 5, centreY));
    // The row being renamed keeps its dot and pin but leaves its name unpainted.
    if (page.id != renaming_)
        drawText(painter, shownName(page.name), Theme::systemFont(13), Theme::text(),
                 nameRect(row, cell), Qt::AlignLeft);
}

void PagesDelegate::paintGroup(QPainter &painter, const ShownRow &row, const QRect &cell) const
{
    const PageLibrary::Group &group = *row.row.asGroup();
    if (row.openPage) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withAlpha(Theme::accent(), Theme::accentBackgroundAlpha));
        painter.drawRoundedRect(QRectF(cell), 6, 6);
        painter.restore();
    }
    // Measured from the top, not the middle, so the header stays put when the row also shows the
    // open page below it.
    const double lineY = cell.top() + 13;
    drawChevron(painter, QPointF(cell.left() + 13, lineY), group.collapsed);
    drawFolder(painter, QPointF(cell.left() + 34, lineY));

    const QFont countFont = Theme::systemFont(12);
    const QString count = QString::number(row.count);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    // The count is measured before the name is drawn, because the name gets only what is left,
    // less a gap of 6.
    const double countLeft = cell.right() - 8 - countWidth;
    // The extra pixel of width keeps rounding from eliding the number.
    drawText(painter, count, countFont, Theme::muted(),
             QRectF(countLeft, lineY - 10, countWidth + 1, 20), Qt::AlignRight);
    const double nameLeft = cell.left() + 47;
    if (group.id != renaming_)
        drawText(painter, shownName(group.name), Theme::systemFont(13, QFont::DemiBold),
                 Theme::text(),
                 QRectF(nameLeft, lineY - 10, std::max(0.0, countLeft - 6 - nameLeft), 20),
                 Qt::AlignLeft);

    // The second line sits 23 below the header, with its dot under the folder icon and its text at
    // 34 + 5 + 8 = 47, under the group's name.
    if (row.openPage) {
        const double openY = cell.top() + 36;
        drawDot(painter, row.openPage->color, QPointF(cell.left() + 34, openY));
        const double openLeft = cell.left() + 34 + dotSize / 2.0 + 8;
        drawText(painter, shownName(row.openPage->name), Theme::systemFont(13), Theme::text(),
                 QRectF(openLeft, openY - 10, std::max(0.0, cell.right() - 8 - openLeft), 20),
                 Qt::AlignLeft);
    }
}

void PagesDelegate::paintSection(QPainter &painter, const QString &title, bool rule,
                                 const QRect &cell) const
{
    if (rule)
        painter.fillRect(QRectF(cell.left() + 8, cell.top() + 8, cell.width() - 16, 1),
                         Theme::sectionRule());
    const QFont font = Theme::systemFont(13, QFont::DemiBold);
    const double height = QFontMetricsF(font).height();
    // The title hangs from the bottom, ending 4 above the cell's edge whatever the font's height;
    // the 1 is there because QRect::bottom() is the last row of pixels, not the edge.
    drawText(painter, title, font, Theme::muted(),
             QRectF(cell.left() + 8, cell.bottom() + 1 - 4 - height, cell.width() - 16, height),
             Qt::AlignLeft);
}

} // namespace devev
