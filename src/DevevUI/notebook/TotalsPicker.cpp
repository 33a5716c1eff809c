// The total button's click and the popover of totals by unit: one total is copied at once; mixed
// units open a panel with one button per total, kept current while the user types.

#include "notebook/TotalsPicker.h"

#include "chrome/StatusButton.h"
#include "notebook/AnswerCommands.h"
#include "notebook/SheetResults.h"
#include "notebook/TotalsPopover.h"

#include <QAbstractButton>

namespace devev {

TotalsPicker::TotalsPicker(StatusButton &totalButton, const SheetResults &results,
                           AnswerCommands &commands)
    : totalButton_(totalButton)
    , results_(results)
    , commands_(commands)
{
    // With the picker as context object the connection ends when it is destroyed, so the lambda
    // never runs on a dead one.
    connect(&totalButton_, &QAbstractButton::clicked, this, [this] { copyTotal(); });
}

TotalsPopover *TotalsPicker::popover() const
{
    return popover_;
}

void TotalsPicker::copyTotal()
{
    if (results_.totalByUnit().size() >= 2) {
        showTotalByUnit();
        return;
    }
    const QString prefix = QStringLiteral("Total ");
    // Text without the prefix copies nothing; "Total 42" loses its first six characters and copies
    // "42".
    if (results_.totalText().startsWith(prefix)) {
        const QString total = results_.totalText().mid(prefix.size());
        commands_.copy(total, QStringLiteral("Copied ") + total);
    }
}

void TotalsPicker::showTotalByUnit()
{
    // The popover leaves presses on its anchor alone, so a second click still finds it visible
    // here and closes it.
    if (popover_ && popover_->isVisible()) {
        popover_->hide();
        return;
    }
    if (popover_)
        popover_->deleteLater();
    popover_ = new TotalsPopover(&totalButton_);
    connect(popover_, &TotalsPopover::totalClicked, this,
            [this](QAbstractButton *button) { copyTotalByUnit(button); });
    popover_->fill(results_.totalByUnit());
    // Each fill destroys the previous buttons, so the list is taken anew right after it;
    // copyTotalByUnit() relies on its order being that of the totals.
    buttons_ = popover_->buttons();
    popover_->showAboveAnchor();
}

void TotalsPicker::refresh()
{
    if (!popover_ || !popover_->isVisible())
        return;
    if (results_.totalByUnit().size() < 2) {
        popover_->hide();
        return;
    }
    popover_->fill(results_.totalByUnit());
    buttons_ = popover_->buttons();
}

void TotalsPicker::copyTotalByUnit(QAbstractButton *button)
{
    const qsizetype index = buttons_.indexOf(button);
    // An unknown button gives -1, and the results may hold fewer totals than at the last fill:
    // index 2 with two totals left copies nothing.
    if (index < 0 || index >= results_.totalByUnit().size())
        return;
    const QString &total = results_.totalByUnit()[index];
    commands_.copy(total, QStringLiteral("Copied ") + total);
    if (popover_)
        popover_->hide();
}

} // namespace devev
