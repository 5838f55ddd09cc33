#pragma once
// The database the program works on: its five tables with the name of every column it reads and
// writes, and the making of a fresh database with them. A table or column used on its own (the
// field of an edit, a value set or read, a grid column) is taken from here; statements written
// as whole SQL texts still spell the names inside them, where that reads better.

#include <QString>
#include <QStringList>

namespace vodrel::schema {

// The call log: one row per finished or missed call.
inline const QString kTelephone = QStringLiteral("TELEPHONE");
// Table names are compared without regard to case; the call-log writer and the start-up check
// name the call log in lower case, and their error texts show that spelling.
inline const QString kTelephoneLower = QStringLiteral("telephone");
// The phone book.
inline const QString kGuest = QStringLiteral("guest");
// The caller events: one row per caller number the box reported.
inline const QString kTodayCid = QStringLiteral("todaycid");
// The day counters: one row per day.
inline const QString kTodayCount = QStringLiteral("todaycount");
// The users and their rights.
inline const QString kUsername = QStringLiteral("username");

namespace telephone {
inline const QString kTime = QStringLiteral("时间");
inline const QString kLength = QStringLiteral("录音长度");
inline const QString kCaller = QStringLiteral("来电号码");
inline const QString kDialled = QStringLiteral("拨出号码");
inline const QString kName = QStringLiteral("姓名");
inline const QString kLine = QStringLiteral("线路");
inline const QString kDirection = QStringLiteral("方向");
inline const QString kFile = QStringLiteral("文件名");
inline const QString kNote = QStringLiteral("备注");
inline const QString kProtection = QStringLiteral("保护标志");
}  // namespace telephone

// The call-log columns the grids of calls show: all but the recording's file.
inline const QStringList kTelephoneShown{
    telephone::kTime,      telephone::kLength, telephone::kCaller,
    telephone::kDialled,   telephone::kName,   telephone::kLine,
    telephone::kDirection, telephone::kNote,   telephone::kProtection};

namespace guest {
inline const QString kPhone = QStringLiteral("电话");
inline const QString& kName = telephone::kName;
inline const QString kCompany = QStringLiteral("单位");
inline const QString kTitle = QStringLiteral("职务");
inline const QString kAddress = QStringLiteral("地址");
inline const QString kPostcode = QStringLiteral("邮编");
inline const QString kEmail = QStringLiteral("邮件");
inline const QString kWebsite = QStringLiteral("网址");
inline const QString kCreated = QStringLiteral("建档时间");
inline const QString& kNote = telephone::kNote;
}  // namespace guest

namespace todaycid {
inline const QString kNumber = QStringLiteral("最新来电");
inline const QString& kName = telephone::kName;
inline const QString& kCompany = guest::kCompany;
inline const QString& kNote = telephone::kNote;
inline const QString& kLine = telephone::kLine;
inline const QString& kTime = telephone::kTime;
}  // namespace todaycid

namespace todaycount {
inline const QString kDay = QStringLiteral("日期");
inline const QString kIncoming = QStringLiteral("本日共来电");
inline const QString kMissed = QStringLiteral("来电未接");
inline const QString kOutgoing = QStringLiteral("共拨打电话");
inline const QString kRecorded = QStringLiteral("本日录音");
}  // namespace todaycount

namespace username {
inline const QString kUser = QStringLiteral("用户");
inline const QString kPassword = QStringLiteral("密码");
inline const QString kManage = QStringLiteral("管理权");
inline const QString kQuery = QStringLiteral("查询权");
}  // namespace username

}  // namespace vodrel::schema

namespace vodrel {

// Makes folder + "/vodrel.mdb" holding the five tables (each with the hidden key `id`), the
// index the call searches use, and the first user "chief", whose password is `chiefPassword`
// (stored as its hash). The program itself creates nothing in the database; the maker and the
// test fixtures call this. Refuses when the folder is missing or the file exists already; a
// failed attempt leaves no file behind. On failure returns false and sets *error (when given).
bool CreateDatabase(const QString& folder, const QString& chiefPassword, QString* error);

// Makes the twelve month folders "wav1" to "wav12" in `folder` (those there already are kept)
// and appends to *made the paths it created. Recordings go into them, and the program creates
// no folders. On failure returns false and sets *error (when given).
bool CreateMonthFolders(const QString& folder, QStringList* made, QString* error);

}  // namespace vodrel
