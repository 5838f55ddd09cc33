#include "records/phonebook.h"

#include "core/callername.h"
#include "core/database.h"
#include "core/schema.h"
#include "platform/collation.h"
#include "records/searchtext.h"

namespace vodrel {

Statement PhoneBookStatement(const PhoneBookCriteria& criteria) {
    QStringList conditions;
    QVariantList params;
    if (criteria.byNumber) {
        conditions << QStringLiteral("电话 LIKE ?");
        params << ContainsPattern(SearchText(criteria.number));
    }
    if (criteria.byName) {
        conditions << QStringLiteral(" 姓名 LIKE ?");
        params << ContainsPattern(SearchText(criteria.name));
    }
    if (criteria.byNote) {
        conditions << QStringLiteral(" 备注 LIKE ?");
        params << ContainsPattern(SearchText(criteria.note));
    }
    if (criteria.byCreated) {
        conditions << QStringLiteral("建档时间>=? COLLATE RTRIM AND 建档时间<=? COLLATE RTRIM");
        params << DayLowerBound(criteria.createdFrom) << DayUpperBound(criteria.createdTo);
    }
    const QString where =
        conditions.isEmpty() ? QStringLiteral(" 1=1 ") : conditions.join(QStringLiteral(" AND "));
    return {QStringLiteral("SELECT * FROM guest WHERE ") + where +
                QStringLiteral(" order by 姓名 COLLATE %1 DESC ").arg(QLatin1String(kGbkCollation)),
            params};
}

namespace {

// Re-lists a grid's dataset: source off, dataset closed (dropping what is pending), the new
// statement opened, source on. A failure leaves the source off and the dataset closed.
void Relist(db::DataSource& source, db::DataSet& set, const Statement& statement) {
    source.SetEnabled(false);
    set.Close();
    set.SetCommandText(statement.sql, statement.params);
    set.Open();
    source.SetEnabled(true);
}

}  // namespace

Statement ContactCallsStatement(const QString& name) {
    // "+时间" keeps SQLite from walking the whole 时间 index for the order: a name matches few
    // of many calls, so reading the table once and sorting the matches costs far less.
    return {QStringLiteral("SELECT * FROM telephone WHERE 姓名 LIKE ? order by +时间 DESC "),
            {ContainsPattern(name)}};
}

void SearchPhoneBook(Database& db, const PhoneBookCriteria& criteria) {
    db::DataSet& contacts = db.QU3;
    Relist(db.DataSource7, contacts, PhoneBookStatement(criteria));
}

void ListContactCalls(Database& db) {
    db::DataSet& calls = db.QU4;
    db.DataSource8.SetEnabled(false);
    calls.Close();
    // Neither trimmed nor upper-cased, but cut as the call rows store it, so a long name still
    // finds its calls.
    const QString name = StoredCallerName(db.QU3.AsString(schema::guest::kName));
    Relist(db.DataSource8, calls, ContactCallsStatement(name));
}

void AddRecordingNumber(Database& db) {
    db::DataSet& recordings = db.QU2;
    if (!recordings.Active())
        throw EDatabaseError(recordings.Name() +
                             QStringLiteral(": Cannot perform this operation on a closed dataset"));
    if (recordings.RecordCount() == 0)
        return;
    const QString dialled = recordings.AsString(schema::telephone::kDialled);
    const QString caller = recordings.AsString(schema::telephone::kCaller);
    db::DataSet& contacts = db.ADOTable5;
    contacts.Open();
    contacts.Append();
    contacts.SetValue(schema::guest::kPhone, caller + dialled);
    contacts.SetValue(schema::guest::kName, QStringLiteral("unknow"));
    contacts.Post();
    contacts.Close();
}

}  // namespace vodrel
