/*
 * Tells which rows read back from a former run's file the database holds already. LookFor gathers,
 * per table, the earliest moment to be asked about; the first Holds reads each such table, newest
 * row first, back to that moment and counts one key per stored row; each Holds that finds its key
 * spends one count. Forget empties everything, so LookFor must be called again before the next
 * round.
 */
#include "line/storedrows.h"

#include <algorithm>

#include "core/schema.h"
#include "platform/sqlstatement.h"

namespace vodrel {

namespace {

bool IsCallLog(const QString& table) {
    return table.compare(schema::kTelephone, Qt::CaseInsensitive) == 0;
}

QString Key(const QString& table, const QString& time, const QString& line, const QString& number,
            const QString& file) {
    const QChar gap(0x1f);
    const QString name = IsCallLog(table) ? schema::kTelephone : schema::kTodayCid;
    // A call row with a recording is told by that alone; its moment, line and number are left out
    // of its key.
    if (!file.isEmpty())
        return name + gap + file;
    return name + gap + time + gap + line + gap + number;
}

}  // namespace

QString RowValue(const RowValues& values, const QString& column) {
    for (const auto& [name, value] : values) {
        if (name == column)
            return value.toString();
    }
    return {};
}

void StoredRows::LookFor(const QString& table, const QString& time) {
    auto since = std::find_if(since_.begin(), since_.end(), [&table](const auto& t) {
        return t.first.compare(table, Qt::CaseInsensitive) == 0;
    });
    // Tables match without case; a later moment for the same table never narrows the search, since
    // the smaller text of the two stays.
    if (since == since_.end())
        since_.append({table, time});
    else
        since->second = std::min(since->second, time);
}

void StoredRows::Read(db::Connection& connection) {
    read_ = true;
    namespace calls = schema::telephone;
    for (const auto& [table, since] : std::as_const(since_)) {
        const bool call = IsCallLog(table);
        QStringList columns{calls::kTime, calls::kLine,
                            call ? calls::kCaller : schema::todaycid::kNumber};
        if (call)
            columns << calls::kFile << calls::kLength;
        QStringList quoted;
        for (const QString& column : std::as_const(columns))
            quoted << db::QuoteName(column);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY id DESC")
                                .arg(quoted.join(u','), db::QuoteName(table));
        try {
            db::Statement rows(connection.Handle(), sql);
            while (rows.Step()) {
                const QString time = rows.Value(0).toString();
                // Rows come newest first by id, so the first one older than the earliest moment
                // ends this table's search.
                if (time < since)
                    break;
                const QString file = call ? rows.Value(3).toString() : QString();
                ++keys_[Key(table, time, rows.Value(1).toString(), rows.Value(2).toString(), file)];
                if (call && !file.isEmpty() && rows.Value(4).toLongLong() != 0)
                    keptRecordings_.insert(file);
            }
        } catch (const std::exception&) {
            // Unreadable: the rows are stored as they come, as if none were there.
        }
    }
}

bool StoredRows::Holds(db::Connection& connection, const QString& table, const RowValues& values,
                       bool* recordingKept) {
    if (!read_)
        Read(connection);
    namespace calls = schema::telephone;
    const bool call = IsCallLog(table);
    const QString file = call ? RowValue(values, calls::kFile) : QString();
    const auto stored =
        keys_.find(Key(table, RowValue(values, calls::kTime), RowValue(values, calls::kLine),
                       RowValue(values, call ? calls::kCaller : schema::todaycid::kNumber), file));
    if (stored == keys_.end() || stored.value() == 0)
        return false;
    // Each stored row answers once: three like rows read back against two stored give true, true,
    // then false.
    --stored.value();
    if (recordingKept)
        *recordingKept = keptRecordings_.contains(file);
    return true;
}

void StoredRows::Forget() {
    read_ = false;
    since_.clear();
    keys_.clear();
    keptRecordings_.clear();
}

}  // namespace vodrel
