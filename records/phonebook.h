#pragma once
// The phone book's actions without their page: the contacts search (QU3), a contact's calls
// (QU4) and a recording's number added as a contact (ADOTable5).

#include <QDate>
#include <QString>
#include <QVariantList>

namespace vodrel {

class Database;

// What the page's criteria say; a criterion counts only when its box is ticked.
struct PhoneBookCriteria {
    bool byNumber = false;
    QString number;
    bool byName = false;
    QString name;
    bool byNote = false;
    QString note;
    bool byCreated = false;
    QDate createdFrom;
    QDate createdTo;
};

struct Statement {
    QString sql;
    QVariantList params;
};

// "SELECT * FROM guest WHERE <criteria> order by 姓名 DESC", every typed text bound. Names
// order as GBK does (Chinese by pinyin, Latin letters without regard to case); the creation
// day bounds compare with trailing blanks ignored, so a contact made on the from-day is found.
Statement PhoneBookStatement(const PhoneBookCriteria& criteria);

// The calls whose 姓名 holds `name` anywhere (taken as it stands), newest first.
Statement ContactCallsStatement(const QString& name);

// Lists the contacts of the criteria in QU3 (DataSource7 off while it changes; a change not
// yet posted is dropped, never posted). A refused statement leaves QU3 closed and DataSource7
// off, and raises.
void SearchPhoneBook(Database& db, const PhoneBookCriteria& criteria);

// Lists in QU4 the calls whose 姓名 holds the current contact's 姓名, newest first. Raises
// while QU3 is closed (no field 姓名), leaving QU4 closed and DataSource8 off.
void ListContactCalls(Database& db);

// Appends a contact named "unknow" whose 电话 is the current recording's 来电号码 followed by
// its 拨出号码. Nothing when QU2 has no rows; raises when QU2 is closed. A post the database
// refuses leaves ADOTable5 open with the row pending; the next call posts it first.
void AddRecordingNumber(Database& db);

}  // namespace vodrel
