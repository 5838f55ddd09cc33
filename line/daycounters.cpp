#include "line/daycounters.h"

namespace vodrel {

void EditRow(db::DataSet& set) {
    const db::DataSetState state = set.State();
    if (state == db::DataSetState::Edit || state == db::DataSetState::Insert)
        return;
    if (state == db::DataSetState::Browse && set.IsEmpty())
        set.Append();
    else
        set.Edit();
}

void EditThenAppend(db::DataSet& set) {
    EditRow(set);
    set.Append();
}

QString TextValue(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

DayCounters::DayCounters(db::DataSet& ADOTable7, TimeTexts& times)
    : table_(ADOTable7), times_(times) {}

void DayCounters::CheckDayRow() {
    const QString today = times_.GetDayText();
    table_.SetActive(true);
    // Moving to the last row first posts a row that an earlier check left pending.
    table_.Last();
    const QString day = table_.IsEmpty() ? QString() : table_.AsString(kCounterDay);
    if (day == today)
        return;
    EditThenAppend(table_);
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
    EditRow(table_);
    for (const QString& counter : counters)
        table_.SetValue(counter, table_.AsInteger(counter) + 1);
    table_.Post();
}

}  // namespace vodrel
