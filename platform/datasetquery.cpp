/*
 * Reads a dataset's result and writes single rows of its table. ReadResult picks the case: a table
 * name, or a command shaped SELECT * FROM table, reads only rowids (and optionally one summed
 * column) into the cache, whose values FetchRows reads later by key; any other command is read to
 * the end into rows. ResultRows owns that state and the kept insert and delete statements, which
 * Clear finalizes before each Load.
 */
#include "platform/datasetquery.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/sqlstatement.h"

namespace vodrel::db {

namespace {

// "SELECT * FROM <table> <rest>": the shape a keyset can be taken from.
const QRegularExpression& KeysetShape() {
    // Built once. Group 1 takes the table, group 2 everything from the whitespace after it:
    // "select * from clips where kind = ?" gives clips and " where kind = ?", which the key scan
    // appends unchanged.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+([A-Za-z_][A-Za-z0-9_]*)(\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return shape;
}

// The table name is spliced into statement text, so only letters, digits and underscores, not
// starting with a digit, are accepted.
bool IsTableName(const QString& table) {
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    return name.match(table).hasMatch();
}

QString SelectList(const FieldList& fields) {
    QStringList names;
    for (const QString& f : fields.Names()) {
        names << QuoteName(f);
    }
    return names.join(QLatin1String(", "));
}

QString Marks(int count) {
    QString marks;
    marks.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        marks += i == 0 ? QLatin1String("?") : QLatin1String(",?");
    }
    return marks;
}

}  // namespace

// Once stopped, summing stays stopped; nulls are skipped as SQL sum() skips them. A value not held
// as a 64-bit integer, or an addition that overflows, stops it: 5, null, 7 total 12, but a later
// 2.5 leaves no sum.
void ColumnSum::Add(const QVariant& value) {
    if (!summed || value.isNull()) {
        return;
    }
    if (value.typeId() != QMetaType::LongLong ||
        __builtin_add_overflow(total, value.toLongLong(), &total)) {
        summed = false;
        return;
    }
    anyValue = true;
}

std::optional<QVariant> ColumnSum::Value() const {
    if (!summed) {
        return std::nullopt;
    }
    // Only nulls, or no rows at all, give a null QVariant, as SQL sum() does.
    return anyValue ? QVariant(qlonglong(total)) : QVariant();
}

QueryResult ReadResult(sqlite3* db, const QuerySpec& spec, const QString& owner, FieldList& fields,
                       RowCache& cache, std::vector<Row>& rows) {
    QueryResult result;
    QString rest;
    if (!spec.tableName.isEmpty()) {
        if (!IsTableName(spec.tableName)) {
            throw EDatabaseError(owner +
                                 QStringLiteral(": Invalid table name '%1'").arg(spec.tableName));
        }
        result.keyset = true;
        result.keyTable = spec.tableName;
        rest = QStringLiteral(" ORDER BY rowid");
    } else {
        if (spec.commandText.trimmed().isEmpty()) {
            throw EDatabaseError(owner + QStringLiteral(": No statement or table name"));
        }
        const auto match = KeysetShape().match(spec.commandText);
        result.keyset = match.hasMatch();
        if (result.keyset) {
            result.keyTable = match.captured(1);
            rest = match.captured(2);
        }
    }
    if (result.keyset) {
        {
            // Prepared only to learn the table's column names and which hold whole numbers; the
            // braces finalize it before the scan is prepared.
            Statement columns(db,
                              QStringLiteral("SELECT * FROM %1").arg(QuoteName(result.keyTable)));
            QStringList names;
            QVector<bool> whole;
            for (int c = 0; c < columns.ColumnCount(); ++c) {
                names << columns.ColumnName(c);
                whole << columns.WholeNumberColumn(c);
            }
            fields.Set(names, whole, true);
        }
        // The summed column comes along with the keys: a listing that needs both its rows and
        // their total reads the table once.
        const bool summing = !spec.summedColumn.isEmpty();
        if (summing && !fields.Has(spec.summedColumn)) {
            throw EDatabaseError(owner +
                                 QStringLiteral(": Field '%1' not found").arg(spec.summedColumn));
        }
        // With a summed column total and rest " ORDER BY rowid" the scan selects rowid and the
        // quoted total from the quoted table ORDER BY rowid; column 0 is the key, column 1 the
        // value summed.
        Statement scan(
            db, QStringLiteral("SELECT rowid%1 FROM %2%3")
                    .arg(summing ? QStringLiteral(", ") + QuoteName(spec.summedColumn) : QString(),
                         QuoteName(result.keyTable), rest));
        if (spec.tableName.isEmpty()) {
            scan.BindAll(spec.params, owner);
        }
        result.sum.summed = summing;
        if (summing) {
            while (scan.Step()) {
                cache.AppendKey(scan.Int64(0));
                result.sum.Add(scan.Value(1));
            }
        } else {
            while (scan.Step()) {
                cache.AppendKey(scan.Int64(0));
            }
        }
    } else {
        // Any other statement: every row is read now and copied into rows, as there is no key to
        // fetch it by later.
        Statement st(db, spec.commandText);
        st.BindAll(spec.params, owner);
        QStringList names;
        for (int c = 0; c < st.ColumnCount(); ++c) {
            names << st.ColumnName(c);
        }
        // Read-only: nothing is written back, so no column needs converting.
        fields.Set(names, {}, false);
        while (st.Step()) {
            Row values(fields.Size());
            for (int c = 0; c < fields.Size(); ++c) {
                values[c] = st.Value(c);
            }
            rows.push_back(std::move(values));
        }
    }
    return result;
}

