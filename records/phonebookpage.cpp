/*
 * Builds the phone book page and wires its contacts grid and navigator to the shared DataSource7,
 * and its read-only calls grid to DataSource8. Criteria reads the check boxes, line edits and date
 * edits into PhoneBookCriteria for the free SearchPhoneBook. The search button, the popup item
 * that lists a contact's calls and a left double click on the contacts grid each run their work
 * inside RunHandler with dialogs_. SetDataShown switches both data sources on or off together.
 */
#include "records/phonebookpage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "core/database.h"
#include "core/schema.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/modal.h"
#include "records/trlephone.h"
#include "ui_phonebookpage.h"

namespace vodrel {

namespace {

// A cell editor offering a few texts while still taking any other typed text.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject* parent)
        : QStyledItemDelegate(parent), items_(std::move(items)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // The box is editable, so any typed text is kept; the listed texts are only offered.
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(items_);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // setCurrentText shows the cell's value even when it is not one of the offered items.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // Whatever text the box holds, typed or picked, is written; the model decides whether to
        // take it.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList items_;
};

// The grid shows its columns in this order, and the index of kCreated picks the column that gets
// the date pick list.
const QStringList kContactColumns{schema::guest::kPhone,   schema::guest::kName,
                                  schema::guest::kCompany, schema::guest::kTitle,
                                  schema::guest::kAddress, schema::guest::kPostcode,
                                  schema::guest::kEmail,   schema::guest::kWebsite,
                                  schema::guest::kCreated, schema::guest::kNote};

}  // namespace

PhoneBookPage::PhoneBookPage(Database& db, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PhoneBookPage>()), db_(db), dialogs_(dialogs) {
    ui_->setupUi(this);
    // One handler is shared by the grid's and the navigator's failure signals.
    const auto showError = [this](const QString& message) { dialogs_.ShowException(message); };

    DBGrid* contacts = ui_->bsSkinDBGrid2;
    contacts->SetColumns(kContactColumns);
    contacts->SetDataSource(&db_.DataSource7);
    // The delegate is parented to the grid, so the grid deletes it.
    contacts->setItemDelegateForColumn(
        int(kContactColumns.indexOf(schema::guest::kCreated)),
        new PickListDelegate(
            {QStringLiteral("05-01-01"), QStringLiteral("06-01-01"), QStringLiteral("07-01-01"),
             QStringLiteral("08-01-01"), QStringLiteral("09-01-01")},
            contacts));
    connect(contacts, &DBGrid::ActionFailed, this, showError);
    // Any double click in the grid opens the record window, also on an empty grid; it opens
    // no cell editor, which would wait behind the window on a row the window may leave.
    contacts->viewport()->installEventFilter(this);

    DBGrid* calls = ui_->bsSkinDBGrid4;
    calls->SetColumns(schema::kTelephoneShown);
    calls->SetReadOnly(true);
    calls->SetDataSource(&db_.DataSource8);
    FitColumnsToEachListing(calls);

    DBNavigator* navigator = ui_->bsSkinDBNavigator4;
    navigator->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast | nbInsert | nbDelete |
                                 nbEdit | nbPost | nbCancel);
    navigator->SetDataSource(&db_.DataSource7);
    // Deleting a row asks first through dialogs_ with this question.
    navigator->SetConfirmDelete(&dialogs_, QStringLiteral("删除此记录吗?"));
    connect(navigator, &DBNavigator::ActionFailed, this, showError);

    // The menu is parented to the page and is deleted with it.
    bsSkinPopupMenu3 = new QMenu(this);
    bsSkinPopupMenu3->setObjectName(QStringLiteral("bsSkinPopupMenu3"));
    QAction* listCalls = bsSkinPopupMenu3->addAction(QStringLiteral("查看电话记录"));
    listCalls->setObjectName(QStringLiteral("MenuItem1"));
    connect(listCalls, &QAction::triggered, this, &PhoneBookPage::MenuItem1Click);
    connect(contacts, &QWidget::customContextMenuRequested, this, [this, contacts](QPoint at) {
        // Item views report this position in viewport coordinates, so it is mapped from the
        // viewport; the signal fires only when the grid's policy is Qt::CustomContextMenu.
        bsSkinPopupMenu3->popup(contacts->viewport()->mapToGlobal(at));
    });

    connect(ui_->bsSkinSpeedButton14, &QPushButton::clicked, this,
            &PhoneBookPage::bsSkinSpeedButton14Click);
}

PhoneBookPage::~PhoneBookPage() = default;

void PhoneBookPage::SetSearchDates(const QDate& day) {
    // Both ends are set to the same day, so the range covers just that day until the user changes
    // it.
    ui_->bsSkinDateEdit3->setDate(day);
    ui_->bsSkinDateEdit4->setDate(day);
}

void PhoneBookPage::ClearSearch(const QDate& today) {
    // Unticking the boxes is what drops the criteria; the texts are cleared so no old value comes
    // back when a box is ticked again.
    for (QCheckBox* box : {ui_->bsSkinCheckRadioBox7, ui_->bsSkinCheckRadioBox9,
                           ui_->bsSkinCheckRadioBox6, ui_->bsSkinCheckRadioBox11})
        box->setChecked(false);
    for (QLineEdit* edit : {ui_->bsSkinEdit6, ui_->bsSkinEdit8, ui_->bsSkinEdit16})
        edit->clear();
    SetSearchDates(today);
}

PhoneBookCriteria PhoneBookPage::Criteria() const {
    PhoneBookCriteria c;
    c.byNumber = ui_->bsSkinCheckRadioBox7->isChecked();
    c.number = ui_->bsSkinEdit6->text();
    c.byName = ui_->bsSkinCheckRadioBox9->isChecked();
    c.name = ui_->bsSkinEdit8->text();
    c.byNote = ui_->bsSkinCheckRadioBox6->isChecked();
    c.note = ui_->bsSkinEdit16->text();
    c.byCreated = ui_->bsSkinCheckRadioBox11->isChecked();
    c.createdFrom = ui_->bsSkinDateEdit3->date();
    c.createdTo = ui_->bsSkinDateEdit4->date();
    return c;
}

void PhoneBookPage::SetDataShown(bool shown) {
    db_.DataSource7.SetEnabled(shown);
    db_.DataSource8.SetEnabled(shown);
}

void PhoneBookPage::bsSkinSpeedButton14Click() {
    RunHandler(dialogs_, [this] { SearchPhoneBook(); });
}

void PhoneBookPage::SearchPhoneBook() {
    // The vodrel:: qualifier is needed because this member of the same name would otherwise hide
    // the free function.
    vodrel::SearchPhoneBook(db_, Criteria());
}

void PhoneBookPage::MenuItem1Click() {
    RunHandler(dialogs_, [this] { ListContactCalls(db_); });
}

bool PhoneBookPage::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button double click on the contacts viewport is taken; every other event goes on
    // to the base filter.
    if (watched == ui_->bsSkinDBGrid2->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        bsSkinDBGrid2DblClick();
        // Returning true consumes the event, so the grid's own double-click handling never runs.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PhoneBookPage::bsSkinDBGrid2DblClick() {
    RunHandler(dialogs_, [this] {
        // With no record window set, a double click does nothing.
        if (recordWindow_ != nullptr)
            ExecOverOwner(*recordWindow_);
    });
}

}  // namespace vodrel
