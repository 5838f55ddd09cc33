/*
 * A contact window that shows nothing of its own until Bind ties its edits, memo and navigator to
 * DataSource7; before that, its navigator's errors are dropped because dialogs_ is still null. The
 * constructor fixes the window's buttons and the exit button's handler, and showEvent centres the
 * window over its owner each time the program shows it.
 */
#include "records/trlephone.h"

#include <QApplication>
#include <QShowEvent>

#include "core/database.h"
#include "core/schema.h"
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
    // Closing this window never counts toward Qt quitting the application when its last window
    // closes.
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
    namespace guest = schema::guest;
    // Each edit is paired with its column, so one loop binds them all; the memo is bound
    // separately below.
    const struct {
        DBEdit* edit;
        const QString& field;
    } fields[] = {
        {ui_->bsSkinDBEdit2, guest::kName},     {ui_->bsSkinDBEdit3, guest::kCompany},
        {ui_->bsSkinDBEdit7, guest::kTitle},    {ui_->bsSkinDBEdit8, guest::kAddress},
        {ui_->bsSkinDBEdit9, guest::kPostcode}, {ui_->bsSkinDBEdit10, guest::kPhone},
        {ui_->bsSkinDBEdit15, guest::kEmail},   {ui_->bsSkinDBEdit16, guest::kWebsite},
        {ui_->bsSkinDBEdit1, guest::kCreated},
    };
    for (const auto& f : fields) {
        f.edit->SetDataField(f.field);
        f.edit->SetDataSource(&db.DataSource7);
    }
    ui_->bsSkinDBMemo21->SetDataField(guest::kNote);
    ui_->bsSkinDBMemo21->SetDataSource(&db.DataSource7);
    ui_->bsSkinDBNavigator2->SetDataSource(&db.DataSource7);
    // The navigator's own delete question, as on every navigator that keeps it on.
    ui_->bsSkinDBNavigator2->SetConfirmDelete(&dialogs, QStringLiteral("删除此记录吗?"));
}

void TForm7::showEvent(QShowEvent* event) {
    // Opened from the main window, over whose centre it stands.
    QWidget* owner =
        parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
    // Spontaneous shows, such as a restore by the window system, keep the position. The move is
    // the owner's centre minus the window's own: centres at (800, 450) and (300, 200) move it by
    // (500, 250).
    if (!event->spontaneous() && owner != nullptr && owner != this)
        move(pos() + owner->frameGeometry().center() - frameGeometry().center());
    QDialog::showEvent(event);
}

void TForm7::bsSkinSpeedButton17Click() {
    close();
}

}  // namespace vodrel
