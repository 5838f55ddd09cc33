#pragma once
// A data source: what data-aware controls bind to, with an on/off switch.

#include <QList>
#include <QObject>
#include <QString>

namespace vodrel::db {

class DataSet;

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QString name, DataSet* dataSet = nullptr, QObject* parent = nullptr);
    const QString& Name() const { return name_; }
    DataSet* Set() const { return dataSet_; }
    void SetDataSet(DataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

signals:
    // The bound controls must show the data again (set, switch, rows, current row, the end
    // flags).
    void DataChanged();
    void StateChanged();

private:
    void Rewire();
    QString name_;
    DataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    QList<QMetaObject::Connection> links_;
};

}  // namespace vodrel::db
