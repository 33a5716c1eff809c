#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace devev {

// The one tip panel of the application: a short text shown under (or, near the window's bottom,
// above) a hovered view. It never takes the pointer or the focus, and it follows one owner at a
// time: showing it for another view takes it over.
class HoverTip
{
public:
    static HoverTip &shared();

    void show(const QString &text, QWidget *under);
    // Hides the tip when the view owns it; a tip owned by another view stays.
    void hideFor(const QWidget *view);

    QWidget *owner() const { return owner_; }
    QWidget *panel() const { return panel_; }
    QString text() const { return label_->text(); }

private:
    HoverTip();

    QPointer<QWidget> owner_;
    QWidget *panel_;
    QLabel *label_;
};

} // namespace devev
