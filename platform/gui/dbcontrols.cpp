#include "platform/gui/dbcontrols.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <exception>
#include <optional>

#include "platform/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

namespace vodrel {

namespace {

// The dataset a control may show, or nothing while the source is off or the set is closed.
db::DataSet* LiveSet(const db::DataSource* source) {
    if (source == nullptr || !source->Enabled())
        return nullptr;
    db::DataSet* set = source->Set();
    if (set == nullptr || !set->Active())
        return nullptr;
    return set;
}

bool Editing(const db::DataSet* set) {
    return set->State() == db::DataSetState::Edit || set->State() == db::DataSetState::Insert;
}

// The text a field control shows: the current row's value, or nothing without a row.
QString FieldText(const db::DataSource* source, const QString& field) {
    db::DataSet* set = LiveSet(source);
    if (set == nullptr || field.isEmpty() || !set->HasField(field))
        return {};
    if (!Editing(set) && set->RecNo() < 0)
        return {};
    return set->AsString(field);
}

// Runs a control's action inside Qt's event handling, where no error may escape: the message
// of the error that ended it, or nothing when it succeeded or ended in the silent abort.
template <typename Action>
std::optional<QString> Failure(Action action) {
    try {
        action();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// A user's typing into a field control: the dataset goes into edit state (from browse; on an
// empty dataset that starts a new row) and the field takes the text. Where that cannot be
// done nothing is stored, and the control shows the stored value again.
void StoreTypedText(const db::DataSource* source, const QString& field, const QString& text) {
    db::DataSet* set = LiveSet(source);
    if (set == nullptr || field.isEmpty() || !set->HasField(field) || !set->CanModify())
        return;
    const auto error = Failure([&] {
        if (set->State() == db::DataSetState::Browse)
            set->Edit();
        if (Editing(set))
            set->SetValue(field, text);
    });
    if (error)
        qWarning("%s", qUtf8Printable(*error));
}

// Points `held` at `source`, cutting the old source's signals to `receiver`; false when it
// points there already.
bool Retarget(QPointer<db::DataSource>& held, db::DataSource* source, QObject* receiver) {
    if (held == source)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, receiver, nullptr);
    held = source;
    return true;
}

// Has `update` run whenever the data or the state of `source` changes, and once more after
// the source is gone.
template <typename Receiver>
void FollowSource(db::DataSource* source, Receiver* receiver, void (Receiver::*update)()) {
    if (source == nullptr)
        return;
    QObject::connect(source, &db::DataSource::DataChanged, receiver, update);
    QObject::connect(source, &db::DataSource::StateChanged, receiver, update);
    QObject::connect(source, &QObject::destroyed, receiver, update, Qt::QueuedConnection);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FieldLink, DBEdit, DBMemo

FieldLink::FieldLink(QWidget* control, std::function<QString()> current,
                     std::function<void(const QString&)> show)
    : QObject(control), current_(std::move(current)), show_(std::move(show)) {}

void FieldLink::SetDataSource(db::DataSource* source) {
    if (!Retarget(source_, source, this))
        return;
    FollowSource(source_, this, &FieldLink::ShowValue);
    ShowValue();
}

void FieldLink::SetDataField(const QString& field) {
    field_ = field;
    ShowValue();
}

void FieldLink::Store(const QString& text) {
    if (showing_)
        return;
    showing_ = true;  // the dataset's change signals must not overwrite what is typed
    StoreTypedText(source_, field_, text);
    showing_ = false;
    ShowValue();  // what was stored, or the old value when the dataset refused
}

void FieldLink::ShowValue() {
    if (showing_)
        return;
    QString text;
    try {
        text = FieldText(source_, field_);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    if (text == current_())
        return;  // keeps the cursor where the user left it
    showing_ = true;
    show_(text);
    showing_ = false;
}

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent),
      link_(
          this, [this] { return text(); },
          [this](const QString& value) {
              setText(value);
              setCursorPosition(0);
          }) {
    // Every change the link did not make itself is the user's, typed or set from outside (a
    // screen reader's value, say), and is stored.
    // A read-only edit shows the stored value again.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (isReadOnly())
            link_.ShowValue();
        else
            link_.Store(text);
    });
}

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      link_(
          this, [this] { return toPlainText(); },
          [this](const QString& value) { setPlainText(value); }) {
    // setPlainText signals textChanged too; the link takes no text while it shows one.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!isReadOnly())
            link_.Store(toPlainText());
    });
}

