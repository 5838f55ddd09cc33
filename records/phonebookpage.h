#pragma once
// The phone-book page "电话资料": contacts, a contact's calls, the record window.

#include <QWidget>
#include <memory>

namespace Ui {
class PhoneBookPage;
}

namespace vodrel {

class Database;
class Dialogs;

class PhoneBookPage : public QWidget {
    Q_OBJECT
public:
    explicit PhoneBookPage(Database& db, Dialogs& dialogs, QWidget* parent = nullptr);
    ~PhoneBookPage() override;

private:
    std::unique_ptr<Ui::PhoneBookPage> ui_;
};

}  // namespace vodrel
