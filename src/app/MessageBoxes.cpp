/*
 * Builds modal Qt message boxes as two closures over a guarded pointer to the parent.
 */
#include "app/MessageBoxes.h"

#include <QMessageBox>
#include <QPointer>

namespace {
const QString kCaption = QStringLiteral("提示");
}

TMessageBoxes DefaultMessageBoxes(QWidget* parent)
{
    // QPointer turns null when the parent is destroyed, so a later box opens parentless.
    QPointer<QWidget> owner(parent);
    TMessageBoxes boxes;
    boxes.Info = [owner](const QString& text) {
        QMessageBox::information(owner.data(), kCaption, text, QMessageBox::Ok);
    };
    boxes.Question = [owner](const QString& text) {
        QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Yes | QMessageBox::No, owner.data());
        return box.exec() == QMessageBox::Yes;
    };
    return boxes;
}
