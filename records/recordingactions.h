#pragma once
// Protecting and deleting the listed call recordings of the recordings page. No widgets: the
// page hands in the listing's dataset (QU2), the dialogs and the count and total texts.
//
// Protecting and "清空列出记录" run under a catch-all that ends them without a message; "删除记录"
// shows its error. What was done before an error stays done. A question is modal and timers keep
// running while it is open, so continuous play may move the dataset's current row meanwhile: the
// row a question is about is remembered before it and found again after it, and a protected row is
// never deleted.

#include <QString>

namespace vodrel {

class Dialogs;
class ListingTotals;

namespace db {
class DataSet;
}  // namespace db

class RecordingActions {
public:
    RecordingActions(db::DataSet& set, Dialogs& dialogs, ListingTotals& totals);

    // "保护记录": asks, then sets 保护标志 to "保护" or clears it.
    void ToggleProtection();
    // "删除记录": the current row and its file, after its question; refuses a protected row.
    void DeleteCurrent();
    // "清空列出记录": every listed row that is not protected, with its file. Between groups of
    // rows timers run; the actions do nothing meanwhile.
    void DeleteListed();
    // "清空列出记录" is running.
    bool Busy() const { return busy_; }
    // Ends a running "清空列出记录" after the row it is at (the program is asked to end): the
    // rows removed so far are committed with their files, the others stay.
    void Stop() { stopping_ = busy_; }

private:
    // The row an action works on, as it was when the button was pressed.
    struct RowMark {
        int row = -1;
        bool eof = false;
        QString time;
        QString file;
    };
    RowMark Mark() const;
    // Makes the marked row current again; false when the listing no longer holds it there.
    bool Return(const RowMark& mark);
    bool Ask(const QString& question);

    db::DataSet& set_;
    Dialogs& dialogs_;
    ListingTotals& totals_;
    bool busy_ = false;
    bool stopping_ = false;
};

// The one text that marks a protected row.
bool IsProtected(const QString& flag);

}  // namespace vodrel
