// The calculator, driven by keys and buttons as a user would.

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/gui/calculator.h"

using namespace vodrel;

class TestCalculator : public QObject {
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void buttons();
    void divisionByZeroRecovers();
    void executeReturnsValue();
};

void TestCalculator::keys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("value");
    QTest::newRow("sum") << "1+2="
                         << "3" << 3.0;
    QTest::newRow("difference below zero") << "9-12="
                                           << "-3" << -3.0;
    QTest::newRow("product with a decimal") << "12.5*2="
                                            << "25" << 25.0;
    QTest::newRow("quotient") << "7/2="
                              << "3.5" << 3.5;
    // Operations run left to right, without precedence: 2+3 gives 5, then 5*4 gives 20.
    QTest::newRow("left to right") << "2+3*4="
                                   << "20" << 20.0;
    // Pressing an operation key completes the pending one, so * after 2+3 shows 5 before any
    // equals.
    QTest::newRow("running result shown") << "2+3*"
                                          << "5" << 5.0;
    QTest::newRow("entry shown while typing") << "2+34"
                                              << "34" << 34.0;
    QTest::newRow("binary fractions rounded for display") << "0.1+0.2="
                                                          << "0.3" << 0.3;
    // The second point is ignored, so 1..5 reads as 1.5.
    QTest::newRow("one decimal point only") << "1..5"
                                            << "1.5" << 1.5;
    QTest::newRow("leading point") << ".5+1="
                                   << "1.5" << 1.5;
    // The - typed straight after * replaces it, so this computes 8-3=5.
    QTest::newRow("second operation key replaces the first") << "8*-3="
                                                             << "5" << 5.0;
    // A digit typed after = begins a new entry and drops the result 4.
    QTest::newRow("equals again starts anew") << "2+2=5"
                                              << "5" << 5.0;
    // An operation key typed after = carries the result on: 2+2 gives 4, then 4*3 gives 12.
    QTest::newRow("result carried into the next operation") << "2+2=*3="
                                                            << "12" << 12.0;
    QTest::newRow("clear") << "12+3c"
                           << "0" << 0.0;
    QTest::newRow("clear then go on") << "12+3c4+1="
                                      << "5" << 5.0;
    // On division by zero the display shows the message and Value() is 0.
    QTest::newRow("division by zero") << "1/0="
                                      << "除数不能为零" << 0.0;
    QTest::newRow("division by zero in a chain") << "6/0+"
                                                 << "除数不能为零" << 0.0;
    QTest::newRow("zero divided") << "0/5="
                                  << "0" << 0.0;
    QTest::newRow("leading zeros dropped") << "007"
                                           << "7" << 7.0;
    // Seventeen digits are typed and only the first fifteen are kept.
    QTest::newRow("no digits past fifteen") << "12345678901234567"
                                            << "123456789012345" << 123456789012345.0;
}

// Each case types its keys into a fresh calculator, then checks that DisplayText, Value and the
// child line edit named display all agree.
void TestCalculator::keys() {
    QFETCH(QString, typed);
    QFETCH(QString, display);
    QFETCH(double, value);
    Calculator calc;
    QCOMPARE(calc.windowTitle(), QStringLiteral("计算器"));
    QTest::keyClicks(&calc, typed);
    QCOMPARE(calc.DisplayText(), display);
    QCOMPARE(calc.Value(), value);
    QCOMPARE(calc.findChild<QLineEdit*>("display")->text(), display);
}

// The buttons are found by object name. One chain runs through them: 7*6=42, then 42/8=5.25, then
// 5.25-0.25 completed by + gives 5, then 5+1=6.
void TestCalculator::buttons() {
    Calculator calc;
    auto press = [&](const char* name) {
        auto* b = calc.findChild<QPushButton*>(name);
        QVERIFY2(b != nullptr, name);
        QTest::mouseClick(b, Qt::LeftButton);
    };
    press("btn7");
    press("btnMul");
    press("btn6");
    press("btnEquals");
    QCOMPARE(calc.DisplayText(), QStringLiteral("42"));
    press("btnDiv");
    press("btn8");
    press("btnEquals");
    QCOMPARE(calc.DisplayText(), QStringLiteral("5.25"));
    press("btnSub");
    press("btn0");
    press("btnPoint");
    press("btn2");
    press("btn5");
    press("btnAdd");  // completes the subtraction
    QCOMPARE(calc.DisplayText(), QStringLiteral("5"));
    press("btn1");
    press("btnEquals");
    QCOMPARE(calc.DisplayText(), QStringLiteral("6"));
    press("btnClear");
    QCOMPARE(calc.DisplayText(), QStringLiteral("0"));
    for (int d = 0; d <= 9; ++d)
        QVERIFY(calc.findChild<QPushButton*>(QStringLiteral("btn%1").arg(d)) != nullptr);
    // The Enter key is equals, not a default button closing the dialog.
    calc.show();
    QTest::keyClicks(&calc, "3*3");
    QTest::keyClick(&calc, Qt::Key_Return);
    QCOMPARE(calc.DisplayText(), QStringLiteral("9"));
    // Still visible: Return was taken as equals and did not close the dialog.
    QVERIFY(calc.isVisible());
}

void TestCalculator::divisionByZeroRecovers() {
    Calculator calc;
    QTest::keyClicks(&calc, "5/0=");
    QCOMPARE(calc.DisplayText(), QStringLiteral("除数不能为零"));
    // Operations do nothing until a number is typed; then it starts afresh.
    QTest::keyClicks(&calc, "+=");
    QCOMPARE(calc.DisplayText(), QStringLiteral("除数不能为零"));
    QTest::keyClicks(&calc, "4*2=");
    QCOMPARE(calc.DisplayText(), QStringLiteral("8"));
    QCOMPARE(calc.Value(), 8.0);
}

// Execute runs the dialog modally. The single-shot lambda runs inside that loop. It checks that
// the leftover 99 was reset to 0, computes 42 and accepts. Execute then returns the value shown.
void TestCalculator::executeReturnsValue() {
    Calculator calc;
    QTest::keyClicks(&calc, "99");  // left over from an earlier showing: Execute starts from 0
    QTimer::singleShot(0, &calc, [&calc] {
        QCOMPARE(calc.DisplayText(), QStringLiteral("0"));
        QTest::keyClicks(&calc, "6*7=");
        calc.accept();
    });
    QCOMPARE(calc.Execute(), 42.0);
    QVERIFY(!calc.isVisible());
}

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
