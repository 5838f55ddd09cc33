// The signals that ask the program to end, handed to the user-interface thread; a signal the
// process was started to ignore stays ignored.

#include <signal.h>

#include <QSignalSpy>
#include <QtTest>

#include "platform/endsignals.h"

using namespace vodrel;

namespace {

// What the process does on `number` now: its handler, SIG_IGN or SIG_DFL.
void (*Disposition(int number))(int) {
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

class TestEndSignals : public QObject {
    Q_OBJECT

    struct sigaction before_[3] = {};
    static constexpr int kNumbers[3] = {SIGTERM, SIGHUP, SIGINT};

private slots:
    // What the test runner set up for the signals is put back after each test.
    void initTestCase() {
        for (int i = 0; i < 3; ++i)
            QCOMPARE(::sigaction(kNumbers[i], nullptr, &before_[i]), 0);
    }
    void cleanup() {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kNumbers[i], &before_[i], nullptr);
    }

    // Each signal reaches the event loop as Asked, once, and ends nothing by itself; once the
    // object is gone, the signal does what it did before.
    void aSignalIsAsked_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void aSignalIsAsked() {
        QFETCH(int, number);
        const auto before = Disposition(number);
        {
            EndSignals ends;
            QSignalSpy asked(&ends, &EndSignals::Asked);
            QVERIFY(Disposition(number) != before);
            QVERIFY(!ends.WasAsked());
            QCOMPARE(::raise(number), 0);
            QTRY_COMPARE(asked.size(), 1);
            QCOMPARE(asked.at(0).at(0).toInt(), number);
            QVERIFY(ends.WasAsked());
            QTest::qWait(50);
            QCOMPARE(asked.size(), 1);
        }
        QVERIFY(Disposition(number) == before);
    }

    // A process started to ignore a signal (SIGHUP under nohup, SIGINT in a background job of
    // a shell) keeps ignoring it: the signal asks nothing, and the disposition stays SIG_IGN
    // while the object lives and after it.
    void anIgnoredSignalStaysIgnored_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGHUP under nohup") << int(SIGHUP);
        QTest::newRow("SIGINT in a background job") << int(SIGINT);
    }

    void anIgnoredSignalStaysIgnored() {
        QFETCH(int, number);
        ::signal(number, SIG_IGN);
        {
            EndSignals ends;
            QSignalSpy asked(&ends, &EndSignals::Asked);
            QVERIFY(Disposition(number) == SIG_IGN);
            QCOMPARE(::raise(number), 0);
            QTest::qWait(200);
            QCOMPARE(asked.size(), 0);
            QVERIFY(!ends.WasAsked());
            // The others still ask.
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE(asked.size(), 1);
            QCOMPARE(asked.at(0).at(0).toInt(), int(SIGTERM));
        }
        QVERIFY(Disposition(number) == SIG_IGN);
    }
};

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