void FetchRows(sqlite3* db, const QString& table, const FieldList& fields,
               std::span<const qint64> keys, std::vector<Row>& rows) {
    // Reads all keys in one statement with one placeholder each, matched back to their positions
    // through a map because IN returns rows in no promised order; a key whose row is gone leaves
    // its row unwritten.
    const int count = int(keys.size());
    for (Row& row : rows) {
        row.resize(fields.Size());
    }
    Statement st(db, QStringLiteral("SELECT rowid%1%2 FROM %3 WHERE rowid IN (%4)")
                         .arg(fields.Size() == 0 ? QString() : QStringLiteral(", "),
                              SelectList(fields), QuoteName(table), Marks(count)));
    std::unordered_map<qint64, int> where;
    where.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        st.Bind(i + 1, QVariant(qlonglong(keys[size_t(i)])));
        where.emplace(keys[size_t(i)], i);
    }
    while (st.Step()) {
        const auto found = where.find(st.Int64(0));
        if (found == where.end()) {
            continue;
        }
        Row& values = rows[size_t(found->second)];
        for (int c = 0; c < fields.Size(); ++c) {
            values[c] = st.Value(c + 1);
        }
    }
}

// The insert statement is kept while the column list stays the same and rebuilt when it changes;
// no columns give DEFAULT VALUES. It is reset after each step, failed or not, so the next call
// binds afresh.
qint64 ResultRows::InsertKey(const QStringList& names, const QVariantList& values) {
    if (!inserter_ || names != insertNames_) {
        inserter_.reset();
        const QString& table = Table();
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteName(table))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(QuoteName(table), names.join(QLatin1String(", ")),
                                           Marks(int(names.size())));
        inserter_ = std::make_unique<Statement>(db_(), sql);
        insertNames_ = names;
    }
    for (int i = 0; i < values.size(); ++i) {
        inserter_->Bind(i + 1, values[i]);
    }
    try {
        inserter_->Step();
    } catch (...) {
        inserter_->Reset();
        throw;
    }
    inserter_->Reset();
    return sqlite3_last_insert_rowid(db_());
}

bool UpdateRow(sqlite3* db, const QString& table, qint64 key, const QStringList& names,
               const QVariantList& values, const QVariantList& originals) {
    // Optimistic locking: the row is written only while the columns being changed still hold
    // what was read, so a change another writer made to them in the meantime is refused
    // rather than silently overwritten. Other columns may have changed.
    QStringList sets;
    // With names a and b this builds UPDATE table SET a = ?, b = ? WHERE rowid = ? AND a IS ? AND
    // b IS ?; the bindings below, values then key then originals, follow that order. IS, not =,
    // lets a null original match a null.
    QStringList unchanged;
    for (const QString& n : names) {
        sets << n + QStringLiteral(" = ?");
        unchanged << QStringLiteral(" AND ") + n + QStringLiteral(" IS ?");
    }
    Statement st(
        db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                .arg(QuoteName(table), sets.join(QLatin1String(", ")), unchanged.join(QString())));
    int index = 0;
    for (const QVariant& value : values) {
        st.Bind(++index, value);
    }
    st.Bind(++index, QVariant(qlonglong(key)));
    for (const QVariant& value : originals) {
        st.Bind(++index, value);
    }
    st.Step();
    // Zero changes means either the key is gone or a changed column no longer holds its original.
    return sqlite3_changes(db) != 0;
}

// fetch_ captures this and reads the key table and fields at call time, so it follows each Load;
// copying is deleted, which keeps the captured pointer valid.
ResultRows::ResultRows(std::function<sqlite3*()> db)
    : db_(std::move(db)), fetch_([this](std::span<const qint64> keys, std::vector<Row>& out) {
          FetchRows(db_(), result_.keyTable, fields_, keys, out);
      }) {}

void ResultRows::Load(const QuerySpec& spec, const QString& owner) {
    Clear();
    result_ = ReadResult(db_(), spec, owner, fields_, cache_, rows_);
}

ResultRows::~ResultRows() = default;

void ResultRows::DeleteKey(qint64 key) {
    if (!deleter_) {
        deleter_ = std::make_unique<Statement>(
            db_(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QuoteName(Table())));
    }
    deleter_->Bind(1, QVariant(qlonglong(key)));
    try {
        deleter_->Step();
    } catch (...) {
        deleter_->Reset();
        throw;
    }
    deleter_->Reset();
}

void ResultRows::Clear() {
    deleter_.reset();
    inserter_.reset();
    insertNames_.clear();
    result_ = {};
    fields_.Clear();
    // The key buffer's memory is kept: re-listing the same dataset (a new search) then writes
    // into it instead of growing a new one through a million pages again.
    cache_.Clear();
    // Swapping with an empty vector releases the memory of rows read whole, unlike the key buffer.
    std::vector<Row>().swap(rows_);
}

// A keyset row may be fetched here through fetch_, which is why the cache is mutable and why
// reading can raise.
const Row& ResultRows::At(int row) const {
    return result_.keyset ? cache_.RowAt(row, fetch_) : rows_[size_t(row)];
}

int ResultRows::CachedRows() const {
    return result_.keyset ? cache_.CachedRows() : int(rows_.size());
}

}  // namespace vodrel::db
