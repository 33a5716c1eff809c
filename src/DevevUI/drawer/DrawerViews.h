#pragma once

#include "chrome/StatusButton.h"

#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace devev {

// The drawer's backdrop: a shade over the window's tint and a 1-pixel divider along its right
// edge.
class SidebarBackground : public QWidget
{
    Q_OBJECT

public:
    explicit SidebarBackground(QWidget *parent = nullptr);

    // Lays the drawer's views out for the new size.
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Dragging the backdrop moves the window, as a title bar would.
    void mousePressEvent(QMouseEvent *event) override;
};

// The New Folder button: a folder with a plus, drawn in the text colour.
class NewFolderButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit NewFolderButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A view that never takes the pointer: clicks reach whatever lies beneath it.
class PassthroughView : public QWidget
{
    Q_OBJECT

public:
    explicit PassthroughView(QWidget *parent = nullptr);
};

// The bar over the editor after a deletion: "Sheet Deleted" and its "Undo" button.
class UndoDeleteBar : public QWidget
{
    Q_OBJECT

public:
    static const QString &message();
    static constexpr int height = 30;

    explicit UndoDeleteBar(QWidget *parent = nullptr);

    QLabel *label() const { return label_; }
    StatusButton *undoButton() const { return undoButton_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *label_;
    StatusButton *undoButton_;
};

// The field that renames a row in place. Escape gives up the rename; every other way of leaving
// the field (Return, Tab, a click elsewhere) keeps the new name.
class RenameField : public QLineEdit
{
    Q_OBJECT

public:
    explicit RenameField(QWidget *parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
};

// The drawer's search field. Escape, Down and Return are the drawer's: they go to onCommand, which
// answers whether it handled the key.
class DrawerSearchField : public QLineEdit
{
    Q_OBJECT

public:
    enum class Command { cancel, moveDown, insertNewline };

    explicit DrawerSearchField(QWidget *parent = nullptr);

    std::function<bool(Command)> onCommand;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace devev
