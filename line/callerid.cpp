#include "line/callerid.h"

#include "core/callername.h"
#include "core/schema.h"
#include "line/callrows.h"
#include "platform/textparse.h"

namespace vodrel {

namespace {

// The number is bound, never pasted into the statement: a quote in it cannot break the SQL.
// It is looked for literally (a % or _ in it is no wildcard), and an empty number, which every
// text contains, matches no contact.
const QString kLookupSql =
    QStringLiteral("SELECT * FROM guest WHERE ? <> '' AND instr(电话, ?) > 0");
const QString kSeparatorLine = QString(60, QLatin1Char('-'));

}  // namespace

void LookUpContacts(db::DataSet& set, const QString& number) {
    set.Close();
    set.SetCommandText(kLookupSql, {number, number});
    set.Open();
}

CallerId::CallerId(LineContext ctx, RowWriter& writer) : ctx_(ctx), writer_(writer) {}

void CallerId::HandleCallerNumber(int i, const QString& text, CallerForm form) {
    Database& db = ctx_.db;
    LineTables& lines = ctx_.lines;
    const QString number = text;

    LookUpContacts(db.QU1, number);
    // Reopening drops whatever a user had not saved in the pop-up's contact.
    LookUpContacts(db.ADODataSet3, number);

    QString name;
    if (db.QU1.RecordCount() > 0) {
        name = db.QU1.AsString(schema::guest::kName);
        lines.CallerName[i] = StoredCallerName(name);
    } else {
        db.ADODataSet3.Append();  // an empty contact, ready to be filled in the pop-up
        lines.CallerName[i].clear();
    }

    SaveCallerEvent(i, number);
    lines.CallerNumber[i] = text.left(LineTables::kCallerNumberWidth);

    QString first = QStringLiteral("线") + QString::number(i + 1) + QStringLiteral(":") +
                    QStringLiteral("收到来电号码:") + TrimText(number);
    if (form == CallerForm::Idle)
        first += QStringLiteral("  ");
    first += TrimText(name);

    if (form == CallerForm::Idle) {
        lines.LineState[i] = LineRinging;
        lines.RingTime[i] = static_cast<int32_t>(ctx_.clock.Milliseconds());
    }

    // Lines 2 to 8 come from the lookup's current row as stored; they carry only their labels
    // when no contact matched.
    const db::DataSet& contact = db.QU1;
    EventList& events = ctx_.events;
    namespace guest = schema::guest;
    events.AddEventLine(first);
    events.AddEventLine(QStringLiteral("单位:") + contact.AsString(guest::kCompany));
    events.AddEventLine(QStringLiteral("地址:") + contact.AsString(guest::kAddress));
    events.AddEventLine(QStringLiteral("邮编:") + contact.AsString(guest::kPostcode));
    events.AddEventLine(QStringLiteral("全部电话:") + contact.AsString(guest::kPhone));
    events.AddEventLine(QStringLiteral("备注:") + contact.AsString(guest::kNote));
    events.AddEventLine(QStringLiteral("邮件:") + contact.AsString(guest::kEmail));
    events.AddEventLine(QStringLiteral("建档时间:") + contact.AsString(guest::kCreated));
    events.AddEventLine(QStringLiteral("来电时间:") + ctx_.times.GetStampText());
    events.AddEventLine(kSeparatorLine);
}

void CallerId::SaveCallerEvent(int i, const QString& number) {
    const db::DataSet& contact = ctx_.db.QU1;

    // A change typed into the latest caller's fields is posted by the append; an unchanged
    // row is left as it was.
    EngineRow row;
    row.line = i;
    row.what = QStringLiteral("来电记录");
    row.number = number;
    row.table = &ctx_.db.ADOTable6;
    namespace cid = schema::todaycid;
    namespace guest = schema::guest;
    row.values = {{cid::kNumber, number},
                  {cid::kName, contact.AsString(guest::kName)},
                  {cid::kCompany, contact.AsString(guest::kCompany)},
                  {cid::kNote, contact.AsString(guest::kNote)},
                  {cid::kLine, i},
                  {cid::kTime, ctx_.times.GetStampText()}};
    // A row the database refuses or that has to wait is named in the event list; the call
    // goes on and keeps its number for its own row.
    writer_.Write(std::move(row));

    if (IsOn(ctx_.settings.cidalarm) && ctx_.popup)
        ctx_.popup->ShowPopup();
}

}  // namespace vodrel
