#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>
#include <QWidget>

namespace devev {

// A widget that assistive technologies see as one element of the group role, named by its
// accessible name. Its value is its accessible description: Qt widgets have no value of their own
// to set, so the widgets that need one keep it there.
class AccessibleGroup : public QAccessibleWidget
{
public:
    explicit AccessibleGroup(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Grouping)
    { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(kind);
    }
};

// Makes every widget of the class (which has Q_OBJECT) an accessible group; called from its
// constructor, it installs the factory once.
template<class Widget>
void presentAsAccessibleGroup()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(
            [](const QString &className, QObject *object) -> QAccessibleInterface * {
                if (object == nullptr || !object->isWidgetType()
                    || className != QLatin1String(Widget::staticMetaObject.className()))
                    return nullptr;
                return new AccessibleGroup(static_cast<QWidget *>(object));
            });
        return true;
    }();
}

} // namespace devev
