#pragma once

#include "drawer/PagesModel.h"

#include <optional>

#include <QColor>
#include <QImage>
#include <QStyledItemDelegate>

namespace devev {

// Draws the drawer's cells: a sheet (colour dot, name, pin mark, the guide of a sheet in a
// folder), a folder (chevron, folder mark, name, count and, when it hides the open sheet, a second
// line with that sheet on the accent background) and the section titles. Every paint draws the
// whole cell from its row, so nothing carries over from one row to another.
class PagesDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Rows stand this far apart: each row's rectangle holds its cell and half the gap above and
    // below it.
    static constexpr int rowSpacing = 2;

    PagesDelegate(const PagesModel &model, QObject *parent = nullptr);

    // The fill colour of a colour label: six (or up to eight) hexadecimal digits with an optional
    // leading "+" read as 0xRRGGBB; nothing for no colour or a text that does not read, which is
    // drawn as an empty ring.
    static std::optional<QColor> dotColor(const std::optional<QString> &hex);
    // The dot of a colour label: a circle inset by 1 on every side, filled, or an empty ring.
    static QImage dot(const std::optional<QString> &hex, int size);

    // The cell within a row's rectangle.
    static QRect cellRect(const QRect &rowRect);
    // Where the name stands in a cell of the row; the rename field covers it.
    static QRect nameRect(const ShownRow &row, const QRect &cell);

    // The sheet or folder being named in its row's rename field: its cell leaves the name to the
    // field, so the typed name never stands over the old one. Empty for none.
    void setRenaming(const QString &id) { renaming_ = id; }
    const QString &renaming() const { return renaming_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintPage(QPainter &painter, const ShownRow &row, const QRect &cell, bool selected) const;
    void paintGroup(QPainter &painter, const ShownRow &row, const QRect &cell) const;
    void paintSection(QPainter &painter, const QString &title, bool rule, const QRect &cell) const;

    const PagesModel &model_;
    QString renaming_;
};

} // namespace devev
