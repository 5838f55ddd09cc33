#pragma once
// The rows the line engine stores (call rows, missed-call rows, caller events) with the day
// counters they raise. A row that meets another program's write lock waits and is written
// at a later tick, the waiting rows in the order they came; a tick waits only briefly for the
// lock, so polling never stalls behind it. Any failed write leaves no pending row behind in
// its dataset: the next row starts from an empty one.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <utility>

#include "line/daycounters.h"
#include "line/linecontext.h"

namespace vodrel {

struct EngineRow {
    int line = 0;    // index from 0
    QString what;    // what the event lines say is lost or waiting: "通话记录", ...
    QString number;  // the number the event lines name
    db::DataSet* table = nullptr;                // appended to
    QList<std::pair<QString, QVariant>> values;  // columns in the order they are set
    QStringList counters;                        // raised, with one post, once the row is in
    bool counterErrorsPass = false;    // a refused counter post reaches the tick (else dropped)
    std::function<void()> whenStored;  // runs once the row is in, before the counters
};

enum class RowOutcome { Stored, Waiting, Refused };

class RowWriter {
public:
    // The longest a tick waits for another program's write lock.
    static constexpr int kTickBusyWaitMs = 20;
    // The last try at exit waits as long as any other write of the program.
    static constexpr int kExitBusyWaitMs = db::Connection::kStandardBusyTimeoutMs;

    RowWriter(LineContext ctx, DayCounters& counters);

    // A new tick: the waiting rows are tried again, in order, up to the first still locked
    // out. A counter error of a call row passes on, as Write's does.
    void StartTick();

    // Stores `row` after the rows that wait. A row that cannot wait its turn now (locked out)
    // waits, with one event line that says so; a row the database refuses is dropped with
    // one event line naming what was lost, the number and the database's reason.
    RowOutcome Write(EngineRow row);

    int WaitingCount() const { return static_cast<int>(waiting_.size()); }

    // At exit: one last, longer try. What still waits is appended to `leftFile`, a text file
    // of one line per row (the table, then column=value pairs separated by tabs), so no call
    // is lost in silence. Returns the rows written there.
    int FinishAtExit(const QString& leftFile, int waitMs = kExitBusyWaitMs);

private:
    enum class Attempt { Stored, Locked, Refused };
    struct Waiting {
        EngineRow row;
        quint64 id = 0;
        bool rowIn = false;  // the row is stored; only its counters wait
    };

    void Flush(int waitMs);
    Attempt Store(Waiting& waiting, QString& reason);
    void Report(const EngineRow& row, const QString& state, const QString& reason);

    LineContext ctx_;
    DayCounters& counters_;
    std::deque<Waiting> waiting_;
    quint64 nextId_ = 0;
    quint64 refusedId_ = 0;  // the last row Flush dropped
    bool lockedThisTick_ = false;
    QString lockedReason_;  // the database's words for the lock that holds rows back
};

}  // namespace vodrel
