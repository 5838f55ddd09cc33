#pragma once
// Database access over SQLite: datasets with a keyset cursor and a block cache over the
// connection, and the data source that data-aware controls bind to. Including this header
// gives all three.
//
// Every table carries a hidden key column `id INTEGER PRIMARY KEY`. It gives the order of
// appending and names the row that Post and Delete change; field lists never show it.
//
// A query dataset whose statement has the shape "SELECT * FROM <table> ..." is a keyset
// dataset: opening it reads only the ordered keys of its result, and the rows' values are
// fetched in blocks of 1000 as they are needed. It can be edited, appended to and deleted
// from. Any other statement (an aggregate, say) is read whole and is read-only.
//
// Values typed by users or read from the box never go into statement text: they are bound
// as the positional parameters ('?') of SetCommandText.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "platform/connection.h"
#include "platform/datasource.h"
#include "platform/errors.h"
#include "platform/rowcache.h"

namespace vodrel::db {

enum class DataSetState { Inactive, Browse, Edit, Insert };

class DataSet : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlockSize = RowCache::kBlockSize;

    // `name` is the component name shown in error messages ("QU2", "ADOTable1").
    explicit DataSet(QString name, Connection* connection = nullptr, QObject* parent = nullptr);
    ~DataSet() override;

    const QString& Name() const { return name_; }
    void SetConnection(Connection* connection);
    // The connection the dataset works on; null when it has none.
    Connection* DatabaseConnection() const;

    // A query: the statement and its positional parameters. Only while inactive.
    void SetCommandText(const QString& sql, const QVariantList& params = {});
    // A whole table, rows in the order of appending. Only while inactive.
    void SetTableName(const QString& table);
    QString CommandText() const;
    QString TableName() const;
    // A keyset query can add up one column while it reads its keys, so that a listing and its
    // total cost one pass over the table. Only while inactive; SetCommandText and SetTableName
    // clear it.
    void SetSummedColumn(const QString& field);
    // After opening: the sum of the summed column over every row of the result as SQLite's
    // sum() gives it (null when no row holds a value). Nothing when no column was summed or
    // a value was not a whole number or the sum overflowed: the database's sum() decides those.
    std::optional<QVariant> ColumnSum() const;

    void Open();
    // Closing drops a pending edit or insert; it never posts.
    void Close();
    void SetActive(bool active);
    bool Active() const;

    int RecordCount() const;  // exact, after opening
    int RecNo() const;        // index of the current row from 0; -1 when there is none
    bool IsEmpty() const;
    // Moving posts a modified pending row first (and drops an unmodified one).
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int row);
    bool Eof() const;  // after a move past the last row, or when empty
    bool Bof() const;

    QStringList FieldNames() const;
    bool HasField(const QString& field) const;

    // The current row's value (the pending values in edit and insert state). A name the
    // result does not hold raises EDatabaseError "<Name>: Field '<field>' not found".
    QVariant Value(const QString& field) const;
    QString AsString(const QString& field) const;  // null reads as the empty text
    int AsInteger(const QString& field) const;     // null and empty text read as 0
    double AsFloat(const QString& field) const;
    // Only in edit or insert state. A text given to a whole-number column is taken as a number
    // (the empty text clears it); any other text raises EDatabaseError.
    void SetValue(const QString& field, const QVariant& value);

    // Reading any row without moving the cursor (grids); fetched through the block cache.
    QVariant ValueAt(int row, int column) const;

    // Edit: the current row becomes pending. Append: a new empty row is pending (a modified
    // pending row is posted first). Post writes the pending row; Cancel drops it. Locking is
    // optimistic: Post of an edit fails when a column it changes no longer holds what was read.
    void Edit();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // While removals are held, Delete reports the rows it removes, and the move of the current
    // row, only when the hold ends: one RowsRemoved per run of neighbouring rows, so that a
    // grid takes in a whole group of deleted rows at once. Any other change reports what is
    // held first; opening, closing and refreshing report everything anyway. Holds nest.
    void HoldRemovals();
    void ReleaseRemovals();
    // Reads the rows again; the current row stays where it was, as far as it still exists.
    void Refresh();

    DataSetState State() const;
    bool Modified() const;
    bool CanModify() const;

    // Called when the database refuses a Post, with the pending row still in place. The
    // handler may cancel a dataset and raise the silent abort; when it returns, Post raises
    // the error.
    std::function<void(DataSet&, const EDatabaseError&)> OnPostError;

    // Rows held in the block cache now (for tests and the benchmark).
    int CachedRowCount() const;

signals:
    void ActiveChanged();   // opened, closed or refreshed: everything may have changed
    void StateChanged();    // browse, edit, insert
    void CurrentChanged();  // another row is current
    void EndsChanged();     // Bof or Eof changed while the same row stayed current
    void RowChanged(int row);
    void RowsInserted(int first, int last);
    void RowsRemoved(int first, int last);

private:
    // Reports the removals held so far.
    void ReportHeld();

    struct Impl;
    QString name_;
    std::unique_ptr<Impl> d_;
};

}  // namespace vodrel::db
