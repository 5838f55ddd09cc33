#include "core/eventlist.h"

namespace vodrel {

EventList::EventList(QObject* parent) : QObject(parent) {}

void EventList::AddEventLine(const QString& text) {
    int rows = model_.rowCount();
    if (rows >= kMaxLines) {
        model_.removeRows(0, rows);
        rows = 0;
    }
    // Rows are inserted, never the whole list replaced, so a view's selection and scroll
    // position stay as they are.
    model_.insertRows(rows, 1);
    model_.setData(model_.index(rows), text);
    emit LineAdded(rows);
}

void EventList::AddSelectedLine(const QString& text) {
    AddEventLine(text);
    emit LineSelected(model_.rowCount() - 1);
}

int EventList::Count() const {
    return model_.rowCount();
}

QString EventList::Line(int index) const {
    return model_.data(model_.index(index), Qt::DisplayRole).toString();
}

QStringList EventList::Lines() const {
    return model_.stringList();
}

}  // namespace vodrel
