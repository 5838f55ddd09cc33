#include "platform/dataset.h"

#include "platform/collation.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <unordered_map>

#include "platform/textcodec.h"

namespace vodrel::db {

namespace {

// Blocks of rows kept per dataset: enough for a grid page and the rows around the current
// one, small enough that a listing of a million rows stays light.
constexpr int kMaxCachedBlocks = 8;

// Every open connection with the datasets bound to it, so that closing a connection closes
// its datasets first, as a connection of the classic data components does.
struct ConnectionEntry {
    sqlite3* raw = nullptr;
    QList<DataSet*> sets;
};

QHash<const Connection*, ConnectionEntry>& Registry() {
    static QHash<const Connection*, ConnectionEntry> registry;
    return registry;
}

int NextConnectionNumber() {
    static int number = 0;
    return ++number;
}

sqlite3* RawHandle(const Connection* connection) {
    if (connection == nullptr) {
        return nullptr;
    }
    auto it = Registry().constFind(connection);
    return it == Registry().constEnd() ? nullptr : it->raw;
}

QString DriverText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// One prepared statement, finalized when it goes out of scope so that no statement outlives
// its use and a connection can always close.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            const QString message = DriverText(db_);
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw EDatabaseError(message);
        }
        if (stmt_ == nullptr) {
            throw EDatabaseError(QStringLiteral("The statement is empty"));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }

    int ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

    void Bind(int index, const QVariant& value) {
        int rc = SQLITE_OK;
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(stmt_, index);
        } else {
            switch (value.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Long:
                case QMetaType::ULong:
                    rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = value.toByteArray();
                    rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(),
                                             sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray text = value.toString().toUtf8();
                    rc = sqlite3_bind_text64(stmt_, index, text.constData(),
                                             sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                    break;
                }
            }
        }
        if (rc != SQLITE_OK) {
            throw EDatabaseError(DriverText(db_));
        }
    }

    void BindAll(const QVariantList& params, const QString& owner) {
        if (ParameterCount() != params.size()) {
            throw EDatabaseError(QStringLiteral("%1: The statement takes %2 parameters, %3 given")
                                     .arg(owner)
                                     .arg(ParameterCount())
                                     .arg(params.size()));
        }
        for (int i = 0; i < params.size(); ++i) {
            Bind(i + 1, params[i]);
        }
    }

    // True for a row, false at the end; raises what the database reports.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw EDatabaseError(DriverText(db_));
    }

    int ColumnCount() const { return sqlite3_column_count(stmt_); }
    QString ColumnName(int column) const {
        return QString::fromUtf8(sqlite3_column_name(stmt_, column));
    }
    // A column declared with "INT" in its type holds whole numbers (SQLite's own rule for
    // integer affinity); false for anything else and for computed columns.
    bool WholeNumberColumn(int column) const {
        const char* type = sqlite3_column_decltype(stmt_, column);
        return type != nullptr && QByteArray(type).toUpper().contains(QByteArrayLiteral("INT"));
    }
    qint64 Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

    QVariant Value(int column) const {
        switch (sqlite3_column_type(stmt_, column)) {
            case SQLITE_INTEGER:
                return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(stmt_, column));
            case SQLITE_TEXT: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
                return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)));
            }
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
                return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
            }
            default:
                return QVariant();
        }
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// "SELECT * FROM <table> <rest>": the shape a keyset can be taken from.
const QRegularExpression& KeysetShape() {
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+([A-Za-z_][A-Za-z0-9_]*)(\s.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return shape;
}

bool IsTableName(const QString& table) {
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    return name.match(table).hasMatch();
}

using Row = QVector<QVariant>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() : name_(QStringLiteral("vodrel-db-%1").arg(NextConnectionNumber())) {}

Connection::~Connection() {
    Close();
    if (Registry().contains(this)) {
        const QList<DataSet*> sets = Registry().value(this).sets;
        for (DataSet* set : sets) {
            set->SetConnection(nullptr);
        }
        Registry().remove(this);
    }
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase::removeDatabase(name_);
    }
}

