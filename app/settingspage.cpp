#include "app/settingspage.h"

#include "app/appcore.h"
#include "ui_settingspage.h"

namespace vodrel {

SettingsPage::SettingsPage(AppCore& core, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SettingsPage>()) {
    (void)core;
    ui_->setupUi(this);
}

SettingsPage::~SettingsPage() = default;

}  // namespace vodrel
