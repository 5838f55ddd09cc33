/*
 * Drives the message boxes of QtDialogs from inside the test process. Before each blocking call,
 * AnswerNextBox arms a 10 ms timer that waits for a QMessageBox to become the active modal widget.
 * It copies what the box shows into a Seen record through Record, then clicks the chosen button or
 * presses Escape. The blocking call returns once that answer closes the box, so each test checks
 * the recorded title, text, icon, buttons and label format, and the value returned. OpenException
 * returns with its box still open, so its tests read and answer that box directly.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "doubles/scripteddialogs.h"
#include "platform/gui/qtdialogs.h"

using namespace vodrel;

namespace {

// What the box looked like when it came up.
struct Seen {
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;  // of the label showing the text
    QString shownText;                     // what that label holds
};

// Finds the internal label by its object name qt_msgbox_label. If no child has that name, format
// and shownText keep their defaults, and the plain-text test fails on its comparison instead of
// crashing.
void Record(Seen& seen, QMessageBox* box) {
    seen.found = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        seen.format = label->textFormat();
        seen.shownText = label->text();
    }
}

// Waits for the modal message box, records it and presses `press` (or closes it with Escape
// when `press` is NoButton).
void AnswerNextBox(Seen& seen, QMessageBox::StandardButton press) {
    // The timer has no parent and starts before the dialog call. Its ticks therefore run inside
    // the modal event loop that the call enters. It must be armed first because that call does not
    // return until the box is closed.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // The lambda captures seen by reference, so the caller's Seen must still exist when the box
    // appears. Each test keeps it on the stack across the blocking call.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The timer is stopped and deleted on the first tick that finds a box, so one
        // AnswerNextBox answers only one box.
        poll->stop();
        poll->deleteLater();
        Record(seen, box);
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
    void openExceptionReturnsBeforeTheBoxCloses();
    void everyBoxShowsItsTextAsPlainText_data();
    void everyBoxShowsItsTextAsPlainText();
};

// Runs before any test because the tests expect the application name as the title of every box.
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

void TestQtDialogs::messageDlg_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shownButtons");
    QTest::addColumn<int>("result");
    using B = QMessageBox;
    // Each row gives the MsgType and mb flags passed in, the QMessageBox button to press, the icon
    // and standard buttons the box must show, and the mr result MessageDlg must return. All
    // columns travel as int, so no types need registering.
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
    // Pressing Escape on an OK/Cancel box must come back as mrCancel.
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

// OpenException does not block: it shows the box and returns. No AnswerNextBox is armed, and the
// box is taken directly as the active modal widget.
void TestQtDialogs::openExceptionReturnsBeforeTheBoxCloses() {
    int closed = 0;
    QtDialogs().OpenException(QStringLiteral("no such table: guest"), [&closed] { ++closed; });
    // Back at once, with the box open and modal.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    Seen seen;
    Record(seen, box);
    QCOMPARE(seen.text, QStringLiteral("no such table: guest"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QStringLiteral("vodrel"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The callback has not run yet; it runs only when the box closes.
    QCOMPARE(closed, 0);

    box->button(QMessageBox::Ok)->click();
    QCOMPARE(closed, 1);
    // The QPointer becomes null once the box is deleted. QTRY_VERIFY spins the event loop so that
    // a deferred deletion can happen.
    QTRY_VERIFY(box.isNull());  // it deletes itself
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Checked again after the box is gone, to show the callback ran exactly once.
    QCOMPARE(closed, 1);
}

void TestQtDialogs::everyBoxShowsItsTextAsPlainText_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("ShowMessage") << int(ShownDialog::Message);
    QTest::newRow("MessageDlg") << int(ShownDialog::MessageDlg);
    QTest::newRow("ShowException") << int(ShownDialog::Exception);
    // The value -1 marks OpenException, which has no ShownDialog value here and takes the kind < 0
    // branch.
    QTest::newRow("OpenException") << -1;
}

void TestQtDialogs::everyBoxShowsItsTextAsPlainText() {
    QFETCH(int, kind);
    // A settings value that looks like markup is shown as the characters it holds.
    const QString text = QStringLiteral("data/<b><font size=7>BIG</font></b> & <i>x</i>");
    Seen seen;
    QtDialogs dialogs;
    if (kind < 0) {
        // A null callback is passed because the test only needs the box to open and close.
        dialogs.OpenException(text, nullptr);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        Record(seen, box);
        box->button(QMessageBox::Ok)->click();
    } else {
        // Escape closes each blocking box, whatever buttons it shows.
        AnswerNextBox(seen, QMessageBox::NoButton);
        if (kind == ShownDialog::Message)
            dialogs.ShowMessage(text);
        else if (kind == ShownDialog::MessageDlg)
            dialogs.MessageDlg(text, MsgType::Information, mbOK);
        else
            dialogs.ShowException(text);
    }
    QVERIFY(seen.found);
    // Qt::PlainText on the label keeps tags and entities as characters. shownText equal to the
    // input confirms nothing was stripped or escaped.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.shownText, text);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
