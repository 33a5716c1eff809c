#pragma once

#include "chrome/TruncatingLabel.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

namespace devev {

class HelpButton;
class NoteStore;
class RatesService;
class StatusButton;
class UpdateNoticeButton;
namespace platform {
class Scheduler;
} // namespace platform

// The strip along the window's foot: the settings gear, the update notice, the open sheet's save
// status (or a brief message in its place) and after it a standing warning when there is one, the
// rates status centred under the editor and the sheet's total. When the row is short the save label
// gives way first, then the rates status; the total keeps its width longest.
class StatusLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr double gearInset = 12;
    static constexpr double statusGap = 12;
    static const QString &settingsHoverText();
    static const QString &totalByUnitTitle();
    static const QString &totalTooltip();

    explicit StatusLine(QWidget *parent);
    ~StatusLine() override;

    // The strip's height: the editor ends at its top.
    int stripHeight() const;
    // Where the save label may start at the least (it keeps clear of the drawer) and the centre of
    // the editor, which the rates status stays under, both in the strip's coordinates.
    void setInsets(double saveLeading, double editorCentre);

    TruncatingLabel *saveLabel() const { return saveLabel_; }
    StatusButton *ratesButton() const { return ratesButton_; }
    StatusButton *totalButton() const { return totalButton_; }
    HelpButton *settingsButton() const { return settingsButton_; }
    UpdateNoticeButton *updateNotice() const { return updateNotice_; }

    // The store whose save status the label shows.
    void setStore(std::shared_ptr<NoteStore> store);
    // Runs the delayed restores of the save status; Qt's timers unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);

    // Shows the store's save status, or the library's problem in its place; while a brief message
    // holds the label, the status waits for it to end.
    void updateSaveStatus();
    void showRates(const RatesService &rates);
    // The sheet's total ("Total …", "Mixed Units" or none) with its totals by unit.
    void showTotal(const QString &text, const QStringList &byUnit);

    // A message in place of the save status for 3 s, unless another replaces it; the save status
    // comes back after it.
    void flashStatus(const QString &text);
    // The same in the error colour, taking the rates status's room as a failure does: why a key
    // did nothing.
    void flashStatusError(const QString &text);
    // The same for what the storage must tell (a sheet kept or written elsewhere), for longer: it
    // takes the rates status's room while it shows, and the names in it (of sheets, of a folder)
    // lose their middle rather than the text its end, so that it can be read whole; the whole
    // text is its tooltip.
    void flashStorageNotice(const QString &text, const QStringList &names = {});
    // Shows a copy's confirmation for 1.5 s in the same way.
    void showConfirmation(const QString &text);
    // A message in place of the save status until that status changes (or another message comes),
    // with an instruction that stays readable as showStatusError's does.
    void showNotice(const QString &text, const QString &instruction = {});
    // Shows a failure in the error colour until the save status changes. The instruction that
    // follows it stays readable however little room the line has: the failure's own text gives
    // way first. An explanation, when given, is the label's tooltip for as long as the failure
    // shows.
    void showStatusError(const QString &text, const QString &instruction = {},
                         const QString &explanation = {});
    // A warning that stays in view beside the save status for the rest of the run, whatever the
    // save label shows (the data folder is not kept from a second writer): in the error colour,
    // its instruction the last to give way, its explanation a tooltip that wraps.
    void showStandingWarning(const QString &text, const QString &instruction,
                             const QString &explanation);
    TruncatingLabel *warningLabel() const { return warningLabel_; }
    // A failure of the sheet library (its index cannot be read or written), shown in the error
    // colour in place of "Saved" or "Edited"; a failure of the sheet itself comes first.
    void setStorageProblem(std::optional<QString> message);

    // Lays the row out for the strip's current size.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows a text in the label; a brief message holds it for that long.
    void showMessage(const QString &text, const QColor &color,
                     std::optional<std::chrono::milliseconds> hold = std::nullopt);
    void showSaveStatus();
    // Has assistive technologies read the label's text at once.
    void announce();
    // A message that must be read, held until the save status changes: it takes the rates
    // status's room when it needs it, and the instruction after it is the last to give way.
    void showUntilStatusChanges(const QString &text, const QString &instruction,
                                const QColor &color, const QString &explanation = {});

    TruncatingLabel *saveLabel_ = nullptr;
    TruncatingLabel *warningLabel_ = nullptr;
    StatusButton *ratesButton_ = nullptr;
    StatusButton *totalButton_ = nullptr;
    HelpButton *settingsButton_ = nullptr;
    UpdateNoticeButton *updateNotice_ = nullptr;

    std::shared_ptr<NoteStore> store_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    std::optional<QString> storageProblem_;
    // Counts the label's messages: a message's end gives the label back only if no other message
    // came after it.
    unsigned messageSerial_ = 0;
    bool messageHolds_ = false;
    // A failure the user must read (or a sheet that takes no edits): the label takes its room
    // before the rates status.
    bool urgent_ = false;
    double saveLeading_ = 16;
    double editorCentre_ = 0;
};

} // namespace devev