void Connection::Open(const QString& path) {
    Close();
    const auto fail = [&path](const QString& why) {
        throw EDatabaseError(QStringLiteral("Cannot open the database \"%1\": %2").arg(path, why));
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(QStringLiteral("the file does not exist."));
    }
    // Checked before SQLite touches the file: a file of another kind (an Access file, say) is
    // refused as it is, and never turned into something else.
    QFile file(path);
    if (!info.isFile()) {
        fail(QStringLiteral("it is not an SQLite 3 database."));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
    }
    static const QByteArray kHeader("SQLite format 3\0", 16);
    if (file.read(16) != kHeader) {
        fail(QStringLiteral("it is not an SQLite 3 database."));
    }
    file.close();

    QSqlDatabase db = QSqlDatabase::contains(name_)
                          ? QSqlDatabase::database(name_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    if (!db.isValid()) {
        fail(QStringLiteral("the SQLite driver of Qt Sql is not available."));
    }
    db.setDatabaseName(path);
    // Other programs may hold the file for a moment; wait for them rather than fail at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString why = db.lastError().text();
        db.close();
        fail(why);
    }
    const QVariant handle = db.driver()->handle();
    sqlite3* raw = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        raw = *static_cast<sqlite3* const*>(handle.constData());
    }
    if (raw == nullptr) {
        db.close();
        fail(QStringLiteral("the SQLite driver gives no handle."));
    }
    {
        QSqlQuery query(db);
        // A file that starts like a database but is damaged or encrypted fails here.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString why = query.lastError().text();
            query.finish();
            query = QSqlQuery();
            db.close();
            fail(why);
        }
        query.finish();
        // A posted row must survive a crash or a power loss, and readers must not block the
        // writer.
        for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
            if (!query.exec(QString::fromLatin1(pragma))) {
                const QString why = query.lastError().text();
                query = QSqlQuery();
                db.close();
                fail(why);
            }
            query.finish();
        }
    }
    if (RegisterCollations(raw) != SQLITE_OK) {
        fail(DriverText(raw));
    }
    file_ = path;
    Registry()[this].raw = raw;
}

void Connection::Close() {
    auto it = Registry().find(this);
    if (it != Registry().end()) {
        const QList<DataSet*> sets = it->sets;
        for (DataSet* set : sets) {
            set->Close();
        }
        it = Registry().find(this);
        if (it != Registry().end()) {
            it->raw = nullptr;
        }
    }
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    file_.clear();
}

bool Connection::Connected() const {
    return RawHandle(this) != nullptr;
}

QString Connection::FileName() const {
    return file_;
}

QSqlDatabase Connection::Handle() const {
    return QSqlDatabase::database(name_, false);
}

// ---------------------------------------------------------------------------------------------
// DataSet

struct DataSet::Impl {
    Connection* connection = nullptr;
    QString commandText;
    QVariantList params;
    QString tableName;

    DataSetState state = DataSetState::Inactive;
    bool keyset = false;
    QString keyTable;  // the table the keys name
    QStringList fields;
    QHash<QString, int> fieldIndex;  // lower-cased name -> column
    QVector<bool> wholeNumber;       // per field: a whole-number column of the table

    std::vector<qint64> keys;  // keyset: the ordered keys of the result
    std::vector<Row> rows;     // read whole: every row

    struct Block {
        int number = 0;
        std::vector<Row> rows;
    };
    mutable std::list<Block> blocks;  // most recently used first

    int current = -1;
    bool eof = true;
    bool bof = true;

    Row pending;
    Row original;  // edit state: the row as read, for the optimistic check of Post
    QVector<bool> changed;
    bool modified = false;
    int beforeInsert = -1;

    int StoredCount() const { return keyset ? int(keys.size()) : int(rows.size()); }
    int Count() const { return StoredCount() + (state == DataSetState::Insert ? 1 : 0); }

    enum class End { First, Last };
    // Makes the first or the last stored row current, standing at that end of the set (no row
    // on an empty set, at both ends); true when the current row changed.
    bool MoveToEnd(End end) {
        const int before = current;
        const int count = StoredCount();
        current = count == 0 ? -1 : end == End::First ? 0 : count - 1;
        bof = count == 0 || end == End::First;
        eof = count == 0 || end == End::Last;
        return current != before;
    }

