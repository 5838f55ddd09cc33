#pragma once
// The connection to the SQLite database file, opened through SQLite's own interface. It
// knows the datasets bound to it: closing it closes them first, as a connection of the
// classic data components does.

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace vodrel::db {

class DataSet;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the SQLite database file at `path` (WAL journal, synchronous=FULL, a busy timeout
    // of several seconds). Raises EDatabaseError, naming the file, when the file is missing,
    // is not an SQLite database, lacks one of the required tables, or it or its folder (where
    // SQLite keeps its journal) cannot be written. A
    // refused file is left as it was: every check comes before the first change. Another
    // program's write lock refuses nothing and is not waited for: the file opens, and what
    // is written waits for the lock.
    void Open(const QString& path);
    // A file opened under another program's lock may still be in another journal mode: tries
    // the change to WAL again (waiting as long as the busy timeout says). True once the file
    // is in WAL mode or nothing is open.
    bool SwitchToWal();
    void Close();
    bool Connected() const;
    QString FileName() const;
    // SQLite's handle while connected (null otherwise): what is registered on it (a
    // collation, say) serves every statement of the datasets.
    sqlite3* Handle() const;

    // A transaction around several posts and deletes: one disk flush for all of them. Each
    // answers whether the database took it; a failed Commit leaves the transaction open for
    // Rollback.
    bool BeginTransaction();
    bool Commit();
    void Rollback();

    // Tables a file must hold to be opened (names compared without regard to case).
    void SetRequiredTables(const QStringList& tables);

    // How long a statement waits for another program's write lock before it fails with
    // "database is locked". Open sets the standard wait; a caller that must not stall (the
    // polling tick) sets a short one around its writes and restores it.
    static constexpr int kStandardBusyTimeoutMs = 5000;
    void SetBusyTimeout(int ms);
    int BusyTimeout() const;

    // Whether `reason`, a database error's text, says that another connection held the lock
    // for longer than the wait: the same write may well succeed later.
    static bool IsLockedReason(const QString& reason);
    // Why the connection refused its last statement.
    QString LastErrorText() const;

private:
    friend class DataSet;
    void Attach(DataSet* set);
    void Detach(DataSet* set);

    sqlite3* db_ = nullptr;
    QString file_;
    QStringList requiredTables_;
    int busyTimeoutMs_ = kStandardBusyTimeoutMs;
    bool walPending_ = false;  // opened under a lock, before the file was in WAL mode
    QList<DataSet*> sets_;
};

// Sets a connection's busy wait for its own lifetime and then restores the one before.
class BusyTimeoutScope {
public:
    BusyTimeoutScope(Connection& connection, int ms)
        : connection_(connection), before_(connection.BusyTimeout()) {
        connection_.SetBusyTimeout(ms);
    }
    ~BusyTimeoutScope() { connection_.SetBusyTimeout(before_); }
    BusyTimeoutScope(const BusyTimeoutScope&) = delete;
    BusyTimeoutScope& operator=(const BusyTimeoutScope&) = delete;

private:
    Connection& connection_;
    int before_;
};

}  // namespace vodrel::db
