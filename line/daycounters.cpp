#include "line/daycounters.h"

#include "line/postreason.h"

namespace vodrel {

namespace {

// Posts `table`'s pending row. False when another program's write lock kept it out: the row
// stays pending and `lockReason` gets the database's words. Any other refusal raises as Post
// raises it, after the table's own post-error handler.
bool PostUnlessLocked(db::DataSet& table, QString& lockReason) {
    const PostReason refused(table);
    try {
        table.Post();
        return true;
    } catch (const Exception&) {
        if (!db::Connection::IsLockedReason(refused.Text()))
            throw;
        lockReason = refused.Text();
        return false;
    }
}

}  // namespace

DayCounters::DayCounters(db::DataSet& ADOTable7, TimeTexts& times)
    : table_(ADOTable7), times_(times) {}

void DayCounters::AppendDayRow(const QString& day) {
    table_.Edit();
    table_.Append();
    table_.SetValue(kCounterDay, day);
    table_.SetValue(kCounterIncoming, 0);
    table_.SetValue(kCounterMissed, 0);
    table_.SetValue(kCounterOutgoing, 0);
    table_.SetValue(kCounterRecorded, 0);
}

bool DayCounters::StoreDueRow() {
    if (dueDay_.isEmpty())
        return true;
    if (table_.State() != db::DataSetState::Insert) {
        // The pending row went: posted by a move of the today panel, or dropped by a failed
        // write elsewhere (a cancel, a close), in which case it is appended again.
        table_.Last();
        if (table_.AsString(kCounterDay) == dueDay_) {
            dueDay_.clear();
            return true;
        }
        AppendDayRow(dueDay_);
    }
    if (!PostUnlessLocked(table_, lockReason_))
        return false;
    dueDay_.clear();
    return true;
}

bool DayCounters::CheckDayRow() {
    const QString today = times_.GetDayText();
    table_.SetActive(true);
    if (!StoreDueRow())
        return false;
    table_.Last();
    // An empty table reads an empty 日期, which differs from every day.
    const QString day = table_.AsString(kCounterDay);
    if (day == today)
        return true;
    dueDay_ = today;
    AppendDayRow(today);
    return StoreDueRow();
}

void DayCounters::RaisePending(const QStringList& counters) {
    for (const QString& counter : counters)
        table_.SetValue(counter, table_.AsInteger(counter) + 1);
    table_.Post();
}

void DayCounters::Raise(const QStringList& counters) {
    // A day row still due goes in first, so the counters rise on the day they belong to.
    // While another program's lock keeps it out, the counters cannot rise either.
    if (!StoreDueRow())
        throw EDatabaseError(lockReason_);
    // The counters of a call go to the last row whatever row the today panel shows; they do
    // not look at its date.
    table_.Last();
    table_.Edit();
    RaisePending(counters);
}

bool DayCounters::RaiseOn(const QString& day, const QStringList& counters) {
    table_.SetActive(true);
    if (!StoreDueRow())
        throw EDatabaseError(lockReason_);
    table_.Last();
    const QString lastDay = table_.AsString(kCounterDay);
    // The day's row is nearly always the last or close to it.
    for (int row = table_.RecordCount() - 1; row >= 0; --row) {
        table_.MoveTo(row);
        if (table_.AsString(kCounterDay) != day)
            continue;
        table_.Edit();
        RaisePending(counters);
        table_.Last();
        return true;
    }
    table_.Last();
    // Days are appended in their order (DayText sorts as the days do): a row for an earlier
    // day after the last one would make it the current day's row.
    if (!table_.IsEmpty() && day <= lastDay)
        return false;
    AppendDayRow(day);
    RaisePending(counters);
    return true;
}

}  // namespace vodrel
