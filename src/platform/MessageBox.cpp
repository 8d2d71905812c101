/*
 * Shows modal message boxes, or passes them to a replacement function. ShowInformationBox goes
 * through ShowMessageBox, which looks at the shared handler on each call and runs a real
 * QMessageBox only while that handler is empty. The handler has no lock, so it must not be changed
 * while another thread shows a box.
 */
#include "platform/MessageBox.h"

#include <QRegularExpression>

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButton ShowRealBox(QWidget* owner, const QString& text, const QString& caption, TMsgIcon icon,
                                        QMessageBox::StandardButtons buttons)
{
    // Qt's labels break lines at LF only; a CR of an LF CR or CR LF pair would show as a gap.
    static const QRegularExpression lineBreak(QStringLiteral("\n\r|\r\n|\r"));
    QString shown = text;
    // The pattern lists the pairs before the lone CR, so CR LF is matched whole: "a\r\nb" becomes
    // "a\nb", with one break.
    shown.replace(lineBreak, QStringLiteral("\n"));
    QMessageBox box(ToQtIcon(icon), caption, shown, buttons, owner);
    // Without this Qt guesses the format, and text that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, TMsgIcon icon,
                                           QMessageBox::StandardButtons buttons)
{
    if (Handler())
        return Handler()(owner, text, caption, icon, buttons);
    return ShowRealBox(owner, text, caption, icon, buttons);
}

void ShowInformationBox(QWidget* owner, const QString& text)
{
    ShowMessageBox(owner, text, QStringLiteral("提示"), TMsgIcon::Information);
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    Handler() = std::move(handler);
}
