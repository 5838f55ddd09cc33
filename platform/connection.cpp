#include "platform/connection.h"

#include "platform/collation.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/dataset.h"
#include "platform/sqlstatement.h"

namespace vodrel::db {

namespace {

// Runs `sql` to its end, raising what the database reports.
void Run(sqlite3* db, const char* sql) {
    Statement st(db, QString::fromLatin1(sql));
    while (st.Step()) {
    }
}

// Runs `sql` to its end; false when another connection's lock kept it from running. Any
// other refusal is raised.
bool RunUnlessLocked(sqlite3* db, const char* sql) {
    try {
        Run(db, sql);
        return true;
    } catch (const EDatabaseError& e) {
        if (Connection::IsLockedReason(e.Message()))
            return false;
        throw;
    }
}

bool HasTable(sqlite3* db, const QString& table) {
    Statement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                    "name = ? COLLATE NOCASE"));
    st.Bind(1, table);
    return st.Step();
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() {
    Close();
    const QList<DataSet*> sets = sets_;
    for (DataSet* set : sets) {
        set->SetConnection(nullptr);
    }
}

void Connection::Open(const QString& path) {
    Close();
    const auto fail = [&path](const QString& why) {
        throw EDatabaseError(QStringLiteral("Cannot open the database \"%1\": %2").arg(path, why));
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(QStringLiteral("the file does not exist."));
    }
    // Checked before SQLite touches the file: a file of another kind (an Access file, say) is
    // refused as it is, and never turned into something else.
    if (!info.isFile()) {
        fail(QStringLiteral("it is not an SQLite 3 database."));
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(file.errorString());
        }
        static const QByteArray kHeader("SQLite format 3\0", 16);
        if (file.read(16) != kHeader) {
            fail(QStringLiteral("it is not an SQLite 3 database."));
        }
    }

    // SQLite makes its side files (the write-ahead log and its index, or a rollback journal)
    // beside the file: in a folder this user may not write, no row could ever be stored. Under
    // another program's lock that would only show once the lock ends, so it is refused here.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        fail(QStringLiteral("its folder cannot be written: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

    sqlite3* db = nullptr;
    // Only the user-interface thread uses a connection: SQLite need not lock it on every call.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = db != nullptr ? DriverText(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        fail(why);
    }
    try {
        // Other programs may hold the file for a moment; wait for them rather than fail at once.
        sqlite3_busy_timeout(db, busyTimeoutMs_);
        // Nothing below changes the file until every check has passed, so that a refused
        // file is left as it was.
        // A file this user may not write (read-only for them, or on read-only media) opens
        // for reading only. Such a file would take no row at all, so it is refused as a fresh
        // read-only file is, before the first read: reading a file in WAL mode would leave
        // side files behind that only its writer can remove.
        if (sqlite3_db_readonly(db, "main") == 1) {
            throw EDatabaseError(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
        }
        // A file that starts like a database but is damaged or encrypted fails here.
        Run(db, "SELECT count(*) FROM sqlite_master");
        for (const QString& table : requiredTables_) {
            if (!HasTable(db, table)) {
                throw EDatabaseError(QStringLiteral("no such table: %1").arg(table));
            }
        }
        // The write lock is tried without waiting. Another program may hold it now, which is
        // no fault of the file: writes wait for it as they do while the program runs. Any
        // other refusal of the lock is the file's.
        sqlite3_busy_timeout(db, 0);
        if (RunUnlessLocked(db, "BEGIN IMMEDIATE"))
            Run(db, "ROLLBACK");
        // Readers must not block the writer. A file in another journal mode needs the lock to
        // change; under another program's lock it keeps its mode until SwitchToWal is tried
        // again.
        walPending_ = !RunUnlessLocked(db, "PRAGMA journal_mode=WAL");
        sqlite3_busy_timeout(db, busyTimeoutMs_);
        // A posted row must survive a crash or a power loss.
        Run(db, "PRAGMA synchronous=FULL");
        // Orders the statements use beside SQLite's own (names as Chinese users sort them).
        if (RegisterCollations(db) != SQLITE_OK) {
            throw EDatabaseError(DriverText(db));
        }
    } catch (const EDatabaseError& e) {
        sqlite3_close(db);
        fail(e.Message());
    }
    db_ = db;
    file_ = path;
}

bool Connection::SwitchToWal() {
    if (db_ == nullptr || !walPending_)
        return true;
    walPending_ = !RunUnlessLocked(db_, "PRAGMA journal_mode=WAL");
    return !walPending_;
}

bool Connection::BeginTransaction() {
    return db_ != nullptr &&
           sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Connection::Commit() {
    return db_ != nullptr && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void Connection::Rollback() {
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::Close() {
    const QList<DataSet*> sets = sets_;
    for (DataSet* set : sets) {
        set->Close();
    }
    // Every statement is finalized when its use ends, so the handle closes at once.
    sqlite3_close(db_);
    db_ = nullptr;
    file_.clear();
    walPending_ = false;
}

bool Connection::Connected() const {
    return db_ != nullptr;
}

QString Connection::FileName() const {
    return file_;
}

sqlite3* Connection::Handle() const {
    return db_;
}

void Connection::SetBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    if (db_ != nullptr)
        sqlite3_busy_timeout(db_, ms);
}

int Connection::BusyTimeout() const {
    return busyTimeoutMs_;
}

bool Connection::IsLockedReason(const QString& reason) {
    return reason == QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)) ||
           reason == QString::fromUtf8(sqlite3_errstr(SQLITE_LOCKED));
}

QString Connection::LastErrorText() const {
    return db_ ? DriverText(db_) : QStringLiteral("no database is open");
}

void Connection::SetRequiredTables(const QStringList& tables) {
    requiredTables_ = tables;
}

void Connection::Attach(DataSet* set) {
    if (!sets_.contains(set)) {
        sets_.append(set);
    }
}

void Connection::Detach(DataSet* set) {
    sets_.removeAll(set);
}

}  // namespace vodrel::db
