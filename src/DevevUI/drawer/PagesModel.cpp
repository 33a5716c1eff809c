/*
 * Holds the drawer's rows as a flat list and answers the view's questions about them: texts,
 * heights, spoken descriptions and what can be selected, dragged or dropped on. The rows come in
 * ready-made, either all at once through setRows or one at a time through updateRow, and each
 * tells the view what changed. The answers go through shownRow, whose null for an index out of
 * range lets every caller fall back to a harmless default.
 */
#include "drawer/PagesModel.h"

#include "drawer/DrawerRows.h"

#include <QSize>

namespace devev {

// A model reset makes the view drop its selection and its stored indexes, so whoever calls this
// has to select the open sheet again. updateRow avoids that when a single row changes.
void PagesModel::setRows(std::vector<ShownRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PagesModel::updateRow(std::size_t index, ShownRow row)
{
    if (index >= rows_.size())
        return;
    rows_[index] = std::move(row);
    // The parameter hides the index() method, hence this->.
    const QModelIndex changed = this->index(static_cast<int>(index));
    emit dataChanged(changed, changed);
}

// The pointer is good until the next setRows, which replaces the vector.
const ShownRow *PagesModel::shownRow(int index) const
{
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

int PagesModel::heightOfRow(int index) const
{
    const ShownRow *shown = shownRow(index);
    if (!shown)
        return pageHeight;
    // A folder that names the open sheet is taller, to fit the second line with that sheet.
    const DrawerRow &row = shown->row;
    if (row.asGroup())
        return shown->openPage ? groupWithOpenPageHeight : groupHeight;
    if (row.asSection())
        return sectionHeight;
    if (row.isPinnedHeader())
        return pinnedHeaderHeight;
    return pageHeight;
}

// For a collapsed folder "Work" with one sheet the text is "Work folder, 1 sheet, collapsed"; any
// other count, 0 included, takes the plural.
QString PagesModel::accessibleText(int index) const
{
    const ShownRow *shown = shownRow(index);
    if (!shown)
        return {};
    if (const auto *page = shown->row.asPage()) {
        QString text = page->name;
        if (page->color)
            text += QStringLiteral(", colour labelled");
        if (page->pinned)
            text += QStringLiteral(", pinned");
        return text;
    }
    if (const auto *group = shown->row.asGroup()) {
        QString text
            = group->name + QStringLiteral(" folder, ") + QString::number(shown->count)
              + QStringLiteral(" sheet") + (shown->count == 1 ? QString() : QStringLiteral("s"))
              + QStringLiteral(", ")
              + (group->collapsed ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
        if (shown->openPage)
            text += QStringLiteral(", contains the open sheet ") + shown->openPage->name;
        return text;
    }
    if (const auto *section = shown->row.asSection())
        return section->title;
    return pinnedTitle();
}

int PagesModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PagesModel::data(const QModelIndex &index, int role) const
{
    const ShownRow *shown = shownRow(index.row());
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (const auto *page = shown->row.asPage())
            return page->name;
        if (const auto *group = shown->row.asGroup())
            return group->name;
        if (const auto *section = shown->row.asSection())
            return section->title;
        return pinnedTitle();
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    case Qt::SizeHintRole:
        // The width is left at 0; the height is the part that differs by row.
        return QSize(0, heightOfRow(index.row()));
    default:
        return {};
    }
}

Qt::ItemFlags PagesModel::flags(const QModelIndex &index) const
{
    const ShownRow *shown = shownRow(index.row());
    if (!shown)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // Only sheets can be selected: folders, titles and the pinned header only take clicks.
    if (shown->row.asPage())
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (shown->row.asGroup())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

} // namespace devev
