#pragma once
// The caller pop-up window "新来电": the latest caller event (DataSource9) and the caller's
// phone-book contact (DataSource11), editable, with a post-only navigator and "退出". It stays
// on top, is shown modeless and is hidden, never destroyed, when closed.

#include <QWidget>
#include <memory>

#include "line/linecontext.h"

namespace Ui {
class TForm2;
}

namespace vodrel {

class Database;
class Dialogs;

class TForm2 : public QWidget, public CallerPopup {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Binds the fields to the main window's data sources. Errors of the navigator's actions
    // that are not the silent abort are shown through `dialogs`.
    void Bind(Database& db, Dialogs& dialogs);

    // Visible, in front and active, also when it is already showing.
    void ShowPopup() override;

    // "退出": closes the window, which hides it.
    void bsSkinSpeedButton17Click();

private:
    void CentreOnScreen();

    std::unique_ptr<Ui::TForm2> ui_;
    Dialogs* dialogs_ = nullptr;
    bool placed_ = false;
};

}  // namespace vodrel
