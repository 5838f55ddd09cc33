// The box start-up sequence: device modes, probes, pauses, the no-box message, draining of
// what the lines have pending and the reset of the first sixteen lines.

#include <QtTest>

#include "doubles/manualclocks.h"
#include "doubles/scriptedbox.h"
#include "doubles/scripteddialogs.h"
#include "line/boxstartup.h"

using namespace vodrel;
using namespace vodrel::test;

using Ints = QList<int>;

namespace {

// Pauses and the message box go into the driver's log, so their place among the driver calls
// is seen.
class LoggingPauser : public RecordingPauser {
public:
    explicit LoggingPauser(QStringList& log) : log_(log) {}
    void Pause(int milliseconds) override {
        RecordingPauser::Pause(milliseconds);
        log_ << QStringLiteral("Pause(%1)").arg(milliseconds);
    }

private:
    QStringList& log_;
};

class LoggingDialogs : public ScriptedDialogs {
public:
    explicit LoggingDialogs(QStringList& log) : log_(log) {}
    void ShowMessage(const QString& text) override {
        ScriptedDialogs::ShowMessage(text);
        log_ << QStringLiteral("Message");
    }

private:
    QStringList& log_;
};

}  // namespace

class TestBoxStartup : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data() {
        QTest::addColumn<int>("firstCount");
        QTest::addColumn<Ints>("probesMode1");  // the three IsRinging(0) answers after mode 1
        QTest::addColumn<Ints>("probesMode2");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QStringList>("calls");  // up to the second line count

