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
    // today's DayText (an empty table included). True when the last row is today's. False
    // when another program's write lock keeps the new row out for now: it stays due, and the
    // next check or the next raise of counters stores it first (LockReason() tells why).
    // Other errors propagate to the caller; the refused row stays pending for the next check.
    bool CheckDayRow();
    // Raises each named counter of the last row by one, in the order given, with one post (a
    // name given twice raises its counter twice). A counter that reads empty counts as 0.
    // A day row still due is stored first; while a lock keeps it out, this raises the lock's
    // error and changes nothing. Errors propagate to the caller.
    void Raise(const QStringList& counters);
    // The same on the last row whose 日期 is `day` (a DayText), for a row stored later than its
    // day. A day without a row gets one appended when it comes after the last row's day (an
    // empty table included); a day without a row before that has nowhere to count, and nothing
    // is raised: the result says whether the counters were raised. The table is left on its
    // last row.
    bool RaiseOn(const QString& day, const QStringList& counters);
    // The day of the row a lock keeps out (empty when none is due), and the database's words
    // for that lock.
    const QString& DueDay() const { return dueDay_; }
    const QString& LockReason() const { return lockReason_; }

private:
    void AppendDayRow(const QString& day);
    // Raises the counters of the current row, which is in edit or insert state, and posts.
    void RaisePending(const QStringList& counters);
    // Stores the day row a check appended and could not store yet; false while a lock
    // keeps it out.
    bool StoreDueRow();

    db::DataSet& table_;
    TimeTexts& times_;
    QString dueDay_;  // the day of a row appended but not stored yet
    QString lockReason_;
};

}  // namespace vodrel
