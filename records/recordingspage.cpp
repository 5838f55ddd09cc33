#include "records/recordingspage.h"

#include "core/database.h"
#include "platform/dialogs.h"
#include "ui_recordingspage.h"

namespace vodrel {

RecordingsPage::RecordingsPage(Database& db, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::RecordingsPage>()) {
    (void)db;
    (void)dialogs;
    ui_->setupUi(this);
}

RecordingsPage::~RecordingsPage() = default;

void RecordingsPage::SetEditingAllowed(bool allowed) {
    editingAllowed_ = allowed;
}

}  // namespace vodrel
