#pragma once
// The settings page "参数设置": the settings file's keys and the users. What the page shows and
// saves is SettingsForm (app/settingsform.h); this class binds it to the widgets.

#include <QWidget>
#include <memory>

#include "app/settingsform.h"

namespace Ui {
class SettingsPage;
}

namespace vodrel {

class AppCore;
class FolderPicker;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(AppCore& core, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The picker behind the backup-folder field's button; without one the button does nothing.
    void SetFolderPicker(FolderPicker* picker) { picker_ = picker; }
    // The users grid and its navigator, shown for the manage right only. Hidden, they have no
    // row, for screen readers too.
    void SetUsersVisible(bool visible);
    // Whether the page's data reaches its controls: off, the users grid and its navigator
    // have no row and the settings fields are empty, for screen readers too.
    void SetDataShown(bool shown);

    // Handlers.
    // The page became the current page: the controls from the settings file, the users table
    // opened afresh.
    void bsSkinTabSheet4Show();
    // "保存改变".
    void bsSkinSpeedButton15Click();
    // The deletion fields follow "允许自动删除", the backup fields "允许自动备份".
    void bsSkinCheckRadioBox8Click();
    void bsSkinCheckRadioBox10Click();
    // The backup-folder field's button.
    void bsSkinDirectoryEdit1ButtonClick();

    // The controls as values, and back.
    SettingsForm Form() const;
    void ShowForm(const SettingsForm& form);

protected:
    // The key filter of the six numeric fields.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowUsersTableColumns();
    // The users' rows reach the grid and its navigator while the page's data is shown and
    // the grid is not hidden.
    void ShowUsers();
    // The caption of the field of `key`, as its label shows it.
    QString FieldLabel(const QString& key) const;

    AppCore& core_;
    FolderPicker* picker_ = nullptr;
    bool dataShown_ = true;
    bool usersVisible_ = true;
    std::unique_ptr<Ui::SettingsPage> ui_;
};

}  // namespace vodrel
