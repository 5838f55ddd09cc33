/*
 * Turns the dataset's signals into Qt model notifications and serves cells through ValueAt. rows_
 * follows the dataset's count but changes only after a change is announced. During the
 * announcement, shift_ maps the old row numbers that data() is asked for onto the dataset's
 * current rows. A scoped rollback holds changing_ true for each announcement or reset. Remap
 * rebuilds fieldOf_, which links shown columns to dataset fields, on every reset.
 */
#include "platform/datasetmodel.h"

#include <QScopedValueRollback>

#include <exception>

namespace vodrel::db {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) {
    SetDataSet(dataSet);
}

void DataSetModel::SetDataSet(DataSet* dataSet) {
    // Setting the same dataset again is skipped, but setting null over null still resets.
    if (dataSet == dataSet_ && dataSet != nullptr) {
        return;
    }
    const QScopedValueRollback announcing(changing_, true);
    beginResetModel();
    dataSet_ = dataSet;
    // Connections to the old dataset are cut before the new one's are made and its count is read.
    Rewire();
    rows_ = dataSet_ ? dataSet_->RecordCount() : 0;
    Remap();
    endResetModel();
}

void DataSetModel::SetColumns(const QStringList& fields) {
    const QScopedValueRollback announcing(changing_, true);
    beginResetModel();
    columns_ = fields;
    Remap();
    endResetModel();
}

void DataSetModel::SetReadOnly(bool readOnly) {
    if (readOnly == readOnly_) {
        return;
    }
    readOnly_ = readOnly;
    if (rows_ > 0 && !shown_.isEmpty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, int(shown_.size()) - 1), {Qt::EditRole});
    }
}

void DataSetModel::Remap() {
    const QStringList fields = dataSet_ ? dataSet_->FieldNames() : QStringList();
    shown_ = columns_.isEmpty() ? fields : columns_;
    fieldOf_.clear();
    // Names are matched to the first field equal to them, ignoring case. A name the dataset lacks
    // maps to -1, shows empty cells and is never editable.
    for (const QString& name : shown_) {
        int found = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        fieldOf_.push_back(found);
    }
}

void DataSetModel::Reset() {
    const QScopedValueRollback announcing(changing_, true);
    beginResetModel();
    rows_ = dataSet_ ? dataSet_->RecordCount() : 0;
    Remap();
    endResetModel();
}

void DataSetModel::Rewire() {
    for (const auto& link : links_) {
        disconnect(link);
    }
    links_.clear();
    if (!dataSet_) {
        return;
    }
    links_ << connect(dataSet_, &DataSet::ActiveChanged, this, &DataSetModel::Reset);
    // The dataset reports rows after they came or went; while the model announces the change,
    // it still shows the rows as they were, so views and persistent indexes see the old rows.
    links_ << connect(dataSet_, &DataSet::RowsInserted, this, [this](int first, int last) {
        const QScopedValueRollback announcing(changing_, true);
        const int n = last - first + 1;
        // This holds only while beginInsertRows announces. An old row r at or past `first` is
        // dataset row r+n; inserting rows 3..4 makes old row 5 read dataset row 7. It is cleared
        // before rows_ grows.
        shift_ = {first, first, n};
        beginInsertRows(QModelIndex(), first, last);
        shift_ = {};
        rows_ += n;
        endInsertRows();
    });
    links_ << connect(dataSet_, &DataSet::RowsRemoved, this, [this](int first, int last) {
        const QScopedValueRollback announcing(changing_, true);
        const int n = last - first + 1;
        // Removing rows 2..4 (n = 3): old rows 2 to 4 read as empty, and old row 6 reads dataset
        // row 3.
        shift_ = {first, last + 1, -n};
        beginRemoveRows(QModelIndex(), first, last);
        shift_ = {};
        rows_ -= n;
        endRemoveRows();
    });
    links_ << connect(dataSet_, &DataSet::RowChanged, this, [this](int row) {
        // A row outside those the model shows, or a model with no columns, reports nothing.
        if (row >= 0 && row < rows_ && !shown_.isEmpty()) {
            emit dataChanged(index(row, 0), index(row, int(shown_.size()) - 1));
        }
    });
    links_ << connect(dataSet_, &QObject::destroyed, this, [this]() {
        const QScopedValueRollback announcing(changing_, true);
        beginResetModel();
        // The connection handles are dropped without disconnecting. The model falls back to the
        // chosen columns, all unmapped, with no rows.
        links_.clear();
        rows_ = 0;
        shown_ = columns_;
        fieldOf_.assign(size_t(shown_.size()), -1);
        endResetModel();
    });
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !dataSet_ || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    const int field = fieldOf_[size_t(index.column())];
    if (field < 0) {
        return QVariant();
    }
    int row = index.row();
    if (shift_.by != 0 && row >= shift_.gone) {
        if (row < shift_.from) {
            return QVariant();  // a row being removed
        }
        row += shift_.by;
    }
    // Cells show and edit text, as the fields are read and written as text.
    const QVariant value = dataSet_->ValueAt(row, field);
    // Every cell is shown as text; an invalid value shows as the empty text.
    return value.isValid() ? value.toString() : QString();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < shown_.size()) {
        return shown_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!readOnly_ && dataSet_ && dataSet_->CanModify() && fieldOf_[size_t(index.column())] >= 0) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // This goes through flags, so the read-only, CanModify and missing-field rules for editing
    // hold here too.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const QString field = dataSet_->FieldNames().value(fieldOf_[size_t(index.column())]);
    try {
        // The move may first post a pending row, and that post may raise. If the dataset did not
        // land on this row, nothing is written.
        dataSet_->MoveTo(index.row());
        if (dataSet_->RecNo() != index.row()) {
            return false;
        }
        dataSet_->Edit();
        dataSet_->SetValue(field, value);
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        emit ActionFailed(e.Message());
        return false;
    } catch (const std::exception& e) {  // nothing may reach the view's event handling
        emit ActionFailed(QString::fromLocal8Bit(e.what()));
        return false;
    }
    // True means the value is pending in edit state; it is not yet posted.
    return true;
}

}  // namespace vodrel::db
