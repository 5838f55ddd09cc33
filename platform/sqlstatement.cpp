/*
 * Wraps one prepared sqlite3 statement. The constructor prepares it, Bind and BindAll fill its
 * parameters, and Step moves through the rows. Value and Int64 read the current row, which exists
 * only after Step returned true. Reset readies the statement for another run, and the destructor
 * finalizes it. Each failing SQLite call raises EDatabaseError with sqlite3_errmsg of db_, so the
 * connection must stay open as long as the statement does.
 */
#include "platform/sqlstatement.h"

#include <sqlite3.h>

namespace vodrel::db {

QString DriverText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Embedded quotes are doubled: a"b becomes "a""b", and the whole name is wrapped in quotes.
QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Statement::Statement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray text = sql.toUtf8();
    // Passing the byte size spares SQLite a scan for the terminator; the tail pointer is ignored,
    // so only the first statement in `sql` is compiled.
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) {
        // The message is taken before finalize, so the cleanup cannot replace the text being
        // reported.
        const QString message = DriverText(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw EDatabaseError(message);
    }
    // SQLite reports success with no statement for text that holds only blanks or comments.
    if (stmt_ == nullptr) {
        throw EDatabaseError(QStringLiteral("The statement is empty"));
    }
}

Statement::~Statement() {
    // Finalizing a null statement is a no-op in SQLite.
    sqlite3_finalize(stmt_);
}

int Statement::ParameterCount() const {
    return sqlite3_bind_parameter_count(stmt_);
}

void Statement::Bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    // A default-constructed QVariant and a null one of any type both bind NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
            // Bool falls in with the integers, so true binds 1 and false binds 0.
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes`
                // dies at the end of this block.
                rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(),
                                         sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Everything else, dates and strings included, goes in as the UTF-8 form of
                // QVariant::toString.
                const QByteArray text = value.toString().toUtf8();
                rc =
                    sqlite3_bind_text64(stmt_, index, text.constData(), sqlite3_uint64(text.size()),
                                        SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        throw EDatabaseError(DriverText(db_));
    }
}

void Statement::BindAll(const QVariantList& params, const QString& owner) {
    // The count is checked before any bind, so on a mismatch nothing is bound: two placeholders
    // and three values give "…takes 2 parameters, 3 given".
    if (ParameterCount() != params.size()) {
        throw EDatabaseError(QStringLiteral("%1: The statement takes %2 parameters, %3 given")
                                 .arg(owner)
                                 .arg(ParameterCount())
                                 .arg(params.size()));
    }
    for (int i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] goes to index 1.
        Bind(i + 1, params[i]);
    }
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, such as SQLITE_BUSY or a constraint failure, is raised with the connection's
    // text.
    throw EDatabaseError(DriverText(db_));
}

void Statement::Reset() {
    // Reset keeps the current bindings; values bound afterwards replace them one parameter at a
    // time. Its return code is ignored.
    sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::ColumnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

bool Statement::WholeNumberColumn(int column) const {
    const char* type = sqlite3_column_decltype(stmt_, column);
    // "INTEGER" and "UNSIGNED BIG INT" match, while "NUMERIC" does not; an expression column has
    // no declared type and gives false.
    return type != nullptr && QByteArray(type).toUpper().contains(QByteArrayLiteral("INT"));
}

qint64 Statement::Int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

QVariant Statement::Value(int column) const {
    // The switch follows the storage class of this row's value, not the declared type, so one
    // column can give different variant types on different rows.
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
            // The byte count is used so that text holding NUL characters comes through whole.
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
        }
        default:
            // SQLITE_NULL lands here and gives an invalid QVariant.
            return QVariant();
    }
}

}  // namespace vodrel::db
