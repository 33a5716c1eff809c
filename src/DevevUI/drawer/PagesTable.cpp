/*
 * Turns the list's mouse, key and drag events into calls of the callbacks its owner sets, each of
 * which may be left unset. A press records its row and position; from there a move past the drag
 * distance starts a drag, and a release over the same row reports a click. While a drag hovers,
 * the answer of onValidateDrop is kept as the drop indicator, which paintEvent draws and dropEvent
 * takes as its target, so a drop lands where the indicator stood.
 */
#include "drawer/PagesTable.h"

#include "theme/Theme.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QPainter>

namespace devev {

PagesTable::PagesTable(QWidget *parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setMouseTracking(false);
    setAcceptDrops(true);
    setDragEnabled(false); // drags start here, from startRowDrag, not from the selection
    viewport()->setAcceptDrops(true);
    // Qt's own indicator stays off because paintEvent draws one at the place the drawer chose.
    setDropIndicatorShown(false);
    // With a transparent base and no viewport fill, what lies behind the list shows through.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Text, Theme::text());
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

QRect PagesTable::rowRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    return visualRect(model()->index(row, 0));
}

DropTarget PagesTable::proposedDrop(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    const int count = model() ? model()->rowCount() : 0;
    if (!index.isValid())
        return {count, false};
    const QRect rect = visualRect(index);
    // A quarter of the height at each end means the gap, the middle means the row. In a 30-pixel
    // row the edge is 7: offsets 0 to 6 give the gap above, 7 to 22 the row itself, 23 to 29 the
    // gap below, since bottom() is top + 29.
    const int edge = std::max(2, rect.height() / 4);
    if (position.y() < rect.top() + edge)
        return {index.row(), false};
    if (position.y() > rect.bottom() - edge)
        return {index.row() + 1, false};
    return {index.row(), true};
}

void PagesTable::keyPressEvent(QKeyEvent *event)
{
    const bool deleteKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // The keypad's Delete key carries KeypadModifier, which must not count as a held modifier.
    const auto held = event->modifiers() & ~Qt::KeypadModifier;
    if (deleteKey && held == Qt::NoModifier && onDelete) {
        onDelete();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PagesTable::mousePressEvent(QMouseEvent *event)
{
    pressPosition_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressPosition_);
    // -1 stands for empty space or another button; it also keeps mouseMoveEvent from starting a
    // drag.
    pressedRow_ = event->button() == Qt::LeftButton ? (index.isValid() ? index.row() : -1) : -1;
    dragging_ = false;
    // Only a left press on a sheet changes the selection (and so opens the sheet): a press on a
    // folder, a title or for the context menu leaves the open sheet selected.
    const bool selects = event->button() == Qt::LeftButton
                         && (!index.isValid() || (index.flags() & Qt::ItemIsSelectable));
    // The base class would change the selection, so it is not called; the row is already recorded,
    // and the release still reports the click on a folder.
    if (!selects) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void PagesTable::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: 6 right and 4 down count as 10. A row that gives no
    // drag data leaves dragging_ false, so the next move asks again.
    if ((event->buttons() & Qt::LeftButton) && pressedRow_ >= 0 && !dragging_
        && (event->position().toPoint() - pressPosition_).manhattanLength()
               >= QApplication::startDragDistance()) {
        startRowDrag(pressedRow_);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void PagesTable::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    // The flag is read and cleared before the early return; left set, it would swallow the next
    // single click.
    const bool endsDoubleClick = releaseEndsDoubleClick_;
    releaseEndsDoubleClick_ = false;
    if (event->button() != Qt::LeftButton || dragging_ || endsDoubleClick)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (row == pressedRow_ && onRowClicked)
        onRowClicked(row);
}

void PagesTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    // The second click of a double click is the rename, not another single click.
    releaseEndsDoubleClick_ = true;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (onRowDoubleClicked)
        onRowDoubleClicked(index.isValid() ? index.row() : -1);
}

void PagesTable::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (onContextMenu)
        onContextMenu(index.isValid() ? index.row() : -1, event->globalPos());
    event->accept();
}

void PagesTable::startRowDrag(int row)
{
    if (!onDragItem)
        return;
    // Asked before any state changes, so a row that cannot be dragged causes neither onDragBegin
    // nor onDragEnd.
    QMimeData *data = onDragItem(row);
    if (!data)
        return;
    dragging_ = true;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QRect rect = rowRect(row);
    if (!rect.isEmpty()) {
        drag->setPixmap(viewport()->grab(rect));
        // The picture hangs from the point where the row was gripped: a press 10 pixels below the
        // row's top stays 10 pixels down the picture.
        drag->setHotSpot(pressPosition_ - rect.topLeft());
    }
    if (onDragBegin)
        onDragBegin(row);
    // The platform's drag runs until the drop or the cancel; a cancelled drag does not slide back.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    setDropIndicator(std::nullopt);
    pressedRow_ = -1;
    if (onDragEnd)
        onDragEnd();
}

void PagesTable::dragEnterEvent(QDragEnterEvent *event)
{
    // This acceptance is provisional: dragMoveEvent validates the position at once and ignores the
    // event if the drop is refused.
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void PagesTable::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint position = event->position().toPoint();
    std::optional<DropTarget> target;
    if (onValidateDrop && event->mimeData()) {
        target = onValidateDrop(*event->mimeData(), event->source() == this, proposedDrop(position),
                                position.y());
    }
    setDropIndicator(target);
    if (!target) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PagesTable::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropIndicator(std::nullopt);
    event->accept();
}

void PagesTable::dropEvent(QDropEvent *event)
{
    // Copied first, because clearing the indicator empties the member that holds the target.
    const std::optional<DropTarget> target = dropIndicator_;
    setDropIndicator(std::nullopt);
    if (!target || !event->mimeData() || !onAcceptDrop) {
        event->ignore();
        return;
    }
    const bool moved = onAcceptDrop(*event->mimeData(), *target);
    event->setDropAction(Qt::MoveAction);
    event->setAccepted(moved);
}

void PagesTable::setDropIndicator(std::optional<DropTarget> target)
{
    // Drag moves arrive in quick succession; only a changed target costs a repaint.
    if (dropIndicator_ == target)
        return;
    dropIndicator_ = target;
    viewport()->update();
}

void PagesTable::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!dropIndicator_ || !model())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = model()->rowCount();
    if (dropIndicator_->onRow) {
        const QRect rect = rowRect(dropIndicator_->row);
        painter.setPen(QPen(Theme::accent(), 2));
        painter.setBrush(Theme::withAlpha(Theme::accent(), 0.2));
        // The pen is 2 wide and centred on its path, so the outline moves in by 1 to stay inside
        // the row.
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
        return;
    }
    // An empty table shows the line at the top. Past the last row it needs bottom() + 1, as
    // QRect's bottom is the last pixel inside: a row at 60 that is 30 tall has bottom 89 and its
    // gap at 90.
    double y = 0;
    if (dropIndicator_->row < count)
        y = rowRect(dropIndicator_->row).top();
    else if (count > 0)
        y = rowRect(count - 1).bottom() + 1;
    painter.setPen(QPen(Theme::accent(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6, y), QPointF(viewport()->width() - 6, y));
}

} // namespace devev
