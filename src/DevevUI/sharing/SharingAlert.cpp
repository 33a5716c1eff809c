#include "sharing/SharingAlert.h"

#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace devev {

namespace {

constexpr int textWidth = 320;

} // namespace

SharingAlert::SharingAlert(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 20, 20, 16);
    layout_->setSpacing(8);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFixedWidth(textWidth);
    title_->setFont(Theme::systemFont(13, QFont::Bold));
    layout_->addWidget(title_);

    informative_ = new QLabel(this);
    informative_->setTextFormat(Qt::PlainText);
    informative_->setWordWrap(true);
    informative_->setFixedWidth(textWidth);
    informative_->setFont(Theme::systemFont(11));
    informative_->hide();
    layout_->addWidget(informative_);

    buttonRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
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
}

QString SharingAlert::informativeText() const
{
    return informative_->text();
}

void SharingAlert::setAccessory(QWidget *accessory)
{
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
