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
    // Disabled menu items are drawn muted, without the light etching under their text.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    application.setPalette(palette);
}

} // namespace devev
