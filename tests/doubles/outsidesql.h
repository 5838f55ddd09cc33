#pragma once
// A second connection on the database file of a db::Connection, through Qt Sql, as another
// program would open the file: for tests that write or read rows behind the datasets' backs.
// The program itself reaches SQLite only through db::Connection.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/dataset.h"

namespace vodrel::testing {

// The connection on the file `connection` has open now (one per test program, moved to the
// file of the moment); waits for the program's writes as the program waits for others'.
inline QSqlDatabase OutsideSql(const db::Connection& connection) {
    static const QString kName = QStringLiteral("outside");
    QSqlDatabase db = QSqlDatabase::contains(kName)
                          ? QSqlDatabase::database(kName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
    if (db.databaseName() != connection.FileName() || !db.isOpen()) {
        db.close();
        db.setDatabaseName(connection.FileName());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!connection.FileName().isEmpty() && !db.open()) {
            qWarning("%s", qPrintable(db.lastError().text()));
        }
    }
    return db;
}

}  // namespace vodrel::testing
