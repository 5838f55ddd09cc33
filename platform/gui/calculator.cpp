/*
 * A calculator dialog. Buttons and keys feed Digit, Point, Operation, Equals and Clear, which edit
 * the typed entry text and a double accumulator. Apply folds the pending operation into the
 * accumulator, so operations run strictly left to right. The display shows the entry, or an error
 * text whose flag makes the next digit or point start from Clear. Execute resets the dialog, runs
 * it modally and reads back the shown value.
 */
#include "platform/gui/calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "platform/gui/modal.h"

namespace vodrel {

namespace {

// Digits typed into one number, at most; a double holds about 15 exactly.
constexpr int kMaxDigits = 15;

QString NumberText(double value) {
    // Comparing equal to 0 also catches -0.0. With 15 significant digits in 'g' form, 0.1 + 0.2
    // shows as "0.3" rather than 0.30000000000000004.
    if (value == 0)
        return QStringLiteral("0");  // no "-0"
    return QString::number(value, 'g', kMaxDigits);
}

}  // namespace

Calculator::Calculator(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("计算器"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    display_ = new QLineEdit(this);
    display_->setObjectName(QStringLiteral("display"));
    display_->setReadOnly(true);
    display_->setFocusPolicy(Qt::NoFocus);
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = display_->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    display_->setFont(font);
    // The width is 18 advances of the enlarged '8', so it grows with the font set just above.
    display_->setMinimumWidth(display_->fontMetrics().horizontalAdvance(QLatin1Char('8')) * 18);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(4);
    grid->addWidget(display_, 0, 0, 1, 4);

    // Buttons take no focus and are never auto-default, so Return and every other key reach
    // keyPressEvent instead of pressing the last clicked button.
    auto add = [&](const QString& name, const QString& text, int row, int column, int rowSpan,
                   int columnSpan, auto action) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setMinimumSize(44, 36);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QPushButton::clicked, this, action);
        grid->addWidget(button, row, column, rowSpan, columnSpan);
    };
    add(QStringLiteral("btnClear"), QStringLiteral("C"), 1, 0, 1, 1, [this] { Clear(); });
    add(QStringLiteral("btnDiv"), QStringLiteral("÷"), 1, 1, 1, 1, [this] { Operation(Div); });
    add(QStringLiteral("btnMul"), QStringLiteral("×"), 1, 2, 1, 1, [this] { Operation(Mul); });
    add(QStringLiteral("btnSub"), QStringLiteral("−"), 1, 3, 1, 1, [this] { Operation(Sub); });
    add(QStringLiteral("btnAdd"), QStringLiteral("+"), 2, 3, 2, 1, [this] { Operation(Add); });
    add(QStringLiteral("btnEquals"), QStringLiteral("="), 4, 3, 2, 1, [this] { Equals(); });
    add(QStringLiteral("btn0"), QStringLiteral("0"), 5, 0, 1, 2, [this] { Digit(0); });
    add(QStringLiteral("btnPoint"), QStringLiteral("."), 5, 2, 1, 1, [this] { Point(); });
    for (int d = 1; d <= 9; ++d) {
        // Keypad layout, with 7 8 9 on top: d=1 goes to row 4, column 0; d=7 to row 2, column 0;
        // d=9 to row 2, column 2.
        const int row = 4 - (d - 1) / 3;
        const int column = (d - 1) % 3;
        add(QStringLiteral("btn%1").arg(d), QString::number(d), row, column, 1, 1,
            [this, d] { Digit(d); });
    }
    // Neither the display nor any button takes focus, so the dialog itself must hold it to receive
    // keys.
    setFocusPolicy(Qt::StrongFocus);
    Clear();
}

double Calculator::Execute() {
    Clear();
    setFocus();
    ExecOverOwner(*this);
    return Value();
}

double Calculator::Value() const {
    // After an error the display holds the message, so the flag rather than the text decides the
    // value.
    return error_ ? 0.0 : display_->text().toDouble();
}

QString Calculator::DisplayText() const {
    return display_->text();
}

