#pragma once
// Modal message boxes of the windows, through one function that tests can replace so that a box
// is recorded instead of waiting for a click.
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

enum class TMsgIcon { Information, Question, Warning, Error };

// Shows a modal box and returns the button the user chose. Line breaks in the text may be
// written as LF, CR LF or LF CR; each pair shows as one break.
QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, TMsgIcon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// The information box of the client's windows: caption "提示", an OK button.
void ShowInformationBox(QWidget* owner, const QString& text);

using MessageBoxHandler = std::function<QMessageBox::StandardButton(
    QWidget* owner, const QString& text, const QString& caption, TMsgIcon icon, QMessageBox::StandardButtons buttons)>;
// Puts another function in place of the real box; an empty function brings the real box back.
void SetMessageBoxHandler(MessageBoxHandler handler);
