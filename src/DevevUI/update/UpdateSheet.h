#pragma once

#include "update/UpdateDriving.h"
#include "update/UpdateRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace devev {

// The small window in which the user sees an offered update and answers it. It shows whatever
// state it is given and forwards each button to the updater, which it holds weakly; it decides
// nothing about updates itself. Window-modal on its parent, opened with open().
class UpdateSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 400;

    UpdateSheet(QWidget *parent, std::weak_ptr<UpdateDriving> updates, OsVersion os,
                std::string runningVersion, std::int64_t runningBuild);

    void render(const UpdateState &state);
    // Asked to close the sheet: after Later, Skip This Version and OK.
    std::function<void()> onClose;

    // Whether the offer runs here: true without an offer; the updater's verdict and this
    // system's version against the offer's minimum otherwise.
    bool isSupported() const;

    QLabel *titleLabel() const { return title_; }
    QLabel *currentLabel() const { return current_; }
    QLabel *notesLabel() const { return notes_; }
    QLabel *statusLabel() const { return status_; }
    QLabel *messageLabel() const { return message_; }
    QLabel *needsLabel() const { return needs_; }
    QProgressBar *progressBar() const { return progress_; }
    QPushButton *installButton() const { return install_; }
    QPushButton *laterButton() const { return later_; }
    QPushButton *skipButton() const { return skip_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *tryAgainButton() const { return tryAgain_; }
    QPushButton *manualButton() const { return manual_; }
    QPushButton *showInFinderButton() const { return showInFinder_; }
    // The button Return presses, and the one Escape presses (none when Escape does nothing).
    QPushButton *returnButton() const;
    QPushButton *escapeButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void build();
    void install();
    void later();
    void skip();
    void ok();
    void installManually();
    void askToClose();

    QLabel *title_;
    QLabel *current_;
    QLabel *notes_;
    QProgressBar *progress_;
    QLabel *status_;
    QLabel *message_;
    QLabel *needs_;
    QPushButton *install_;
    QPushButton *later_;
    QPushButton *skip_;
    QPushButton *ok_;
    QPushButton *tryAgain_;
    QPushButton *manual_;
    QPushButton *showInFinder_;

    std::string runningVersion_;
    std::int64_t runningBuild_;
    std::optional<UpdateInfo> info_;
    UpdateState state_;
    std::weak_ptr<UpdateDriving> updates_;
    OsVersion os_;
};

} // namespace devev