    sqlite3* Db(const QString& owner) const {
        sqlite3* db = RawHandle(connection);
        if (db == nullptr) {
            throw EDatabaseError(owner + QStringLiteral(": The database is not connected"));
        }
        return db;
    }

    void DropBlocksFrom(int row) const {
        const int first = row / kBlockSize;
        blocks.remove_if([first](const Block& b) { return b.number >= first; });
    }
    void DropBlockOf(int row) const {
        const int number = row / kBlockSize;
        blocks.remove_if([number](const Block& b) { return b.number == number; });
    }

    QString SelectList() const {
        QStringList names;
        for (const QString& f : fields) {
            names << QuoteName(f);
        }
        return names.join(QLatin1String(", "));
    }

    // The stored values of a row through the block cache; raises what the database reports.
    const Row& StoredRow(int row, const QString& owner) const {
        if (!keyset) {
            return rows[size_t(row)];
        }
        const int number = row / kBlockSize;
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (it->number == number) {
                blocks.splice(blocks.begin(), blocks, it);
                return blocks.front().rows[size_t(row - number * kBlockSize)];
            }
        }
        Block block;
        block.number = number;
        const int first = number * kBlockSize;
        const int last = std::min(int(keys.size()), first + kBlockSize);
        block.rows.assign(size_t(last - first), Row(fields.size()));

