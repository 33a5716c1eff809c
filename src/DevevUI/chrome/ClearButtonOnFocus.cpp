/*
 * Puts off a line edit's clear button with a one-shot event filter, which the field owns as its
 * child.
 */
#include "chrome/ClearButtonOnFocus.h"

#include <QEvent>
#include <QLineEdit>

namespace devev {

namespace {

class ClearButtonOnFocus : public QObject
{
public:
    explicit ClearButtonOnFocus(QLineEdit &field)
        : QObject(&field)
        , field_(field)
    {
        field.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &field_ && event->type() == QEvent::FocusIn) {
            field_.removeEventFilter(this);
            field_.setClearButtonEnabled(true);
            // Deferred, because the filter is still running its own method here.
            deleteLater();
        }
        return false;
    }

private:
    QLineEdit &field_;
};

} // namespace

void enableClearButtonOnFocus(QLineEdit &field)
{
    // A field that already has the focus may send no further FocusIn, and text needs the button
    // now.
    if (field.hasFocus() || !field.text().isEmpty()) {
        field.setClearButtonEnabled(true);
        return;
    }
    new ClearButtonOnFocus(field);
}

} // namespace devev
