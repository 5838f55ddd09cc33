// The polling tick: the four blocks of every line, their transitions, the driver errors and
// the database work a tick sets off, on a scripted box with clocks that stand still.

#include <QtTest>

#include "linefixture.h"
#include "platform/newfile.h"

#include <cerrno>

using namespace vodrel;
using namespace vodrel::test;

using Ints = QList<int>;

namespace {

const QString kStamp = QStringLiteral("07-03-21  9: 5: 3");

}  // namespace

class TestLineEngine : public QObject {
    Q_OBJECT

    // Lifts the handset on an idle line and runs the tick that starts its recording.
    static void StartOutgoing(EngineRig& rig, int line) {
        rig.driver.Set(Op::IsOffHook, line, 1);
        rig.Tick();
    }

    static QList<QSqlRecord> Calls(EngineRig& rig) {
        return rig.fx.Rows(QStringLiteral("TELEPHONE"));
    }

private slots:
    // ---- idle and ringing ----

    void callerNumberAndRingInOneTick() {
        MAKE_RIG(rig);
        QCOMPARE(rig.fx.AddContact("010-5551234,13800001111", "张三", "某公司", "老客户"),
                 QString());
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);

        rig.Tick();

        QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
        QCOMPARE(rig.lines.RingTime[0], 100000);
        QCOMPARE(rig.lines.CallerNumber[0], QStringLiteral("13800001111"));
        QCOMPARE(rig.lines.CallerName[0], QStringLiteral("张三"));
        // The ringing block reads the caller ID once more in the same tick.
        QCOMPARE(rig.driver.Count("ReadCallerId(0)"), 2);
        QCOMPARE(rig.events.Lines().first(), QStringLiteral("线1:收到来电号码:13800001111  张三"));
        QCOMPARE(rig.events.Count(), 10);
        QCOMPARE(rig.fx.Rows("todaycid").size(), 1);
        QCOMPARE(rig.popup.shows, 1);
        QVERIFY(Calls(rig).isEmpty());
    }

    // A number on an idle line whose handset is already lifted and which does not ring: the
    // caller event is written, then the call is an outgoing one, recorded in the same tick.
    void callerNumberOnLiftedHandsetWithoutRing() {
        MAKE_RIG(rig);
        rig.driver.PendCallerId(0, "555");
        rig.driver.Set(Op::IsOffHook, 0, 1);

        rig.Tick();

        QCOMPARE(rig.fx.Rows("todaycid").size(), 1);
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.lines.LineDirection[0], kDirectionOutgoing);
        QVERIFY(rig.lines.CallerNumber[0].isEmpty());
        QVERIFY(rig.lines.CallerName[0].isEmpty());
        QCOMPARE(rig.EventsFrom(10), (QStringList{"线1:电话摘机!", "线1:正在录音..."}));
        QCOMPARE(rig.driver.startedPaths, QStringList{rig.WavPath(0)});
    }

    void ringTimeout_data() {
        QTest::addColumn<quint32>("ringAt");
        QTest::addColumn<quint32>("silence");
        QTest::addColumn<bool>("ringReported");  // else the caller number alone made it ring
        QTest::addColumn<bool>("missed");
        QTest::newRow("exactly 4000 ms still rings") << 100000u << 4000u << true << false;
        QTest::newRow("4001 ms is a missed call") << 100000u << 4001u << true << true;
        QTest::newRow("4001 ms across the clock's wrap") << 0xFFFFF000u << 4001u << true << true;
        QTest::newRow("4000 ms across the clock's wrap") << 0xFFFFF000u << 4000u << true << false;
        QTest::newRow("number without a ring, 4000 ms") << 100000u << 4000u << false << false;
        QTest::newRow("number without a ring, 4001 ms") << 100000u << 4001u << false << true;
    }

    void ringTimeout() {
        QFETCH(quint32, ringAt);
        QFETCH(quint32, silence);
        QFETCH(bool, ringReported);
        QFETCH(bool, missed);
        MAKE_RIG(rig);
        rig.fx.AddContact("13800001111", "张三");
        rig.clock.Set(ringAt);
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, ringReported ? 1 : 0);
        rig.Tick();
        QCOMPARE(rig.lines.RingTime[0], int32_t(ringAt));
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.clock.Advance(silence - 600);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
        rig.clock.Advance(600);

        rig.Tick();

        const QList<QSqlRecord> calls = Calls(rig);
        if (!missed) {
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
            QVERIFY(calls.isEmpty());
            QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 0, 0}));
            return;
        }
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QCOMPARE(rig.lines.LineDirection[0], kLineDirectionTimedOut);
        QCOMPARE(calls.size(), 1);
        const QSqlRecord& r = calls[0];
        QCOMPARE(r.value("线路").toInt(), 1);
        QCOMPARE(r.value("来电号码").toString(), QStringLiteral("13800001111"));
        QCOMPARE(r.value("姓名").toString(), QStringLiteral("张三"));
        QCOMPARE(r.value("方向").toString(), QStringLiteral("来电未接"));
        QCOMPARE(r.value("录音长度").toInt(), 0);
        QCOMPARE(r.value("时间").toString(), kStamp);
        for (const char* c : {"拨出号码", "文件名", "备注", "保护标志"}) {
            QVERIFY2(!r.value(c).isNull(), c);  // the empty text, which text comparisons see
            QCOMPARE(r.value(c).toString(), QString());
        }
        QVERIFY(rig.lines.CallerNumber[0].isEmpty());
        QVERIFY(rig.lines.CallerName[0].isEmpty());
        QCOMPARE(rig.fx.Counters(), (Ints{1, 1, 0, 0}));
    }

    // A ring without a caller number that times out: the row's number and name are empty
    // texts, not the previous caller's.
    void missedCallWithoutNumberAfterAnEarlierCall() {
        MAKE_RIG(rig);
        rig.driver.PendCallerId(0, "777");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.clock.Advance(4001);
        rig.Tick();  // first missed call, with a number
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.clock.Advance(4001);
        rig.Tick();

        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].value("来电号码").toString(), QString());
        QVERIFY(!calls[1].value("来电号码").isNull());
        QCOMPARE(calls[1].value("姓名").toString(), QString());
        QVERIFY(!calls[1].value("姓名").isNull());
        QCOMPARE(rig.fx.Counters(), (Ints{2, 2, 0, 0}));
    }

    // The pick-up first seen in the tick in which the ring times out: a missed call, and the
    // handset still lifted starts an outgoing call at the next tick.
    void pickUpInTheTickOfTheTimeout() {
        MAKE_RIG(rig);
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.clock.Advance(4001);
        const int before = rig.events.Count();

        rig.Tick();

        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QCOMPARE(rig.lines.LineDirection[0], kLineDirectionTimedOut);
        QCOMPARE(Calls(rig).size(), 1);
        QCOMPARE(Calls(rig)[0].value("方向").toString(), QStringLiteral("来电未接"));
        QCOMPARE(rig.EventsFrom(before), QStringList{});
        QVERIFY(rig.driver.startedPaths.isEmpty());

        rig.Tick();

        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.lines.LineDirection[0], kDirectionOutgoing);
        QCOMPARE(rig.EventsFrom(before), (QStringList{"线1:电话摘机!", "线1:正在录音..."}));
        QCOMPARE(rig.fx.Counters(), (Ints{1, 1, 0, 0}));
    }

    // ---- a whole answered call ----

    void answeredCallWithDigitsOverSeveralReads() {
        MAKE_RIG(rig);
        rig.fx.AddContact("13800001111", "张三");
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.PendDtmf(0, "12");
        const int before = rig.events.Count();

        rig.Tick();  // picked up: recording starts and the first digits come in this tick

        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.lines.LineDirection[0], kDirectionAnswered);
        QCOMPARE(rig.lines.RecordStart[0], 100000);
        QCOMPARE(rig.driver.lastMaxLength, 0x0FFFFFFF);
        QCOMPARE(rig.lines.RecordFile[0], rig.WavPath(0));

        rig.driver.PendDtmf(0, " 34 ");
        rig.clock.Advance(600);
        rig.Tick();
        rig.driver.PendDtmf(0, "#\x01");
        rig.clock.Advance(600);
        rig.Tick();
        QCOMPARE(rig.lines.DialledDigits[0], QStringLiteral("12 34 #\x01"));

        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.clock.Set(100000 + 12999);
        rig.Tick();

        QCOMPARE(rig.EventsFrom(before),
                 (QStringList{"线1:电话摘机!", "线1:正在录音...", "线1:DTMF号码:12",
                              "线1:DTMF号码:34", "线1:DTMF号码:#", "线1:停止录音!电话挂机"}));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        const QSqlRecord& r = calls[0];
        QCOMPARE(r.value("线路").toInt(), 1);
        QCOMPARE(r.value("来电号码").toString(), QStringLiteral("13800001111"));
        QCOMPARE(r.value("拨出号码").toString(), QStringLiteral("12 34 #\x01"));
        QCOMPARE(r.value("姓名").toString(), QStringLiteral("张三"));
        QCOMPARE(r.value("方向").toString(), QStringLiteral("来电接听"));
        QCOMPARE(r.value("文件名").toString(), rig.WavPath(0));
        QCOMPARE(r.value("录音长度").toInt(), 12);
        QCOMPARE(r.value("时间").toString(), kStamp);
        QCOMPARE(r.value("备注").toString(), QString());
        QCOMPARE(r.value("保护标志").toString(), QString());
        QVERIFY(!r.value("保护标志").isNull());
        QVERIFY(QFile::exists(rig.WavPath(0)));
        QCOMPARE(rig.lines.RecordStart[0], 12);
        QVERIFY(rig.lines.CallerNumber[0].isEmpty());
        QVERIFY(rig.lines.CallerName[0].isEmpty());
        QVERIFY(rig.lines.DialledDigits[0].isEmpty());
        QCOMPARE(rig.lines.RecordFile[0], rig.WavPath(0));  // kept until the next recording
        QCOMPARE(rig.fx.Counters(), (Ints{1, 0, 0, 1}));
        QCOMPARE(rig.times.LastTimeText, kStamp);
    }

    void dialledDigitsAreCutTo39() {
        MAKE_RIG(rig);
        StartOutgoing(rig, 0);
        for (int k = 0; k < 3; ++k) {
            rig.driver.PendDtmf(0, QByteArray(15, char('1' + k)));
            rig.Tick();
        }
        QCOMPARE(rig.lines.DialledDigits[0], QString(15, '1') + QString(15, '2') + QString(9, '3'));
        QCOMPARE(rig.events.Lines().last(), "线1:DTMF号码:" + QString(15, '3'));
    }

    // A read count the box reports above 15 delivers 15 characters; a zero byte inside the
    // count ends the text.
    void readTexts_data() {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("number");
        QTest::newRow("count above 15")
            << QByteArray("12345678901234567890") << QStringLiteral("123456789012345");
        QTest::newRow("zero byte inside") << QByteArray(
                                                 "123\0"
                                                 "45",
                                                 6)
                                          << QStringLiteral("123");
        QTest::newRow("blanks kept") << QByteArray(" 88 ") << QStringLiteral(" 88 ");
        // The box's 8-bit texts are code page 936, as every 8-bit text of the program.
        QTest::newRow("code page 936") << QByteArray("\xD5\xC5\xC8\xFD") << QStringLiteral("张三");
    }

    void readTexts() {
        QFETCH(QByteArray, read);
        QFETCH(QString, number);
        MAKE_RIG(rig);
        rig.driver.PendCallerId(0, read);
        rig.Tick();
        QCOMPARE(rig.lines.CallerNumber[0], number);
        QCOMPARE(rig.fx.Rows("todaycid").last().value("最新来电").toString(), number);
        QCOMPARE(rig.events.Lines().first(), "线1:收到来电号码:" + number.trimmed() + "  ");
    }

    // Every driver call of one line's tick, in order: which blocks run, what each asks and
    // where a driver error stops the line.
    void driverCallOrder_data() {
        // The line before the tick: 0 idle, 1 ringing, 2 recording, 3 off hook after a start
        // that failed, 4 idle after such a call has ended.
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("disconnect");
        QTest::addColumn<int>("ring");
        QTest::addColumn<int>("hook");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fail");           // an operation whose next call answers -1, or -1
        QTest::addColumn<QStringList>("calls");  // after GetLineCount; "StartRecord(0)" for
                                                 // the call with its path

        const int none = -1;
        const QString callerId = "ReadCallerId(0)", ringing = "IsRinging(0)", hook = "IsOffHook(0)",
                      cut = "IsLineCut(0)", start = "StartRecord(0)", dtmf = "ReadDtmf(0)",
                      status = "RecordStatus(0)", stop = "StopRecord(0)";
        QTest::newRow("idle: nothing going on")
            << 0 << "0" << 0 << 0 << 0 << 1 << none << QStringList{callerId, ringing, hook};
        QTest::newRow("idle: cut detection on, line not cut")
            << 0 << "1" << 0 << 0 << 0 << 1 << none << QStringList{cut, callerId, ringing, hook};
        QTest::newRow("idle: cut line left alone")
            << 0 << "1" << 1 << 1 << 1 << 1 << none << QStringList{cut};
        QTest::newRow("idle: a ring, then the ringing block")
            << 0 << "0" << 1 << 0 << 0 << 1 << none
            << QStringList{callerId, ringing, callerId, hook, ringing};
        QTest::newRow("idle: handset lifted, recording starts")
            << 0 << "0" << 0 << 1 << 0 << 1 << none
            << QStringList{callerId, ringing, hook, start, dtmf, status, cut, hook};
        QTest::newRow("idle: recording start fails")
            << 0 << "0" << 0 << 1 << 0 << 1 << int(Op::StartRecord)
            << QStringList{callerId, ringing, hook, start};
        QTest::newRow("idle: caller id error")
            << 0 << "0" << 1 << 1 << 0 << 1 << int(Op::ReadCallerId) << QStringList{callerId};
        QTest::newRow("ringing: picked up")
            << 1 << "0" << 1 << 1 << 0 << 1 << none
            << QStringList{callerId, hook, ringing, start, dtmf, status, cut, hook};
        QTest::newRow("ringing: caller id error")
            << 1 << "0" << 1 << 1 << 0 << 1 << int(Op::ReadCallerId) << QStringList{callerId};
        QTest::newRow("recording: goes on")
            << 2 << "0" << 0 << 1 << 0 << 1 << none << QStringList{dtmf, status, cut, hook};
        QTest::newRow("recording: stopped by the box, then hung up")
            << 2 << "0" << 0 << 0 << 0 << 0 << none
            << QStringList{dtmf, status, stop, cut, hook, stop};
        QTest::newRow("recording: cut with detection on")
            << 2 << "1" << 0 << 1 << 1 << 1 << none << QStringList{dtmf, status, cut, hook, stop};
        QTest::newRow("recording: status error stops nothing")
            << 2 << "0" << 0 << 1 << 0 << 1 << int(Op::RecordStatus)
            << QStringList{dtmf, status, cut, hook};
        QTest::newRow("recording: dtmf error stops nothing")
            << 2 << "0" << 0 << 1 << 0 << 1 << int(Op::ReadDtmf)
            << QStringList{dtmf, status, cut, hook};
        QTest::newRow("off hook: the start tried again")
            << 3 << "0" << 0 << 1 << 0 << 1 << none
            << QStringList{cut, hook, start, dtmf, status, cut, hook};
        QTest::newRow("off hook: hung up before a recording started")
            << 3 << "0" << 0 << 0 << 0 << 1 << none << QStringList{cut, hook};
        QTest::newRow("off hook: cut before a recording started")
            << 3 << "1" << 0 << 1 << 1 << 1 << none << QStringList{cut, hook};
        QTest::newRow("idle: the ended call's digits dropped first")
            << 4 << "0" << 0 << 0 << 0 << 1 << none << QStringList{dtmf, callerId, ringing, hook};
        QTest::newRow("idle: dropping fails, the line goes on")
            << 4 << "0" << 1 << 0 << 0 << 1 << int(Op::ReadDtmf)
            << QStringList{dtmf, callerId, ringing, callerId, hook, ringing};
    }

    void driverCallOrder() {
        QFETCH(int, stage);
        QFETCH(QString, disconnect);
        QFETCH(int, ring);
        QFETCH(int, hook);
        QFETCH(int, cut);
        QFETCH(int, status);
        QFETCH(int, fail);
        QFETCH(QStringList, calls);
        MAKE_RIG(rig);
        if (stage == 1) {
            rig.driver.Set(Op::IsRinging, 0, 1);
            rig.Tick();
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
        } else if (stage == 2) {
            StartOutgoing(rig, 0);
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        } else if (stage >= 3) {
            rig.driver.Fail(Op::StartRecord, 0);
            StartOutgoing(rig, 0);
            QCOMPARE(rig.lines.LineState[0], int32_t(LineOffHook));
            if (stage == 4) {
                rig.driver.Set(Op::IsOffHook, 0, 0);
                rig.Tick();
                QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
            }
        }
        rig.settings.disconnect = disconnect;
        rig.driver.Set(Op::IsRinging, 0, ring);
        rig.driver.Set(Op::IsOffHook, 0, hook);
        rig.driver.Set(Op::IsLineCut, 0, cut);
        rig.driver.Set(Op::RecordStatus, 0, status);
        if (fail != -1)
            rig.driver.Fail(static_cast<Op>(fail), 0);
        rig.driver.log.clear();

        rig.Tick();

        // A start tried again in the same second gets a path of its own.
        const QString path = stage == 3 ? rig.WavPath(0, "_1") : rig.WavPath(0);
        calls.replaceInStrings("StartRecord(0)", "StartRecord(0," + path + ")");
        QCOMPARE(rig.driver.log, QStringList{"GetLineCount"} + calls);
    }

    // ---- off hook and recording ----

    void offHookAndOnHookInOneTick() {
        MAKE_RIG(rig);
        rig.settings.minvoc = "1";
        rig.driver.Queue(Op::IsOffHook, 0,
                         {1, 0});  // idle block: lifted; recording block: put back

        rig.Tick();

        QCOMPARE(rig.events.Lines(),
                 (QStringList{"线1:电话摘机!", "线1:正在录音...", "线1:停止录音!电话挂机"}));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QCOMPARE(rig.driver.Count("StopRecord(0)"), 1);
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("录音长度").toInt(), 0);
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("拨出"));
        QCOMPARE(calls[0].value("文件名").toString(), rig.WavPath(0));
        QCOMPARE(rig.lines.RecordStart[0], 0);
        QVERIFY(!QFile::exists(rig.WavPath(0)));  // 0 s is below minvoc 1
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 1, 1}));
    }

    // The box stops recording by itself while the handset is still lifted: StopRecord every
    // tick until the hang-up, which calls it once more and stores the call.
    void boxStopsTheRecordingByItself() {
        MAKE_RIG(rig);
        StartOutgoing(rig, 0);
        rig.driver.Set(Op::RecordStatus, 0, 0);
        rig.driver.log.clear();
        for (int k = 0; k < 3; ++k)
            rig.Tick();
        QCOMPARE(rig.driver.Count("StopRecord(0)"), 3);
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QVERIFY(Calls(rig).isEmpty());

        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        QCOMPARE(rig.driver.Count("StopRecord(0)"), 5);
        QCOMPARE(Calls(rig).size(), 1);
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
    }

    // Off-hook answers other than 0 and 1 neither start nor end a call.
    void otherHookValues() {
        MAKE_RIG(rig);
        rig.driver.Set(Op::IsOffHook, 0, -1);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, -1);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QVERIFY(Calls(rig).isEmpty());
    }

    void lineCutWhileIdle_data() {
        QTest::addColumn<QString>("disconnect");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("disconnect 1") << "1" << true;
        QTest::newRow("disconnect 0") << "0" << false;
        QTest::newRow("disconnect empty") << "" << false;
    }

    void lineCutWhileIdle() {
        QFETCH(QString, disconnect);
        QFETCH(bool, ignored);
        MAKE_RIG(rig);
        rig.settings.disconnect = disconnect;
        rig.driver.SetLineCount(2);
        rig.driver.Set(Op::IsLineCut, 0, 1);
        rig.driver.PendCallerId(0, "123");
        rig.driver.Set(Op::IsRinging, 0, 1);

        rig.Tick();

        QCOMPARE(rig.driver.Count("IsLineCut(0)"), ignored ? 1 : 0);
        QCOMPARE(rig.driver.Count("ReadCallerId(0)"), ignored ? 0 : 2);
        QCOMPARE(rig.lines.LineState[0], int32_t(ignored ? LineIdle : LineRinging));
        QVERIFY(rig.driver.Polled(1));  // the tick goes on with the next line
        if (ignored) {
            QVERIFY(rig.events.Lines().isEmpty());
            rig.driver.Set(Op::IsLineCut, 0, 0);  // once no longer cut, the line is seen again
            rig.Tick();
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
            QCOMPARE(rig.lines.CallerNumber[0], QStringLiteral("123"));
        }
    }

    void lineCutDuringACall_data() {
        QTest::addColumn<QString>("disconnect");
        QTest::addColumn<bool>("ends");
        QTest::newRow("disconnect 1") << "1" << true;
        QTest::newRow("disconnect 0") << "0" << false;
    }

    void lineCutDuringACall() {
        QFETCH(QString, disconnect);
        QFETCH(bool, ends);
        MAKE_RIG(rig);
        StartOutgoing(rig, 0);
        rig.settings.disconnect = disconnect;
        rig.driver.Set(Op::IsLineCut, 0, 1);
        rig.driver.log.clear();

        rig.Tick();

        // Both are asked in every recording tick, the cut first.
        const int cut = rig.driver.log.indexOf("IsLineCut(0)");
        QVERIFY(cut >= 0);
        QCOMPARE(rig.driver.log.indexOf("IsOffHook(0)"), cut + 1);
        QCOMPARE(rig.lines.LineState[0], int32_t(ends ? LineIdle : LineRecording));
        QCOMPARE(Calls(rig).size(), ends ? 1 : 0);
        if (!ends) {
            rig.driver.Set(Op::IsOffHook, 0, 0);
            rig.Tick();
            QCOMPARE(Calls(rig).size(), 1);
        }
    }

    // ---- driver errors ----

    void driverErrors_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("stage");  // 0 idle, 1 ringing, 2 recording
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("restPolled");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("state");  // the line's state after the tick

        const QString err = DeviceErrorText;
        // A failing operation ends its own line's step only: the next line is polled in the
        // same tick.
        const int idle = LineIdle, offHook = LineOffHook, recording = LineRecording;
        QTest::newRow("caller id, idle")
            << int(Op::ReadCallerId) << 0 << false << QStringList{err} << true << 0 << idle;
        QTest::newRow("caller id, ringing")
            << int(Op::ReadCallerId) << 1 << false << QStringList{err} << true << 0 << idle;
        QTest::newRow("start record") << int(Op::StartRecord) << 0 << false
                                      << QStringList{"线1:电话摘机!", err} << true << 0 << offHook;
        QTest::newRow("dtmf") << int(Op::ReadDtmf) << 2 << false << QStringList{err} << true << 0
                              << recording;
        QTest::newRow("record status")
            << int(Op::RecordStatus) << 2 << false << QStringList{err} << true << 0 << recording;
        QTest::newRow("dtmf, then hung up")
            << int(Op::ReadDtmf) << 2 << true << QStringList{err, "线1:停止录音!电话挂机"} << true
            << 1 << idle;
        QTest::newRow("record status, then hung up")
            << int(Op::RecordStatus) << 2 << true << QStringList{err, "线1:停止录音!电话挂机"}
            << true << 1 << idle;
        QTest::newRow("stop record at the hang-up")
            << int(Op::StopRecord) << 2 << true << QStringList{err, "线1:停止录音!电话挂机"} << true
            << 1 << idle;
    }

    void driverErrors() {
        QFETCH(int, op);
        QFETCH(int, stage);
        QFETCH(bool, hangUp);
        QFETCH(QStringList, events);
        QFETCH(bool, restPolled);
        QFETCH(int, rows);
        QFETCH(int, state);
        MAKE_RIG(rig);
        rig.driver.SetLineCount(2);
        if (stage == 1) {
            rig.driver.Set(Op::IsRinging, 0, 1);
            rig.Tick();
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
        } else if (stage == 2) {
            StartOutgoing(rig, 0);
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        } else {
            rig.driver.Set(Op::IsOffHook, 0, 1);
        }
        if (hangUp)
            rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.driver.Fail(static_cast<Op>(op), 0);
        rig.driver.log.clear();
        const int before = rig.events.Count();

        rig.Tick();

        QCOMPARE(rig.EventsFrom(before), events);
        QCOMPARE(rig.lines.LineState[0], state);
        QCOMPARE(rig.driver.Polled(1), restPolled);
        QCOMPARE(Calls(rig).size(), rows);
        if (stage == 2) {
            // The recording block goes on after an error: status and the end test are asked.
            QCOMPARE(rig.driver.Count("IsLineCut(0)"), 1);
            QCOMPARE(rig.driver.Count("IsOffHook(0)"), 1);
        }
        if (stage == 2 && !hangUp) {
            // The call goes on with its recording, and the next tick asks again.
            rig.driver.log.clear();
            rig.Tick();
            QCOMPARE(rig.EventsFrom(before), events);
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
            QCOMPARE(rig.driver.startedPaths.size(), 1);
            QCOMPARE(rig.driver.Count(OpName(static_cast<Op>(op)) + "(0)"), 1);
            QCOMPARE(rig.driver.Count("StopRecord(0)"), 0);
            QVERIFY(Calls(rig).isEmpty());
        }
        if (rows == 1)
            QCOMPARE(Calls(rig)[0].value("方向").toString(), QStringLiteral("拨出"));
    }

    // ---- the length window ----

    void lengthWindow_data() {
        QTest::addColumn<QString>("minvoc");
        QTest::addColumn<QString>("maxvoc");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("kept");
        // The program closes while the call is recorded, instead of a hang-up.
        QTest::addColumn<bool>("atClose");

        QTest::newRow("at minvoc") << "5"
                                   << "10" << 5000 << 5 << true << false;
        QTest::newRow("4999 ms is 4 s, below minvoc") << "5"
                                                      << "10" << 4999 << 0 << false << false;
        QTest::newRow("at maxvoc") << "5"
                                   << "10" << 10999 << 10 << true << false;
        QTest::newRow("above maxvoc") << "5"
                                      << "10" << 11000 << 0 << false << false;
        QTest::newRow("letters and empty: 5 s kept") << "abc"
                                                     << "" << 5000 << 5 << true << false;
        QTest::newRow("letters and empty: 4 s dropped") << "abc"
                                                        << "" << 4999 << 0 << false << false;
        QTest::newRow("letters and empty: 2400 s kept") << "abc"
                                                        << "" << 2400999 << 2400 << true << false;
        QTest::newRow("letters and empty: 2401 s dropped") << "abc"
                                                           << "" << 2401000 << 0 << false << false;
        QTest::newRow("out of the integer range") << "99999999999"
                                                  << "x" << 4000 << 0 << false << false;
        QTest::newRow("minvoc above maxvoc") << "10"
                                             << "5" << 7000 << 0 << false << false;
        QTest::newRow("zero window keeps 0 s") << "0"
                                               << "0" << 999 << 0 << true << false;
        QTest::newRow("at close: below minvoc") << "5"
                                                << "10" << 4999 << 0 << false << true;
        QTest::newRow("at close: inside the window") << "5"
                                                     << "10" << 7000 << 7 << true << true;
        QTest::newRow("at close: above maxvoc") << "5"
                                                << "10" << 11000 << 0 << false << true;
    }

    void lengthWindow() {
        QFETCH(QString, minvoc);
        QFETCH(QString, maxvoc);
        QFETCH(int, ms);
        QFETCH(int, stored);
        QFETCH(bool, kept);
        QFETCH(bool, atClose);
        MAKE_RIG(rig);
        rig.settings.minvoc = minvoc;
        rig.settings.maxvoc = maxvoc;
        StartOutgoing(rig, 0);
        rig.clock.Advance(static_cast<quint32>(ms));

        if (atClose) {
            rig.engine->EndCallsAtClose();
        } else {
            rig.driver.Set(Op::IsOffHook, 0, 0);
            rig.Tick();
        }

        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("录音长度").toInt(), stored);
        QCOMPARE(calls[0].value("文件名").toString(), rig.WavPath(0));  // also when deleted
        QCOMPARE(QFile::exists(rig.WavPath(0)), kept);
        QCOMPARE(rig.lines.RecordStart[0], ms / 1000);
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 1, 1}));  // counted whatever the length
    }

    // ---- database failures ----

    // A call row the database refuses: nothing is counted, nothing deleted, the line keeps
    // its caller number, and the tick goes on.
    void refusedCallRow() {
        MAKE_RIG(rig);
        rig.settings.minvoc = "100";  // the recording would be deleted if the row were stored
        rig.driver.SetLineCount(2);
        rig.fx.AddContact("13800001111", "张三");
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.driver.PendDtmf(0, "9");
        rig.Tick();
        QCOMPARE(rig.fx.Refuse("TELEPHONE", "INSERT"), QString());
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.driver.log.clear();

        rig.Tick();

        QVERIFY(Calls(rig).isEmpty());
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 0, 0}));
        QVERIFY(QFile::exists(rig.WavPath(0)));
        QCOMPARE(rig.lines.CallerNumber[0], QStringLiteral("13800001111"));
        QCOMPARE(rig.lines.CallerName[0], QStringLiteral("张三"));
        QCOMPARE(rig.lines.DialledDigits[0], QStringLiteral("9"));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        // One event line tells the user that the call was not stored, and why.
        QCOMPARE(rig.EventsFrom(rig.events.Count() - 2),
                 (QStringList{"线1:停止录音!电话挂机",
                              "线1:通话记录未能保存!号码:13800001111 原因:refused"}));
        QVERIFY(rig.driver.Polled(1));
        QCOMPARE(rig.fx.db.ADOTable1.State(), db::DataSetState::Browse);  // nothing left pending

        // Once the database takes rows again, the next call is stored as usual.
        QCOMPARE(rig.fx.Allow("TELEPHONE", "INSERT"), QString());
        rig.settings.minvoc = "0";
        StartOutgoing(rig, 0);
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        QCOMPARE(Calls(rig).size(), 1);
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 1, 1}));
    }

    // A missed call the database refuses is not counted; one event line names it and why.
    void refusedMissedCallRow() {
        MAKE_RIG(rig);
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        QCOMPARE(rig.fx.Refuse("TELEPHONE", "INSERT"), QString());
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.clock.Advance(4001);

        rig.Tick();

        QVERIFY(Calls(rig).isEmpty());
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 0, 0}));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QCOMPARE(rig.lines.CallerNumber[0], QStringLiteral("13800001111"));
        QCOMPARE(rig.events.Lines().last(),
                 QStringLiteral("线1:未接来电记录未能保存!号码:13800001111 原因:refused"));
    }

    // An outgoing call the database refuses: the event line names the dialled number and the
    // database's own reason, and the recording stays.
    void refusedOutgoingCallRow() {
        MAKE_RIG(rig);
        StartOutgoing(rig, 0);
        rig.driver.PendDtmf(0, "8675309");
        rig.Tick();
        QCOMPARE(rig.fx.Exec("ALTER TABLE TELEPHONE DROP COLUMN 备注"), QString());
        rig.driver.Set(Op::IsOffHook, 0, 0);

        rig.Tick();

        QVERIFY(Calls(rig).isEmpty());
        QVERIFY(QFile::exists(rig.WavPath(0)));
        const QString last = rig.events.Lines().last();
        QVERIFY2(
            last.startsWith("线1:通话记录未能保存!号码:8675309 原因:") && last.contains("备注"),
            qPrintable(last));
    }

    // A counter post the database refuses ends the line's step: the row is stored, the
    // recording outside the window deleted, the following lines are still polled, and the
    // error leaves the tick at its end.
    void refusedCounterPostEndsTheLinesStep() {
        MAKE_RIG(rig);
        rig.settings.minvoc = "100";
        rig.driver.SetLineCount(2);
        StartOutgoing(rig, 0);
        QCOMPARE(rig.fx.Refuse("todaycount", "UPDATE"), QString());
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.driver.log.clear();

        QVERIFY_THROWS_EXCEPTION(vodrel::Exception, rig.Tick());

        QCOMPARE(Calls(rig).size(), 1);
        QVERIFY(!QFile::exists(rig.WavPath(0)));
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 0, 0}));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QVERIFY(rig.driver.Polled(1));
        QCOMPARE(rig.fx.db.ADOTable7.State(), db::DataSetState::Browse);  // nothing left pending
    }

    // A lookup the database refuses ends that line's step; the other lines are polled.
    void failedLookupEndsTheLinesStep() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(2);
        QCOMPARE(rig.fx.Exec("ALTER TABLE guest RENAME TO guest_gone"), QString());
        rig.driver.PendCallerId(0, "123");
        rig.driver.Set(Op::IsRinging, 0, 1);

        QVERIFY_THROWS_EXCEPTION(vodrel::Exception, rig.Tick());

        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QVERIFY(rig.driver.Polled(1));
        QVERIFY(rig.fx.Rows("todaycid").isEmpty());

        // The next tick runs normally again.
        QCOMPARE(rig.fx.Exec("ALTER TABLE guest_gone RENAME TO guest"), QString());
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
    }

    // ---- counts ----

    void lineCounts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastPolled");
        QTest::newRow("no box") << 0 << -1;
        QTest::newRow("negative") << -5 << -1;
        QTest::newRow("four lines") << 4 << 3;
        QTest::newRow("more than the tables hold") << 70 << 63;
    }

    void lineCounts() {
        QFETCH(int, count);
        QFETCH(int, lastPolled);
        MAKE_RIG(rig);
        rig.driver.SetLineCount(count);
        rig.Tick();
        QCOMPARE(rig.lines.LineCount, count);
        if (lastPolled >= 0)
            QVERIFY(rig.driver.Polled(lastPolled));
        QVERIFY(!rig.driver.Polled(lastPolled + 1));
        if (lastPolled < 0)
            QCOMPARE(rig.driver.log, QStringList{"GetLineCount"});
        QVERIFY(rig.events.Lines().isEmpty());
    }

    // Lines the count no longer covers keep their calls and go on when it returns.
    void countDropsDuringACall() {
        MAKE_RIG(rig);
        StartOutgoing(rig, 0);
        rig.driver.SetLineCount(0);
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QVERIFY(Calls(rig).isEmpty());
        rig.driver.SetLineCount(1);
        rig.Tick();
        QCOMPARE(Calls(rig).size(), 1);
    }

    // Three answered calls, a missed one and an outgoing one on one day.
    void countersOfEveryCallKind() {
        MAKE_RIG(rig);
        for (int k = 0; k < 3; ++k) {
            rig.driver.Set(Op::IsRinging, 0, 1);
            rig.Tick();
            rig.driver.Set(Op::IsRinging, 0, 0);
            rig.driver.Set(Op::IsOffHook, 0, 1);
            rig.Tick();
            rig.driver.Set(Op::IsOffHook, 0, 0);
            rig.Tick();
        }
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.clock.Advance(4001);
        rig.Tick();
        StartOutgoing(rig, 0);
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();

        QCOMPARE(rig.fx.Counters(), (Ints{4, 1, 1, 4}));
        QStringList kinds;
        for (const QSqlRecord& r : Calls(rig))
            kinds << r.value("方向").toString();
        QCOMPARE(kinds, (QStringList{"来电接听", "来电接听", "来电接听", "来电未接", "拨出"}));
    }

    // ---- recording paths ----

    // Two recordings on one line within one second do not share a file.
    void sameSecondRecordingsGetTheirOwnFiles() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(11);
        QStringList paths;
        for (int k = 0; k < 3; ++k) {
            rig.driver.Queue(Op::IsOffHook, 0, {1, 0});
            rig.Tick();
            paths << rig.engine->WavFileName();
        }
        QCOMPARE(paths, (QStringList{rig.WavPath(0), rig.WavPath(0, "_1"), rig.WavPath(0, "_2")}));
        rig.driver.Queue(Op::IsOffHook, 10, {1, 0});
        rig.Tick();
        QCOMPARE(rig.engine->WavFileName(), rig.WavPath(10));

        QStringList stored;
        for (const QSqlRecord& r : Calls(rig))
            stored << r.value("文件名").toString();
        QCOMPARE(stored, paths + QStringList{rig.WavPath(10)});
        for (const QString& p : stored)
            QVERIFY2(QFile::exists(p), qPrintable(p));
    }

    // A recording deleted for its length leaves no file behind, but its row still names the
    // path: the next recording in that second must not take it.
    void aDeletedRecordingsPathIsNotHandedOutAgain() {
        MAKE_RIG(rig);
        rig.settings.minvoc = "5";
        for (int k = 0; k < 2; ++k) {
            rig.driver.Queue(Op::IsOffHook, 0, {1, 0});  // a call of 0 s, recorded and deleted
            rig.Tick();
        }
        QStringList stored;
        for (const QSqlRecord& r : Calls(rig))
            stored << r.value("文件名").toString();
        QCOMPARE(stored, (QStringList{rig.WavPath(0), rig.WavPath(0, "_1")}));
        QVERIFY(!QFile::exists(rig.WavPath(0)));
    }

    // A month folder that is missing is made before the recording starts.
    void aMissingMonthFolderIsMade() {
        MAKE_RIG(rig);
        QVERIFY(QDir(rig.dataDir + "/wav3").removeRecursively());
        StartOutgoing(rig, 0);
        QVERIFY(!rig.events.Lines().contains(DeviceErrorText));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QVERIFY(QFile::exists(rig.WavPath(0)));
    }

    // A folder that cannot be made is named, with the system's reason, in place of the
    // device error.
    void aMonthFolderThatCannotBeMadeIsNamed() {
        MAKE_RIG(rig);
        const QString blocker = rig.dataDir + "/plain-file";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        rig.dataDir = blocker;  // a month folder under a file cannot be made
        StartOutgoing(rig, 0);
        QCOMPARE(rig.events.Lines().last(), "线1:录音文件未能建立!文件夹:" + blocker +
                                                "/wav3 原因:" + SystemErrorText(ENOTDIR));
        QCOMPARE(rig.lines.LineState[0], int32_t(LineOffHook));  // the start is tried again
    }

    // A recording that keeps failing to start on a lifted handset is reported once, while the
    // line beside it takes a call in the same ticks; once the line has worked again, a new
    // failure is reported again.
    void aRepeatedFailureIsReportedOnce() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(2);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.Fail(Op::StartRecord, 0, 5);
        rig.driver.Set(Op::IsOffHook, 1, 1);
        for (int tick = 0; tick < 4; ++tick)
            rig.Tick();
        rig.driver.Set(Op::IsOffHook, 1, 0);
        rig.Tick();  // the fifth failure

        QCOMPARE(rig.events.Lines().count(DeviceErrorText), 1);
        QCOMPARE(rig.events.Lines().count("线1:电话摘机!"), 1);
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("线路").toInt(), 2);
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("拨出"));

        rig.Tick();  // the box records again
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.events.Lines().last(), QStringLiteral("线1:正在录音..."));
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        rig.Tick();  // a step that works: the line is well again
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.Fail(Op::StartRecord, 0, 1);
        rig.Tick();
        QCOMPARE(rig.events.Lines().count(DeviceErrorText), 2);
        QCOMPARE(Calls(rig).size(), 2);
    }

    // A line that keeps failing with another reason says so, once per reason.
    void aChangedErrorIsReportedAgain() {
        MAKE_RIG(rig);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.Fail(Op::StartRecord, 0, 2);
        rig.Tick();
        rig.Tick();
        const QString blocker = rig.dataDir + "/plain-file";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        rig.dataDir = blocker;  // from now on the recording's folder cannot be made
        rig.Tick();
        rig.Tick();

        const QString noFolder =
            "线1:录音文件未能建立!文件夹:" + blocker + "/wav3 原因:" + SystemErrorText(ENOTDIR);
        QCOMPARE(rig.events.Lines(), (QStringList{"线1:电话摘机!", DeviceErrorText, noFolder}));
    }

    // A read that fails while the line records keeps its call: the next ticks go on with
    // the same recording and try the read again, the error is written once, and the hang-up
    // stores the call once, with its whole length and the digits read before and after.
    void aFailingReadKeepsTheCall_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QStringList>("events");
        const QString err = DeviceErrorText;
        // The digits dialled while the reads fail wait in the box.
        QTest::newRow("dtmf") << int(Op::ReadDtmf)
                              << QStringList{"线1:电话摘机!",        "线1:正在录音...",
                                             "线1:DTMF号码:12",      err,
                                             "线1:DTMF号码:34",      "线1:DTMF号码:56",
                                             "线1:停止录音!电话挂机"};
        QTest::newRow("record status")
            << int(Op::RecordStatus) << QStringList{"线1:电话摘机!",
                                                    "线1:正在录音...",
                                                    "线1:DTMF号码:12",
                                                    "线1:DTMF号码:34",
                                                    err,
                                                    "线1:DTMF号码:56",
                                                    "线1:停止录音!电话挂机"};
    }

    void aFailingReadKeepsTheCall() {
        QFETCH(int, op);
        QFETCH(QStringList, events);
        MAKE_RIG(rig);
        rig.driver.PendDtmf(0, "12");
        StartOutgoing(rig, 0);
        rig.driver.Fail(static_cast<Op>(op), 0, 5);
        rig.driver.PendDtmf(0, "34");
        for (int k = 0; k < 5; ++k) {
            rig.clock.Advance(600);
            rig.Tick();
            QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        }
        rig.driver.PendDtmf(0, "56");
        rig.clock.Advance(600);
        rig.Tick();  // the box answers again
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.clock.Advance(1000);
        rig.Tick();

        QCOMPARE(rig.events.Lines(), events);
        QCOMPARE(rig.driver.startedPaths, QStringList{rig.WavPath(0)});
        QCOMPARE(rig.driver.Count("StopRecord(0)"), 1);
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("拨出号码").toString(), QStringLiteral("123456"));
        QCOMPARE(calls[0].value("录音长度").toInt(), 4);  // 6 ticks of 600 ms and 1000 ms
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("拨出"));
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 1, 1}));
    }

    // Digits the box could not hand out before the hang-up belong to the ended call: once the
    // box reads again they are dropped, and the next call stores only its own.
    void digitsLeftByAFailingReadAreDropped() {
        MAKE_RIG(rig);
        rig.driver.PendDtmf(0, "12");
        StartOutgoing(rig, 0);
        rig.driver.Fail(Op::ReadDtmf, 0, 3);
        rig.driver.PendDtmf(0, "56");
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();  // hung up while the read fails
        rig.Tick();  // the read that drops them fails too
        QCOMPARE(rig.events.Lines().count(DeviceErrorText), 1);
        rig.driver.PendDtmf(0, "90");
        StartOutgoing(rig, 0);
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();

        QStringList digits;
        for (const QSqlRecord& r : Calls(rig))
            digits << r.value("拨出号码").toString();
        QCOMPARE(digits, (QStringList{"12", "90"}));
    }

    // A recording that does not start at the pick-up of a ringing call is tried again at the
    // next ticks as the same call: once it starts, the row is the answered call's, with its
    // caller's number and name and the digits dialled meanwhile.
    void aFailedStartIsTriedAgainForTheSameCall() {
        MAKE_RIG(rig);
        rig.fx.AddContact("13800001111", "张三");
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.Fail(Op::StartRecord, 0, 3);
        const int before = rig.events.Count();
        rig.Tick();
        rig.driver.PendDtmf(0, "95");
        for (int k = 0; k < 2; ++k) {
            rig.clock.Advance(600);
            rig.Tick();
            QCOMPARE(rig.lines.LineState[0], int32_t(LineOffHook));
        }
        rig.clock.Advance(600);
        rig.Tick();  // the box records
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.lines.RecordStart[0], 101800);
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.clock.Advance(2000);
        rig.Tick();

        QCOMPARE(rig.EventsFrom(before),
                 (QStringList{"线1:电话摘机!", DeviceErrorText, "线1:正在录音...",
                              "线1:DTMF号码:95", "线1:停止录音!电话挂机"}));
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("来电接听"));
        QCOMPARE(calls[0].value("来电号码").toString(), QStringLiteral("13800001111"));
        QCOMPARE(calls[0].value("姓名").toString(), QStringLiteral("张三"));
        QCOMPARE(calls[0].value("拨出号码").toString(), QStringLiteral("95"));
        QCOMPARE(calls[0].value("录音长度").toInt(), 2);
        QCOMPARE(rig.driver.startedPaths.size(), 1);
        QCOMPARE(rig.fx.Counters(), (Ints{1, 0, 0, 1}));
    }

    // A call whose recording never started ends at its hang-up with its caller's number and
    // name and the digits dialled in it, also those still in the box: the next call on the
    // line, of any kind, stores only its own.
    void anUnrecordedCallEndsWithItsValues_data() {
        QTest::addColumn<bool>("failedAnswered");  // else the unrecorded call is an outgoing one
        QTest::addColumn<QString>("next");
        QTest::newRow("outgoing, then outgoing") << false << "拨出";
        QTest::newRow("answered, then outgoing") << true << "拨出";
        QTest::newRow("answered, then answered without a number") << true << "来电接听";
        QTest::newRow("answered, then missed without a number") << true << "来电未接";
    }

    void anUnrecordedCallEndsWithItsValues() {
        QFETCH(bool, failedAnswered);
        QFETCH(QString, next);
        MAKE_RIG(rig);
        rig.fx.AddContact("13800001111", "张三");
        if (failedAnswered) {
            rig.driver.PendCallerId(0, "13800001111");
            rig.driver.Set(Op::IsRinging, 0, 1);
            rig.Tick();
            rig.driver.Set(Op::IsRinging, 0, 0);
        }
        rig.driver.Fail(Op::StartRecord, 0, 2);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.Tick();
        rig.driver.PendDtmf(0, "95201");
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[0], int32_t(LineIdle));
        QVERIFY(rig.lines.CallerNumber[0].isEmpty());
        QVERIFY(rig.lines.CallerName[0].isEmpty());

        rig.driver.PendDtmf(0, "95211");
        if (next == "拨出") {
            StartOutgoing(rig, 0);
        } else {
            rig.driver.Set(Op::IsRinging, 0, 1);
            rig.Tick();
            rig.driver.Set(Op::IsRinging, 0, 0);
            if (next == "来电接听") {
                rig.driver.Set(Op::IsOffHook, 0, 1);
                rig.Tick();
            } else {
                rig.clock.Advance(4001);
            }
        }
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();

        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value("方向").toString(), next);
        QCOMPARE(calls[0].value("来电号码").toString(), QString());
        QCOMPARE(calls[0].value("姓名").toString(), QString());
        QCOMPARE(calls[0].value("拨出号码").toString(),
                 next == "来电未接" ? QString() : QStringLiteral("95211"));
        QCOMPARE(rig.events.Lines().count("线1:电话摘机!"), next == "来电未接" ? 1 : 2);
    }

    // What a failed start left behind is removed when it holds no sound (its header at most),
    // and kept when it does.
    void aFailedStartsFileWithoutSoundIsRemoved_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("the 44-byte header") << 44 << false;
        QTest::newRow("a header and a sample") << 46 << true;
    }

    void aFailedStartsFileWithoutSoundIsRemoved() {
        QFETCH(int, bytes);
        QFETCH(bool, kept);
        MAKE_RIG(rig);
        rig.driver.failedStartLeaves = QByteArray("RIFF").leftJustified(bytes, '\0', true);
        rig.driver.Fail(Op::StartRecord, 0);
        StartOutgoing(rig, 0);
        QCOMPARE(rig.events.Lines().last(), DeviceErrorText);
        QCOMPARE(QFile::exists(rig.WavPath(0)), kept);
        if (kept)
            QCOMPARE(QFileInfo(rig.WavPath(0)).size(), qint64(bytes));
    }

    // A call row that fails before its post (its dataset lacks a column) leaves nothing
    // pending: the next call never stores the first one's half-filled row, and a call once
    // the column is back stores only its own values.
    void aFailedRowLeavesNothingPending() {
        MAKE_RIG(rig);
        QCOMPARE(rig.fx.Exec("ALTER TABLE TELEPHONE DROP COLUMN 姓名"), QString());
        rig.fx.Reconnect();
        for (const char* digits : {"111", "222"}) {
            StartOutgoing(rig, 0);
            rig.driver.PendDtmf(0, digits);
            rig.Tick();
            rig.driver.Set(Op::IsOffHook, 0, 0);
            rig.Tick();
            QVERIFY2(rig.events.Lines().last().startsWith(
                         QStringLiteral("线1:通话记录未能保存!号码:") + digits + " 原因:"),
                     qPrintable(rig.events.Lines().last()));
            QCOMPARE(rig.fx.db.ADOTable1.State(), db::DataSetState::Browse);
            rig.local.AddSeconds(1);
        }
        QVERIFY(Calls(rig).isEmpty());

        QCOMPARE(rig.fx.Exec("ALTER TABLE TELEPHONE ADD COLUMN 姓名 TEXT"), QString());
        rig.fx.Reconnect();
        rig.lines.DialledDigits[0].clear();
        StartOutgoing(rig, 0);
        rig.driver.PendDtmf(0, "333");
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        const QList<QSqlRecord> calls = Calls(rig);
        QVERIFY2(calls.size() == 1, qPrintable(rig.events.Lines().join('\n')));
        QCOMPARE(calls[0].value("拨出号码").toString(), QStringLiteral("333"));
        QCOMPARE(calls[0].value("时间").toString(), QStringLiteral("07-03-21  9: 5: 5"));
        QCOMPARE(rig.fx.Counters(), (Ints{0, 0, 1, 1}));
    }

    // Rows that meet another program's write lock wait, each with one event line naming its
    // number, while polling goes on; the tick's own wait for the lock is short and scoped.
    // Once the lock ends they are stored in the order they came, and counted.
    void rowsWaitForALockedDatabase() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(3);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        // Line 1: a caller rings and gives up. Line 2: an outgoing call. Line 3: an answered call.
        rig.driver.PendCallerId(0, "5550123");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.driver.Set(Op::IsOffHook, 1, 1);
        rig.driver.PendCallerId(2, "13800001111");
        rig.driver.Set(Op::IsRinging, 2, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.driver.Set(Op::IsOffHook, 2, 1);
        rig.driver.PendDtmf(1, "8675309");
        rig.Tick();
        QCOMPARE(rig.lines.LineState[2], int32_t(LineRecording));
        rig.clock.Advance(4001);
        rig.driver.Set(Op::IsOffHook, 1, 0);
        rig.driver.Set(Op::IsOffHook, 2, 0);
        rig.Tick();
        QCOMPARE(rig.fx.db.AC1.BusyTimeout(), db::Connection::kStandardBusyTimeoutMs);

        QCOMPARE(rig.writer->WaitingCount(), 5);
        QVERIFY(Calls(rig).isEmpty());
        const QStringList waiting = rig.events.Lines().filter("等待保存");
        QCOMPARE(waiting,
                 (QStringList{"线1:来电记录等待保存!号码:5550123 原因:database is locked",
                              "线3:来电记录等待保存!号码:13800001111 原因:database is locked",
                              "线1:未接来电记录等待保存!号码:5550123 原因:database is locked",
                              "线2:通话记录等待保存!号码:8675309 原因:database is locked",
                              "线3:通话记录等待保存!号码:13800001111 原因:database is locked"}));
        // The lines are free for their next calls.
        QVERIFY(rig.lines.CallerNumber[0].isEmpty());
        QVERIFY(rig.lines.CallerNumber[2].isEmpty());
        rig.Tick();  // still locked: nothing new is said
        QCOMPARE(rig.events.Lines().filter("等待保存").size(), 5);

        QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        rig.Tick();

        QCOMPARE(rig.writer->WaitingCount(), 0);
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("来电未接"));
        QCOMPARE(calls[0].value("来电号码").toString(), QStringLiteral("5550123"));
        QCOMPARE(calls[1].value("拨出号码").toString(), QStringLiteral("8675309"));
        QCOMPARE(calls[1].value("线路").toInt(), 2);
        QCOMPARE(calls[2].value("来电号码").toString(), QStringLiteral("13800001111"));
        QCOMPARE(calls[2].value("方向").toString(), QStringLiteral("来电接听"));
        const QList<QSqlRecord> events = rig.fx.Rows("todaycid");
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].value("最新来电").toString(), QStringLiteral("5550123"));
        QCOMPARE(events[1].value("最新来电").toString(), QStringLiteral("13800001111"));
        QCOMPARE(rig.fx.Counters(), (Ints{2, 1, 1, 2}));
    }

    // At exit the waiting rows get one last try; what is still locked out then is written to
    // a text file, one line per row, and nothing waits any more.
    void waitingRowsAtExit_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("lock ended before the exit") << true;
        QTest::newRow("still locked at the exit") << false;
    }

    void waitingRowsAtExit() {
        QFETCH(bool, released);
        MAKE_RIG(rig);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        StartOutgoing(rig, 0);
        rig.driver.PendDtmf(0, "8675309");
        rig.Tick();
        rig.driver.Set(Op::IsOffHook, 0, 0);
        rig.Tick();
        QCOMPARE(rig.writer->WaitingCount(), 1);
        if (released)
            QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        const QString left = rig.dataDir + "/left.txt";

        const int written = rig.writer->FinishAtExit(left, 50);

        QCOMPARE(rig.writer->WaitingCount(), 0);
        if (!released)
            QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        QCOMPARE(Calls(rig).size(), released ? 1 : 0);
        QCOMPARE(written, released ? 0 : 1);
        QCOMPARE(QFile::exists(left), !released);
        if (!released) {
            QFile file(left);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.startsWith("telephone\t") && text.contains("拨出号码=8675309") &&
                         text.contains("文件名=" + rig.WavPath(0)) && text.endsWith('\n'),
                     qPrintable(text));
        }
    }

    // The program closes while calls go on. Each line that records ends its call as a hang-up
    // would: the digits still in the box are read, the recording stops and the row is stored
    // with what is known, with its counters. A ringing call is neither answered nor missed
    // yet, and a line whose recording never started has no call to store: both are left as
    // they are, and the box is asked nothing about them.
    void callsGoingOnAtCloseEndAsAtAHangUp() {
        MAKE_RIG(rig);
        rig.settings.minvoc = "1";
        rig.driver.SetLineCount(5);
        rig.fx.AddContact("13800001111", "张三");
        // Line 1: an answered call from a contact, with digits read and digits still in the box.
        rig.driver.PendCallerId(0, "13800001111");
        rig.driver.Set(Op::IsRinging, 0, 1);
        rig.Tick();
        rig.driver.Set(Op::IsRinging, 0, 0);
        rig.driver.Set(Op::IsOffHook, 0, 1);
        rig.driver.PendDtmf(0, "12");
        // Line 2: an outgoing call. Line 4: a pick-up whose recording does not start. Line 5:
        // an outgoing call on a line the box stops counting.
        rig.driver.Set(Op::IsOffHook, 1, 1);
        rig.driver.Set(Op::IsOffHook, 3, 1);
        rig.driver.Set(Op::StartRecord, 3, -1);
        rig.driver.Set(Op::IsOffHook, 4, 1);
        rig.Tick();
        rig.driver.PendDtmf(1, "8675309");
        // Line 3: a caller who is still ringing.
        rig.driver.PendCallerId(2, "5550123");
        rig.driver.Set(Op::IsRinging, 2, 1);
        rig.clock.Advance(3000);
        rig.Tick();
        rig.driver.SetLineCount(4);
        rig.clock.Advance(4500);
        rig.Tick();
        QCOMPARE(rig.lines.LineState[2], int32_t(LineRinging));
        QCOMPARE(rig.lines.LineState[3], int32_t(LineOffHook));
        QCOMPARE(rig.lines.LineState[4], int32_t(LineRecording));
        QVERIFY(Calls(rig).isEmpty());
        rig.driver.PendDtmf(0, "34");
        rig.driver.log.clear();
        const int before = rig.events.Count();

        rig.engine->EndCallsAtClose();

        QCOMPARE(rig.driver.log, (QStringList{"ReadDtmf(0)", "StopRecord(0)", "ReadDtmf(1)",
                                              "StopRecord(1)", "ReadDtmf(4)", "StopRecord(4)"}));
        QCOMPARE(rig.EventsFrom(before),
                 (QStringList{"线1:DTMF号码:34", "线1:停止录音!程序关闭", "线2:停止录音!程序关闭",
                              "线5:停止录音!程序关闭"}));
        const QList<QSqlRecord> calls = Calls(rig);
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].value("线路").toInt(), 1);
        QCOMPARE(calls[0].value("方向").toString(), QStringLiteral("来电接听"));
        QCOMPARE(calls[0].value("来电号码").toString(), QStringLiteral("13800001111"));
        QCOMPARE(calls[0].value("姓名").toString(), QStringLiteral("张三"));
        QCOMPARE(calls[0].value("拨出号码").toString(), QStringLiteral("1234"));
        QCOMPARE(calls[0].value("录音长度").toInt(), 7);
        QCOMPARE(calls[0].value("文件名").toString(), rig.WavPath(0));
        QCOMPARE(calls[0].value("时间").toString(), kStamp);
        QCOMPARE(calls[1].value("线路").toInt(), 2);
        QCOMPARE(calls[1].value("方向").toString(), QStringLiteral("拨出"));
        QCOMPARE(calls[1].value("拨出号码").toString(), QStringLiteral("8675309"));
        QCOMPARE(calls[1].value("录音长度").toInt(), 7);
        QCOMPARE(calls[2].value("线路").toInt(), 5);
        QCOMPARE(calls[2].value("方向").toString(), QStringLiteral("拨出"));
        for (const QSqlRecord& call : calls)
            QVERIFY(QFile::exists(call.value("文件名").toString()));
        // Two recorded calls counted as outgoing, one as answered; nothing as missed.
        QCOMPARE(rig.fx.Counters(), (Ints{1, 0, 2, 3}));
        QCOMPARE(rig.fx.Rows("todaycid").size(), 2);
        for (int line : {0, 1, 4})
            QCOMPARE(rig.lines.LineState[line], int32_t(LineIdle));
        QCOMPARE(rig.lines.LineState[2], int32_t(LineRinging));
        QCOMPARE(rig.lines.CallerNumber[2], QStringLiteral("5550123"));
        QCOMPARE(rig.lines.LineState[3], int32_t(LineOffHook));
    }

    // A counter the database refuses at close keeps no other line's call from its row; the
    // error comes once every line has ended its call.
    void aRefusedCounterAtCloseEndsEveryCall() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(2);
        StartOutgoing(rig, 0);
        StartOutgoing(rig, 1);
        QCOMPARE(rig.fx.Refuse("todaycount", "UPDATE"), QString());
        rig.clock.Advance(2000);

        QVERIFY_THROWS_EXCEPTION(vodrel::Exception, rig.engine->EndCallsAtClose());

        QCOMPARE(Calls(rig).size(), 2);
        QCOMPARE(rig.driver.Count("StopRecord(1)"), 1);
        QCOMPARE(rig.lines.LineState[1], int32_t(LineIdle));
    }

    // The driver may keep the path pointer while it records: it stays valid, and names the
    // recording, until the line's next recording, whatever other lines do meanwhile.
    void theDriverKeepsThePathUntilTheNextRecording() {
        MAKE_RIG(rig);
        rig.driver.SetLineCount(2);
        StartOutgoing(rig, 0);
        const char* kept = rig.driver.keptPaths.at(0);
        QCOMPARE(kept, rig.lines.RecordFileBytes[0].constData());
        rig.local.AddSeconds(1);
        rig.driver.PendDtmf(0, "123");
        StartOutgoing(rig, 1);
        rig.Tick();
        QCOMPARE(rig.driver.keptPaths.at(0), kept);
        QCOMPARE(QByteArray(kept), QFile::encodeName(rig.WavPath(0)));
    }
};

QTEST_GUILESS_MAIN(TestLineEngine)
#include "tst_lineengine.moc"
