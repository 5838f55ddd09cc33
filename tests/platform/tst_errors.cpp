/*
 * Checks RunHandler, SystemPauser and ClockDiff. RunHandler runs a body once and turns each kind
 * of thrown value into exactly one exception box carrying its message. It shows no box for a body
 * that succeeds or calls Abort, and lets nothing escape even when the box itself throws.
 * ScriptedDialogs records every box it is asked for in `shown`, so each test runs a body through
 * RunHandler and then compares the kind and text of what was recorded.
 */
#include <QElapsedTimer>
#include <QTest>

#include "doubles/scripteddialogs.h"
#include "platform/clock.h"
#include "platform/errors.h"

using namespace vodrel;

namespace {

// A dialogs object whose error box itself fails.
class BrokenDialogs : public ScriptedDialogs {
public:
    // The text is recorded through the base class before the throw, so
    // failingErrorBoxDoesNotEscape can still check that the box was asked for with "x".
    void ShowException(const QString& message) override {
        ScriptedDialogs::ShowException(message);
        throw std::runtime_error("no display");
    }
};

}  // namespace

class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void runHandlerShowsErrors_data();
    void runHandlerShowsErrors();
    void silentAbortShowsNothing();
    void bodyThatSucceedsShowsNothing();
    void failingErrorBoxDoesNotEscape();
    void pauserBlocks();
    void clockDiffWraps_data();
    void clockDiffWraps();
};

void TestErrors::runHandlerShowsErrors_data() {
    // `body` is what RunHandler runs; `shown` is the exact text the single exception box must
    // carry.
    QTest::addColumn<std::function<void()>>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("program error")
        << std::function<void()>([] { throw Exception(QStringLiteral("数据库无法打开")); })
        << QStringLiteral("数据库无法打开");
    QTest::newRow("database error") << std::function<void()>([] {
        throw EDatabaseError(QStringLiteral("Field 'x' not found"));
    }) << QStringLiteral("Field 'x' not found");
    QTest::newRow("conversion error") << std::function<void()>([] {
        throw EConvertError(QStringLiteral("'a' is not a valid integer value"));
    }) << QStringLiteral("'a' is not a valid integer value");
    QTest::newRow("standard library error")
        << std::function<void()>([] { throw std::out_of_range("index 7"); }) << "index 7";
    // A thrown int carries no message, so the box falls back to the fixed text "Unknown error".
    QTest::newRow("anything else")
        << std::function<void()>([] { throw 42; }) << QStringLiteral("Unknown error");
}

void TestErrors::runHandlerShowsErrors() {
    QFETCH(std::function<void()>, body);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    RunHandler(dialogs, body);
    QCOMPARE(dialogs.shown.size(), size_t(1));
    QCOMPARE(dialogs.shown.front().kind, ShownDialog::Exception);
    QCOMPARE(dialogs.shown.front().text, shown);
}

void TestErrors::silentAbortShowsNothing() {
    ScriptedDialogs dialogs;
    bool after = false;
    RunHandler(dialogs, [&] {
        // Abort must leave the body at once: `after` stays false, and RunHandler shows no box for
        // it.
        Abort();
        after = true;
    });
    QVERIFY(!after);
    QVERIFY(dialogs.shown.empty());
}

void TestErrors::bodyThatSucceedsShowsNothing() {
    ScriptedDialogs dialogs;
    int runs = 0;
    RunHandler(dialogs, [&] { ++runs; });
    QCOMPARE(runs, 1);
    QVERIFY(dialogs.shown.empty());
}

void TestErrors::failingErrorBoxDoesNotEscape() {
    BrokenDialogs dialogs;
    bool escaped = false;
    // The catch-all would record any exception leaving RunHandler, including the runtime_error
    // thrown by BrokenDialogs.
    try {
        RunHandler(dialogs, [] { throw Exception(QStringLiteral("x")); });
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QCOMPARE(dialogs.Texts(ShownDialog::Exception), QStringList{"x"});
}

void TestErrors::pauserBlocks() {
    SystemPauser pauser;
    QElapsedTimer timer;
    timer.start();
    // The elapsed time must be at least the asked 50 ms. The zero and negative calls must simply
    // return, or the test would hang here.
    pauser.Pause(50);
    QVERIFY(timer.elapsed() >= 50);
    pauser.Pause(0);
    pauser.Pause(-5);  // a negative pause returns at once instead of sleeping "forever"
}

void TestErrors::clockDiffWraps_data() {
    QTest::addColumn<quint32>("a");
    QTest::addColumn<quint32>("b");
    QTest::addColumn<qint32>("diff");
    QTest::newRow("plain") << 5000u << 1000u << 4000;
    QTest::newRow("backwards") << 1000u << 5000u << -4000;
    // 100 - 0xFFFFFF00 taken modulo 2^32 is 100 + 256 = 356. The "backwards" row shows that the
    // same subtraction read as signed gives 1000 - 5000 = -4000.
    QTest::newRow("across the wrap") << 100u << 0xFFFFFF00u << 356;
}

void TestErrors::clockDiffWraps() {
    QFETCH(quint32, a);
    QFETCH(quint32, b);
    QFETCH(qint32, diff);
    QCOMPARE(ClockDiff(a, b), diff);
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
