#pragma once
// Data-aware controls bound to a db::DataSource: they show the current row of its dataset,
// and typing into them puts the dataset into edit state and sets the field. A switched-off
// data source shows nothing.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

#include "platform/dataset.h"

class QToolButton;

namespace vodrel {

class Dialogs;

// Keeps one control in step with one field of a data source: shows the current row's value
// when the data changes and stores what the user types.
class FieldLink : public QObject {
    Q_OBJECT
public:
    // `current` reads the control's text, `show` puts a text into it.
    FieldLink(QWidget* control, std::function<QString()> current,
              std::function<void(const QString&)> show);
    void SetDataSource(db::DataSource* source);
    void SetDataField(const QString& field);
    db::DataSource* Source() const { return source_; }
    const QString& Field() const { return field_; }
    // The user changed the text of a control that is not read-only to `text`.
    void Store(const QString& text);
    void ShowValue();

private:
    QPointer<db::DataSource> source_;
    QString field_;
    bool showing_ = false;
    std::function<QString()> current_;
    std::function<void(const QString&)> show_;
};

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void SetDataSource(db::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const QString& field) { link_.SetDataField(field); }
    db::DataSource* DataSource() const { return link_.Source(); }
    const QString& DataField() const { return link_.Field(); }

private:
    FieldLink link_;
};

class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void SetDataSource(db::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const QString& field) { link_.SetDataField(field); }
    db::DataSource* DataSource() const { return link_.Source(); }
    const QString& DataField() const { return link_.Field(); }

private:
    FieldLink link_;
};

// The navigator's buttons, as a bit set.
enum NavButton : int {
    nbFirst = 1 << 0,
    nbPrior = 1 << 1,
    nbNext = 1 << 2,
    nbLast = 1 << 3,
    nbInsert = 1 << 4,
    nbDelete = 1 << 5,
    nbEdit = 1 << 6,
    nbPost = 1 << 7,
    nbCancel = 1 << 8,
    nbRefresh = 1 << 9,
    nbAll = (1 << 10) - 1,
};

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void SetDataSource(db::DataSource* source);
    db::DataSource* DataSource() const { return source_; }
    // Which buttons are shown.
    void SetVisibleButtons(int buttons);
    int VisibleButtons() const { return visible_; }
    // With `dialogs` set, Delete asks "删除记录吗?"-style confirmation through it first.
    void SetConfirmDelete(Dialogs* dialogs, const QString& question);
    // Presses a button as a click would (errors reach the handler guard of the caller).
    void Press(NavButton button);
    QToolButton* Button(NavButton button) const;

signals:
    // An error escaped a button's action; the window shows it.
    void ActionFailed(const QString& message);

private:
    void UpdateButtons();
    QPointer<db::DataSource> source_;
    int visible_ = nbAll;
    Dialogs* confirm_ = nullptr;
    QString question_;
    QHash<int, QToolButton*> buttons_;
};

// A grid over a dataset: a model reading rows through the dataset's block cache, columns by
// field name.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    void SetDataSource(db::DataSource* source);
    db::DataSource* DataSource() const { return source_; }
    // Field names shown, in order; empty: every field of the dataset.
    void SetColumns(const QStringList& fields);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    // The column of `field` gives `mask` whatever the value, an empty one included, in every
    // role a view or an accessibility client reads, and no tool tip of its own (the grid's
    // shows); what the dataset holds never leaves it.
    void SetMaskedField(const QString& field, const QString& mask);
    using QTableView::edit;

signals:
    // Typing into a cell or moving to another row failed (the silent abort is not reported);
    // the window shows it.
    void ActionFailed(const QString& message);

protected:
    // Opening a cell's editor puts the row into edit state, as typing into a data-aware edit
    // does, so the navigator offers Post and Cancel while the cell is being typed in.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void SyncModel();
    void FollowCurrent();
    // Lets go of the accessibility interfaces Qt keeps for the grid's cells.
    void ForgetAccessibleCells();
    QPointer<db::DataSource> source_;
    QStringList columns_;
    bool readOnly_ = false;
    bool following_ = false;  // the grid is moving to the dataset's row, not the other way
    class Model;
    Model* model_ = nullptr;
};

// Sizes the grid's columns to their contents each time it takes in a new listing, so a column
// shows its whole texts (a time text, say).
void FitColumnsToEachListing(DBGrid* grid);

}  // namespace vodrel
