#include "app/setup.h"

#include <QPushButton>
#include <QStyle>

#include "ui_setup.h"

namespace vodrel {

TFormSetup::TFormSetup(QWidget* parent) : QDialog(parent), ui(new Ui::TFormSetup) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // The login itself is not wired yet: both buttons only close the dialog.
    connect(ui->bsSkinSpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bsSkinSpeedButton1, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSetup::~TFormSetup() {
    delete ui;
}

}  // namespace vodrel
