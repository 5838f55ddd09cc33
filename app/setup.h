#pragma once
// The login dialog "登录": the user name and password fields and the buttons 确认 and 取消. It
// is also the password prompt of the quit guard. The login itself is Login (app/login.h); the
// dialog works once it is bound to the running system.

#include <QDialog>
#include <memory>

namespace Ui {
class TFormSetup;
}

namespace vodrel {

class AppCore;
class Login;
namespace db {
class DataSet;
}

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetup(QWidget* parent = nullptr);
    ~TFormSetup() override;

    // The login state, the connection its query runs on and the message boxes.
    void Bind(AppCore& core);

    // Handlers.
    void bsSkinSpeedButton2Click();  // 确认
    void bsSkinSpeedButton1Click();  // 取消
    void FormShow();

signals:
    // 确认 found the user: the login state holds the user and the right; the dialog closes
    // after this.
    void LoggedIn();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TFormSetup> ui_;
    AppCore* core_ = nullptr;
    std::unique_ptr<db::DataSet> ADODataSet1;
    std::unique_ptr<Login> login_;
};

}  // namespace vodrel
