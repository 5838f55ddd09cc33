#pragma once
// One prepared SQLite statement, finalized when it goes out of scope so that no statement
// outlives its use and a connection can always close. Errors are raised as EDatabaseError
// with the database's own text.

#include <QString>
#include <QVariant>

#include "platform/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vodrel::db {

// The database's text for its last error.
QString DriverText(sqlite3* db);
// A table or column name as an SQL identifier, in double quotes.
QString QuoteName(const QString& name);

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int ParameterCount() const;
    // Binds `value` to the 1-based parameter `index`: whole numbers, floating values, bytes,
    // and everything else as text; an invalid or null value binds NULL.
    void Bind(int index, const QVariant& value);
    // Binds `params` to the parameters in order; `owner` names the dataset in the error when
    // the count differs.
    void BindAll(const QVariantList& params, const QString& owner);

    // True for a row, false at the end; raises what the database reports.
    bool Step();
    // Ready to run again, for new values bound in place of the old ones.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    // A column declared with "INT" in its type holds whole numbers (SQLite's own rule for
    // integer affinity); false for anything else and for computed columns.
    bool WholeNumberColumn(int column) const;
    qint64 Int64(int column) const;
    QVariant Value(int column) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace vodrel::db
