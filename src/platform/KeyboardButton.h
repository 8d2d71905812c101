#pragma once
// Picture and text controls that act as buttons, for the keyboard and for screen readers.
//
// MakeKeyboardButton(control, press): the control takes the focus (Tab, in the window's tab
// order, or a click), Space, Enter and Return press it while it is enabled, and screen readers
// see it with the given role (a button unless told otherwise), under its accessible name, with a
// press action. While it has the focus, its window draws a frame around it in black and white,
// which shows on any skin. The control's name for screen readers is its accessibleName (set in
// the window's .ui file).
#include <QAccessible>

#include <functional>

class QWidget;

void MakeKeyboardButton(QWidget* control, std::function<void()> press, QAccessible::Role role = QAccessible::Button);
