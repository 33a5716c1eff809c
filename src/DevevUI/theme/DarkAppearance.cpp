#include "theme/DarkAppearance.h"

#include "theme/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace devev {
namespace {

class DarkStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox)
            return;
        // Fusion edges the box in a shade darker than the window, which on the near-black tint
        // leaves an unticked box all but invisible: only a ticked one showed, by its mark. The
        // edge takes the secondary text colour instead, unless it shows the keyboard focus.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
            return;
        QColor edge = Theme::muted();
        if (!(option->state & State_Enabled))
            edge = Theme::withAlpha(edge, 0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(edge, 1));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

} // namespace

void applyDarkAppearance(QApplication &application)
{
    if (std::unique_ptr<QStyle> style = darkStyle())
        QApplication::setStyle(style.release());
    application.setPalette(darkPalette());
}

std::unique_ptr<QStyle> darkStyle()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion)
        return nullptr;
    return std::make_unique<DarkStyle>(fusion);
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
