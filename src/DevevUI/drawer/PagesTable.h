#pragma once

#include <functional>
#include <optional>

#include <QListView>
#include <QMimeData>

namespace devev {

// Where a drop lands: on a row (into a folder) or above it, into the gap before that row (the
// number of rows is the gap at the end).
struct DropTarget
{
    int row = 0;
    bool onRow = false;
    bool operator==(const DropTarget &) const = default;
};

// The drawer's one-column list. It reports clicks, the Delete key, context-menu requests and the
// steps of a drag to its drawer and draws the drop indicator the drawer decides on; it holds no
// command logic of its own.
class PagesTable : public QListView
{
    Q_OBJECT

public:
    explicit PagesTable(QWidget *parent = nullptr);

    std::function<void()> onDelete;
    std::function<void(int row)> onRowClicked;
    std::function<void(int row)> onRowDoubleClicked;
    std::function<void(int row, QPoint globalPosition)> onContextMenu;
    // The drag item of a row; nullptr when the row cannot be dragged.
    std::function<QMimeData *(int row)> onDragItem;
    std::function<void(int row)> onDragBegin;
    std::function<void()> onDragEnd;
    // The drawer's answer to a drag at the pointer: the retargeted drop, or nothing to refuse.
    std::function<std::optional<DropTarget>(const QMimeData &data, bool fromThisTable,
                                            DropTarget proposed, double pointerY)>
        onValidateDrop;
    std::function<bool(const QMimeData &data, DropTarget target)> onAcceptDrop;

    // The rectangle of a row in viewport coordinates (top at 0, growing downwards); empty for a
    // row that does not exist.
    QRect rowRect(int row) const;
    // The drop a pointer at the viewport position proposes before the drawer retargets it: on the
    // row under it, or above it near its top or bottom edge.
    DropTarget proposedDrop(QPoint position) const;
    const std::optional<DropTarget> &dropIndicator() const { return dropIndicator_; }
    // Re-measures every row (a folder row grew or shrank).
    void relayoutRows() { scheduleDelayedItemsLayout(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startRowDrag(int row);
    void setDropIndicator(std::optional<DropTarget> target);

    int pressedRow_ = -1;
    QPoint pressPosition_;
    bool dragging_ = false;
    bool releaseEndsDoubleClick_ = false;
    std::optional<DropTarget> dropIndicator_;
};

} // namespace devev
