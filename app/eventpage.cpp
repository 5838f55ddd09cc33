#include "app/eventpage.h"

#include "core/database.h"
#include "core/eventlist.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "ui_eventpage.h"

namespace vodrel {

EventPage::EventPage(EventList& events, Database& db, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::EventPage>()) {
    ui_->setupUi(this);
    ui_->LBMsg->setModel(events.Model());
    connect(&events, &EventList::LineSelected, this, &EventPage::SelectLine);
    BindDataControls(db, dialogs);
}

EventPage::~EventPage() = default;

void EventPage::BindDataControls(Database& db, Dialogs& dialogs) {
    struct Binding {
        DBEdit* edit;
        db::DataSource* source;
        const char* field;
    };
    db::DataSource* callers = &db.DataSource9;
    db::DataSource* today = &db.DataSource10;
    const Binding bindings[] = {
        {ui_->bsSkinDBEdit1, callers, "最新来电"}, {ui_->bsSkinDBEdit2, callers, "姓名"},
        {ui_->bsSkinDBEdit3, callers, "单位"},     {ui_->bsSkinDBEdit4, callers, "备注"},
        {ui_->bsSkinDBEdit5, callers, "线路"},     {ui_->bsSkinDBEdit6, callers, "时间"},
        {ui_->bsSkinDBEdit7, today, "日期"},       {ui_->bsSkinDBEdit8, today, "本日共来电"},
        {ui_->bsSkinDBEdit9, today, "来电未接"},   {ui_->bsSkinDBEdit10, today, "共拨打电话"},
        {ui_->bsSkinDBEdit11, today, "本日录音"},
    };
    for (const Binding& b : bindings) {
        b.edit->setReadOnly(true);
        b.edit->SetDataField(QString::fromUtf8(b.field));
        b.edit->SetDataSource(b.source);
    }
    const std::pair<DBNavigator*, db::DataSource*> navigators[] = {
        {ui_->bsSkinDBNavigator2, callers}, {ui_->bsSkinDBNavigator3, today}};
    for (const auto& [navigator, source] : navigators) {
        navigator->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
        navigator->SetDataSource(source);
        connect(navigator, &DBNavigator::ActionFailed, this,
                [&dialogs](const QString& message) { dialogs.ShowException(message); });
    }
}

void EventPage::SelectLine(int row) {
    QAbstractItemModel* model = ui_->LBMsg->model();
    const QModelIndex line = model ? model->index(row, 0) : QModelIndex();
    if (!line.isValid())
        return;
    ui_->LBMsg->setCurrentIndex(line);
    ui_->LBMsg->scrollTo(line);
}

}  // namespace vodrel
