/*
 * Drives the QtDialogs message boxes under a real QApplication and checks what each box shows and
 * returns. Every dialog call blocks in a modal loop. So each test first arms AnswerNextBox, whose
 * polling timer fires inside that loop, records the box into a Seen and answers it. Only then does
 * the test call the dialog method and check Seen after it returns. initTestCase sets the
 * application name that showMessage and showException expect as the window title.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/gui/qtdialogs.h"

using namespace vodrel;

namespace {

// What the box looked like when it came up.
struct Seen {
    // Stays false if no modal message box came up before the dialog call returned, so
    // QVERIFY(seen.found) catches a call that showed nothing.
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Waits for the modal message box, records it and presses `press` (or closes it with Escape
// when `press` is NoButton).
void AnswerNextBox(Seen& seen, QMessageBox::StandardButton press) {
    // Made on the heap without a parent because it must outlive this function: the box only
    // appears after AnswerNextBox returns, and the timer frees itself with deleteLater once it has
    // answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
        // Ticks that come before the box is up find no active modal widget, or one that is not a
        // QMessageBox, and simply wait for the next tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping before answering keeps a later tick from acting on the same box again or on the
        // box of a later call.
        poll->stop();
        poll->deleteLater();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // Escape leaves the box without clicking a button, and the "escape is cancel" row expects
        // that to come back as mrCancel.
        if (press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(press)->click();
    });
    poll->start();
}

}  // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showMessage();
    void messageDlg_data();
    void messageDlg();
    void showException();
};

// ShowMessage and ShowException are expected to title their box with the application name, so the
// name is fixed before any test runs.
void TestQtDialogs::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("vodrel"));
}

void TestQtDialogs::showMessage() {
    Seen seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    QtDialogs().ShowMessage(QStringLiteral("已经有一个同样的程序在运行！"));
    QVERIFY(seen.found);
    QCOMPARE(seen.text, QStringLiteral("已经有一个同样的程序在运行！"));
    QCOMPARE(seen.title, QStringLiteral("vodrel"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// The enum columns are stored as int so library flags and QMessageBox values share one column
// type, and messageDlg casts them back. Example: "confirmation yes" passes mbYes|mbNo and expects
// a Question icon with Yes and No shown; pressing Yes must give mrYes.
void TestQtDialogs::messageDlg_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shownButtons");
    QTest::addColumn<int>("result");
    using B = QMessageBox;
    QTest::newRow("information OK") << int(MsgType::Information) << int(mbOK) << int(B::Ok)
                                    << int(B::Information) << int(B::Ok) << int(mrOk);
    QTest::newRow("information OK Cancel, cancel pressed")
        << int(MsgType::Information) << int(mbOK | mbCancel) << int(B::Cancel)
        << int(B::Information) << int(B::Ok | B::Cancel) << int(mrCancel);
    QTest::newRow("information OK Cancel, OK pressed")
        << int(MsgType::Information) << int(mbOK | mbCancel) << int(B::Ok) << int(B::Information)
        << int(B::Ok | B::Cancel) << int(mrOk);
    QTest::newRow("confirmation yes")
        << int(MsgType::Confirmation) << int(mbYes | mbNo) << int(B::Yes) << int(B::Question)
        << int(B::Yes | B::No) << int(mrYes);
    QTest::newRow("confirmation no")
        << int(MsgType::Confirmation) << int(mbYes | mbNo) << int(B::No) << int(B::Question)
        << int(B::Yes | B::No) << int(mrNo);
    QTest::newRow("warning") << int(MsgType::Warning) << int(mbOK) << int(B::Ok) << int(B::Warning)
                             << int(B::Ok) << int(mrOk);
    QTest::newRow("error") << int(MsgType::Error) << int(mbOK) << int(B::Ok) << int(B::Critical)
                           << int(B::Ok) << int(mrOk);
    QTest::newRow("escape is cancel")
        << int(MsgType::Information) << int(mbOK | mbCancel) << int(B::NoButton)
        << int(B::Information) << int(B::Ok | B::Cancel) << int(mrCancel);
}

void TestQtDialogs::messageDlg() {
    QFETCH(int, type);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(int, icon);
    QFETCH(int, shownButtons);
    QFETCH(int, result);
    Seen seen;
    AnswerNextBox(seen, QMessageBox::StandardButton(press));
    const int answer =
        QtDialogs().MessageDlg(QStringLiteral("确定删除吗?"), MsgType(type), buttons, 0);
    QVERIFY(seen.found);
    QCOMPARE(seen.text, QStringLiteral("确定删除吗?"));
    // Checks the icon and the set of shown buttons that the requested type and button flags
    // produced, not just the returned answer.
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(int(seen.buttons), shownButtons);
    QCOMPARE(answer, result);
}

void TestQtDialogs::showException() {
    Seen seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    QtDialogs().ShowException(QStringLiteral("Unable to write to /x/vodrel.ini"));
    QVERIFY(seen.found);
    QCOMPARE(seen.text, QStringLiteral("Unable to write to /x/vodrel.ini"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QStringLiteral("vodrel"));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
