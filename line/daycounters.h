#pragma once
// The day counters of table todaycount: one row per day, the current day being the last row.

#include <QString>
#include <QStringList>

#include "core/schema.h"
#include "core/timetext.h"
#include "platform/dataset.h"

namespace vodrel {

inline const QString& kCounterDay = schema::todaycount::kDay;
inline const QString& kCounterIncoming = schema::todaycount::kIncoming;
inline const QString& kCounterMissed = schema::todaycount::kMissed;
inline const QString& kCounterOutgoing = schema::todaycount::kOutgoing;
inline const QString& kCounterRecorded = schema::todaycount::kRecorded;

class DayCounters {
public:
    DayCounters(db::DataSet& ADOTable7, TimeTexts& times);

    // Appends a row for today, with four zero counters, when the last row's 日期 is not
    // today's DayText (an empty table included). Errors propagate to the caller.
    void CheckDayRow();
    // Raises each named counter of the last row by one, in the order given, with one post.
    // A counter that reads empty counts as 0. Errors propagate to the caller.
    void Raise(const QStringList& counters);

private:
    db::DataSet& table_;
    TimeTexts& times_;
};

}  // namespace vodrel