// ---------------------------------------------------------------------------------------------
// DBNavigator

namespace {

struct NavButtonInfo {
    NavButton button;
    const char* objectName;
    const char* glyph;
    const char* hint;
};

// In the order the buttons stand, left to right.
const NavButtonInfo kNavButtons[] = {
    {nbFirst, "nbFirst", "|◀", "第一条"}, {nbPrior, "nbPrior", "◀", "上一条"},
    {nbNext, "nbNext", "▶", "下一条"},    {nbLast, "nbLast", "▶|", "最后一条"},
    {nbInsert, "nbInsert", "+", "增加"},  {nbDelete, "nbDelete", "−", "删除"},
    {nbEdit, "nbEdit", "▲", "编辑"},      {nbPost, "nbPost", "✔", "保存"},
    {nbCancel, "nbCancel", "✖", "取消"},  {nbRefresh, "nbRefresh", "↻", "刷新"},
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const auto& info : kNavButtons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(info.objectName));
        button->setText(QString::fromUtf8(info.glyph));
        button->setToolTip(QString::fromUtf8(info.hint));
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::ClickFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        layout->addWidget(button);
        buttons_.insert(info.button, button);
        const NavButton which = info.button;
        connect(button, &QToolButton::clicked, this, [this, which, button] {
            // The button takes the focus first, so a grid cell still being typed in commits
            // its text to the row before the button acts on it.
            button->setFocus(Qt::MouseFocusReason);
            // An error goes to the window to show.
            if (const auto error = Failure([&] { Press(which); }))
                emit ActionFailed(*error);
            UpdateButtons();
        });
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    UpdateButtons();
}

void DBNavigator::SetDataSource(db::DataSource* source) {
    if (!Retarget(source_, source, this))
        return;
    FollowSource(source_, this, &DBNavigator::UpdateButtons);
    UpdateButtons();
}

void DBNavigator::SetVisibleButtons(int buttons) {
    visible_ = buttons & nbAll;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        it.value()->setVisible((visible_ & it.key()) != 0);
}

void DBNavigator::SetConfirmDelete(Dialogs* dialogs, const QString& question) {
    confirm_ = dialogs;
    question_ = question.isEmpty() ? QStringLiteral("删除此记录吗?") : question;
}

QToolButton* DBNavigator::Button(NavButton button) const {
    return buttons_.value(button);
}

void DBNavigator::Press(NavButton button) {
    // Only what a user could click: a shown and enabled button.
    UpdateButtons();
    QToolButton* b = buttons_.value(button);
    if (b == nullptr || !(visible_ & button) || !b->isEnabled())
        return;
    db::DataSet* set = LiveSet(source_);
    if (set == nullptr)
        return;
    switch (button) {
        case nbFirst:
            set->First();
            break;
        case nbPrior:
            set->Prior();
            break;
        case nbNext:
            set->Next();
            break;
        case nbLast:
            set->Last();
            break;
        case nbInsert:
            set->Append();
            break;
        case nbDelete:
            if (confirm_ != nullptr &&
                confirm_->MessageDlg(question_, MsgType::Confirmation, mbOK | mbCancel) != mrOk)
                break;
            set->Delete();
            break;
        case nbEdit:
            set->Edit();
            break;
        case nbPost:
            if (Editing(set))
                set->Post();
            break;
        case nbCancel:
            if (Editing(set))
                set->Cancel();
            break;
        case nbRefresh:
            set->Refresh();
            break;
        default:
            break;
    }
    UpdateButtons();
}

void DBNavigator::UpdateButtons() {
    db::DataSet* set = LiveSet(source_);
    const bool active = set != nullptr;
    const bool editing = active && Editing(set);
    const bool canModify = active && set->CanModify();
    const bool up = active && !set->Bof();
    const bool down = active && !set->Eof();
    const bool empty = !active || set->IsEmpty();
    const QHash<int, bool> enabled = {
        {nbFirst, up},
        {nbPrior, up},
        {nbNext, down},
        {nbLast, down},
        {nbInsert, canModify},
        {nbDelete, canModify && !empty},
        {nbEdit, canModify && !editing},  // on an empty set, Edit starts a new row
        {nbPost, canModify && editing},
        {nbCancel, editing},
        {nbRefresh, active},
    };
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        it.value()->setEnabled(enabled.value(it.key()));
}