        QString marks;
        marks.reserve((last - first) * 2);
        for (int i = first; i < last; ++i) {
            marks += i == first ? QLatin1String("?") : QLatin1String(",?");
        }
        Statement st(Db(owner), QStringLiteral("SELECT rowid%1%2 FROM %3 WHERE rowid IN (%4)")
                                    .arg(fields.isEmpty() ? QString() : QStringLiteral(", "),
                                         SelectList(), QuoteName(keyTable), marks));
        std::unordered_map<qint64, int> where;
        where.reserve(size_t(last - first));
        for (int i = first; i < last; ++i) {
            st.Bind(i - first + 1, QVariant(qlonglong(keys[size_t(i)])));
            where.emplace(keys[size_t(i)], i - first);
        }
        while (st.Step()) {
            const auto found = where.find(st.Int64(0));
            if (found == where.end()) {
                continue;
            }
            Row& values = block.rows[size_t(found->second)];
            for (int c = 0; c < fields.size(); ++c) {
                values[c] = st.Value(c + 1);
            }
        }
        blocks.push_front(std::move(block));
        while (int(blocks.size()) > kMaxCachedBlocks) {
            blocks.pop_back();
        }
        return blocks.front().rows[size_t(row - first)];
    }

    QVariant ValueOf(int row, int column, const QString& owner) const {
        if (row < 0 || row >= Count() || column < 0 || column >= fields.size()) {
            return QVariant();
        }
        if (row == current && (state == DataSetState::Edit || state == DataSetState::Insert)) {
            return pending[column];
        }
        return StoredRow(row, owner)[column];
    }

    int Column(const QString& owner, const QString& field) const {
        const auto it = fieldIndex.constFind(field.toLower());
        if (it == fieldIndex.constEnd()) {
            throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(owner, field));
        }
        return *it;
    }

    void SetFields(const QStringList& names, const QVector<bool>& whole, bool hideKey) {
        fields.clear();
        fieldIndex.clear();
        wholeNumber.clear();
        for (int i = 0; i < names.size(); ++i) {
            const QString& n = names[i];
            if (hideKey && n.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
                continue;
            }
            fieldIndex.insert(n.toLower(), int(fields.size()));
            fields << n;
            wholeNumber << whole.value(i, false);
        }
    }

    // What a whole-number column stores for `value`: a text typed into a grid or an edit is
    // taken as a number, the empty text clears the column (null, never the text ''), and any
    // other text is refused, as a classic integer field refuses it. Left as a text, it would
    // sort above every number ("录音长度> 3" would list it) and could not be read back as an
    // integer.
    QVariant ForColumn(int column, const QVariant& value) const {
        if (!wholeNumber[column] || value.typeId() != QMetaType::QString) {
            return value;
        }
        const QString text = value.toString();
        if (text.isEmpty()) {
            return QVariant();
        }
        int number = 0;
        if (!TryStrToInt(text, number)) {
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                     .arg(text, fields[column]));
        }
        return QVariant(number);
    }

    void Clear() {
        keyset = false;
        keyTable.clear();
        fields.clear();
        fieldIndex.clear();
        wholeNumber.clear();
        // The key buffer's memory is kept: re-listing the same dataset (a new search) then
        // writes into it instead of growing a new one through a million pages again.
        keys.clear();
        std::vector<Row>().swap(rows);
        blocks.clear();
        current = -1;
        eof = bof = true;
        pending.clear();
        original.clear();
        changed.clear();
        modified = false;
        beforeInsert = -1;
    }

    // Reads the keys or the whole result again; the caller holds the state.
    void Load(const QString& owner) {
        sqlite3* db = Db(owner);
        QString head;
        QString rest;
        if (!tableName.isEmpty()) {
            if (!IsTableName(tableName)) {
                throw EDatabaseError(owner +
                                     QStringLiteral(": Invalid table name '%1'").arg(tableName));
            }
            head = tableName;
            rest = QStringLiteral(" ORDER BY rowid");
            keyset = true;
        } else {
            if (commandText.trimmed().isEmpty()) {
                throw EDatabaseError(owner + QStringLiteral(": No statement or table name"));
            }
            const auto match = KeysetShape().match(commandText);
            keyset = match.hasMatch();
            if (keyset) {
                head = match.captured(1);
                rest = match.captured(2);
            }
        }
        if (keyset) {
            keyTable = head;
            {
                Statement columns(db, QStringLiteral("SELECT * FROM %1").arg(QuoteName(keyTable)));
                QStringList names;
                QVector<bool> whole;
                for (int c = 0; c < columns.ColumnCount(); ++c) {
                    names << columns.ColumnName(c);
                    whole << columns.WholeNumberColumn(c);
                }
                SetFields(names, whole, true);
            }
            Statement scan(db,
                           QStringLiteral("SELECT rowid FROM %1%2").arg(QuoteName(keyTable), rest));
            if (tableName.isEmpty()) {
                scan.BindAll(params, owner);
            }
            sqlite3_stmt* raw = scan.get();
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
                keys.push_back(sqlite3_column_int64(raw, 0));
            }
            if (rc != SQLITE_DONE) {
                throw EDatabaseError(DriverText(db));
            }
        } else {
            Statement st(db, commandText);
            st.BindAll(params, owner);
            QStringList names;
            for (int c = 0; c < st.ColumnCount(); ++c) {
                names << st.ColumnName(c);
            }
            // Read-only: nothing is written back, so no column needs converting.
            SetFields(names, {}, false);
            while (st.Step()) {
                Row values(fields.size());
                for (int c = 0; c < fields.size(); ++c) {
                    values[c] = st.Value(c);
                }
                rows.push_back(std::move(values));
            }
        }
    }
};

DataSet::DataSet(QString name, Connection* connection, QObject* parent)
    : QObject(parent), name_(std::move(name)), d_(std::make_unique<Impl>()) {
    SetConnection(connection);
}

DataSet::~DataSet() {
    if (d_->connection != nullptr) {
        auto it = Registry().find(d_->connection);
        if (it != Registry().end()) {
            it->sets.removeAll(this);
        }
    }
}

void DataSet::SetConnection(Connection* connection) {
    if (connection == d_->connection) {
        return;
    }
    Close();
    if (d_->connection != nullptr) {
        auto it = Registry().find(d_->connection);
        if (it != Registry().end()) {
            it->sets.removeAll(this);
        }
    }
    d_->connection = connection;
    if (connection != nullptr) {
        Registry()[connection].sets.append(this);
    }
}

