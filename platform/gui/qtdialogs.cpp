/*
 * Implements Dialogs with QMessageBox. Each box is plain text, parented to the window Owner()
 * picks, and made modal through the helpers in modal.h. Owner() prefers an open modal window, then
 * the set owner, then the active window, so a new box stacks over whatever already blocks input.
 * ShowMessage, MessageDlg and ShowException run their own loop and return once the box closes.
 * OpenException shows a box on the heap, returns at once and reports the close through a callback.
 */
#include "platform/gui/qtdialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/gui/modal.h"

namespace vodrel {

namespace {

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
    // Reached only by a value outside the four listed types: such a box shows no icon, and
    // CaptionOf below falls back to the application name.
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

// Texts come from paths, settings and the database: shown literally, never as rich text.
void ShowPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

void MakeErrorBox(QMessageBox& box, const QString& message) {
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(AppTitle());
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    ShowPlain(box);
}

}  // namespace

// owner_ is a QPointer, so an owner window that has since been destroyed reads as null here and
// the box falls back to the active window.
QWidget* QtDialogs::Owner() const {
    // Over a modal window that is open, the box blocks it and what it blocks already.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (owner_ != nullptr)
        return owner_;
    return QApplication::activeWindow();
}

void QtDialogs::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, Owner());
    ShowPlain(box);
    ExecOverOwner(box);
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
    ShowPlain(box);
    ExecOverOwner(box);
    // When the box was closed without one of its standard buttons, this yields no standard button,
    // and the default branch reports that as mrCancel.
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
    QMessageBox box(Owner());
    MakeErrorBox(box, message);
    ExecOverOwner(box);
}

void QtDialogs::OpenException(const QString& message, std::function<void()> closed) {
    auto* box = new QMessageBox(Owner());
    MakeErrorBox(*box, message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    MakeModalToOwner(*box);
    // The box is the connection's context, so the connection ends when the box deletes itself. The
    // callback runs on every close, whichever button ended it, and an empty function is skipped.
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    box->show();
}

}  // namespace vodrel
