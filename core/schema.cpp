/*
 * Builds a fresh database file and the twelve month folders for recordings. CreateDatabase hashes
 * the chief password and opens a randomly named temporary file with SQLite. Build then runs BEGIN,
 * the CREATE statements from SchemaStatements (one per table via CreateStatement, plus the index),
 * inserts the chief row and commits. Only after the connection closes without error is the file
 * renamed to its final name; any failure removes the temporary file and its journal and reports
 * through Fail. CreateMonthFolders stands apart: it makes whichever of wav1 to wav12 are missing,
 * in order.
 */
#include "core/schema.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <initializer_list>

#include "core/settings.h"
#include "platform/errors.h"
#include "platform/password.h"

namespace vodrel {

namespace {

// Holds a reference, not a copy; every use below passes one of the schema constants, which live
// for the whole program.
struct Column {
    const QString& name;
    const char* type;
};

struct Table {
    const QString& name;
    std::initializer_list<Column> columns;
};

// Column names are double-quoted so the Chinese names parse as identifiers; the table name goes in
// bare. For example, the table guest with 电话 TEXT gives CREATE TABLE guest (id INTEGER PRIMARY
// KEY, "电话" TEXT, ...).
QString CreateStatement(const Table& table) {
    QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY")};
    for (const Column& c : table.columns) {
        columns << QStringLiteral("\"%1\" %2").arg(c.name, QString::fromLatin1(c.type));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(table.name, columns.join(QLatin1String(", ")));
}

// The statements that make the tables and the index. Text columns are plain TEXT: they accept
// the empty text, and 日期 and 时间 read back exactly as written. Whole numbers are INTEGER.
// Every table starts with its key `id`, which keeps the order of appending.
QStringList SchemaStatements() {
    using namespace schema;
    const Table tables[] = {
        {kTelephone,
         {{telephone::kTime, "TEXT"},
          {telephone::kLength, "INTEGER"},
          {telephone::kCaller, "TEXT"},
          {telephone::kDialled, "TEXT"},
          {telephone::kName, "TEXT"},
          {telephone::kLine, "INTEGER"},
          {telephone::kDirection, "TEXT"},
          {telephone::kFile, "TEXT"},
          {telephone::kNote, "TEXT"},
          {telephone::kProtection, "TEXT"}}},
        {kGuest,
         {{guest::kPhone, "TEXT"},
          {guest::kName, "TEXT"},
          {guest::kCompany, "TEXT"},
          {guest::kTitle, "TEXT"},
          {guest::kAddress, "TEXT"},
          {guest::kPostcode, "TEXT"},
          {guest::kEmail, "TEXT"},
          {guest::kWebsite, "TEXT"},
          {guest::kCreated, "TEXT"},
          {guest::kNote, "TEXT"}}},
        {kTodayCid,
         {{todaycid::kNumber, "TEXT"},
          {todaycid::kName, "TEXT"},
          {todaycid::kCompany, "TEXT"},
          {todaycid::kNote, "TEXT"},
          {todaycid::kLine, "INTEGER"},
          {todaycid::kTime, "TEXT"}}},
        {kTodayCount,
         {{todaycount::kDay, "TEXT"},
          {todaycount::kIncoming, "INTEGER"},
          {todaycount::kMissed, "INTEGER"},
          {todaycount::kOutgoing, "INTEGER"},
          {todaycount::kRecorded, "INTEGER"}}},
        {kUsername,
         {{username::kUser, "TEXT"},
          {username::kPassword, "TEXT"},
          {username::kManage, "TEXT"},
          {username::kQuery, "TEXT"}}},
    };
    QStringList statements;
    for (const Table& table : tables) {
        statements << CreateStatement(table);
    }
    // The searches of the recordings page and the maintenance order and compare by 时间.
    statements
        << QStringLiteral("CREATE INDEX %1_time ON %1 (\"%2\")").arg(kTelephone, telephone::kTime);
    return statements;
}

// Always returns false, so callers can return its result directly; a null `error` just drops the
// message.
bool Fail(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Runs the statements that build the schema and the first user on an open, empty database.
QString Build(sqlite3* db, const QString& chiefHash) {
    // Returns the empty text on success and SQLite's message otherwise. The message sqlite3_exec
    // allocates is released with sqlite3_free; when there is none, the connection's last error is
    // used.
    const auto exec = [db](const QString& sql) -> QString {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
            return text;
        }
        return QString();
    };
    // BEGIN comes first, so the tables and the chief row are committed together. An error returns
    // before COMMIT, and the caller deletes the file anyway.
    const QStringList statements = QStringList{QStringLiteral("BEGIN")} + SchemaStatements();
    for (const QString& sql : statements) {
        if (QString why = exec(sql); !why.isEmpty()) {
            return why;
        }
    }
    sqlite3_stmt* insert = nullptr;
    // Only the hash is a bound parameter; the name chief and the two rights '1' are literals.
    // SQLITE_TRANSIENT has SQLite copy the bytes when binding.
    const QByteArray sql =
        QStringLiteral(
            "INSERT INTO %1 (\"%2\", \"%3\", \"%4\", \"%5\") VALUES ('chief', ?, '1', '1')")
            .arg(schema::kUsername, schema::username::kUser, schema::username::kPassword,
                 schema::username::kManage, schema::username::kQuery)
            .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert, nullptr) != SQLITE_OK) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    const QByteArray hash = chiefHash.toUtf8();
    sqlite3_bind_text(insert, 1, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert);
    // Finalized before rc is checked, so the statement is freed on the failing path too.
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return exec(QStringLiteral("COMMIT"));
}

}  // namespace

