#pragma once
// What a dataset keeps between calls: its statement, its state, the rows it read, where its
// cursor stands and the row it holds pending. Only the dataset's own code includes this.

#include "platform/dataset.h"
#include "platform/datasetcursor.h"
#include "platform/datasetpending.h"
#include "platform/datasetquery.h"

#include <vector>

namespace vodrel::db {

struct DataSet::Impl {
    explicit Impl(const QString& name) : owner(name), stored([this] { return Db(); }) {}

    const QString& owner;
    Connection* connection = nullptr;
    QuerySpec spec;
    DataSetState state = DataSetState::Inactive;
    ResultRows stored;
    Position at;
    PendingRow pending;
    int beforeInsert = -1;
    // Removals not yet reported: runs of neighbouring rows, each numbered as the rows stood
    // once the runs before it had gone.
    struct Run {
        int first = 0;
        int count = 0;
    };
    int holds = 0;
    std::vector<Run> heldRuns;

    void HoldRemoval(int row) {
        if (!heldRuns.empty()) {
            Run& last = heldRuns.back();
            // The row that took the place of the last one removed, or the row before the run.
            if (row == last.first || row == last.first - 1) {
                last.first = row;
                ++last.count;
                return;
            }
        }
        heldRuns.push_back({row, 1});
    }

    bool Editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }
    int StoredCount() const { return stored.Count(); }
    int Count() const { return StoredCount() + (state == DataSetState::Insert ? 1 : 0); }
    sqlite3* Db() const {
        sqlite3* db = connection != nullptr ? connection->Handle() : nullptr;
        if (db == nullptr) {
            throw EDatabaseError(owner + QStringLiteral(": The database is not connected"));
        }
        return db;
    }

    QVariant ValueOf(int row, int column) const {
        if (row < 0 || row >= Count() || column < 0 || column >= stored.Fields().Size()) {
            return QVariant();
        }
        if (row == at.row && Editing()) {
            return pending.values[column];
        }
        return stored.At(row)[column];
    }

    // The pending row goes (posted or dropped); the set browses again.
    void DropPending() {
        pending.Drop();
        state = DataSetState::Browse;
    }

    // Closed: nothing read, nothing pending.
    void Clear() {
        stored.Clear();
        at = {};
        pending.Drop();
        state = DataSetState::Inactive;
        beforeInsert = -1;
        heldRuns.clear();
    }
};

}  // namespace vodrel::db
