// A whole call day on the box simulator: an answered call, a missed call and an outgoing
// call with digits, placed through phboxctl and followed by the real engine; then calls
// under failure: a line whose box keeps failing, a full disk, a database another program
// keeps locked.

#include <sndfile.h>

#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/appcore.h"
#include "core/schema.h"
#include "doubles/outsidesql.h"
#include "doubles/simcore.h"
#include "line/lineengine.h"
#include "platform/inifile.h"

using namespace vodrel;
using test::SimCallRow;
using test::SimCore;

namespace {

// What the wall clock allows for a call's stored length: the recording starts after `before`
// and no later than `started`, and ends after `ending` and no later than `ended` (each a
// reading of one QElapsedTimer, in ms). The length is whole seconds, cut.
struct LengthWindow {
    qint64 before = 0, started = 0, ending = 0, ended = 0;
    int Shortest() const { return int((ending - started) / 1000); }
    int Longest() const { return int((ended - before) / 1000); }
    bool Holds(int length) const { return Shortest() <= length && length <= Longest(); }
    QString Text(int length) const {
        return QStringLiteral("%1 s, expected %2..%3").arg(length).arg(Shortest()).arg(Longest());
    }
};

// Every wave file under `folder`.
QStringList WaveFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.wav"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Wave files under `folder` that hold no sound (a header at most).
QStringList EmptyWaveFiles(const QString& folder) {
    QStringList empty;
    QDirIterator it(folder, {"*.wav"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.size() <= 44)
            empty << file.filePath();
    }
    return empty;
}

// Writes `path` until the file system is full.
void FillUp(const QString& path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    while (filler.write(block.left(1)) == 1 && filler.flush()) {
    }
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    QString programDir_;
    QString socket_;
    QTemporaryDir tmp_;

    void Ctl(const QString& command) { test::PhboxCtl(programDir_, socket_, command); }
    void Run(AppCore& core, int ms) { test::PollFor(core, ms); }

    static double Seconds(const QString& wav) {
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
        if (!f)
            return -1;
        sf_close(f);
        if (info.samplerate != 8000 || info.channels != 1)
            return -2;
        return double(info.frames) / info.samplerate;
    }

private slots:
    void initTestCase() {
        programDir_ = test::UseTestSimulator(tmp_, socket_, 2);
        QVERIFY(!programDir_.isEmpty());
    }

    void answeredMissedAndOutgoingCalls() {
        const QString data = tmp_.path() + "/data";
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, tmp_.path(), data, 2), qPrintable(sim.error));
        AppCore& core = *sim.core;
        ScriptedDialogs& dialogs = sim.dialogs;
        QVERIFY(dialogs.shown.empty());

        // The lengths are checked against what the wall clock allows around each call, however
        // slowly a loaded machine runs the control tool and the ticks.
        QElapsedTimer wall;
        wall.start();
        const auto noteTick = [&](qint64& at) {
            core.Timer1Timer();
            at = wall.elapsed();
        };

        // Answered: ring with a number, pick up, talk about two seconds, hang up.
        Ctl("ring 0 13800138000");
        Run(core, 300);
        QCOMPARE(core.lines.LineState[0], int32_t(LineRinging));
        LengthWindow answeredWindow;
        answeredWindow.before = wall.elapsed();
        Ctl("offhook 0");
        noteTick(answeredWindow.started);
        QCOMPARE(core.lines.LineState[0], int32_t(LineRecording));
        Run(core, 2300);
        answeredWindow.ending = wall.elapsed();
        Ctl("onhook 0");
        noteTick(answeredWindow.ended);
        QCOMPARE(core.lines.LineState[0], int32_t(LineIdle));
        Run(core, 300);

        // Missed: line 2 rings, the caller gives up, the 4000 ms time-out passes.
        Ctl("ring 1 5550123");
        Run(core, 500);
        Ctl("stopring 1");
        Run(core, 5000);
        QCOMPARE(core.lines.LineState[1], int32_t(LineIdle));

