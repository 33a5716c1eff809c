/*
 * Builds one dialog holding every label and button it may need, then shows each update state by
 * changing texts, visibility and enabled flags. render() takes in a new state: it remembers the
 * latest offer, picks the wording and finally gives Return to a button, judging by what is then
 * visible. Clicks and keys end in the same handlers, which pass the answer to the updater if it
 * still exists. Later, Skip and OK also call onClose, and the owner does the closing. The keys
 * depend on the visibility that render() set, so it has to run before the user sees the sheet.
 */
#include "update/UpdateSheet.h"

#include "about/AboutAnimation.h"
#include "theme/Theme.h"
#include "update/AppVersion.h"
#include "update/UpdateMessages.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace devev {

namespace {

// The bar moves in steps of a tenth of a percent.
constexpr int progressSteps = 1000;

QLabel *makeLabel(QWidget *parent, bool wraps, int points, QFont::Weight weight,
                  const QColor &color)
{
    auto *label = new QLabel(parent);
    // Manifest texts come from outside: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// For labels whose colour changes after they are made, as the message's does between an error and
// an instruction.
void setColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// For "  a b " the first kept index is 2 and the last 4, so 3 characters remain: "a b". A line of
// blanks alone gives an empty string.
std::string trimmed(const std::string &line)
{
    const auto first = line.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r\n\f\v");
    return line.substr(first, last - first + 1);
}

} // namespace

// The window hints leave a title bar without a close button, so the sheet is answered through its
// own buttons. Every widget must exist before build(), which wires them and lays them out.
UpdateSheet::UpdateSheet(QWidget *parent, std::weak_ptr<UpdateDriving> updates, OsVersion os,
                         std::string runningVersion, std::int64_t runningBuild)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , runningVersion_(std::move(runningVersion))
    , runningBuild_(runningBuild)
    , updates_(std::move(updates))
    , os_(os)
{
    setWindowTitle(QStringLiteral("Update DEVEV"));
    setWindowModality(Qt::WindowModal);
    title_ = makeLabel(this, false, 15, QFont::DemiBold, Theme::text());
    current_ = makeLabel(this, false, 12, QFont::Normal, Theme::muted());
    notes_ = makeLabel(this, true, 12, QFont::Normal, Theme::result());
    progress_ = new QProgressBar(this);
    status_ = makeLabel(this, false, 11, QFont::Normal, Theme::muted());
    message_ = makeLabel(this, true, 12, QFont::Normal, Theme::error());
    needs_ = makeLabel(this, false, 12, QFont::Medium, Theme::muted());
    install_ = new QPushButton(QStringLiteral("Install and Relaunch"), this);
    later_ = new QPushButton(QStringLiteral("Later"), this);
    skip_ = new QPushButton(QStringLiteral("Skip This Version"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), this);
    manual_ = new QPushButton(QStringLiteral("Install Manually"), this);
    showInFinder_ = new QPushButton(QStringLiteral("Show in Finder"), this);
    build();
}

void UpdateSheet::build()
{
    auto *icon = new QLabel(this);
    icon->setTextFormat(Qt::PlainText);
    const QImage frame = AboutAnimation::frame(1, 128, false, 103.0 / 128.0);
    // Without a picture the label stays empty, but its fixed size below keeps the texts in place.
    if (!frame.isNull())
        icon->setPixmap(QPixmap::fromImage(frame).scaled(52, 52, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
    icon->setFixedSize(52, 52);

    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    // The sheet's 400 pixels less margins of 22 and 20, the 52 of the icon and the spacing of 16
    // leave 290 for this column, so wrapped text of 288 fits.
    notes_->setMaximumWidth(288);
    message_->setMaximumWidth(288);

    // Otherwise QDialog would let whichever button has the focus take over Return; render() alone
    // picks the default.
    for (QPushButton *button : {install_, later_, skip_, ok_, tryAgain_, manual_, showInFinder_})
        button->setAutoDefault(false);
    connect(install_, &QPushButton::clicked, this, [this] { install(); });
    connect(tryAgain_, &QPushButton::clicked, this, [this] { install(); });
    connect(later_, &QPushButton::clicked, this, [this] { later(); });
    connect(skip_, &QPushButton::clicked, this, [this] { skip(); });
    connect(ok_, &QPushButton::clicked, this, [this] { ok(); });
    connect(manual_, &QPushButton::clicked, this, [this] { installManually(); });
    connect(showInFinder_, &QPushButton::clicked, this, [this] { installManually(); });

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(title_);
    column->addWidget(current_);
    column->addSpacing(8);
    column->addWidget(notes_);
    column->addSpacing(6);
    column->addWidget(progress_);
    column->addWidget(status_);
    column->addWidget(message_);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(column, 1);

    // One row serves every state, because hidden buttons take no room in a layout. The stretch
    // keeps the first three on the left and the rest on the right.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(skip_);
    buttons->addWidget(manual_);
    buttons->addWidget(showInFinder_);
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(tryAgain_);
    buttons->addWidget(needs_);
    buttons->addWidget(install_);
    buttons->addWidget(ok_);

    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(22, 22, 20, 18);
    content->setSpacing(18);
    content->addLayout(top);
    content->addLayout(buttons);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(27, 28, 32));
    setPalette(palette);
    setFixedWidth(sheetWidth);
}

bool UpdateSheet::isSupported() const
{
    if (!info_)
        return true;
    if (!info_->isSupported)
        return false;
    return AppVersion::supports(info_->minimumMacOS, os_);
}

// Each call sets all texts and flags afresh, so states may come in any order; only the offer is
// carried over from earlier calls.
void UpdateSheet::render(const UpdateState &state)
{
    using Kind = UpdateState::Kind;
    state_ = state;
    std::optional<UpdateFailure> failure;
    // A state without an offer keeps the one seen before, so its texts can still name the version.
    // The updater's failure is read only beside an offer.
    if (const UpdateInfo *offer = state.info()) {
        info_ = *offer;
        if (auto updates = updates_.lock())
            failure = updates->failure();
    }
    const std::string current
        = AppVersion::runningLabel(info_ ? &*info_ : nullptr, runningVersion_, runningBuild_);
    const std::optional<std::string> offer
        = info_ ? std::optional(AppVersion::label(*info_, runningVersion_)) : std::nullopt;

    // Set back each time, since the manual install case below recolours the same label.
    setColor(message_, Theme::error());
    std::string title;
    std::string currentLine;
    std::string message;
    bool shown = true;
    // A failure outranks the state's kind: the offer still stands, but the sheet explains what
    // went wrong. `shown` then means that the message takes the place of the notes and the offer's
    // buttons.
    if (failure) {
        title = UpdateMessages::couldntFinish;
        currentLine = offer ? "DEVEV " + *offer + " wasn't installed. You have " + current + "."
                            : "You have " + current + ".";
        message = failure->message;
    } else if (state.is(Kind::failed)) {
        title = "Update Failed";
        currentLine = offer
                          ? "DEVEV " + *offer + " couldn't be installed. You have " + current + "."
                          : "You have " + current + ".";
        message = *state.message();
    } else if (state.is(Kind::needsManualInstall)) {
        title = UpdateMessages::oneMoreStep;
        currentLine = offer ? "DEVEV " + *offer + " is ready. You have " + current + "."
                            : "You have " + current + ".";
        message = *state.message();
        setColor(message_, Theme::text());
    } else {
        shown = false;
        title = offer ? "DEVEV " + *offer + " Is Available" : "Update Available";
        currentLine = "You have " + current;
    }
    title_->setText(qt(title));
    current_->setText(qt(currentLine));
    message_->setText(qt(message));
    message_->setVisible(shown);

    std::string notes;
    if (info_) {
        // Blank lines get no bullet: "Faster", " " and "Fixes" become two bulleted lines.
        for (const auto &line : info_->notes) {
            if (trimmed(line).empty())
                continue;
            if (!notes.empty())
                notes += '\n';
            notes += "•  " + line;
        }
    }
    notes_->setText(qt(notes));
    notes_->setVisible(!notes.empty() && !shown);

    const bool downloading = state.is(Kind::downloading);
    const bool installing = state.is(Kind::installing);
    const bool busy = downloading || installing;
    if (downloading) {
        progress_->setRange(0, progressSteps);
        // Clamped so that the value stays within the bar's range; 0.4567 becomes 456.7 and rounds
        // to 457.
        const double fraction = std::clamp(state.fraction(), 0.0, 1.0);
        progress_->setValue(static_cast<int>(std::lround(fraction * progressSteps)));
        status_->setText(QStringLiteral("Downloading…"));
    } else if (installing) {
        progress_->setRange(0, 0); // indeterminate: the bar animates
        status_->setText(QStringLiteral("Installing…"));
    } else {
        // Installing leaves the range at 0 to 0, which would keep the bar animating, so it is
        // restored here.
        progress_->setRange(0, progressSteps);
        progress_->setValue(0);
        status_->clear();
    }
    progress_->setVisible(busy);
    status_->setVisible(busy);

    needs_->setText(info_ ? qt("Needs macOS " + info_->minimumMacOS) : QString());

    const bool supported = isSupported();
    // An updater that has gone counts as having no update, which hides Show in Finder.
    const bool hasUpdate = [&] {
        auto updates = updates_.lock();
        return updates && updates->hasUpdate();
    }();
    // Install and the "Needs macOS" label share a place: one of them appears while the offer is
    // shown. During a download or install the button stays visible but disabled.
    install_->setVisible(supported && !shown);
    install_->setEnabled(!busy);
    needs_->setVisible(!supported && !shown);
    later_->setVisible(!shown || failure.has_value());
    // A download can still be put off, an install under way can't.
    later_->setEnabled(!installing);
    skip_->setVisible(!shown);
    skip_->setEnabled(!busy);
    // Tied to the kind and not to `shown`: a failure beside an offer is answered with Try Again or
    // Later instead.
    ok_->setVisible(state.is(Kind::failed) || state.is(Kind::needsManualInstall));
    tryAgain_->setVisible(failure.has_value());
    manual_->setVisible(failure && failure->canInstallManually);
    showInFinder_->setVisible(state.is(Kind::needsManualInstall) && hasUpdate);

    // Has to follow the visibility changes above, which returnButton() reads. All are cleared
    // first so that one default remains.
    for (QPushButton *button : {install_, later_, skip_, ok_, tryAgain_, manual_, showInFinder_})
        button->setDefault(false);
    if (QPushButton *owner = returnButton())
        owner->setDefault(true);

    // The width is fixed, so this fits the height to the rows now visible.
    adjustSize();
}

// Uses isVisibleTo() because isVisible() is false for every child until the sheet itself is on
// screen. The result may be a disabled button, such as Install during a download, so callers check
// before clicking.
QPushButton *UpdateSheet::returnButton() const
{
    if (tryAgain_->isVisibleTo(this))
        return tryAgain_;
    if (ok_->isVisibleTo(this))
        return ok_;
    if (isSupported())
        return install_;
    return later_;
}

// When the system is too old for the offer, Return presses Later and Escape is left with nothing.
// Beside a lone OK this still gives Later, which is hidden then, so the key handler checks
// visibility.
QPushButton *UpdateSheet::escapeButton() const
{
    return returnButton() == later_ ? nullptr : later_;
}

void UpdateSheet::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier and must count as unmodified.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (QPushButton *button = returnButton(); button->isVisibleTo(this) && button->isEnabled())
            button->click();
        // Accepted even when no button could be pressed, so the key goes no further and QDialog
        // doesn't act on it.
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (QPushButton *button = escapeButton();
            button && button->isVisibleTo(this) && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog also sends close requests here, and the empty body leaves the sheet open.
void UpdateSheet::reject()
{
    // Closing is the owner's decision (through onClose); the window has no close control.
}

// Also serves Try Again. The sheet stays open, as the following states show their progress in it.
void UpdateSheet::install()
{
    if (auto updates = updates_.lock())
        updates->installAndRelaunch();
}

void UpdateSheet::installManually()
{
    if (auto updates = updates_.lock())
        updates->installManually();
}

// The updater hears the answer first and closing comes last, so nothing here touches the sheet
// after onClose. With the updater gone the sheet can still be dismissed.
void UpdateSheet::later()
{
    if (auto updates = updates_.lock())
        updates->remindLater();
    askToClose();
}

void UpdateSheet::skip()
{
    if (auto updates = updates_.lock())
        updates->skipThisVersion();
    askToClose();
}

// Only dismisses the message; the updater isn't told.
void UpdateSheet::ok()
{
    askToClose();
}

// Without an onClose handler the sheet simply stays open.
void UpdateSheet::askToClose()
{
    if (onClose)
        onClose();
}

} // namespace devev
