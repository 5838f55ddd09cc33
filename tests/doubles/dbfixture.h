#pragma once
// A fresh database per test, copied from a template made once per test program, and helpers
// that write and read rows behind the datasets' backs through the connection's own SQLite
// handle.

#include <QTest>
#include <memory>

#include "platform/dataset.h"
#include "platform/sqlstatement.h"
#include "doubles/templatedb.h"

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

// Runs `sql` with positional `params` on the connection to its end; the rows' first column.
// Raises what the database reports.
inline QVariantList Run(const db::Connection& connection, const QString& sql,
                        const QVariantList& params = {}) {
    db::Statement st(connection.Handle(), sql);
    st.BindAll(params, QStringLiteral("test"));
    QVariantList firsts;
    while (st.Step()) {
        firsts << (st.ColumnCount() > 0 ? st.Value(0) : QVariant());
    }
    return firsts;
}

// Runs `sql`; false (with the reason as a warning) on an error.
inline bool Exec(const db::Connection& connection, const QString& sql,
                 const QVariantList& params = {}) {
    try {
        Run(connection, sql, params);
        return true;
    } catch (const Exception& e) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(e.Message()));
        return false;
    }
}

// The first column of the first row of `sql`; invalid on an error or without a row.
inline QVariant Scalar(const db::Connection& connection, const QString& sql,
                       const QVariantList& params = {}) {
    try {
        return Run(connection, sql, params).value(0);
    } catch (const Exception& e) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(e.Message()));
        return QVariant();
    }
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
// 线路 i % 4 + 1. Rows go in with ascending keys and times, in one transaction.
inline bool AddCalls(const db::Connection& connection, int count) {
    if (!Exec(connection, QStringLiteral("BEGIN"))) {
        return false;
    }
    try {
        db::Statement insert(
            connection.Handle(),
            QStringLiteral("INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, "
                           "方向, 文件名, 备注, 保护标志) VALUES (?, ?, ?, '', '', ?, '来电接听', "
                           "'', '', '')"));
        for (int i = 0; i < count; ++i) {
            insert.BindAll({CallTime(i), i, QStringLiteral("n%1").arg(i), i % 4 + 1},
                           QStringLiteral("AddCalls"));
            insert.Step();
            insert.Reset();
        }
    } catch (const Exception& e) {
        qWarning("%s", qPrintable(e.Message()));
        Exec(connection, QStringLiteral("ROLLBACK"));
        return false;
    }
    return Exec(connection, QStringLiteral("COMMIT"));
}

}  // namespace vodrel::testing
