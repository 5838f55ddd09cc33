#include "app/settingspage.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/appcore.h"
#include "app/folderpicker.h"
#include "core/schema.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/password.h"
#include "ui_settingspage.h"

namespace vodrel {

namespace {

const QString& kUsersTable = schema::kUsername;
const QString& kPasswordColumn = schema::username::kPassword;
const QStringList kUserColumns = {schema::username::kUser, kPasswordColumn,
                                  schema::username::kManage, schema::username::kQuery};
const QString kPasswordMask = QStringLiteral("******");

// The save's refusal of a field whose text the settings file cannot hold.
QString UnstorableText(const QString& label) {
    return QStringLiteral("“%1”中有设置文件无法保存的字符，请重新输入！").arg(label);
}

// The password column of the users grid. The table holds only the salted hash: the cell shows
// the grid's fixed mask, never the hash; its editor starts empty and shows stars; what is
// typed there is hashed before it reaches the row, so no clear password is ever pending or
// posted. An editor closed without typing leaves the hash as it was.
class PasswordDelegate : public QStyledItemDelegate {
public:
    PasswordDelegate(Dialogs& dialogs, QObject* parent)
        : QStyledItemDelegate(parent), dialogs_(dialogs) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new QLineEdit(parent);
        editor->setEchoMode(QLineEdit::Password);
        editor->setAccessibleName(kPasswordColumn);
        return editor;
    }
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr || !line->isModified())
            return;
        RunHandler(dialogs_, [&] { model->setData(index, HashPassword(line->text())); });
    }

private:
    Dialogs& dialogs_;
};

// A cell still being typed in holds a change typed into the grid: it goes into the row as
// leaving the cell would put it there, so that the post that follows stores it.
void CommitOpenEditor(QAbstractItemView& view) {
    const QModelIndex index = view.currentIndex();
    QWidget* editor = index.isValid() ? view.indexWidget(index) : nullptr;
    if (editor == nullptr)
        return;
    QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

}  // namespace

