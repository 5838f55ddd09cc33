#include "records/phonebookpage.h"

#include "core/database.h"
#include "platform/dialogs.h"
#include "ui_phonebookpage.h"

namespace vodrel {

PhoneBookPage::PhoneBookPage(Database& db, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PhoneBookPage>()) {
    (void)db;
    (void)dialogs;
    ui_->setupUi(this);
}

PhoneBookPage::~PhoneBookPage() = default;

}  // namespace vodrel