namespace {
[[noreturn]] void RaiseOpen(const QString& name) {
    throw EDatabaseError(name +
                         QStringLiteral(": Cannot perform this operation on an open dataset"));
}
}  // namespace

void DataSet::SetCommandText(const QString& sql, const QVariantList& params) {
    if (Active()) {
        RaiseOpen(name_);
    }
    d_->commandText = sql;
    d_->params = params;
    d_->tableName.clear();
}

void DataSet::SetTableName(const QString& table) {
    if (Active()) {
        RaiseOpen(name_);
    }
    d_->tableName = table;
    d_->commandText.clear();
    d_->params.clear();
}

QString DataSet::CommandText() const {
    return d_->commandText;
}
QString DataSet::TableName() const {
    return d_->tableName;
}

void DataSet::Open() {
    if (Active()) {
        return;
    }
    try {
        d_->Load(name_);
    } catch (...) {
        d_->Clear();
        throw;
    }
    d_->state = DataSetState::Browse;
    d_->current = d_->StoredCount() > 0 ? 0 : -1;
    d_->bof = true;
    d_->eof = d_->StoredCount() == 0;
    emit StateChanged();
    emit ActiveChanged();
}

void DataSet::Close() {
    if (!Active()) {
        return;
    }
    d_->Clear();
    d_->state = DataSetState::Inactive;
    emit StateChanged();
    emit ActiveChanged();
}

void DataSet::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

bool DataSet::Active() const {
    return d_->state != DataSetState::Inactive;
}

int DataSet::RecordCount() const {
    return Active() ? d_->Count() : 0;
}

int DataSet::RecNo() const {
    return Active() ? d_->current : -1;
}

bool DataSet::IsEmpty() const {
    return RecordCount() == 0;
}

namespace {
[[noreturn]] void RaiseClosed(const QString& name) {
    throw EDatabaseError(name +
                         QStringLiteral(": Cannot perform this operation on a closed dataset"));
}
}  // namespace

namespace {
// Before a move: a modified pending row is posted, an unmodified one dropped.
void CheckBrowse(DataSet& set) {
    if (!set.Active()) {
        RaiseClosed(set.Name());
    }
    if (set.Modified()) {
        set.Post();
    } else {
        set.Cancel();
    }
}
}  // namespace

void DataSet::First() {
    CheckBrowse(*this);
    if (d_->MoveToEnd(Impl::End::First)) {
        emit CurrentChanged();
    }
}

void DataSet::Last() {
    CheckBrowse(*this);
    if (d_->MoveToEnd(Impl::End::Last)) {
        emit CurrentChanged();
    }
}

void DataSet::Next() {
    CheckBrowse(*this);
    if (d_->eof) {
        return;
    }
    if (d_->current + 1 < d_->StoredCount()) {
        ++d_->current;
        d_->bof = false;
        emit CurrentChanged();
    } else {
        d_->eof = true;
    }
}

void DataSet::Prior() {
    CheckBrowse(*this);
    if (d_->bof) {
        return;
    }
    if (d_->current > 0) {
        --d_->current;
        d_->eof = false;
        emit CurrentChanged();
    } else {
        d_->bof = true;
    }
}

void DataSet::MoveTo(int row) {
    if (!Active()) {
        RaiseClosed(name_);
    }
    // The row already current: nothing to do, a pending change stays pending (a grid editing
    // several cells of one row).
    if (row == d_->current) {
        return;
    }
    CheckBrowse(*this);
    const int count = d_->StoredCount();
    if (count == 0) {
        return;
    }
    const int target = std::clamp(row, 0, count - 1);
    const int before = d_->current;
    d_->current = target;
    d_->bof = row < 0;
    d_->eof = row >= count;
    if (before != d_->current) {
        emit CurrentChanged();
    }
}

bool DataSet::Eof() const {
    return !Active() || d_->eof;
}
bool DataSet::Bof() const {
    return !Active() || d_->bof;
}

QStringList DataSet::FieldNames() const {
    return d_->fields;
}

bool DataSet::HasField(const QString& field) const {
    return d_->fieldIndex.contains(field.toLower());
}

