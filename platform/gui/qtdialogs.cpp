#include "platform/gui/qtdialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace vodrel {

namespace {

QWidget* Owner() {
    return QApplication::activeWindow();
}

QString AppTitle() {
    return QCoreApplication::applicationName();
}

QMessageBox::Icon IconOf(MsgType type) {
    switch (type) {
        case MsgType::Warning:
            return QMessageBox::Warning;
        case MsgType::Error:
            return QMessageBox::Critical;
        case MsgType::Information:
            return QMessageBox::Information;
        case MsgType::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOf(MsgType type) {
    switch (type) {
        case MsgType::Warning:
            return QStringLiteral("Warning");
        case MsgType::Error:
            return QStringLiteral("Error");
        case MsgType::Information:
            return QStringLiteral("Information");
        case MsgType::Confirmation:
            return QStringLiteral("Confirm");
    }
    return AppTitle();
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, Owner());
    box.exec();
}

int QtDialogs::MessageDlg(const QString& text, MsgType type, int buttons, int /*helpContext*/) {
    QMessageBox::StandardButtons standard;
    if (buttons & mbYes)
        standard |= QMessageBox::Yes;
    if (buttons & mbNo)
        standard |= QMessageBox::No;
    if (buttons & mbOK)
        standard |= QMessageBox::Ok;
    if (buttons & mbCancel)
        standard |= QMessageBox::Cancel;
    if (standard == QMessageBox::NoButton)
        standard = QMessageBox::Ok;  // a box without a button could never be closed

    QMessageBox box(IconOf(type), CaptionOf(type), text, standard, Owner());
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return mrOk;
        case QMessageBox::Cancel:
            return mrCancel;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        default:
            return mrCancel;
    }
}

void QtDialogs::ShowException(const QString& message) {
    QMessageBox::critical(Owner(), AppTitle(), message);
}

}  // namespace vodrel
