#include "platform/dataset.h"

#include "platform/datasetstate.h"

namespace vodrel::db {

namespace {

[[noreturn]] void RaiseClosed(const QString& name) {
    throw EDatabaseError(name +
                         QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

[[noreturn]] void RaiseOpen(const QString& name) {
    throw EDatabaseError(name +
                         QStringLiteral(": Cannot perform this operation on an open dataset"));
}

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

void CheckModifiable(const DataSet& set) {
    if (!set.Active()) {
        RaiseClosed(set.Name());
    }
    if (!set.CanModify()) {
        throw EDatabaseError(set.Name() + QStringLiteral(": Cannot modify a read-only dataset"));
    }
}

}  // namespace

namespace {

// Puts the cursor of `set` at `to` and tells the bound controls how it moved: another row,
// or only the end flags (a move past either end, or to the end it stands on already).
void MoveCursor(DataSet& set, Position& at, const Position& to) {
    const Position before = at;
    at = to;
    if (to.row != before.row) {
        emit set.CurrentChanged();
    } else if (to != before) {
        emit set.EndsChanged();
    }
}

}  // namespace

DataSet::DataSet(QString name, Connection* connection, QObject* parent)
    : QObject(parent), name_(std::move(name)), d_(std::make_unique<Impl>(name_)) {
    SetConnection(connection);
}

DataSet::~DataSet() {
    if (d_->connection != nullptr) {
        d_->connection->Detach(this);
    }
}

void DataSet::SetConnection(Connection* connection) {
    if (connection == d_->connection) {
        return;
    }
    Close();
    if (d_->connection != nullptr) {
        d_->connection->Detach(this);
    }
    d_->connection = connection;
    if (connection != nullptr) {
        connection->Attach(this);
    }
}

Connection* DataSet::DatabaseConnection() const {
    return d_->connection;
}

void DataSet::SetCommandText(const QString& sql, const QVariantList& params) {
    if (Active()) {
        RaiseOpen(name_);
    }
    d_->spec = {sql, params, QString(), QString()};
}

void DataSet::SetTableName(const QString& table) {
    if (Active()) {
        RaiseOpen(name_);
    }
    d_->spec = {QString(), {}, table, QString()};
}

void DataSet::SetSummedColumn(const QString& field) {
    if (Active()) {
        RaiseOpen(name_);
    }
    d_->spec.summedColumn = field;
}

std::optional<QVariant> DataSet::ColumnSum() const {
    if (!Active()) {
        return std::nullopt;
    }
    return d_->stored.Sum().Value();
}

QString DataSet::CommandText() const {
    return d_->spec.commandText;
}
QString DataSet::TableName() const {
    return d_->spec.tableName;
}

void DataSet::Open() {
    if (Active()) {
        return;
    }
    try {
        d_->stored.Load(d_->spec, name_);
    } catch (...) {
        d_->Clear();
        throw;
    }
    d_->state = DataSetState::Browse;
    d_->at = Position::First(d_->StoredCount());
    emit StateChanged();
    emit ActiveChanged();
}

void DataSet::Close() {
    if (!Active()) {
        return;
    }
    d_->Clear();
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
    return Active() ? d_->at.row : -1;
}

bool DataSet::IsEmpty() const {
    return RecordCount() == 0;
}

void DataSet::First() {
    ReportHeld();
    CheckBrowse(*this);
    MoveCursor(*this, d_->at, Position::First(d_->StoredCount()));
}

void DataSet::Last() {
    ReportHeld();
    CheckBrowse(*this);
    MoveCursor(*this, d_->at, Position::Last(d_->StoredCount()));
}

void DataSet::Next() {
    ReportHeld();
    CheckBrowse(*this);
    MoveCursor(*this, d_->at, d_->at.Next(d_->StoredCount()));
}

void DataSet::Prior() {
    ReportHeld();
    CheckBrowse(*this);
    MoveCursor(*this, d_->at, d_->at.Prior());
}

void DataSet::MoveTo(int row) {
    if (!Active()) {
        RaiseClosed(name_);
    }
    // The row already current: nothing to do, a pending change stays pending (a grid editing
    // several cells of one row).
    if (row == d_->at.row) {
        return;
    }
    ReportHeld();
    CheckBrowse(*this);
    MoveCursor(*this, d_->at, d_->at.MoveTo(row, d_->StoredCount()));
}

bool DataSet::Eof() const {
    return !Active() || d_->at.eof;
}
bool DataSet::Bof() const {
    return !Active() || d_->at.bof;
}

QStringList DataSet::FieldNames() const {
    return d_->stored.Fields().Names();
}

bool DataSet::HasField(const QString& field) const {
    return d_->stored.Fields().Has(field);
}

QVariant DataSet::Value(const QString& field) const {
    const int column = d_->stored.Fields().Column(name_, field);
    return d_->at.row < 0 ? QVariant() : d_->ValueOf(d_->at.row, column);
}

QString DataSet::AsString(const QString& field) const {
    const QVariant value = Value(field);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

int DataSet::AsInteger(const QString& field) const {
    return ToInteger(Value(field));
}

double DataSet::AsFloat(const QString& field) const {
    return ToFloat(Value(field));
}

void DataSet::SetValue(const QString& field, const QVariant& value) {
    const int column = d_->stored.Fields().Column(name_, field);
    if (!d_->Editing()) {
        throw EDatabaseError(name_ + QStringLiteral(": Dataset not in edit or insert mode"));
    }
    ReportHeld();
    d_->pending.Set(column, d_->stored.Fields().ForColumn(column, value));
    emit RowChanged(d_->at.row);
}

QVariant DataSet::ValueAt(int row, int column) const {
    if (!Active()) {
        return QVariant();
    }
    // Grids read through here while painting: a failing read shows an empty cell rather than
    // raising into the paint event.
    try {
        return d_->ValueOf(row, column);
    } catch (const Exception&) {
        return QVariant();
    }
}

void DataSet::Edit() {
    if (d_->Editing()) {
        return;
    }
    CheckModifiable(*this);
    ReportHeld();
    // Nothing to edit: a classic dataset starts a new row instead.
    if (d_->StoredCount() == 0) {
        Append();
        return;
    }
    d_->pending.StartEdit(d_->stored.At(d_->at.row));
    d_->state = DataSetState::Edit;
    emit StateChanged();
}

void DataSet::Append() {
    CheckModifiable(*this);
    ReportHeld();
    if (Modified()) {
        Post();
    } else {
        Cancel();
    }
    d_->beforeInsert = d_->at.row;
    d_->pending.StartInsert(d_->stored.Fields().Size());
    d_->state = DataSetState::Insert;
    const int row = d_->StoredCount();
    d_->at = {row, false, false};
    emit RowsInserted(row, row);
    emit StateChanged();
    emit CurrentChanged();
}

void DataSet::Post() {
    if (!Active()) {
        RaiseClosed(name_);
    }
    if (!d_->Editing()) {
        return;
    }
    ReportHeld();
    const bool inserting = d_->state == DataSetState::Insert;
    const PendingRow::Changes changes = d_->pending.Collect(d_->stored.Fields().Names());
    const int row = d_->at.row;
    if (!inserting && changes.columns.isEmpty()) {
        d_->DropPending();
        emit StateChanged();
        return;
    }
    try {
        const QString& table = d_->stored.Table();
        if (inserting) {
            d_->stored.AppendKey(d_->stored.InsertKey(changes.columns, changes.values));
        } else if (!UpdateRow(d_->Db(), table, d_->stored.Key(row), changes.columns, changes.values,
                              changes.originals)) {
            // What is cached of the row is out of date: after a Cancel the row shows what is
            // stored now, and a new edit starts from that.
            d_->stored.DropBlockOf(row);
            throw EDatabaseError(
                QStringLiteral("Row cannot be located for updating. Some values may have "
                               "been changed since it was last read."));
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
    d_->stored.DropBlockOf(row);
    d_->DropPending();
    emit RowChanged(row);
    emit StateChanged();
}

void DataSet::Cancel() {
    if (d_->Editing()) {
        ReportHeld();
    }
    if (d_->state == DataSetState::Edit) {
        d_->DropPending();
        emit RowChanged(d_->at.row);
        emit StateChanged();
    } else if (d_->state == DataSetState::Insert) {
        const int row = d_->at.row;
        d_->DropPending();
        d_->at = Position::On(d_->beforeInsert, d_->StoredCount());
        emit RowsRemoved(row, row);
        emit StateChanged();
        emit CurrentChanged();
    }
}

void DataSet::Delete() {
    CheckModifiable(*this);
    if (d_->state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d_->StoredCount() == 0) {
        throw EDatabaseError(name_ +
                             QStringLiteral(": Cannot perform this operation on an empty dataset"));
    }
    const int row = d_->at.row;
    // A row another program removed already is gone all the same; only its key is left.
    d_->stored.DeleteKey(d_->stored.Key(row));
    const bool wasEditing = d_->state == DataSetState::Edit;
    d_->DropPending();
    d_->stored.Remove(row);
    // The row that followed becomes current, or the new last row. The controls hear of the
    // removal first and of the new current row after it, each in the numbering it then has.
    d_->at = Position::On(row, d_->StoredCount());
    if (d_->holds > 0) {
        d_->HoldRemoval(row);
    } else {
        emit RowsRemoved(row, row);
    }
    if (wasEditing) {
        emit StateChanged();
    }
    if (d_->holds == 0) {
        emit CurrentChanged();
    }
}

void DataSet::HoldRemovals() {
    ++d_->holds;
}

void DataSet::ReleaseRemovals() {
    if (d_->holds > 0 && --d_->holds == 0) {
        ReportHeld();
    }
}

void DataSet::ReportHeld() {
    if (d_->heldRuns.empty()) {
        return;
    }
    const std::vector<Impl::Run> runs = std::move(d_->heldRuns);
    d_->heldRuns.clear();
    for (const Impl::Run& run : runs) {
        emit RowsRemoved(run.first, run.first + run.count - 1);
    }
    emit CurrentChanged();
}

void DataSet::Refresh() {
    CheckBrowse(*this);
    const Position before = d_->at;
    const bool keyed = d_->stored.Keyset() && before.row >= 0;
    const qint64 key = keyed ? d_->stored.Key(before.row) : 0;
    try {
        d_->stored.Load(d_->spec, name_);
    } catch (...) {
        d_->Clear();
        emit StateChanged();
        emit ActiveChanged();
        throw;
    }
    // Everything is reported anew, the removals held so far with it.
    d_->heldRuns.clear();
    const int found = keyed ? d_->stored.Find(key) : -1;
    d_->at = Position::On(found >= 0 ? found : before.row, d_->StoredCount());
    const int count = d_->StoredCount();
    d_->at.eof = count == 0 || (before.eof && d_->at.row == count - 1);
    d_->at.bof = count == 0 || (before.bof && d_->at.row == 0);
    emit ActiveChanged();
    emit CurrentChanged();
}

DataSetState DataSet::State() const {
    return d_->state;
}

bool DataSet::Modified() const {
    return d_->Editing() && d_->pending.modified;
}

bool DataSet::CanModify() const {
    return Active() && d_->stored.Keyset();
}

int DataSet::CachedRowCount() const {
    return d_->stored.CachedRows();
}

}  // namespace vodrel::db
