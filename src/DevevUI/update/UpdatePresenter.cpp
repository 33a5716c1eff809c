/*
 * Shows the updater's state through a notice button, a sheet and an alert. State changes arrive in
 * updateStateChanged, through the callback that setUpdates registers and once directly from
 * setUpdates. That method refreshes the notice and any open sheet first, and then decides which
 * dialog to close or open. A pending flag marks a check the user asked for, whose outcome must be
 * answered with a dialog, and the last shown failure is remembered so that it does not reopen the
 * sheet on every change.
 */
#include "update/UpdatePresenter.h"

#include "chrome/UpdateNoticeButton.h"
#include "info/DevevInfo.h"
#include "update/UpdateSheet.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace devev {

UpdatePresenter::UpdatePresenter(View view, std::string runningVersion, std::int64_t runningBuild,
                                 OsVersion os, QObject *parent)
    : QObject(parent)
    , view_(std::move(view))
    , runningVersion_(std::move(runningVersion))
    , runningBuild_(runningBuild)
    , os_(os)
{
    if (view_.notice)
        connect(view_.notice, &QAbstractButton::clicked, this, [this] { showUpdateSheet(); });
}

UpdatePresenter::~UpdatePresenter()
{
    if (updates_)
        updates_->setOnChange(nullptr);
    // The presenter is not the Qt parent of either dialog, so it deletes them itself; deleting
    // null does nothing.
    delete sheet_.data();
    delete alert_.data();
}

void UpdatePresenter::setUpdates(std::shared_ptr<UpdateDriving> updates)
{
    // The previous driver is detached first, or it would go on reporting its states to this
    // presenter.
    if (updates_)
        updates_->setOnChange(nullptr);
    updates_ = std::move(updates);
    if (updates_) {
        QPointer<UpdatePresenter> self(this);
        updates_->setOnChange([self](const UpdateState &state) {
            if (self)
                self->updateStateChanged(state);
        });
    }
    // Brings the display up to date now and not at the next change. Without a driver the idle
    // state hides the notice and closes the sheet.
    updateStateChanged(updates_ ? updates_->state() : UpdateState::idle());
}

void UpdatePresenter::checkForUpdates()
{
    if (!updates_)
        return;
    // Set before the call, because the state may change while checkNow is still running and
    // updateStateChanged reads the flag.
    userCheckPending_ = true;
    updates_->checkNow(true);
}

void UpdatePresenter::updateStateChanged(const UpdateState &state)
{
    using Kind = UpdateState::Kind;
    setNoticeVisible(updates_ && updates_->hasUpdate());
    if (sheet_)
        sheet_->render(state);
    // Done before the alerts below: showUpdateAlert attaches to the window only when no sheet is
    // open.
    if (state.is(Kind::idle) || state.is(Kind::upToDate))
        closeUpdateSheet();

    const std::optional<UpdateFailure> failure = updates_ ? updates_->failure() : std::nullopt;
    if (state.is(Kind::available) && failure) {
        // Each failure opens the sheet once, so a sheet the user has closed stays closed while the
        // same failure is reported again. Once the failure is gone it is forgotten, and a later
        // identical one shows anew.
        if (failure != shownFailure_) {
            shownFailure_ = failure;
            userCheckPending_ = false;
            if (!sheet_)
                showUpdateSheet();
        }
    } else if (!failure) {
        shownFailure_.reset();
    }

    // A state other than the three below leaves the flag set, so the answer waits for a later
    // change.
    if (userCheckPending_) {
        if (state.is(Kind::available)) {
            userCheckPending_ = false;
            showUpdateSheet();
        } else if (state.is(Kind::failed)) {
            userCheckPending_ = false;
            // The message is dereferenced unchecked: a failed state must carry one. An open sheet
            // has already rendered the failure, so no alert is added.
            if (!sheet_)
                showUpdateAlert(QStringLiteral("Couldn't Check for Updates"),
                                QString::fromStdString(*state.message()));
        } else if (state.is(Kind::upToDate)) {
            userCheckPending_ = false;
            showUpdateAlert(QStringLiteral("You're Up to Date"),
                            QString::fromLatin1(DevevInfo::appName) + QLatin1Char(' ')
                                + QString::fromStdString(runningVersion_)
                                + QStringLiteral(" is the latest version."));
        }
    }
    emit updateStateDidChange();
}

void UpdatePresenter::setNoticeVisible(bool visible)
{
    UpdateNoticeButton *notice = view_.notice;
    // Returns when the notice is already as asked, so repeated changes do not restart the fade.
    // isHidden() is used since isVisible() is also false while the window itself is hidden.
    if (!notice || notice->isHidden() == !visible)
        return;
    notice->setVisible(visible);
    const bool fade = visible && view_.window && view_.window->isVisible()
                      && !(view_.reduceMotion && view_.reduceMotion());
    if (fade) {
        auto *effect = new QGraphicsOpacityEffect(notice);
        effect->setOpacity(0);
        // The notice takes ownership of the effect and deletes it when another or null is set.
        notice->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", notice);
        animation->setDuration(fadeMilliseconds);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        // An interrupted fade never leaves the notice transparent.
        QPointer<UpdateNoticeButton> guarded(notice);
        QTimer::singleShot(opaqueAfterMilliseconds, notice, [guarded] {
            if (guarded && !guarded->isHidden())
                guarded->setGraphicsEffect(nullptr);
        });
    } else {
        notice->setGraphicsEffect(nullptr);
    }
    if (view_.relayout)
        view_.relayout();
}

void UpdatePresenter::showUpdateSheet()
{
    if (!updates_)
        return;
    if (sheet_) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    auto *sheet = new UpdateSheet(view_.window, updates_, os_, runningVersion_, runningBuild_);
    QPointer<UpdatePresenter> self(this);
    sheet->onClose = [self] {
        if (self)
            self->closeUpdateSheet();
    };
    sheet->render(updates_->state());
    sheet_ = sheet;
    if (view_.window) {
        // The sheet is modal to this window, so a hidden window is brought back before it opens.
        if (!view_.window->isVisible()) {
            view_.window->show();
            view_.window->raise();
        }
        sheet->open();
    }
}

void UpdatePresenter::closeUpdateSheet()
{
    if (!sheet_)
        return;
    UpdateSheet *sheet = sheet_;
    // Cleared before hiding, so a nested call returns at the check above.
    sheet_ = nullptr;
    sheet->onClose = nullptr;
    // hide(), not close(): the sheet refuses the close request a window manager may send.
    sheet->hide();
    // Deletion is deferred because this may be running inside the sheet's own onClose callback.
    sheet->deleteLater();
}

void UpdatePresenter::showUpdateAlert(const QString &title, const QString &message)
{
    delete alert_.data();
    // With no visible window, or with the sheet in the way, the alert stands alone and blocks the
    // whole application instead of one window.
    const bool onWindow = view_.window && view_.window->isVisible() && !sheet_;
    auto *alert = new QMessageBox(onWindow ? view_.window : nullptr);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Failure text is shown literally, so characters that look like markup are not interpreted.
    alert->setTextFormat(Qt::PlainText);
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(QString::fromLatin1(DevevInfo::appName));
    alert->setText(title);
    alert->setInformativeText(message);
    alert->setStandardButtons(QMessageBox::Ok);
    alert->setWindowModality(onWindow ? Qt::WindowModal : Qt::ApplicationModal);
    alert_ = alert;
    alert->open();
}

} // namespace devev
