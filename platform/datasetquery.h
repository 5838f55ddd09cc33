#pragma once
// The statements a dataset runs: reading a result (its keys, or every row of a result that
// names no single table) and writing one row of a table by its key.
//
// A query whose statement has the shape "SELECT * FROM <table> ..." is a keyset query: its
// result is read as the ordered keys of the table's rows, and the rows' values are fetched by
// key as they are needed. Any other statement is read whole.

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/datasetfields.h"
#include "platform/rowcache.h"

struct sqlite3;

namespace vodrel::db {

class Statement;

struct QuerySpec {
    QString commandText;  // a query, with its positional parameters...
    QVariantList params;
    QString tableName;  // ...or a whole table in the order of appending
    // A keyset's column added up while its keys are read (see ColumnSum); empty for none.
    QString summedColumn;
};

// What a keyset's key scan added up of its summed column, as SQLite's sum() gives it over whole
// numbers. Anything else (a fraction, a text, an overflow) is left to the database's own sum().
struct ColumnSum {
    bool summed = false;  // a column was named and every value it held was whole or null
    bool anyValue = false;
    qint64 total = 0;

    void Add(const QVariant& value);
    // The sum (null when no row held a value), or nothing when it was not summed.
    std::optional<QVariant> Value() const;
};

// What reading a result gave: a keyset (keys into `keyTable`) or rows read whole.
struct QueryResult {
    bool keyset = false;
    QString keyTable;
    ColumnSum sum;
};

// Reads the result of `spec` into `fields` and, for a keyset, the keys of `cache`, else into
// `rows`. `owner` names the dataset in errors.
QueryResult ReadResult(sqlite3* db, const QuerySpec& spec, const QString& owner, FieldList& fields,
                       RowCache& cache, std::vector<Row>& rows);

// The result a dataset read: its columns and its stored rows, a keyset's through the block
// cache. `db` gives the connection's handle, or raises when it is not connected.
class ResultRows {
public:
    explicit ResultRows(std::function<sqlite3*()> db);
    ~ResultRows();
    ResultRows(const ResultRows&) = delete;
    ResultRows& operator=(const ResultRows&) = delete;

    // Reads the result of `spec` afresh; raises what the database reports.
    void Load(const QuerySpec& spec, const QString& owner);
    void Clear();

    bool Keyset() const { return result_.keyset; }
    const QString& Table() const { return result_.keyTable; }
    const FieldList& Fields() const { return fields_; }
    const ColumnSum& Sum() const { return result_.sum; }
    int Count() const { return result_.keyset ? cache_.Count() : int(rows_.size()); }
    // The stored values of `row`; raises what the database reports.
    const Row& At(int row) const;
    int CachedRows() const;

    // A keyset's keys, as rows are written.
    qint64 Key(int row) const { return cache_.Key(row); }
    int Find(qint64 key) const { return cache_.Find(key); }
    void AppendKey(qint64 key) { cache_.AppendKey(key); }
    void Remove(int row) { cache_.Remove(row); }
    // Deletes the stored row of `key` from the keyset's table, through one statement kept
    // while the result is: deleting a listing row by row prepares it once.
    void DeleteKey(qint64 key);
    void DropBlockOf(int row) { cache_.DropBlockOf(row); }
    // Writes a new row of the keyset's table with `values` in the columns `names` (already
    // quoted) and returns its key. The statement is kept for the next row of the same columns,
    // so appending many rows prepares it once.
    qint64 InsertKey(const QStringList& names, const QVariantList& values);

private:
    std::function<sqlite3*()> db_;
    QueryResult result_;
    FieldList fields_;
    mutable RowCache cache_;  // keyset: the keys, and the rows' values in blocks
    std::vector<Row> rows_;   // read whole: every row
    RowCache::Fetch fetch_;
    std::unique_ptr<Statement> deleter_;  // finalized with the result, so a connection can close
    std::unique_ptr<Statement> inserter_;  // likewise; it writes the columns `insertNames_`
    QStringList insertNames_;
};

// The values of `fields` for the rows of `keys`, into `rows` (sized to `keys`).
void FetchRows(sqlite3* db, const QString& table, const FieldList& fields,
               std::span<const qint64> keys, std::vector<Row>& rows);

// Writes `values` into the columns `names` of row `key` while those columns still hold
// `originals`; false when no such row is there any more.
bool UpdateRow(sqlite3* db, const QString& table, qint64 key, const QStringList& names,
               const QVariantList& values, const QVariantList& originals);

}  // namespace vodrel::db
