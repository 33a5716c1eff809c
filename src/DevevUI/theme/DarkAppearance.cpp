#include "theme/DarkAppearance.h"

#include "theme/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace devev {

void applyDarkAppearance(QApplication &application)
{
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    application.setPalette(darkPalette());
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Theme::tintBase());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Base, Theme::tintBase());
    palette.setColor(QPalette::AlternateBase, Theme::tipBackground());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::Button, Theme::tipBackground());
    palette.setColor(QPalette::ButtonText, Theme::text());
    palette.setColor(QPalette::ToolTipBase, Theme::tipBackground());
    palette.setColor(QPalette::ToolTipText, Theme::text());
    palette.setColor(QPalette::PlaceholderText, Theme::muted());
    palette.setColor(QPalette::Highlight, Theme::selection());
    palette.setColor(QPalette::HighlightedText, Theme::text());
    palette.setColor(QPalette::Disabled, QPalette::Text, Theme::muted());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Theme::muted());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::muted());
    // The bevel shades, from the tint up: left at their light defaults, the etched shadow under a
    // disabled menu item's text would draw it brighter than an enabled one.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Light, Theme::tipBackground());
        palette.setColor(group, QPalette::Midlight, Theme::tipBackground().darker(115));
        palette.setColor(group, QPalette::Mid, Theme::tintBase().lighter(115));
        palette.setColor(group, QPalette::Dark, Theme::tintBase().darker(150));
        palette.setColor(group, QPalette::Shadow, QColor(Qt::black));
    }
    return palette;
}

} // namespace devev
