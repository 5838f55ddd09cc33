#pragma once
// The phone-book record window "电话资料": one contact of the last phone-book search at a
// time, every field and the navigator bound to DataSource7, so it always shows the current row
// of QU3.

#include <QDialog>
#include <memory>

namespace Ui {
class TForm7;
}

namespace vodrel {

class Database;
class Dialogs;

class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    // Binds the fields and the navigator to DataSource7. The navigator asks through `dialogs`
    // before it deletes, and errors of its actions other than the silent abort are shown there.
    void Bind(Database& db, Dialogs& dialogs);

    // "退出": closes the window, which ends its modal showing; a pending change stays pending.
    void bsSkinSpeedButton17Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm7> ui_;
    Dialogs* dialogs_ = nullptr;
};

}  // namespace vodrel
