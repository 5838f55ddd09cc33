/*
 * Relays a dataset's change signals as its own DataChanged and StateChanged, muted while disabled.
 * Rewire drops the old connections and wires the current dataset; it runs from the constructor and
 * whenever the set changes. Swapping the set or flipping the switch emits both signals, so bound
 * controls redraw.
 */
#include "platform/datasource.h"

#include "platform/dataset.h"

namespace vodrel::db {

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
    links_ << connect(dataSet_, &DataSet::EndsChanged, this, data);
    links_ << connect(dataSet_, &DataSet::RowChanged, this, data);
    links_ << connect(dataSet_, &DataSet::RowsInserted, this, data);
    links_ << connect(dataSet_, &DataSet::RowsRemoved, this, data);
    links_ << connect(dataSet_, &DataSet::StateChanged, this, [this]() {
        if (enabled_) {
            emit DataChanged();
            emit StateChanged();
        }
    });
    // The dataset's destruction is never muted by the switch: the pointer is cleared so nothing
    // reaches a destroyed object, and since Qt drops connections to a destroyed sender, the list
    // is only emptied.
    links_ << connect(dataSet_, &QObject::destroyed, this, [this]() {
        dataSet_ = nullptr;
        links_.clear();
        emit DataChanged();
        emit StateChanged();
    });
}

}  // namespace vodrel::db
