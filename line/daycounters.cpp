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
    table_.Edit();
    table_.Append();
    table_.SetValue(kCounterDay, today);
    table_.SetValue(kCounterIncoming, 0);
    table_.SetValue(kCounterMissed, 0);
    table_.SetValue(kCounterOutgoing, 0);
    table_.SetValue(kCounterRecorded, 0);
    table_.Post();
}

void DayCounters::Raise(const QStringList& counters) {
    // The counters of a call go to the last row whatever row the today panel shows; they do
    // not look at its date.
    table_.Last();
    table_.Edit();
    for (const QString& counter : counters)
        table_.SetValue(counter, table_.AsInteger(counter) + 1);
    table_.Post();
}

}  // namespace vodrel
