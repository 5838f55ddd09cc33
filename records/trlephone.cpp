#include "records/trlephone.h"

#include <QApplication>
#include <QShowEvent>

#include "core/database.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "ui_trlephone.h"

namespace vodrel {

TForm7::TForm7(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TForm7>()) {
    ui_->setupUi(this);
    // System menu, minimise and close; no maximise, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);

    ui_->bsSkinDBNavigator2->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast | nbInsert |
                                               nbDelete | nbEdit | nbPost | nbCancel);
    connect(ui_->bsSkinDBNavigator2, &DBNavigator::ActionFailed, this, [this](const QString& m) {
        if (dialogs_ != nullptr)
            dialogs_->ShowException(m);
    });
    connect(ui_->bsSkinSpeedButton17, &QPushButton::clicked, this,
            &TForm7::bsSkinSpeedButton17Click);
}

TForm7::~TForm7() = default;

void TForm7::Bind(Database& db, Dialogs& dialogs) {
    dialogs_ = &dialogs;
    const struct {
        DBEdit* edit;
        const char* field;
    } fields[] = {
        {ui_->bsSkinDBEdit2, "姓名"},     {ui_->bsSkinDBEdit3, "单位"},
        {ui_->bsSkinDBEdit7, "职务"},     {ui_->bsSkinDBEdit8, "地址"},
        {ui_->bsSkinDBEdit9, "邮编"},     {ui_->bsSkinDBEdit10, "电话"},
        {ui_->bsSkinDBEdit15, "邮件"},    {ui_->bsSkinDBEdit16, "网址"},
        {ui_->bsSkinDBEdit1, "建档时间"},
    };
    for (const auto& f : fields) {
        f.edit->SetDataField(QString::fromUtf8(f.field));
        f.edit->SetDataSource(&db.DataSource7);
    }
    ui_->bsSkinDBMemo21->SetDataField(QStringLiteral("备注"));
    ui_->bsSkinDBMemo21->SetDataSource(&db.DataSource7);
    ui_->bsSkinDBNavigator2->SetDataSource(&db.DataSource7);
    // The navigator's own delete question, as on every navigator that keeps it on.
    ui_->bsSkinDBNavigator2->SetConfirmDelete(&dialogs, QStringLiteral("删除此记录吗?"));
}

void TForm7::showEvent(QShowEvent* event) {
    // Opened from the main window, over whose centre it stands.
    QWidget* owner =
        parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
    if (!event->spontaneous() && owner != nullptr && owner != this)
        move(pos() + owner->frameGeometry().center() - frameGeometry().center());
    QDialog::showEvent(event);
}

void TForm7::bsSkinSpeedButton17Click() {
    close();
}

}  // namespace vodrel
