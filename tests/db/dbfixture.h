#pragma once
// A fresh database per test, copied from the template made once per test program, with
// helpers that write rows behind the datasets' backs.

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "doubles/templatedb.h"
#include "platform/dataset.h"

namespace vodrel::testing {

// A copy of the template database in a folder of its own, opened on `connection` when given.
class DbFixture : public test::DbFixture {
public:
    bool Make(db::Connection* connection = nullptr) {
        if (!test::DbFixture::Make()) {
            qWarning("%s", qPrintable(Error()));
            return false;
        }
        if (connection != nullptr) {
            connection->Open(Path());
        }
        return true;
    }
};

// Runs `sql` with positional `params` on the connection; fails the test on an error.
inline bool Exec(const db::Connection& connection, const QString& sql,
                 const QVariantList& params = {}) {
    QSqlQuery query(connection.Handle());
    if (!query.prepare(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    for (const QVariant& p : params) {
        query.addBindValue(p);
    }
    if (!query.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

// The first column of the first row of `sql`.
inline QVariant Scalar(const db::Connection& connection, const QString& sql,
                       const QVariantList& params = {}) {
    QSqlQuery query(connection.Handle());
    query.prepare(sql);
    for (const QVariant& p : params) {
        query.addBindValue(p);
    }
    if (!query.exec() || !query.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return QVariant();
    }
    return query.value(0);
}

// The StampText of call number `i` (one a minute from 24-01-01 00:00:00): sorting the texts
// sorts the calls.
inline QString CallTime(int i) {
    const int day = i / 1440;
    const int minute = i % 1440;
    return QStringLiteral("24-%1-%2 %3:%4: 0")
        .arg(day / 28 + 1, 2, 10, QLatin1Char('0'))
        .arg(day % 28 + 1, 2, 10, QLatin1Char('0'))
        .arg(minute / 60, 2, 10, QLatin1Char(' '))
        .arg(minute % 60, 2, 10, QLatin1Char(' '));
}

// Appends `count` call rows numbered from 0: 时间 CallTime(i), 录音长度 i, 来电号码 "n<i>",
// 线路 i % 4 + 1. Rows go in with ascending keys and times.
inline bool AddCalls(const db::Connection& connection, int count) {
    QSqlDatabase handle = connection.Handle();
    if (!handle.transaction()) {
        return false;
    }
    QSqlQuery query(handle);
    query.prepare(QStringLiteral(
        "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, 方向, 文件名, "
        "备注, 保护标志) VALUES (?, ?, ?, '', '', ?, '来电接听', '', '', '')"));
    for (int i = 0; i < count; ++i) {
        query.addBindValue(CallTime(i));
        query.addBindValue(i);
        query.addBindValue(QStringLiteral("n%1").arg(i));
        query.addBindValue(i % 4 + 1);
        if (!query.exec()) {
            qWarning("%s", qPrintable(query.lastError().text()));
            handle.rollback();
            return false;
        }
    }
    return handle.commit();
}

}  // namespace vodrel::testing
