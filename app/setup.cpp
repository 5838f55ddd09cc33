/*
 * A login dialog whose two buttons check a name and password through Login and close it, accepted
 * or rejected. The constructor builds the widgets and wires 确认 and 取消, but 确认 does nothing until
 * Bind has given the dialog AppCore, a dataset on core.db.AC1 and a Login over core's login state.
 * On success 确认 emits LoggedIn and then accepts. A wrong password shows 密码错误, cancels the login
 * and leaves the dialog open. Each show the program itself makes clears bsSkinEdit1, the second
 * text passed to Confirm.
 */
#include "app/setup.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

#include "app/appcore.h"
#include "app/login.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "ui_setup.h"

namespace vodrel {

TFormSetup::TFormSetup(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormSetup>()) {
    ui_->setupUi(this);
    // System menu, minimise and close; no maximise, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing this dialog, even as the last visible window, does not quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    connect(ui_->bsSkinSpeedButton2, &QPushButton::clicked, this,
            &TFormSetup::bsSkinSpeedButton2Click);
    connect(ui_->bsSkinSpeedButton1, &QPushButton::clicked, this,
            &TFormSetup::bsSkinSpeedButton1Click);
}

TFormSetup::~TFormSetup() = default;

void TFormSetup::Bind(AppCore& core) {
    core_ = &core;
    ADODataSet1 = std::make_unique<db::DataSet>(QStringLiteral("ADODataSet1"), &core.db.AC1);
    login_ =
        std::make_unique<Login>(*ADODataSet1, core.CurrentUser, core.UserRight, core.LoginPassed);
}

void TFormSetup::bsSkinSpeedButton2Click() {
    // Before Bind there is no Login to ask, so 确认 is ignored.
    if (core_ == nullptr)
        return;
    RunHandler(core_->GetDialogs(), [this] {
        if (login_->Confirm(ui_->bsSkinEdit14->text(), ui_->bsSkinEdit1->text())) {
            // Emitted before accept(), so receivers run while the dialog is still open.
            emit LoggedIn();
            accept();
            return;
        }
        core_->GetDialogs().MessageDlg(QStringLiteral("密码错误"), MsgType::Information, mbOK);
        login_->Cancel();
    });
}

void TFormSetup::bsSkinSpeedButton1Click() {
    // login_ is null before Bind; 取消 still closes the dialog.
    if (login_)
        login_->Cancel();
    reject();
}

void TFormSetup::FormShow() {
    ui_->bsSkinEdit1->clear();
}

void TFormSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // only a show made by the program clears the field.
    if (!event->spontaneous())
        FormShow();
}

void TFormSetup::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Esc confirm or cancel nothing. Enter that
    // reaches the dialog itself, with no control focused, moves the focus on.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // focusWidget() is null only when no child of the dialog holds the focus.
            if (focusWidget() == nullptr)
                focusNextChild();
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace vodrel
