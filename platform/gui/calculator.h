#pragma once
// A small modal calculator: digits, a decimal point, the four operations, equals and clear,
// by mouse or keyboard. Operations run from left to right as they are entered.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vodrel {

class Calculator : public QDialog {
    Q_OBJECT
public:
    explicit Calculator(QWidget* parent = nullptr);

    // Starts from 0, shows the calculator modally and returns the value shown when it closed
    // (0 after an error).
    double Execute();

    // The value shown now, and the display's text.
    double Value() const;
    QString DisplayText() const;

    void Clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Op : char { None = 0, Add = '+', Sub = '-', Mul = '*', Div = '/' };

    void Digit(int digit);
    void Point();
    void Operation(Op op);
    void Equals();
    // Applies the pending operation to the accumulator and the entry; false after an error.
    bool Apply();
    void ShowEntry();
    void ShowError(const QString& text);

    QLineEdit* display_ = nullptr;
    double accumulator_ = 0;
    Op pending_ = None;
    QString entry_ = QStringLiteral("0");
    bool newEntry_ = true;  // the next digit starts a new number
    bool error_ = false;
};

}  // namespace vodrel