QVariant DataSet::Value(const QString& field) const {
    const int column = d_->Column(name_, field);
    if (d_->current < 0) {
        return QVariant();
    }
    return d_->ValueOf(d_->current, column, name_);
}

QString DataSet::AsString(const QString& field) const {
    const QVariant value = Value(field);
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return value.toString();
}

int DataSet::AsInteger(const QString& field) const {
    const QVariant value = Value(field);
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    const auto notInteger = [&value]() {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    };
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::LongLong: {
            const qlonglong n = value.toLongLong();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
                notInteger();
            }
            return int(n);
        }
        case QMetaType::Float:
        case QMetaType::Double: {
            const double r = std::round(value.toDouble());
            if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) {
                notInteger();
            }
            return int(r);
        }
        default: {
            const QString text = value.toString();
            if (text.isEmpty()) {
                return 0;
            }
            return StrToInt(text);
        }
    }
}

double DataSet::AsFloat(const QString& field) const {
    const QVariant value = Value(field);
    if (!value.isValid() || value.isNull()) {
        return 0.0;
    }
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) {
            return number;
        }
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    }
    return number;
}

void DataSet::SetValue(const QString& field, const QVariant& value) {
    const int column = d_->Column(name_, field);
    if (d_->state != DataSetState::Edit && d_->state != DataSetState::Insert) {
        throw EDatabaseError(name_ + QStringLiteral(": Dataset not in edit or insert mode"));
    }
    d_->pending[column] = d_->ForColumn(column, value);
    d_->changed[column] = true;
    d_->modified = true;
    emit RowChanged(d_->current);
}

QVariant DataSet::ValueAt(int row, int column) const {
    if (!Active()) {
        return QVariant();
    }
    // Grids read through here while painting: a failing read shows an empty cell rather than
    // raising into the paint event.
    try {
        return d_->ValueOf(row, column, name_);
    } catch (const Exception&) {
        return QVariant();
    }
}

namespace {
void CheckModifiable(const DataSet& set, bool canModify) {
    if (!set.Active()) {
        RaiseClosed(set.Name());
    }
    if (!canModify) {
        throw EDatabaseError(set.Name() + QStringLiteral(": Cannot modify a read-only dataset"));
    }
}
}  // namespace

void DataSet::Edit() {
    if (d_->state == DataSetState::Edit || d_->state == DataSetState::Insert) {
        return;
    }
    CheckModifiable(*this, CanModify());
    // Nothing to edit: a classic dataset starts a new row instead.
    if (d_->StoredCount() == 0) {
        Append();
        return;
    }
    d_->pending = d_->StoredRow(d_->current, name_);
    d_->original = d_->pending;
    d_->changed = QVector<bool>(d_->fields.size(), false);
    d_->modified = false;
    d_->state = DataSetState::Edit;
    emit StateChanged();
}

void DataSet::Append() {
    CheckModifiable(*this, CanModify());
    if (Modified()) {
        Post();
    } else {
        Cancel();
    }
    d_->beforeInsert = d_->current;
    d_->pending = Row(d_->fields.size());
    d_->original.clear();
    d_->changed = QVector<bool>(d_->fields.size(), false);
    d_->modified = false;
    d_->state = DataSetState::Insert;
    const int row = d_->StoredCount();
    d_->current = row;
    d_->bof = d_->eof = false;
    emit RowsInserted(row, row);
    emit StateChanged();
    emit CurrentChanged();
}