bool CreateDatabase(const QString& folder, const QString& chiefPassword, QString* error) {
    const QFileInfo dir(folder);
    if (!dir.isDir()) {
        return Fail(error, QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
    }
    const QString path = folder + QLatin1Char('/') + kDatabaseFileName;
    const QFileInfo target(path);
    // isSymLink also catches a dangling link, which exists() reports as missing.
    if (target.exists() || target.isSymLink()) {
        return Fail(error, QStringLiteral("\"%1\" exists already; it is left as it is.").arg(path));
    }
    QString hash;
    // A throwing hash is turned into error text before any file is made.
    try {
        hash = HashPassword(chiefPassword);
    } catch (const Exception& e) {
        return Fail(error, e.Message());
    }

    // Built under a name of its own and renamed at the end, so that a failure halfway leaves
    // no half-made database that would block the next attempt.
    QString temp;
    // The name is the target path, ".tmp-" and eight zero-padded hex digits; it is drawn again
    // until unused.
    do {
        temp = QStringLiteral("%1.tmp-%2")
                   .arg(path)
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(temp));
    const auto removeTemp = [&temp]() {
        QFile::remove(temp);
        // Also removes the rollback journal SQLite may leave next to a database whose transaction
        // did not finish.
        QFile::remove(temp + QStringLiteral("-journal"));
    };

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(temp.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString why;
    if (rc != SQLITE_OK) {
        // A null handle only comes from a failed allocation. sqlite3_close accepts null, so the
        // close below runs on every path.
        why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    } else {
        why = Build(db, hash);
    }
    // A close failure is reported only when nothing failed before it, so the first error is the
    // one shown.
    if (sqlite3_close(db) != SQLITE_OK && why.isEmpty()) {
        why = QStringLiteral("the database file could not be closed");
    }
    if (!why.isEmpty()) {
        removeTemp();
        return Fail(error, QStringLiteral("Cannot make \"%1\": %2").arg(path, why));
    }
    // The rename fails when the target appeared after the check above; the message then tells that
    // case from any other failure.
    if (!QFile::rename(temp, path)) {
        removeTemp();
        return Fail(error,
                    QFileInfo::exists(path)
                        ? QStringLiteral("\"%1\" exists already; it is left as it is.").arg(path)
                        : QStringLiteral("Cannot make \"%1\".").arg(path));
    }
    return true;
}

bool CreateMonthFolders(const QString& folder, QStringList* made, QString* error) {
    QDir dir(folder);
    if (!dir.exists()) {
        return Fail(error, QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
    }
    for (int month = 1; month <= 12; ++month) {
        const QString name = QStringLiteral("wav%1").arg(month);
        const QString path = dir.filePath(name);
        // An existing folder is kept and not listed in *made. A plain file named, say, wav3 makes
        // mkdir fail; the folders made before it stay and remain listed.
        if (QFileInfo(path).isDir()) {
            continue;
        }
        if (!dir.mkdir(name)) {
            return Fail(error, QStringLiteral("Cannot make the folder \"%1\".").arg(path));
        }
        if (made != nullptr) {
            *made << path;
        }
    }
    return true;
}

}  // namespace vodrel