// ---------------------------------------------------------------------------------------------
// DBGrid

// The grid's model: the dataset's own, shown only while the source is on.
class DBGrid::Model : public db::DataSetModel {
public:
    using db::DataSetModel::DataSetModel;

    void Mask(const QString& field, const QString& mask) { masks_.insert(field, mask); }

    QVariant data(const QModelIndex& index, int role) const override {
        const auto mask =
            index.isValid() ? masks_.constFind(Columns().value(index.column())) : masks_.cend();
        if (mask == masks_.cend())
            return db::DataSetModel::data(index, role);
        // The same mask for an empty value as for any other, so that no reader learns which
        // rows hold one. No tool tip of its own: the grid's hint shows there as over every
        // other cell.
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
            case Qt::AccessibleTextRole:
            case Qt::AccessibleDescriptionRole:
                return *mask;
            default:
                return {};
        }
    }

private:
    QHash<QString, QString> masks_;
};

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    model_ = new Model(nullptr, this);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    SetReadOnly(false);
    connect(model_, &db::DataSetModel::ActionFailed, this, &DBGrid::ActionFailed);
    // After the model has taken in new rows, the current row is shown again.
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::FollowCurrent);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &DBGrid::FollowCurrent);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &DBGrid::FollowCurrent);
    // The interfaces of the cells an accessibility client has read go before any rows do.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &DBGrid::ForgetAccessibleCells);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // While rows come or go the view moves its current index on its own, in the
                // numbering of before the change, and the dataset has already chosen its row
                // in the numbering of after it: the grid follows the dataset afterwards.
                if (following_ || model_->Changing() || !current.isValid())
                    return;
                db::DataSet* set = LiveSet(source_);
                if (set == nullptr || set->RecNo() == current.row())
                    return;
                // Moving may post a pending row; a refused post keeps the dataset where it
                // was, and the grid goes back there.
                if (const auto error = Failure([&] { set->MoveTo(current.row()); }))
                    emit ActionFailed(*error);
                FollowCurrent();
            });
}

void DBGrid::SetDataSource(db::DataSource* source) {
    if (!Retarget(source_, source, this))
        return;
    if (source_) {
        connect(source_, &db::DataSource::DataChanged, this, [this] {
            SyncModel();
            FollowCurrent();
        });
        connect(source_, &QObject::destroyed, this, &DBGrid::SyncModel, Qt::QueuedConnection);
    }
    SyncModel();
    FollowCurrent();
}

void DBGrid::SetColumns(const QStringList& fields) {
    columns_ = fields;
    model_->SetColumns(fields);
}

void DBGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    model_->SetReadOnly(readOnly);
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void DBGrid::SetMaskedField(const QString& field, const QString& mask) {
    model_->Mask(field, mask);
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!QTableView::edit(index, trigger, event))
        return false;
    db::DataSet* set = LiveSet(source_);
    if (set != nullptr && set->State() == db::DataSetState::Browse && set->CanModify() &&
        set->RecNo() == index.row()) {
        if (const auto error = Failure([&] { set->Edit(); }))
            emit ActionFailed(*error);
    }
    return true;
}

void DBGrid::ForgetAccessibleCells() {
    // Qt keeps the interface of every cell a client has read until the cell goes, each
    // following its row through a persistent index, and at each removal moves every one of
    // them, one by one: after a screen reader has read a long listing, each group of deleted
    // rows would hold the window for seconds. Qt hands the table the change only while a
    // client listens, and cells read in-process cost the same, so the table drops them
    // itself; a listening client hears that the table changed and asks again for the cells
    // it wants.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = grid != nullptr ? grid->tableInterface() : nullptr;
    if (table == nullptr)
        return;
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelReset);
    table->modelChange(&changed);
    QAccessible::updateAccessibility(&changed);
}

void DBGrid::SyncModel() {
    db::DataSet* wanted = source_ && source_->Enabled() ? source_->Set() : nullptr;
    if (model_->Set() != wanted)
        model_->SetDataSet(wanted);
}

void DBGrid::FollowCurrent() {
    db::DataSet* set = LiveSet(source_);
    const int row = set != nullptr ? set->RecNo() : -1;
    following_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else if (currentIndex().row() != row) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = model_->index(row, column);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    following_ = false;
}

void FitColumnsToEachListing(DBGrid* grid) {
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid,
                     [grid] { grid->resizeColumnsToContents(); });
}

}  // namespace vodrel
