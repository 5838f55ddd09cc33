#include "line/daycounters.h"

namespace vodrel {

DayCounters::DayCounters(db::DataSet& ADOTable7, TimeTexts& times)
    : table_(ADOTable7), times_(times) {}

void DayCounters::CheckDayRow() {
    const QString today = times_.GetDayText();
    table_.SetActive(true);
    // Moving to the last row first posts a row that an earlier check left pending.
    table_.Last();
    // An empty table reads an empty 日期, which differs from every day.
    const QString day = table_.AsString(kCounterDay);
    if (day == today)
        return;
    AppendDay(today);
    table_.Post();
}

void DayCounters::AppendDay(const QString& day) {
    table_.Edit();
    table_.Append();
    table_.SetValue(kCounterDay, day);
    table_.SetValue(kCounterIncoming, 0);
    table_.SetValue(kCounterMissed, 0);
    table_.SetValue(kCounterOutgoing, 0);
    table_.SetValue(kCounterRecorded, 0);
}

void DayCounters::RaisePending(const QStringList& counters) {
    for (const QString& counter : counters)
        table_.SetValue(counter, table_.AsInteger(counter) + 1);
    table_.Post();
}

void DayCounters::Raise(const QStringList& counters) {
    // The counters of a call go to the last row whatever row the today panel shows; they do
    // not look at its date.
    table_.Last();
    table_.Edit();
    RaisePending(counters);
}

bool DayCounters::RaiseOn(const QString& day, const QStringList& counters) {
    table_.SetActive(true);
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
    AppendDay(day);
    RaisePending(counters);
    return true;
}

}  // namespace vodrel
