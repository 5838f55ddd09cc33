#include "line/popcid.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/database.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "ui_popcid.h"

namespace vodrel {

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(new Ui::TForm2) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The main window may sit hidden in the notification area: closing the pop-up then must
    // not end the program as the last window closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui->bsSkinDBNavigator2->SetVisibleButtons(nbPost);
    // One button left: as wide as "退出" beside it, not stretched across the row.
    ui->bsSkinDBNavigator2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->bsSkinDBNavigator2->setFixedWidth(ui->bsSkinSpeedButton17->sizeHint().width());
    connect(ui->bsSkinDBNavigator2, &DBNavigator::ActionFailed, this, [this](const QString& m) {
        if (dialogs_ != nullptr)
            dialogs_->ShowException(m);
    });
    connect(ui->bsSkinSpeedButton17, &QPushButton::clicked, this,
            &TForm2::bsSkinSpeedButton17Click);
}

TForm2::~TForm2() {
    delete ui;
}

void TForm2::Bind(Database& db, Dialogs& dialogs) {
    dialogs_ = &dialogs;
    const struct {
        DBEdit* edit;
        db::DataSource* source;
        const char* field;
    } fields[] = {
        {ui->bsSkinDBEdit1, &db.DataSource9, "最新来电"},
        {ui->bsSkinDBEdit6, &db.DataSource9, "时间"},
        {ui->bsSkinDBEdit2, &db.DataSource11, "姓名"},
        {ui->bsSkinDBEdit10, &db.DataSource11, "电话"},
        {ui->bsSkinDBEdit3, &db.DataSource11, "单位"},
        {ui->bsSkinDBEdit8, &db.DataSource11, "地址"},
        {ui->bsSkinDBEdit7, &db.DataSource11, "职务"},
        {ui->bsSkinDBEdit15, &db.DataSource11, "邮件"},
        {ui->bsSkinDBEdit5, &db.DataSource9, "线路"},
        {ui->bsSkinDBEdit16, &db.DataSource11, "网址"},
        {ui->bsSkinDBEdit9, &db.DataSource11, "邮编"},
        {ui->bsSkinDBEdit4, &db.DataSource11, "建档时间"},
    };
    for (const auto& f : fields) {
        f.edit->SetDataField(QString::fromUtf8(f.field));
        f.edit->SetDataSource(f.source);
    }
    ui->bsSkinDBMemo21->SetDataField(QStringLiteral("备注"));
    ui->bsSkinDBMemo21->SetDataSource(&db.DataSource11);
    ui->bsSkinDBNavigator2->SetDataSource(&db.DataSource11);
}

void TForm2::ShowPopup() {
    if (!placed_) {
        CentreOnScreen();
        placed_ = true;
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm2::bsSkinSpeedButton17Click() {
    close();
}

void TForm2::CentreOnScreen() {
    QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

}  // namespace vodrel
