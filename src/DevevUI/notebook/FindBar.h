#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace devev {

class NotebookTextView;

// The editor's find bar: a search field that finds as the user types, the next and previous
// match, and Esc to close. It only moves the editor's selection, so the sheet and its undo history
// stay as they are. Matching ignores case; the search wraps around the sheet's end.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(NotebookTextView &editor, QWidget *parent = nullptr);

    // Shows the bar with its field focused and its text selected, searching from the caret.
    void open();
    // Hides the bar and gives the editor back its focus, the last match still selected.
    void dismiss();

    QLineEdit *field() const { return field_; }
    QToolButton *nextButton() const { return next_; }
    QToolButton *previousButton() const { return previous_; }
    // "", "Not found", or for instance "2 of 5".
    QString statusText() const;

    // The next or previous match after the editor's selection; beeps when there is none.
    void findNext();
    void findPrevious();

signals:
    // The bar was shown or hidden: the notebook lays its views out again.
    void visibilityChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Direction { forward, backward };

    void searchAsTyped();
    void find(Direction direction, qsizetype from);
    void showCount(qsizetype matchStart);

    NotebookTextView &editor_;
    QLineEdit *field_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
    QToolButton *done_ = nullptr;
    QLabel *status_ = nullptr;
    // Where typing in the field searches from: the selection's start when the bar opened.
    qsizetype anchor_ = 0;
};

} // namespace devev
