/*
 * Implements the caller pop-up. The constructor sets its always-on-top window flags and narrows
 * the navigator to a single post button. Bind then attaches each edit, the memo and the navigator
 * to DataSource9 or DataSource11. ShowPopup centres the window on its first showing only and
 * brings it forward each time. Navigator errors reach the dialogs only once Bind has set them.
 */
#include "line/popcid.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/database.h"
#include "core/schema.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "ui_popcid.h"

namespace vodrel {

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The main window may sit hidden in the notification area: closing the pop-up then must
    // not end the program as the last window closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui_->bsSkinDBNavigator2->SetVisibleButtons(nbPost);
    // One button left: as wide as "退出" beside it, not stretched across the row.
    ui_->bsSkinDBNavigator2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui_->bsSkinDBNavigator2->setFixedWidth(ui_->bsSkinSpeedButton17->sizeHint().width());
    connect(ui_->bsSkinDBNavigator2, &DBNavigator::ActionFailed, this, [this](const QString& m) {
        // Before Bind there is no Dialogs, so a navigator error raised then is dropped unseen.
        if (dialogs_ != nullptr)
            dialogs_->ShowException(m);
    });
    connect(ui_->bsSkinSpeedButton17, &QPushButton::clicked, this,
            &TForm2::bsSkinSpeedButton17Click);
}

TForm2::~TForm2() = default;

void TForm2::Bind(Database& db, Dialogs& dialogs) {
    dialogs_ = &dialogs;
    const struct {
        DBEdit* edit;
        db::DataSource* source;
        const QString& field;
    } fields[] = {
        {ui_->bsSkinDBEdit1, &db.DataSource9, schema::todaycid::kNumber},
        {ui_->bsSkinDBEdit6, &db.DataSource9, schema::todaycid::kTime},
        {ui_->bsSkinDBEdit2, &db.DataSource11, schema::guest::kName},
        {ui_->bsSkinDBEdit10, &db.DataSource11, schema::guest::kPhone},
        {ui_->bsSkinDBEdit3, &db.DataSource11, schema::guest::kCompany},
        {ui_->bsSkinDBEdit8, &db.DataSource11, schema::guest::kAddress},
        {ui_->bsSkinDBEdit7, &db.DataSource11, schema::guest::kTitle},
        {ui_->bsSkinDBEdit15, &db.DataSource11, schema::guest::kEmail},
        {ui_->bsSkinDBEdit5, &db.DataSource9, schema::todaycid::kLine},
        {ui_->bsSkinDBEdit16, &db.DataSource11, schema::guest::kWebsite},
        {ui_->bsSkinDBEdit9, &db.DataSource11, schema::guest::kPostcode},
        {ui_->bsSkinDBEdit4, &db.DataSource11, schema::guest::kCreated},
    };
    for (const auto& f : fields) {
        f.edit->SetDataField(f.field);
        f.edit->SetDataSource(f.source);
    }
    ui_->bsSkinDBMemo21->SetDataField(schema::guest::kNote);
    ui_->bsSkinDBMemo21->SetDataSource(&db.DataSource11);
    ui_->bsSkinDBNavigator2->SetDataSource(&db.DataSource11);
}

void TForm2::ShowPopup() {
    // placed_ keeps the centring to the first showing, so wherever the user later moves the window
    // is kept.
    if (!placed_) {
        CentreOnScreen();
        placed_ = true;
    }
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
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
    // Uses the parent's screen when there is a parent, otherwise the primary one. With no screen
    // at all the window stays where it is.
    QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // frameGeometry includes the title bar, so the whole window, not just its contents, is centred
    // within the screen's available area.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

}  // namespace vodrel
