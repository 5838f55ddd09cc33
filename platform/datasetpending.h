#pragma once
// The row a dataset holds in edit or insert state: its values, what was read (for the
// optimistic check of an edit), and which columns were set.

#include <QStringList>
#include <QVariant>
#include <QVector>

#include "platform/rowcache.h"

namespace vodrel::db {

struct PendingRow {
    Row values;
    Row original;  // an edit: the row as read
    QVector<bool> changed;
    bool modified = false;

    // An edit starts from the stored row `read`; an insert from empty values.
    void StartEdit(const Row& read);
    void StartInsert(int columns);
    void Set(int column, const QVariant& value);
    // Posted or dropped: nothing is pending any more.
    void Drop();

    // The columns set so far, as a post writes them.
    struct Changes {
        QStringList columns;  // quoted names
        QVariantList values;
        QVariantList originals;
    };
    Changes Collect(const QStringList& fieldNames) const;
};

}  // namespace vodrel::db
