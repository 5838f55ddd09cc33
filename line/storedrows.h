#pragma once
// The rows of a former run's file that the database holds already: a run killed after its
// rows' commit and before its file was written anew leaves rows there that are stored. A call
// row is told by its recording (文件名), which no other row names; a row without one (a missed
// call, a caller event) by its moment (时间), line (线路) and number.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <utility>

#include "platform/dataset.h"

namespace vodrel {

// The columns of a row in the order they are set.
using RowValues = QList<std::pair<QString, QVariant>>;

// The value `values` sets in `column`, as text; empty when it sets none.
QString RowValue(const RowValues& values, const QString& column);

class StoredRows {
public:
    // A row of `table` (the call log or the caller events) at `time` will be asked about: the
    // search reaches back to the earliest such moment.
    void LookFor(const QString& table, const QString& time);

    // Whether the database holds a row of `table` like `values`; each stored row answers for
    // one row only. The database is read at the first question, newest rows first, back to the
    // earliest moment looked for (the engine appends its rows in the order of their moments);
    // what cannot be read counts as not stored. `recordingKept` (when given) tells whether the
    // stored row keeps its recording (a length other than 0).
    bool Holds(db::Connection& connection, const QString& table, const RowValues& values,
               bool* recordingKept = nullptr);

    // Forgets what was read; the next question reads again.
    void Forget();

private:
    void Read(db::Connection& connection);

    QList<std::pair<QString, QString>> since_;  // table, earliest moment
    bool read_ = false;
    QHash<QString, int> keys_;  // with how many stored rows have each
    QSet<QString> keptRecordings_;
};

}  // namespace vodrel