void Calculator::Clear() {
    accumulator_ = 0;
    pending_ = None;
    entry_ = QStringLiteral("0");
    newEntry_ = true;
    error_ = false;
    ShowEntry();
}

void Calculator::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        Digit(key - Qt::Key_0);
    } else if (text == QLatin1String(".") || text == QLatin1String(",")) {
        Point();
    } else if (text == QLatin1String("+")) {
        Operation(Add);
    } else if (text == QLatin1String("-")) {
        Operation(Sub);
    } else if (text == QLatin1String("*")) {
        Operation(Mul);
    } else if (text == QLatin1String("/")) {
        Operation(Div);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || text == QLatin1String("=")) {
        Equals();
    } else if (key == Qt::Key_Delete ||
               text.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0) {
        Clear();
    } else {
        // Returning here skips accept, leaving the event to QDialog.
        QDialog::keyPressEvent(event);  // Esc closes
        return;
    }
    event->accept();
}

void Calculator::Digit(int digit) {
    if (error_)
        Clear();
    if (newEntry_) {
        entry_ = QStringLiteral("0");
        newEntry_ = false;
    }
    // Only digits count toward the limit, so "0." holds one. A 16th digit is dropped, but a point
    // can still be added.
    int digits = 0;
    for (QChar c : entry_)
        digits += c.isDigit() ? 1 : 0;
    if (digits >= kMaxDigits)
        return;
    // A lone "0" is replaced, so typing 5 gives "5", not "05"; "0." followed by 5 gives "0.5".
    if (entry_ == QLatin1String("0"))
        entry_ = QString::number(digit);
    else
        entry_ += QString::number(digit);
    ShowEntry();
}

void Calculator::Point() {
    if (error_)
        Clear();
    if (newEntry_) {
        entry_ = QStringLiteral("0");
        newEntry_ = false;
    }
    if (!entry_.contains(QLatin1Char('.')))
        entry_ += QLatin1Char('.');
    ShowEntry();
}

void Calculator::Operation(Op op) {
    if (error_)
        return;
    // The remaining case, an operation still pending with no new entry, only swaps the operator.
    // With nothing pending, as after Equals, the shown entry becomes the accumulator, so "= +"
    // continues from the result.
    if (pending_ != None && !newEntry_) {
        // "2 + 3 ×": the earlier operation completes first.
        if (!Apply())
            return;
    } else if (pending_ == None) {
        accumulator_ = entry_.toDouble();
    }
    // A second operation key in a row only replaces the first.
    pending_ = op;
    newEntry_ = true;
}

void Calculator::Equals() {
    if (error_ || pending_ == None)
        return;
    // The entry is kept when an operator key is pressed, so "2 + =" applies 2 + 2 and shows 4. On
    // failure, ShowError has already reset the state.
    Apply();
    pending_ = None;
    newEntry_ = true;
}

bool Calculator::Apply() {
    const double operand = entry_.toDouble();
    double result = accumulator_;
    switch (pending_) {
        case Add:
            result += operand;
            break;
        case Sub:
            result -= operand;
            break;
        case Mul:
            result *= operand;
            break;
        case Div:
            // Zero is checked before dividing; isfinite below catches overflow, such as 1e308 ×
            // 10.
            if (operand == 0) {
                ShowError(QStringLiteral("除数不能为零"));
                return false;
            }
            result /= operand;
            break;
        case None:
            result = operand;
            break;
    }
    if (!std::isfinite(result)) {
        ShowError(QStringLiteral("结果超出范围"));
        return false;
    }
    // Both the accumulator and the entry take the result, so the next operation or equals starts
    // from it.
    accumulator_ = result;
    entry_ = NumberText(result);
    newEntry_ = true;
    ShowEntry();
    return true;
}

void Calculator::ShowEntry() {
    display_->setText(entry_);
}

void Calculator::ShowError(const QString& text) {
    // Resets like Clear but keeps the message shown. Operation and Equals ignore keys until a
    // digit, point or C clears it.
    error_ = true;
    accumulator_ = 0;
    pending_ = None;
    entry_ = QStringLiteral("0");
    newEntry_ = true;
    display_->setText(text);
}

}  // namespace vodrel
