#pragma once
// The event page "系统事件": the event list on the left; on the right the latest caller event
// and today's counters, each box with a navigator to browse older rows.

#include <QWidget>
#include <memory>

namespace Ui {
class EventPage;
}

namespace vodrel {

class Database;
class Dialogs;
class EventList;

class EventPage : public QWidget {
    Q_OBJECT
public:
    EventPage(EventList& events, Database& db, Dialogs& dialogs, QWidget* parent = nullptr);
    ~EventPage() override;

private:
    // Selects a line of the event list and scrolls to it: a writer's way to show its newest
    // line (EventList::LineSelected). A row the list does not hold selects nothing.
    void SelectLine(int row);
    void BindDataControls(Database& db, Dialogs& dialogs);

    std::unique_ptr<Ui::EventPage> ui_;
};

}  // namespace vodrel
