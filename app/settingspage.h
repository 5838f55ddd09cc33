#pragma once
// The settings page "参数设置": the settings file's keys and the users.

#include <QWidget>
#include <memory>

namespace Ui {
class SettingsPage;
}

namespace vodrel {

class AppCore;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(AppCore& core, QWidget* parent = nullptr);
    ~SettingsPage() override;

private:
    std::unique_ptr<Ui::SettingsPage> ui_;
};

}  // namespace vodrel
