#pragma once
// What a screen reader finds in a window: its accessibility tree walked from the window down,
// through the same interfaces the desktop's accessibility bridge asks.
#include <QAccessible>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

struct TAccessibleControl {
    QString name;
    QAccessible::Role role;
    QObject* object;
    QString path; // the object names from the window down, for messages
};

// Every object a user acts on, shown in the window: a control of an interactive role, or one that
// takes the focus or offers an action other than taking it.
inline std::vector<TAccessibleControl> InteractiveControls(QWidget* window)
{
    static const QAccessible::Role interactiveRoles[] = {
        QAccessible::Button,   QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton,
        QAccessible::ComboBox, QAccessible::Link,       QAccessible::EditableText, QAccessible::SpinBox,
        QAccessible::Slider,   QAccessible::MenuItem,   QAccessible::PageTab,      QAccessible::ButtonMenu,
    };
    std::vector<TAccessibleControl> found;
    std::vector<std::pair<QAccessibleInterface*, QString>> todo{
        {QAccessible::queryAccessibleInterface(window), window->objectName()}};
    while (!todo.empty()) {
        auto [node, path] = todo.back();
        todo.pop_back();
        if (!node || node->state().invisible)
            continue;
        const QAccessible::Role role = node->role();
        bool interactive =
            node->state().focusable
            || std::find(std::begin(interactiveRoles), std::end(interactiveRoles), role) != std::end(interactiveRoles);
        if (QAccessibleActionInterface* actions = node->actionInterface()) {
            for (const QString& action : actions->actionNames())
                interactive = interactive || action != QAccessibleActionInterface::setFocusAction();
        }
        if (interactive && node != QAccessible::queryAccessibleInterface(window))
            found.push_back({node->text(QAccessible::Name), role, node->object(), path});
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            todo.push_back({child, path + QLatin1Char('/')
                                       + (child && child->object() ? child->object()->objectName() : QString())});
        }
    }
    return found;
}

// Fails on every interactive object without a name; returns the controls found.
inline std::vector<TAccessibleControl> ExpectEveryControlNamed(QWidget* window)
{
    const std::vector<TAccessibleControl> controls = InteractiveControls(window);
    for (const TAccessibleControl& c : controls)
        EXPECT_FALSE(c.name.trimmed().isEmpty()) << "no name: " << c.path.toStdString() << " (role " << c.role << ")";
    return controls;
}

// The control of this name and role, or null.
inline const TAccessibleControl* FindControl(const std::vector<TAccessibleControl>& controls, const QString& name,
                                             QAccessible::Role role)
{
    for (const TAccessibleControl& c : controls)
        if (c.name == name && c.role == role)
            return &c;
    return nullptr;
}

struct TExpectedControl {
    const char* name; // UTF-8
    QAccessible::Role role;
};

// Fails for each expected control that is not among controls.
inline void ExpectControlsFound(const std::vector<TAccessibleControl>& controls,
                                std::span<const TExpectedControl> expected)
{
    for (const TExpectedControl& e : expected)
        EXPECT_NE(FindControl(controls, QString::fromUtf8(e.name), e.role), nullptr) << e.name;
}
