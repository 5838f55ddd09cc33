#pragma once
// The recordings page "录音查询": search, totals, protect, delete and playback of call recordings.

#include <QWidget>
#include <memory>

namespace Ui {
class RecordingsPage;
}

namespace vodrel {

class Database;
class Dialogs;

class RecordingsPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordingsPage(Database& db, Dialogs& dialogs, QWidget* parent = nullptr);
    ~RecordingsPage() override;
    // The manage right: the navigator, editing in the grid and the two delete buttons.
    void SetEditingAllowed(bool allowed);

private:
    std::unique_ptr<Ui::RecordingsPage> ui_;
    bool editingAllowed_ = false;
};

}  // namespace vodrel
