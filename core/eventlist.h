#pragma once
// The event list: the running log of the event page, newest line at the bottom, never more
// than 400 lines. The list view LBMsg shows Model().

#include <QObject>
#include <QStringList>
#include <QStringListModel>

namespace vodrel {

class EventList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 400;

    explicit EventList(QObject* parent = nullptr);
    // Appends one line; a list that already holds 400 lines or more is cleared first.
    // The selection of the view is left as it is.
    void AddEventLine(const QString& text);
    // The same, then asks the view to select the new last line (which scrolls it into view):
    // the storage maintenance writes its lines this way.
    void AddSelectedLine(const QString& text);
    int Count() const;
    QString Line(int index) const;
    QStringList Lines() const;
    QStringListModel* Model() { return &model_; }

signals:
    void LineAdded(int index);
    // The view selects this line and scrolls it into view.
    void LineSelected(int index);

private:
    QStringListModel model_;
};

}  // namespace vodrel
