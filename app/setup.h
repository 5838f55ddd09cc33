#pragma once
// The login dialog "登录": the user name and password fields and the buttons 确认 and 取消.

#include <QDialog>

namespace Ui {
class TFormSetup;
}

namespace vodrel {

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetup(QWidget* parent = nullptr);
    ~TFormSetup() override;

private:
    Ui::TFormSetup* ui;
};

}  // namespace vodrel