void DataSet::Post() {
    if (!Active()) {
        RaiseClosed(name_);
    }
    const DataSetState state = d_->state;
    if (state != DataSetState::Edit && state != DataSetState::Insert) {
        return;
    }
    QStringList names;
    QVariantList values;
    QVariantList originals;
    for (int c = 0; c < d_->fields.size(); ++c) {
        if (d_->changed[c]) {
            names << QuoteName(d_->fields[c]);
            values << d_->pending[c];
            originals << d_->original.value(c);
        }
    }
    const int row = d_->current;
    if (state == DataSetState::Edit && names.isEmpty()) {
        d_->pending.clear();
        d_->original.clear();
        d_->changed.clear();
        d_->state = DataSetState::Browse;
        emit StateChanged();
        return;
    }
    qint64 newKey = 0;
    try {
        sqlite3* db = d_->Db(name_);
        if (state == DataSetState::Insert) {
            QString sql;
            if (names.isEmpty()) {
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteName(d_->keyTable));
            } else {
                QStringList marks;
                for (int i = 0; i < names.size(); ++i) {
                    marks << QStringLiteral("?");
                }
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QuoteName(d_->keyTable), names.join(QLatin1String(", ")),
                               marks.join(QLatin1String(", ")));
            }
            Statement st(db, sql);
            for (int i = 0; i < values.size(); ++i) {
                st.Bind(i + 1, values[i]);
            }
            st.Step();
            newKey = sqlite3_last_insert_rowid(db);
        } else {
            // Optimistic locking: the row is written only while the columns being changed still
            // hold what was read, so a change another writer made to them in the meantime is
            // refused rather than silently overwritten. Other columns may have changed.
            QStringList sets;
            QStringList unchanged;
            for (const QString& n : names) {
                sets << n + QStringLiteral(" = ?");
                unchanged << QStringLiteral(" AND ") + n + QStringLiteral(" IS ?");
            }
            Statement st(db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                 .arg(QuoteName(d_->keyTable), sets.join(QLatin1String(", ")),
                                      unchanged.join(QString())));
            int index = 0;
            for (const QVariant& value : values) {
                st.Bind(++index, value);
            }
            st.Bind(++index, QVariant(qlonglong(d_->keys[size_t(row)])));
            for (const QVariant& value : originals) {
                st.Bind(++index, value);
            }
            st.Step();
            if (sqlite3_changes(db) == 0) {
                // What is cached of the row is out of date: after a Cancel the row shows what
                // is stored now, and a new edit starts from that.
                d_->DropBlockOf(row);
                throw EDatabaseError(
                    QStringLiteral("Row cannot be located for updating. Some values may have "
                                   "been changed since it was last read."));
            }
        }
    } catch (const EDatabaseError& error) {
        // The pending row stays in place while the handler runs; it may cancel it (or another
        // dataset) and raise the silent abort.
        if (OnPostError) {
            const auto handler = OnPostError;
            handler(*this, error);
        }
        throw;
    }
    if (state == DataSetState::Insert) {
        d_->keys.push_back(newKey);
        d_->DropBlockOf(row);
    } else {
        d_->DropBlockOf(row);
    }
    d_->pending.clear();
    d_->original.clear();
    d_->changed.clear();
    d_->modified = false;
    d_->state = DataSetState::Browse;
    emit RowChanged(row);
    emit StateChanged();
}

void DataSet::Cancel() {
    const DataSetState state = d_->state;
    if (state == DataSetState::Edit) {
        d_->pending.clear();
        d_->original.clear();
        d_->changed.clear();
        d_->modified = false;
        d_->state = DataSetState::Browse;
        emit RowChanged(d_->current);
        emit StateChanged();
    } else if (state == DataSetState::Insert) {
        const int row = d_->current;
        d_->pending.clear();
        d_->changed.clear();
        d_->modified = false;
        d_->state = DataSetState::Browse;
        const int count = d_->StoredCount();
        if (count == 0) {
            d_->current = -1;
            d_->bof = d_->eof = true;
        } else {
            d_->current = std::clamp(d_->beforeInsert, 0, count - 1);
            d_->bof = d_->eof = false;
        }
        emit RowsRemoved(row, row);
        emit StateChanged();
        emit CurrentChanged();
    }
}

