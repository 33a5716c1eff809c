/*
 * Stacks a title, a text, an accessory and a row of buttons, and closes with a number fixed by the
 * order in which the pressed button was added. Callers fill in the parts and then show the alert.
 * The text width is worked out from the longest line and the screen, both when the text changes
 * and when the alert is about to show.
 */
#include "sharing/SharingAlert.h"

#include "theme/Theme.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace devev {

namespace {

constexpr int usualTextWidth = 320;
constexpr int sideMargin = 20;
// What a window manager's frame around the alert takes, at most, on either side.
constexpr int frameAllowance = 20;

} // namespace

SharingAlert::SharingAlert(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(sideMargin, 20, sideMargin, 16);
    layout_->setSpacing(8);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFixedWidth(usualTextWidth);
    title_->setFont(Theme::systemFont(13, QFont::Bold));
    layout_->addWidget(title_);

    informative_ = new QLabel(this);
    informative_->setTextFormat(Qt::PlainText);
    informative_->setWordWrap(true);
    informative_->setFixedWidth(usualTextWidth);
    informative_->setFont(Theme::systemFont(11));
    // Hidden until it has text: a hidden widget takes no room in the layout, so a title alone
    // leaves no gap.
    informative_->hide();
    layout_->addWidget(informative_);

    buttonRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    // The stretch at index 0 pushes the buttons to the right, and addButton() counts on it being
    // there.
    row->addStretch(1);
    layout_->addWidget(buttonRow_);
}

void SharingAlert::setTitle(const QString &title)
{
    title_->setText(title);
    setWindowTitle(title);
}

QString SharingAlert::title() const
{
    return title_->text();
}

void SharingAlert::setInformativeText(const QString &text)
{
    informative_->setText(text);
    informative_->setVisible(!text.isEmpty());
    fitTextWidth();
}

// show(), open() and exec() all come through here, so this one override covers each way of showing
// the alert.
void SharingAlert::setVisible(bool visible)
{
    // The screen is known once the alert has its window: fitted again just before it shows.
    if (visible)
        fitTextWidth();
    QDialog::setVisible(visible);
}

void SharingAlert::fitTextWidth()
{
    // Only the informative text is measured; a long title wraps within the width this text gets.
    const QFontMetrics metrics(informative_->font());
    int widest = 0;
    for (const QString &line : informative_->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QWidget *shownOn = parentWidget() ? parentWidget()->window() : this;
    const QScreen *screen = shownOn->screen();
    const int available = screen ? screen->availableGeometry().width() : usualTextWidth;
    // A screen 1920 wide leaves 1920 - 2 × (20 + 20) = 1840 for the text. One of 380 would leave
    // 300, below the usual 320, and std::clamp needs its lower bound not to exceed its upper one,
    // hence the maximum.
    const int widestFitting
        = std::max(usualTextWidth, available - 2 * (sideMargin + frameAllowance));
    // One pixel more than the advance: a label wraps a line that fills its width exactly.
    const int width = std::clamp(widest + 1, usualTextWidth, widestFitting);
    title_->setFixedWidth(width);
    informative_->setFixedWidth(width);
}

QString SharingAlert::informativeText() const
{
    return informative_->text();
}

void SharingAlert::setAccessory(QWidget *accessory)
{
    // Deleting the old accessory also takes it out of the layout. The new one goes just above the
    // buttons and becomes the alert's child; null leaves the alert without one.
    delete accessory_;
    accessory_ = accessory;
    if (accessory_)
        layout_->insertWidget(layout_->indexOf(buttonRow_), accessory_);
}

QPushButton *SharingAlert::addButton(const QString &title)
{
    auto *button = new QPushButton(title, buttonRow_);
    const int response = firstButtonResponse + static_cast<int>(buttons_.size());
    // The first button stands rightmost, where a dialog's main answer stands.
    auto *row = static_cast<QHBoxLayout *>(buttonRow_->layout());
    // Index 1 is right after the stretch, so each new button pushes the earlier ones to the right:
    // adding Open and then Cancel shows Cancel, Open.
    row->insertWidget(1, button);
    button->setAutoDefault(false);
    if (buttons_.isEmpty())
        button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [this, response] { done(response); });
    buttons_.append(button);
    return button;
}

QStringList SharingAlert::buttonTitles() const
{
    QStringList titles;
    for (const QPushButton *button : buttons_)
        titles.append(button->text());
    return titles;
}

} // namespace devev
