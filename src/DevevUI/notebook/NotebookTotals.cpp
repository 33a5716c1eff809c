// The total button's click and the popover of totals by unit: one total is copied at once; mixed
// units open a panel with one button per total, kept current while the user types.

#include "chrome/StatusButton.h"
#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "notebook/TotalsPopover.h"

#include <QAbstractButton>

namespace devev {

TotalsPopover *NotebookController::totalPopover() const
{
    return totalPopover_;
}

void NotebookController::copyTotal()
{
    if (results_.totalGroups().size() >= 2) {
        showTotalByUnit();
        return;
    }
    const QString prefix = QStringLiteral("Total ");
    if (results_.totalText().startsWith(prefix)) {
        const QString total = results_.totalText().mid(prefix.size());
        answers_->copy(total, QStringLiteral("Copied ") + total);
    }
}

void NotebookController::showTotalByUnit()
{
    if (totalPopover_ && totalPopover_->isVisible()) {
        totalPopover_->hide();
        return;
    }
    if (totalPopover_)
        totalPopover_->deleteLater();
    totalPopover_ = new TotalsPopover(statusLine().totalButton());
    connect(totalPopover_, &TotalsPopover::totalClicked, this,
            [this](QAbstractButton *button) { copyTotalByUnit(button); });
    totalPopover_->fill(results_.totalByUnit());
    totalByUnitButtons_ = totalPopover_->buttons();
    totalPopover_->showAboveAnchor();
}

void NotebookController::refreshTotalPopover()
{
    if (!totalPopover_ || !totalPopover_->isVisible())
        return;
    if (results_.totalGroups().size() < 2) {
        totalPopover_->hide();
        return;
    }
    totalPopover_->fill(results_.totalByUnit());
    totalByUnitButtons_ = totalPopover_->buttons();
}

void NotebookController::copyTotalByUnit(QAbstractButton *button)
{
    const qsizetype index = totalByUnitButtons_.indexOf(button);
    if (index < 0 || index >= results_.totalByUnit().size())
        return;
    const QString &total = results_.totalByUnit()[index];
    answers_->copy(total, QStringLiteral("Copied ") + total);
    if (totalPopover_)
        totalPopover_->hide();
}

} // namespace devev
