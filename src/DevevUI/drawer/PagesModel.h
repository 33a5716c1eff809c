#pragma once

#include "drawer/DrawerRow.h"

#include <memory>
#include <vector>

#include <QAbstractListModel>

namespace devev {

// A row as the table shows it: the row and what its cell needs besides the row itself.
struct ShownRow
{
    DrawerRow row;
    // A sheet inside a folder (folders on, not pinned): drawn indented with the guide line.
    bool indented = false;
    // A folder's sheet count.
    int count = 0;
    // The open sheet that a collapsed folder hides; its row is then 50 tall. Held apart from the
    // row: only a folder's row may have one, and a list of a hundred thousand sheets would carry a
    // place for it in every row.
    std::shared_ptr<const PageLibrary::Page> openPage;
};

// The drawer's rows for its table. The drawer replaces the rows whole after every change; the
// model only answers the table's questions about them.
class PagesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int pageHeight = 30;
    static constexpr int groupHeight = 26;
    static constexpr int groupWithOpenPageHeight = 50;
    static constexpr int sectionHeight = 40;
    static constexpr int pinnedHeaderHeight = 24;

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<ShownRow> rows);
    // Replaces the looks of folder rows without a reset (the open sheet moved in or out).
    void updateRow(std::size_t index, ShownRow row);
    const std::vector<ShownRow> &rows() const { return rows_; }
    const ShownRow *shownRow(int index) const;

    // The height of a row; an index outside the rows gives a sheet row's height.
    int heightOfRow(int index) const;
    // The text a screen reader reads for the row.
    QString accessibleText(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<ShownRow> rows_;
};

} // namespace devev