void DataSet::Delete() {
    CheckModifiable(*this, CanModify());
    if (d_->state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d_->StoredCount() == 0) {
        throw EDatabaseError(name_ +
                             QStringLiteral(": Cannot perform this operation on an empty dataset"));
    }
    const int row = d_->current;
    {
        sqlite3* db = d_->Db(name_);
        Statement st(db,
                     QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QuoteName(d_->keyTable)));
        st.Bind(1, QVariant(qlonglong(d_->keys[size_t(row)])));
        st.Step();
        // A row another program removed already is gone all the same; only its key is left.
    }
    const bool wasEditing = d_->state == DataSetState::Edit;
    d_->pending.clear();
    d_->original.clear();
    d_->changed.clear();
    d_->modified = false;
    d_->state = DataSetState::Browse;
    d_->keys.erase(d_->keys.begin() + row);
    d_->DropBlocksFrom(row);
    const int count = d_->StoredCount();
    if (count == 0) {
        d_->current = -1;
        d_->bof = d_->eof = true;
    } else {
        // The row that followed becomes current, or the new last row.
        d_->current = std::min(row, count - 1);
        d_->bof = d_->eof = false;
    }
    emit RowsRemoved(row, row);
    if (wasEditing) {
        emit StateChanged();
    }
    emit CurrentChanged();
}

void DataSet::Refresh() {
    CheckBrowse(*this);
    const int row = d_->current;
    const bool keyed = d_->keyset && row >= 0;
    const qint64 key = keyed ? d_->keys[size_t(row)] : 0;
    const bool eof = d_->eof;
    const bool bof = d_->bof;
    try {
        d_->keys.clear();
        std::vector<Row>().swap(d_->rows);
        d_->blocks.clear();
        d_->Load(name_);
    } catch (...) {
        d_->Clear();
        d_->state = DataSetState::Inactive;
        emit StateChanged();
        emit ActiveChanged();
        throw;
    }
    const int count = d_->StoredCount();
    int current = -1;
    if (count > 0) {
        current = std::clamp(row, 0, count - 1);
        if (keyed) {
            const auto it = std::find(d_->keys.begin(), d_->keys.end(), key);
            if (it != d_->keys.end()) {
                current = int(it - d_->keys.begin());
            }
        }
    }
    d_->current = current;
    d_->eof = count == 0 || (eof && current == count - 1);
    d_->bof = count == 0 || (bof && current == 0);
    emit ActiveChanged();
    emit CurrentChanged();
}

DataSetState DataSet::State() const {
    return d_->state;
}

bool DataSet::Modified() const {
    return (d_->state == DataSetState::Edit || d_->state == DataSetState::Insert) && d_->modified;
}

bool DataSet::CanModify() const {
    return Active() && d_->keyset;
}

int DataSet::CachedRowCount() const {
    if (!d_->keyset) {
        return int(d_->rows.size());
    }
    int count = 0;
    for (const auto& block : d_->blocks) {
        count += int(block.rows.size());
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// DataSource

DataSource::DataSource(QString name, DataSet* dataSet, QObject* parent)
    : QObject(parent), name_(std::move(name)), dataSet_(dataSet) {
    Rewire();
}

void DataSource::SetDataSet(DataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    dataSet_ = dataSet;
    Rewire();
    emit DataChanged();
    emit StateChanged();
}

void DataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    emit DataChanged();
    emit StateChanged();
}

void DataSource::Rewire() {
    for (const auto& link : links_) {
        disconnect(link);
    }
    links_.clear();
    if (dataSet_ == nullptr) {
        return;
    }
    const auto data = [this]() {
        if (enabled_) {
            emit DataChanged();
        }
    };
    links_ << connect(dataSet_, &DataSet::ActiveChanged, this, data);
    links_ << connect(dataSet_, &DataSet::CurrentChanged, this, data);
    links_ << connect(dataSet_, &DataSet::RowChanged, this, data);
    links_ << connect(dataSet_, &DataSet::RowsInserted, this, data);
    links_ << connect(dataSet_, &DataSet::RowsRemoved, this, data);
    links_ << connect(dataSet_, &DataSet::StateChanged, this, [this]() {
        if (enabled_) {
            emit DataChanged();
            emit StateChanged();
        }
    });
    links_ << connect(dataSet_, &QObject::destroyed, this, [this]() {
        dataSet_ = nullptr;
        links_.clear();
        emit DataChanged();
        emit StateChanged();
    });
}

}  // namespace vodrel::db
