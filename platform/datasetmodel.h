#pragma once
// A table model over a dataset, for grids: one row per row of the dataset, columns by field
// name. Cells are read through the dataset's block cache, so a grid over a million rows loads
// only the blocks it shows. No widgets here.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "platform/dataset.h"

namespace vodrel::db {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    void SetDataSet(DataSet* dataSet);
    DataSet* Set() const { return dataSet_; }
    // Field names shown, in order; empty: every field of the dataset.
    void SetColumns(const QStringList& fields);
    // The field names of the columns shown now.
    QStringList Columns() const { return shown_; }
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    // True while the model announces rows that come or go, or a reset: views then move their
    // current index on their own, in the numbering of before the change.
    bool Changing() const { return changing_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Typing into a cell: the dataset moves to that row (posting a changed row it leaves),
    // goes into edit state and takes the value; the row is posted when the dataset leaves it
    // or on Post.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // An edit failed with this message (the silent abort raises nothing). Qt never sees the
    // error itself; the grid shows it.
    void ActionFailed(const QString& message);

private:
    void Rewire();
    void Reset();
    void Remap();

    QPointer<DataSet> dataSet_;
    QStringList columns_;
    QStringList shown_;
    std::vector<int> fieldOf_;  // column -> field index of the dataset, -1 when missing
    bool readOnly_ = false;
    bool changing_ = false;
    int rows_ = 0;
    // While a change of rows is announced: old rows from `from` on are the dataset's rows
    // `by` further on; old rows from `gone` to before `from` are being removed.
    struct Shift {
        int gone = 0;
        int from = 0;
        int by = 0;
    } shift_;
    QList<QMetaObject::Connection> links_;
};

}  // namespace vodrel::db
