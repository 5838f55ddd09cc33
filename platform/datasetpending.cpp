/*
 * Holds the row under edit or insert: the values as changed, the stored row as read, and a flag
 * per column. StartEdit or StartInsert opens it, Set flags each column it writes, Collect gathers
 * only the flagged columns for a post, and Drop empties it.
 */
#include "platform/datasetpending.h"

#include "platform/sqlstatement.h"

namespace vodrel::db {

void PendingRow::StartEdit(const Row& read) {
    values = read;
    original = read;
    changed = QVector<bool>(read.size(), false);
    modified = false;
}

void PendingRow::StartInsert(int columns) {
    values = Row(columns);
    original.clear();
    changed = QVector<bool>(columns, false);
    modified = false;
}

void PendingRow::Set(int column, const QVariant& value) {
    values[column] = value;
    changed[column] = true;
    modified = true;
}

void PendingRow::Drop() {
    values.clear();
    original.clear();
    changed.clear();
    modified = false;
}

PendingRow::Changes PendingRow::Collect(const QStringList& fieldNames) const {
    Changes changes;
    for (int c = 0; c < changed.size(); ++c) {
        if (changed[c]) {
            changes.columns << QuoteName(fieldNames[c]);
            changes.values << values[c];
            // After StartInsert original is empty, so value(c) yields a null QVariant for every
            // original.
            changes.originals << original.value(c);
        }
    }
    return changes;
}

}  // namespace vodrel::db