        // Outgoing: pick up, dial, talk, hang up.
        LengthWindow outgoingWindow;
        outgoingWindow.before = wall.elapsed();
        Ctl("offhook 0");
        noteTick(outgoingWindow.started);
        QCOMPARE(core.lines.LineState[0], int32_t(LineRecording));
        Run(core, 300);
        Ctl("dtmf 0 8675309");
        Run(core, 1500);
        outgoingWindow.ending = wall.elapsed();
        Ctl("onhook 0");
        noteTick(outgoingWindow.ended);
        QCOMPARE(core.lines.LineState[0], int32_t(LineIdle));
        Run(core, 300);
        core.CloseBox();

        QVERIFY(dialogs.shown.empty());
        QStringList events = core.events.Lines();
        QVERIFY(events.contains("线1:电话摘机!"));
        QVERIFY(events.contains("线1:DTMF号码:8675309"));
        QVERIFY(events.contains("线1:停止录音!电话挂机"));

        const QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 3);

        QCOMPARE(rows[0].direction, QString("来电接听"));
        QCOMPARE(rows[0].caller, QString("13800138000"));
        QVERIFY2(answeredWindow.Holds(rows[0].length),
                 qPrintable(answeredWindow.Text(rows[0].length)));
        QVERIFY(rows[0].length >= 2);
        double answered = Seconds(rows[0].file);
        // The file runs from the box's start to its stop; the stored length is the engine's
        // clock over nearly the same span, cut to whole seconds (a few ms either way).
        QVERIFY2(answered >= rows[0].length - 0.05 && answered < rows[0].length + 1.5,
                 qPrintable(QString::number(answered)));
        QVERIFY(rows[0].file.startsWith(data));

        QCOMPARE(rows[1].direction, QString("来电未接"));
        QCOMPARE(rows[1].caller, QString("5550123"));
        QCOMPARE(rows[1].length, 0);
        QCOMPARE(rows[1].file, QString());

        QCOMPARE(rows[2].direction, QString("拨出"));
        QCOMPARE(rows[2].caller, QString());
        QCOMPARE(rows[2].digits, QString("8675309"));
        QVERIFY2(outgoingWindow.Holds(rows[2].length),
                 qPrintable(outgoingWindow.Text(rows[2].length)));
        QVERIFY(rows[2].length >= 1);
        double outgoing = Seconds(rows[2].file);
        QVERIFY2(outgoing >= rows[2].length - 0.05 && outgoing < rows[2].length + 1.5,
                 qPrintable(QString::number(outgoing)));

        core.db.ADOTable7.Last();
        QCOMPARE(core.db.ADOTable7.AsInteger("本日共来电"), 2);
        QCOMPARE(core.db.ADOTable7.AsInteger("来电未接"), 1);
        QCOMPARE(core.db.ADOTable7.AsInteger("共拨打电话"), 1);
        QCOMPARE(core.db.ADOTable7.AsInteger("本日录音"), 2);
    }

    // Line 1's recordings keep failing to start with its handset up; lines 2 and 3 take an
    // answered and an outgoing call in the same ticks. Both are stored, each with its number
    // and length, and the failure is reported once.
    void aFailingLineStopsNoOther() {
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, tmp_.path() + "/failing", tmp_.path() + "/failing/data", 4),
                 qPrintable(sim.error));
        AppCore& core = *sim.core;
        Ctl("fail 0 StartRecord 1000");
        Ctl("offhook 0");
        Run(core, 300);
        Ctl("ring 1 13800138000");
        Ctl("offhook 2");
        Run(core, 300);
        Ctl("offhook 1");
        Run(core, 300);
        Ctl("dtmf 2 8675309");
        Run(core, 1500);
        Ctl("onhook 1");
        Ctl("onhook 2");
        Run(core, 300);
        Ctl("onhook 0");
        Run(core, 300);

        const QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 2);
        const SimCallRow& answered = rows[0].direction == "来电接听" ? rows[0] : rows[1];
        const SimCallRow& outgoing = rows[0].direction == "拨出" ? rows[0] : rows[1];
        QCOMPARE(answered.direction, QString("来电接听"));
        QCOMPARE(answered.caller, QString("13800138000"));
        QVERIFY2(answered.length >= 1, qPrintable(QString::number(answered.length)));
        QCOMPARE(outgoing.direction, QString("拨出"));
        QCOMPARE(outgoing.digits, QString("8675309"));
        QVERIFY2(outgoing.length >= 1, qPrintable(QString::number(outgoing.length)));
        QCOMPARE(core.events.Lines().count(DeviceErrorText), 1);
        QCOMPARE(sim.Counters(), (QList<int>{1, 0, 1, 2}));
        QVERIFY(sim.dialogs.shown.empty());
    }

    // A call whose recording cannot start, with digits dialled, ends with its digits, caller
    // number and name: the next call on the line stores only its own.
    void anUnrecordedCallKeepsItsDigits_data() {
        QTest::addColumn<bool>("failedAnswered");  // else the failed call is an outgoing one
        QTest::addColumn<bool>("nextAnswered");    // a call without a number, else outgoing
        QTest::newRow("outgoing, then outgoing") << false << false;
        QTest::newRow("answered, then outgoing") << true << false;
        QTest::newRow("answered, then answered without a number") << true << true;
    }

    void anUnrecordedCallKeepsItsDigits() {
        QFETCH(bool, failedAnswered);
        QFETCH(bool, nextAnswered);
        const QString root = tmp_.path() + "/unrecorded-" + QTest::currentDataTag();
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, root, root + "/data", 2), qPrintable(sim.error));
        AppCore& core = *sim.core;
        QSqlQuery contact(vodrel::testing::OutsideSql(core.db.AC1));
        QVERIFY(contact.exec("INSERT INTO guest (电话, 姓名) VALUES ('13800138000', '张三')"));

        Ctl("fail 0 StartRecord 1000000");
        if (failedAnswered) {
            Ctl("ring 0 13800138000");
            Run(core, 300);
        }
        Ctl("offhook 0");
        Run(core, 300);
        Ctl("dtmf 0 95201");
        Run(core, 300);
        Ctl("onhook 0");
        Run(core, 300);
        QCOMPARE(core.lines.LineState[0], int32_t(LineIdle));

        Ctl("fail 0 StartRecord 0");
        if (nextAnswered) {
            Ctl("ring 0");
            Run(core, 300);
        }
        Ctl("offhook 0");
        Run(core, 300);
        Ctl("dtmf 0 95211");
        Run(core, 1000);
        Ctl("onhook 0");
        Run(core, 300);

        const QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].direction, nextAnswered ? QString("来电接听") : QString("拨出"));
        QCOMPARE(rows[0].digits, QString("95211"));
        QCOMPARE(rows[0].caller, QString());
        QCOMPARE(rows[0].name, QString());
        const QStringList events = core.events.Lines();
        QCOMPARE(events.count("线1:电话摘机!"), 2);
        QCOMPARE(events.count(DeviceErrorText), 1);
        QCOMPARE(WaveFiles(root + "/data"), QStringList{rows[0].file});
    }

    // A read that fails on a line whose handset is up keeps its call: the pick-up and the
    // recording are reported once, the error once, and the hang-up stores the one recording
    // with its length and the digits read before the failure and once it is over. Digits the
    // box could not hand out before the hang-up do not reach the next call.
    void aFailingReadKeepsItsCall_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("recovers");   // before the hang-up, else only after it
        QTest::addColumn<QString>("digits");  // the call's row
        QTest::newRow("ReadDtmf, recovering mid-call") << "ReadDtmf" << true << "125678";
        QTest::newRow("ReadDtmf, failing at the hang-up") << "ReadDtmf" << false << "12";
        QTest::newRow("RecordStatus, recovering mid-call") << "RecordStatus" << true << "125678";
        QTest::newRow("RecordStatus, failing at the hang-up") << "RecordStatus" << false << "1256";
    }

    void aFailingReadKeepsItsCall() {
        QFETCH(QString, op);
        QFETCH(bool, recovers);
        QFETCH(QString, digits);
        const QString root = tmp_.path() + "/failing-read-" + QTest::currentDataTag();
        const QString data = root + "/data";
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, root, data, 2), qPrintable(sim.error));
        AppCore& core = *sim.core;

        QElapsedTimer wall;
        wall.start();
        LengthWindow window;
        window.before = wall.elapsed();
        Ctl("offhook 0");
        core.Timer1Timer();
        window.started = wall.elapsed();
        QCOMPARE(core.lines.LineState[0], int32_t(LineRecording));
        Ctl("dtmf 0 12");
        Run(core, 300);
        Ctl("fail 0 " + op + " 1000000");
        Ctl("dtmf 0 56");
        Run(core, 20000);
        QCOMPARE(core.lines.LineState[0], int32_t(LineRecording));
        if (recovers) {
            Ctl("fail 0 " + op + " 0");
            Run(core, 300);
            Ctl("dtmf 0 78");
            Run(core, 300);
        }
        window.ending = wall.elapsed();
        Ctl("onhook 0");
        core.Timer1Timer();
        window.ended = wall.elapsed();
        QCOMPARE(core.lines.LineState[0], int32_t(LineIdle));
        Run(core, 300);

        const QStringList events = core.events.Lines();
        QCOMPARE(events.count("线1:电话摘机!"), 1);
        QCOMPARE(events.count("线1:正在录音..."), 1);
        QCOMPARE(events.count("线1:停止录音!电话挂机"), 1);
        QCOMPARE(events.count(DeviceErrorText), 1);
        QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].direction, QString("拨出"));
        QCOMPARE(rows[0].digits, digits);
        QVERIFY2(window.Holds(rows[0].length), qPrintable(window.Text(rows[0].length)));
        QVERIFY(rows[0].length >= 20);
        QCOMPARE(WaveFiles(data), QStringList{rows[0].file});
        const double seconds = Seconds(rows[0].file);
        QVERIFY2(seconds >= rows[0].length - 0.05 && seconds < rows[0].length + 1.5,
                 qPrintable(QString::number(seconds)));

        // The next call, once the box reads again, has only its own digits.
        Ctl("fail 0 " + op + " 0");
        Run(core, 300);
        Ctl("offhook 0");
        Run(core, 300);
        Ctl("dtmf 0 90");
        Run(core, 1000);
        Ctl("onhook 0");
        Run(core, 300);
        rows = sim.Rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].digits, QString("90"));
    }

    // The data folder on a small file system of its own, full before and during calls: every
    // lost row leaves one event line naming its number and the cause, a recording that cannot
    // be made is put down to the disk and leaves no empty file, and once there is room again
    // calls are stored as before.
    void aFullDisk() {
        if (geteuid() != 0)
            QSKIP("mounting a small file system for the data folder needs root");
        const QString root = tmp_.path() + "/full";
        const QString data = root + "/data";
        QDir().mkpath(data);
        if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=3m") != 0)
            QSKIP(qPrintable("no tmpfs for the data folder: " +
                             QString::fromLocal8Bit(strerror(errno))));
        struct Unmount {
            QString path;
            ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
        } unmount{data};
        const QString filler = data + "/filler";
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, root, data, 3), qPrintable(sim.error));
        AppCore& core = *sim.core;

        // During a call: the disk fills while line 3 records an outgoing call.
        Ctl("offhook 2");
        Run(core, 300);
        Ctl("dtmf 2 4001");
        Run(core, 300);
        FillUp(filler);
        Run(core, 1200);
        Ctl("onhook 2");
        Run(core, 300);

        // On the full disk: an answered call, a missed call and an outgoing call.
        Ctl("ring 0 13800138000");
        Run(core, 300);
        Ctl("offhook 0");
        Run(core, 900);
        Ctl("onhook 0");
        Ctl("ring 1 5550123");
        Run(core, 500);
        Ctl("stopring 1");
        Ctl("offhook 2");
        Run(core, 900);
        Ctl("onhook 2");
        Run(core, 4500);
        QCOMPARE(core.lines.LineState[1], int32_t(LineIdle));

        const QStringList events = core.events.Lines();
        const QString full = "database or disk is full";
        const QString folder = QFileInfo(core.lines.RecordFile[0]).absolutePath();
        const QString noRoom = "录音文件未能建立!文件夹:" + folder + " 原因:磁盘空间不足";
        QCOMPARE(events.filter("4001").filter("未能保存"),
                 QStringList{"线3:通话记录未能保存!号码:4001 原因:" + full});
        QCOMPARE(events.filter("13800138000").filter("未能保存"),
                 QStringList{"线1:来电记录未能保存!号码:13800138000 原因:" + full});
        QCOMPARE(events.filter("5550123").filter("未能保存"),
                 (QStringList{"线2:来电记录未能保存!号码:5550123 原因:" + full,
                              "线2:未接来电记录未能保存!号码:5550123 原因:" + full}));
        QCOMPARE(events.count("线1:" + noRoom), 1);
        QCOMPARE(events.count("线3:" + noRoom), 1);
        QVERIFY(!events.contains(DeviceErrorText));
        QCOMPARE(EmptyWaveFiles(data), QStringList());
        QVERIFY(sim.Rows().isEmpty());
        QVERIFY(sim.dialogs.shown.empty());

        // Room again: the next calls are stored.
        QVERIFY(QFile::remove(filler));
        Ctl("ring 0 13900139000");
        Run(core, 300);
        Ctl("offhook 0");
        Run(core, 1300);
        Ctl("onhook 0");
        Run(core, 300);
        const QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].caller, QString("13900139000"));
        QCOMPARE(rows[0].direction, QString("来电接听"));
        QVERIFY(rows[0].length >= 1);
        QVERIFY(Seconds(rows[0].file) >= 1);
        QCOMPARE(sim.Counters(), (QList<int>{1, 0, 0, 1}));
    }

    // Another program holds the write lock far longer than a tick waits for it: the calls of
    // that time wait, each with one event line naming its number, while polling goes on; when
    // the lock ends they are stored in the order they came, and counted.
    void aDatabaseLockedByAnotherProgram() {
        SimCore sim;
        QVERIFY2(sim.Start(programDir_, tmp_.path() + "/locked", tmp_.path() + "/locked/data", 2),
                 qPrintable(sim.error));
        AppCore& core = *sim.core;
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other program");
        other.setDatabaseName(core.db.AC1.FileName());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));

        Ctl("ring 0 13800138000");
        Run(core, 300);
        Ctl("offhook 0");
        Run(core, 1300);
        Ctl("onhook 0");
        Ctl("ring 1 5550123");
        Run(core, 500);
        Ctl("stopring 1");
        Ctl("offhook 0");
        Run(core, 300);
        Ctl("dtmf 0 8675309");
        Run(core, 1200);
        Ctl("onhook 0");
        Run(core, 4500);
        QVERIFY(sim.Rows().isEmpty());
        const QStringList waiting = core.events.Lines().filter("等待保存");
        QCOMPARE(waiting.size(), 5);
        QCOMPARE(waiting.filter("号码:13800138000 ").size(), 2);
        QCOMPARE(waiting.filter("号码:5550123 ").size(), 2);
        QCOMPARE(waiting.filter("号码:8675309 ").size(), 1);

        QVERIFY(lock.exec("COMMIT"));
        Run(core, 300);
        const QList<SimCallRow> rows = sim.Rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].caller, QString("13800138000"));
        QCOMPARE(rows[0].direction, QString("来电接听"));
        QVERIFY(rows[0].length >= 1);
        // The outgoing call ended before the missed call's ringing timed out.
        QCOMPARE(rows[1].digits, QString("8675309"));
        QCOMPARE(rows[1].direction, QString("拨出"));
        QCOMPARE(rows[2].caller, QString("5550123"));
        QCOMPARE(rows[2].direction, QString("来电未接"));
        QCOMPARE(sim.Counters(), (QList<int>{2, 1, 1, 2}));
        QVERIFY(sim.dialogs.shown.empty());
        lock.finish();
        other.close();
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_calls.moc"