        const QStringList start{"Open", "Pause(1000)", "SetDeviceType(1)", "GetLineCount"};
        const QStringList probes{"IsRinging(0)", "IsRinging(0)", "IsRinging(0)"};
        const QStringList mode1 = QStringList{"SetDeviceType(1)", "Pause(1000)"} + probes;
        const QStringList mode2 = QStringList{"SetDeviceType(2)", "Pause(1000)"} + probes;
        const QStringList count{"GetLineCount"};
        QTest::newRow("box found at once")
            << 2 << Ints{} << Ints{} << 1000 << 1 << false << start + count;
        // Only the third probe counts: the first two answering -1 change nothing.
        QTest::newRow("box answers in mode 1")
            << 0 << Ints{-1, -1, 0} << Ints{} << 2000 << 1 << false << start + mode1 + count;
        QTest::newRow("box answers in mode 2") << 0 << Ints{1, 1, -1} << Ints{-1, -1, 1} << 3000
                                               << 2 << false << start + mode1 + mode2 + count;
        QTest::newRow("no box") << 0 << Ints{-1, -1, -1} << Ints{-1, -1, -1} << 3000 << 2 << true
                                << start + mode1 + mode2 + QStringList{"Message"} + count;
    }

    void outcomes() {
        QFETCH(int, firstCount);
        QFETCH(Ints, probesMode1);
        QFETCH(Ints, probesMode2);
        QFETCH(int, pauses);
        QFETCH(int, deviceType);
        QFETCH(bool, message);
        QFETCH(QStringList, calls);

        ScriptedBox driver;
        driver.Queue(Op::GetLineCount, ScriptedBox::kNoLine, {firstCount, 2});
        for (int r : probesMode1 + probesMode2)
            driver.Queue(Op::IsRinging, 0, {r});
        LineTables lines;
        LoggingPauser pauser(driver.log);
        LoggingDialogs dialogs(driver.log);

        RunBoxStartup(driver, lines, pauser, dialogs);

        QCOMPARE(driver.log.mid(0, calls.size()), calls);
        QCOMPARE(pauser.total, pauses);
        QCOMPARE(pauser.count, pauses / 1000);
        QCOMPARE(driver.deviceType, deviceType);
        QCOMPARE(dialogs.Texts(ShownDialog::Message),
                 message ? QStringList{QStringLiteral("没有检测到USB录音设备!")} : QStringList{});
        QCOMPARE(dialogs.shown.size(), message ? size_t(1) : size_t(0));
        // The second count is LineCount, and both lines are drained, in every outcome.
        QCOMPARE(lines.LineCount, 2);
        QCOMPARE(driver.log.mid(calls.size()),
                 (QStringList{"ReadCallerId(0)", "ReadDtmf(0)", "ReadCallerId(1)", "ReadDtmf(1)"}));
    }

    // A pending caller number and pending digits are read and dropped: the first polls find
    // nothing left, and the tables keep no trace of them.
    void pendingReadsAreDrained() {
        ScriptedBox driver;
        driver.SetLineCount(20);
        driver.PendCallerId(0, "13800001111");
        driver.PendCallerId(17, "555");
        driver.PendDtmf(19, "123");
        LineTables lines;
        RecordingPauser pauser;
        ScriptedDialogs dialogs;

        RunBoxStartup(driver, lines, pauser, dialogs);

        QCOMPARE(lines.LineCount, 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(driver.Count(QStringLiteral("ReadCallerId(%1)").arg(i)), 1);
            QCOMPARE(driver.Count(QStringLiteral("ReadDtmf(%1)").arg(i)), 1);
        }
        char buffer[16];
        QCOMPARE(driver.ReadCallerId(0, buffer), 0);
        QCOMPARE(driver.ReadCallerId(17, buffer), 0);
        QCOMPARE(driver.ReadDtmf(19, buffer), 0);
        QVERIFY(lines.CallerNumber[0].isEmpty());
        QVERIFY(lines.DialledDigits[19].isEmpty());
        QVERIFY(dialogs.shown.empty());
    }

    // A box reporting more lines than the tables hold is still drained on every line it
    // reports; the buffer is the sequence's own.
    void moreThan64LinesAreDrained() {
        ScriptedBox driver;
        driver.SetLineCount(70);
        LineTables lines;
        RecordingPauser pauser;
        ScriptedDialogs dialogs;

        RunBoxStartup(driver, lines, pauser, dialogs);

        QCOMPARE(lines.LineCount, 70);
        QCOMPARE(driver.Count(QStringLiteral("ReadCallerId(69)")), 1);
        QCOMPARE(driver.Count(QStringLiteral("ReadDtmf(69)")), 1);
        QCOMPARE(driver.Count(QStringLiteral("ReadCallerId(70)")), 0);
    }

    // The second count is taken as it comes: 0 or a negative value drains nothing.
    void secondCountWithoutLines_data() {
        QTest::addColumn<int>("secondCount");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
    }

    void secondCountWithoutLines() {
        QFETCH(int, secondCount);
        ScriptedBox driver;
        driver.Queue(Op::GetLineCount, ScriptedBox::kNoLine, {0, secondCount});
        driver.Set(Op::IsRinging, 0, 0);  // the probe answers: a box, but no line yet
        LineTables lines;
        RecordingPauser pauser;
        ScriptedDialogs dialogs;

        RunBoxStartup(driver, lines, pauser, dialogs);

        QCOMPARE(lines.LineCount, secondCount);
        QCOMPARE(driver.log.filter(QStringLiteral("Read")), QStringList{});
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(pauser.total, 2000);
    }

    // Lines 0-15 are cleared once more; lines from 16 on keep what they hold.
    void firstSixteenLinesAreReset() {
        ScriptedBox driver;
        driver.SetLineCount(4);
        LineTables lines;
        for (int i = 0; i < LineTables::kLines; ++i) {
            lines.LineState[i] = LineRecording;
            lines.RecordStart[i] = 1234;
            lines.RingTime[i] = 5678;
            lines.CallerNumber[i] = QStringLiteral("1");
        }
        RecordingPauser pauser;
        ScriptedDialogs dialogs;

        RunBoxStartup(driver, lines, pauser, dialogs);

        for (int i = 0; i < 16; ++i) {
            QCOMPARE(lines.LineState[i], int32_t(LineIdle));
            QCOMPARE(lines.RecordStart[i], 0);
            QCOMPARE(lines.RingTime[i], 0);
        }
        for (int i = 16; i < LineTables::kLines; ++i) {
            QCOMPARE(lines.LineState[i], int32_t(LineRecording));
            QCOMPARE(lines.RecordStart[i], 1234);
            QCOMPARE(lines.RingTime[i], 5678);
        }
        QCOMPARE(lines.CallerNumber[0], QStringLiteral("1"));  // the texts are not the reset's
    }
};

QTEST_GUILESS_MAIN(TestBoxStartup)
#include "tst_boxstartup.moc"
