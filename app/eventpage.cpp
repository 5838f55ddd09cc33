/*
 * Builds the event page from shared pieces: the list view shows the event list's own model, the
 * list's LineSelected signal drives SelectLine, and the right-hand boxes are read-only edits and
 * browse-only navigators over two data sources of the database. Six edits read caller fields from
 * DataSource9 and five read counter fields from DataSource10; each navigator walks its own source,
 * and a failed navigator action opens the dialogs' exception box.
 */
#include "app/eventpage.h"

#include "core/database.h"
#include "core/eventlist.h"
#include "core/schema.h"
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
    // One row per edit keeps its source and field together, so a new box needs only a new row; the
    // field is held by reference to the schema's named text.
    struct Binding {
        DBEdit* edit;
        db::DataSource* source;
        const QString& field;
    };
    db::DataSource* callers = &db.DataSource9;
    db::DataSource* today = &db.DataSource10;
    namespace cid = schema::todaycid;
    namespace count = schema::todaycount;
    const Binding bindings[] = {
        {ui_->bsSkinDBEdit1, callers, cid::kNumber},
        {ui_->bsSkinDBEdit2, callers, cid::kName},
        {ui_->bsSkinDBEdit3, callers, cid::kCompany},
        {ui_->bsSkinDBEdit4, callers, cid::kNote},
        {ui_->bsSkinDBEdit5, callers, cid::kLine},
        {ui_->bsSkinDBEdit6, callers, cid::kTime},
        {ui_->bsSkinDBEdit7, today, count::kDay},
        {ui_->bsSkinDBEdit8, today, count::kIncoming},
        {ui_->bsSkinDBEdit9, today, count::kMissed},
        {ui_->bsSkinDBEdit10, today, count::kOutgoing},
        {ui_->bsSkinDBEdit11, today, count::kRecorded},
    };
    for (const Binding& b : bindings) {
        // Made read-only before it is bound, so a bound edit never offers to change the row it
        // shows.
        b.edit->setReadOnly(true);
        b.edit->SetDataField(b.field);
        b.edit->SetDataSource(b.source);
    }
    const std::pair<DBNavigator*, db::DataSource*> navigators[] = {
        {ui_->bsSkinDBNavigator2, callers}, {ui_->bsSkinDBNavigator3, today}};
    for (const auto& [navigator, source] : navigators) {
        // Only the four moving buttons are visible: rows can be browsed, while no insert, delete
        // or save button is offered.
        navigator->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
        navigator->SetDataSource(source);
        // The lambda holds `dialogs` by reference, so the dialogs must outlive this page and its
        // navigators.
        connect(navigator, &DBNavigator::ActionFailed, this,
                [&dialogs](const QString& message) { dialogs.ShowException(message); });
    }
}

void EventPage::SelectLine(int row) {
    QAbstractItemModel* model = ui_->LBMsg->model();
    // A missing model or a row outside the list gives an invalid index; with three lines, row 3 or
    // row -1 selects nothing.
    const QModelIndex line = model ? model->index(row, 0) : QModelIndex();
    if (!line.isValid())
        return;
    ui_->LBMsg->setCurrentIndex(line);
    ui_->LBMsg->scrollTo(line);
}

}  // namespace vodrel
