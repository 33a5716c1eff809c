#pragma once

#include "update/UpdateDriving.h"
#include "update/UpdateRules.h"
#include "update/UpdateSheet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;

namespace devev {

class UpdateNoticeButton;

// Where the updater meets the user in the notebook's window: the "Update Available" notice in
// the status line, the update sheet on the window, and the alerts that answer a check the user
// asked for. Every state change is announced with `updateStateDidChange`.
class UpdatePresenter : public QObject
{
    Q_OBJECT

public:
    struct View
    {
        QWidget *window = nullptr;
        UpdateNoticeButton *notice = nullptr;
        // Lays the status line out again after the notice appeared or went.
        std::function<void()> relayout;
        std::function<bool()> reduceMotion;
    };

    static constexpr int fadeMilliseconds = 350;
    static constexpr int opaqueAfterMilliseconds = 500;

    UpdatePresenter(View view, std::string runningVersion, std::int64_t runningBuild, OsVersion os,
                    QObject *parent = nullptr);
    ~UpdatePresenter() override;

    // Follows this updater from now on (none: nothing to show).
    void setUpdates(std::shared_ptr<UpdateDriving> updates);
    UpdateDriving *updates() const { return updates_.get(); }

    // "Check for Updates…": the answer is shown when it comes. Nothing without an updater.
    void checkForUpdates();
    bool userCheckPending() const { return userCheckPending_; }

    void showUpdateSheet();
    void closeUpdateSheet();
    void showUpdateAlert(const QString &title, const QString &message);

    UpdateSheet *sheet() const { return sheet_; }
    QMessageBox *alert() const { return alert_; }

signals:
    void updateStateDidChange();

private:
    void updateStateChanged(const UpdateState &state);
    void setNoticeVisible(bool visible);

    View view_;
    std::string runningVersion_;
    std::int64_t runningBuild_;
    OsVersion os_;
    std::shared_ptr<UpdateDriving> updates_;
    QPointer<UpdateSheet> sheet_;
    QPointer<QMessageBox> alert_;
    bool userCheckPending_ = false;
    std::optional<UpdateFailure> shownFailure_;
};

} // namespace devev
