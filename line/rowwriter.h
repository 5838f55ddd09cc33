#pragma once
// The rows the line engine stores (call rows, missed-call rows, caller events) with the day
// counters they raise. Rows are written in the order they came, each with its counters in the
// same transaction. A row that meets another program's write lock waits and is written at a
// later tick; a tick waits only briefly for the lock, so polling never stalls behind it. Rows
// that waited are written several to a transaction, and a tick spends at most
// kTickWriteBudgetMs writing them: the rest wait for the next tick, in order. Any failed write
// leaves no pending row behind in its dataset: the next row starts from an empty one.
//
// The rows that wait can be kept in a text file as well (see unsavedrows.h): a row appended to
// it when it starts to wait, the file rewritten when waiting rows are stored, removed when none
// waits. The file a former run left is read back at the next start.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <exception>
#include <utility>

#include "line/daycounters.h"
#include "line/linecontext.h"
#include "line/storedrows.h"
#include "line/unsavedrows.h"

namespace vodrel {

struct EngineRow {
    int line = 0;    // index from 0
    QString what;    // what the event lines say is lost or waiting: "通话记录", ...
    QString number;  // the number the event lines name
    db::DataSet* table = nullptr;  // appended to
    RowValues values;              // columns in the order they are set
    QStringList counters;          // raised in the row's transaction
    // The day row the counters go to: empty for the last row (the current day), else the
    // DayText of a day (a row stored later than its day).
    QString counterDay;
    bool counterErrorsPass = false;  // a refused counter post reaches the tick (else dropped)
    QString removeWhenStored;        // a recording deleted once the row is stored
};

// The text form of a row, as the file of waiting rows keeps it.
UnsavedRow ToUnsavedRow(const EngineRow& row);

enum class RowOutcome { Stored, Waiting, Refused };

class RowWriter {
public:
    // The longest a tick waits for another program's write lock.
    static constexpr int kTickBusyWaitMs = 20;
    // The longest a tick spends writing rows, by the process clock; the transaction's commit
    // comes on top.
    static constexpr int kTickWriteBudgetMs = 40;
    // The last try at exit waits as long as any other write of the program.
    static constexpr int kExitBusyWaitMs = db::Connection::kStandardBusyTimeoutMs;

    RowWriter(LineContext ctx, DayCounters& counters);

    // A new tick: the waiting rows are tried again, in order, up to the first still locked out
    // or the end of the tick's budget. A counter error of a call row passes on, as Write's does.
    void StartTick();

    // Stores `row` after the rows that wait. A row that cannot be written now waits: locked
    // out, with one event line that says so; behind rows that wait for the next tick's budget,
    // silently until a lock holds it. A row that waits raises its counters on the row of the
    // day of its own 时间, whenever it is stored. A row the database refuses is dropped with one
    // event line naming what was lost, the number and the database's reason.
    RowOutcome Write(EngineRow row);

    int WaitingCount() const { return static_cast<int>(waiting_.size()); }

    // At start: the rows `file` holds (left by a former run) are put before any other row and
    // written at once, their counters on the rows of their own days; when they are all written,
    // one event line says how many came back. A row found stored already (a run killed after
    // its commit, before the file was rewritten) counts as come back without being stored again
    // or raising a counter. A line that cannot be read, a cut last line and a line the database
    // refuses stay in the file, byte for byte, each named once in the event list. A line's
    // recording to delete is deleted only when it is the row's own (its 文件名, in a month
    // folder of the data folder); else nothing is deleted and the event list says so. From here
    // on `file` holds every row that waits. Returns the rows taken from the file.
    int TakeUnsavedRows(const QString& file);

    // At exit: one last, longer try. What still waits is written to `leftFile` (the kept file
    // is written anew; any other is appended to), one line per row, so no call is lost in
    // silence. Returns the rows written there.
    int FinishAtExit(const QString& leftFile, int waitMs = kExitBusyWaitMs);

    // The most rows a transaction takes when no tick's budget bounds it (at the start and the
    // exit), so the rows in hand stay few however long the backlog.
    static constexpr int kUnbudgetedBatchRows = 2000;

private:
    struct Waiting {
        EngineRow row;
        quint64 id = 0;
        bool said = false;    // its "等待保存" line is written
        bool inFile = false;  // it is a line of the kept file
        // A row of a former run's file: its line as read (without the line end) and the
        // line's number there. The row itself is read from it only when it is written.
        bool taken = false;
        QByteArray fileLine;
        int fileLineNumber = 0;
        bool removable = true;       // its recording to delete passed the check
        bool storedAlready = false;  // found in the database: counts as stored, is not again
    };
    enum class Batch { Written, Locked };

    void Flush(int waitMs, bool budgeted);
    // One transaction of the rows at the front, with their counters.
    Batch WriteBatch(bool budgeted);
    bool Posted(EngineRow& row, QString& reason);
    void RaiseCounters(const std::deque<Waiting>& batch, QString& reason,
                       std::exception_ptr& error);
    // Puts the rows of a batch that was rolled back in front of the others again.
    void Undo(std::deque<Waiting>& batch);
    void Drop(Waiting waiting, const QString& reason);
    void HoldBack(const QString& reason);
    void SayWaiting();
    bool BudgetSpent() const;
    void Report(const EngineRow& row, const QString& state, const QString& reason);
    void OneTakenGone(bool stored);
    // A taken row's EngineRow, made from its line once it is about to be written, and
    // whether the database holds it already. False when the line no longer reads.
    bool Restore(Waiting& waiting);
    // A waiting row as one line of the file.
    static QByteArray FileLine(const Waiting& waiting);
    db::DataSet* TableNamed(const QString& name);
    // The kept file: rows that start to wait are appended; after rows that were in it are
    // stored or dropped, it is written anew (or removed).
    void KeepWaitingInFile();
    void SyncFile();
    // Writes `path` anew: the kept lines, then the waiting rows (all, or those in the kept
    // file); removes it when that is nothing.
    bool WriteFile(const QString& path, bool all);

    LineContext ctx_;
    DayCounters& counters_;
    std::deque<Waiting> waiting_;
    quint64 nextId_ = 0;
    quint64 refusedId_ = 0;      // the last row dropped
    quint64 singlyThrough_ = 0;  // rows up to this one go one to a transaction
    bool lockedThisTick_ = false;
    QString lockedReason_;  // the database's words for the lock that holds rows back
    int tickSpentMs_ = 0;   // this tick's writing time before the current flush
    std::uint32_t flushStart_ = 0;
    UnsavedRowsFile file_;  // the kept file; without a path rows wait in memory only
    bool fileStale_ = false;
    int takenLeft_ = 0;  // rows of a former run's file not yet stored or dropped
    int takenStored_ = 0;
    StoredRows storedRows_;  // to tell the taken rows stored already
};

}  // namespace vodrel
