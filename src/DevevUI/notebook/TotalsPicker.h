#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;

namespace devev {

class AnswerCommands;
class SheetResults;
class StatusButton;
class TotalsPopover;

// The status line's total, clicked: one total is copied at once; mixed units open a popover with
// one button per total, kept current while the user types, and the chosen one is copied.
class TotalsPicker : public QObject
{
    Q_OBJECT

public:
    TotalsPicker(StatusButton &totalButton, const SheetResults &results, AnswerCommands &commands);

    // The total button's click.
    void copyTotal();
    // Opens the popover of totals by unit, or closes it when it shows.
    void showTotalByUnit();
    void copyTotalByUnit(QAbstractButton *button);
    // Follows a new evaluation while the popover shows.
    void refresh();

    TotalsPopover *popover() const;
    const QList<QAbstractButton *> &buttons() const { return buttons_; }

private:
    StatusButton &totalButton_;
    const SheetResults &results_;
    AnswerCommands &commands_;
    QPointer<TotalsPopover> popover_;
    QList<QAbstractButton *> buttons_;
};

} // namespace devev