SettingsPage::SettingsPage(AppCore& core, QWidget* parent)
    : QWidget(parent), core_(core), ui_(std::make_unique<Ui::SettingsPage>()) {
    ui_->setupUi(this);
    Dialogs& dialogs = core_.GetDialogs();

    for (QLineEdit* field : {ui_->bsSkinEdit7, ui_->bsSkinEdit9, ui_->bsSkinEdit10,
                             ui_->bsSkinEdit11, ui_->bsSkinEdit12, ui_->bsSkinEdit13}) {
        field->installEventFilter(this);
        // Characters composed by an input method would pass by the key filter.
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    connect(ui_->bsSkinCheckRadioBox8, &QCheckBox::toggled, this,
            &SettingsPage::bsSkinCheckRadioBox8Click);
    connect(ui_->bsSkinCheckRadioBox10, &QCheckBox::toggled, this,
            &SettingsPage::bsSkinCheckRadioBox10Click);

    QAction* browse = ui_->bsSkinDirectoryEdit1->addAction(
        style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("bsSkinDirectoryEdit1Button"));
    // The icon-only button is named after its field, for screen readers too.
    browse->setText(ui_->bsSkinButtonLabel24->text());
    browse->setToolTip(ui_->bsSkinButtonLabel24->text());
    connect(browse, &QAction::triggered, this, &SettingsPage::bsSkinDirectoryEdit1ButtonClick);

    ui_->bsSkinSpeedButton15->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(ui_->bsSkinSpeedButton15, &QToolButton::clicked, this,
            &SettingsPage::bsSkinSpeedButton15Click);

    // Users.
    ui_->bsSkinDBGrid3->SetColumns(kUserColumns);
    // The hash goes to the login's verifier only: the grid, its tool tips and screen readers
    // see the mask.
    ui_->bsSkinDBGrid3->SetMaskedField(kPasswordColumn, kPasswordMask);
    ui_->bsSkinDBGrid3->setItemDelegateForColumn(int(kUserColumns.indexOf(kPasswordColumn)),
                                                 new PasswordDelegate(dialogs, this));
    ui_->bsSkinDBGrid3->SetDataSource(&core_.db.DataSource5);
    ui_->bsSkinDBNavigator5->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast | nbInsert |
                                               nbDelete | nbEdit | nbPost);
    ui_->bsSkinDBNavigator5->SetConfirmDelete(&dialogs, QStringLiteral("删除此记录吗?"));
    ui_->bsSkinDBNavigator5->SetDataSource(&core_.db.DataSource5);
    Dialogs* shown = &dialogs;
    const auto showFailure = [shown](const QString& message) { shown->ShowException(message); };
    connect(ui_->bsSkinDBGrid3, &DBGrid::ActionFailed, this, showFailure);
    connect(ui_->bsSkinDBNavigator5, &DBNavigator::ActionFailed, this, showFailure);
    ShowUsersTableColumns();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::SetUsersVisible(bool visible) {
    ui_->bsSkinDBGrid3->setVisible(visible);
    ui_->bsSkinDBNavigator5->setVisible(visible);
    usersVisible_ = visible;
    ShowUsers();
}

void SettingsPage::SetDataShown(bool shown) {
    dataShown_ = shown;
    // Each showing of the page reads the settings file afresh.
    if (!shown)
        ShowForm(SettingsForm{});
    ShowUsers();
}

void SettingsPage::ShowUsers() {
    // A hidden grid is still read by screen readers: its rows leave it with its data source.
    core_.db.DataSource5.SetEnabled(dataShown_ && usersVisible_);
}

SettingsForm SettingsPage::Form() const {
    SettingsForm form;
    form.disconnect = ui_->bsSkinCheckRadioBox18->isChecked();
    form.cidalarm = ui_->bsSkinCheckRadioBox19->isChecked();
    form.autodel = ui_->bsSkinCheckRadioBox8->isChecked();
    form.runmin = ui_->bsSkinCheckRadioBox24->isChecked();
    form.quitpass = ui_->bsSkinCheckRadioBox25->isChecked();
    form.autosave = ui_->bsSkinCheckRadioBox10->isChecked();
    form.delstart = ui_->bsSkinEdit9->text();
    form.delstop = ui_->bsSkinEdit7->text();
    form.savestart = ui_->bsSkinEdit11->text();
    form.savestop = ui_->bsSkinEdit10->text();
    form.savedisk = ui_->bsSkinDirectoryEdit1->text();
    form.minvoc = ui_->bsSkinEdit13->text();
    form.maxvoc = ui_->bsSkinEdit12->text();
    form.prgtitle = ui_->bsSkinEdit14->text();
    form.website = ui_->bsSkinEdit15->text();
    return form;
}

void SettingsPage::ShowForm(const SettingsForm& form) {
    ui_->bsSkinCheckRadioBox18->setChecked(form.disconnect);
    ui_->bsSkinCheckRadioBox19->setChecked(form.cidalarm);
    ui_->bsSkinCheckRadioBox8->setChecked(form.autodel);
    ui_->bsSkinCheckRadioBox24->setChecked(form.runmin);
    ui_->bsSkinCheckRadioBox25->setChecked(form.quitpass);
    ui_->bsSkinCheckRadioBox10->setChecked(form.autosave);
    ui_->bsSkinEdit9->setText(form.delstart);
    ui_->bsSkinEdit7->setText(form.delstop);
    ui_->bsSkinEdit11->setText(form.savestart);
    ui_->bsSkinEdit10->setText(form.savestop);
    ui_->bsSkinDirectoryEdit1->setText(form.savedisk);
    ui_->bsSkinEdit13->setText(form.minvoc);
    ui_->bsSkinEdit12->setText(form.maxvoc);
    ui_->bsSkinEdit14->setText(form.prgtitle);
    ui_->bsSkinEdit15->setText(form.website);
    // setChecked reports only a change of state.
    bsSkinCheckRadioBox8Click();
    bsSkinCheckRadioBox10Click();
}

void SettingsPage::bsSkinTabSheet4Show() {
    RunHandler(core_.GetDialogs(), [this] {
        ShowForm(ReadSettingsForm(IniFile(SettingsWritePath(core_.ProgramDir()))));
        // Reopening drops a users-grid change that was neither posted nor saved.
        db::DataSet& users = core_.db.ADOTable4;
        users.Close();
        users.SetTableName(kUsersTable);
        users.Open();
        ShowUsersTableColumns();
    });
}

void SettingsPage::bsSkinSpeedButton15Click() {
    RunHandler(core_.GetDialogs(), [this] {
        Dialogs& dialogs = core_.GetDialogs();
        if (dialogs.MessageDlg(QStringLiteral("保存确认?"), MsgType::Information,
                               mbOK | mbCancel) == mrCancel)
            return;
        const SettingsForm form = Form();
        if (!NumericFieldsValid(form)) {
            dialogs.MessageDlg(QStringLiteral("输入错误，请重新输入！"), MsgType::Information,
                               mbOK);
            return;
        }
        // Nothing is written while one text would be stored other than it stands.
        if (const QString key = FirstUnstorableKey(form); !key.isEmpty()) {
            dialogs.MessageDlg(UnstorableText(FieldLabel(key)), MsgType::Information, mbOK);
            return;
        }
        IniFile file(SettingsWritePath(core_.ProgramDir()));
        WriteSettingsForm(form, core_.settings, [&file](const QString& key, const QString& text) {
            file.WriteString(kSettingsSection, key, text);
        });
        // Stores a change typed into the users grid; without one, the current row again.
        CommitOpenEditor(*ui_->bsSkinDBGrid3);
        core_.db.ADOTable4.Edit();
        core_.db.ADOTable4.Post();
    });
}

QString SettingsPage::FieldLabel(const QString& key) const {
    const std::pair<const char*, QLabel*> labels[] = {
        {"minvoc", ui_->bsSkinButtonLabel16},    {"maxvoc", ui_->bsSkinButtonLabel17},
        {"delstart", ui_->bsSkinButtonLabel22},  {"delstop", ui_->bsSkinButtonLabel20},
        {"savestart", ui_->bsSkinButtonLabel29}, {"savestop", ui_->bsSkinButtonLabel30},
        {"savedisk", ui_->bsSkinButtonLabel24},  {"prgtitle", ui_->bsSkinButtonLabel26},
        {"website", ui_->bsSkinButtonLabel27},
    };
    for (const auto& [name, label] : labels) {
        if (key == QLatin1String(name))
            return label->text().trimmed();
    }
    return key;
}

void SettingsPage::bsSkinCheckRadioBox8Click() {
    const bool on = ui_->bsSkinCheckRadioBox8->isChecked();
    ui_->bsSkinEdit9->setEnabled(on);
    ui_->bsSkinEdit7->setEnabled(on);
}

void SettingsPage::bsSkinCheckRadioBox10Click() {
    const bool on = ui_->bsSkinCheckRadioBox10->isChecked();
    ui_->bsSkinEdit11->setEnabled(on);
    ui_->bsSkinEdit10->setEnabled(on);
    ui_->bsSkinDirectoryEdit1->setEnabled(on);
}

void SettingsPage::bsSkinDirectoryEdit1ButtonClick() {
    if (picker_ == nullptr)
        return;
    RunHandler(core_.GetDialogs(), [this] {
        const QString folder = picker_->PickFolder(this, ui_->bsSkinDirectoryEdit1->text());
        if (!folder.isEmpty())
            ui_->bsSkinDirectoryEdit1->setText(folder);
    });
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys that type no character (arrows, Delete, Tab) are not filtered.
    if (key->text().isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
        key->key() == Qt::Key_Backtab)
        return false;
    for (const QChar c : key->text()) {
        if (!NumericKeyPasses(c))
            return true;
    }
    return false;
}

void SettingsPage::ShowUsersTableColumns() {
    ui_->bsSkinDBGrid3->setColumnWidth(0, 58);
}

}  // namespace vodrel
