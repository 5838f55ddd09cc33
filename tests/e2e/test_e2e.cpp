// A whole call day on the box simulator: an answered call, a missed call and an outgoing
// call with digits, placed through phboxctl and followed by the real engine.

#include <sndfile.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "db/outsidesql.h"
#include "app/appcore.h"
#include "doubles/manualclocks.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "platform/inifile.h"
#include "tools/schema.h"

using namespace vodrel;

namespace {

struct CallRow {
    QString direction, caller, digits, file;
    int length = -1;
};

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

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    QString programDir_;
    QString socket_;
    QTemporaryDir tmp_;

    void Ctl(const QString& command) {
        QProcess p;
        p.start(programDir_ + "/phboxctl",
                QStringList{"--socket", socket_} + command.split(' ', Qt::SkipEmptyParts));
        QVERIFY(p.waitForFinished(10000));
        QVERIFY2(p.exitCode() == 0,
                 qPrintable(command + ": " + p.readAllStandardOutput() + p.readAllStandardError()));
    }

    // Polls the engine every 100 ms for `ms` of real time. The first tick runs at once, so a
    // state the box reports before the call is seen by the engine when Run begins.
    void Run(AppCore& core, int ms) {
        QElapsedTimer t;
        t.start();
        do {
            core.Timer1Timer();
            QTest::qWait(100);
        } while (t.elapsed() < ms);
    }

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
        programDir_ = qEnvironmentVariable("PHBOX_TEST_PROGRAM_DIR");
        QVERIFY(QFile::exists(programDir_ + "/libphbox.so"));
        socket_ = tmp_.path() + "/sim.sock";
        qputenv("PHBOX_SIM_SOCKET", QFile::encodeName(socket_));
        qputenv("PHBOX_SIM_LINES", "2");
        qunsetenv("PHBOX_SIM_DEMO");
    }

    void answeredMissedAndOutgoingCalls() {
        QString data = tmp_.path() + "/data";
        QDir().mkpath(data);
        QString error;
        QVERIFY2(test::CopyTemplateDatabase(data, &error), qPrintable(error));
        QVERIFY2(CreateMonthFolders(data, nullptr, &error), qPrintable(error));
        QString program = tmp_.path() + "/program";
        QDir().mkpath(program);
        IniFile ini(program + "/vodrel.ini");
        ini.WriteString("basicsave", "crmdatabase", data);
        ini.WriteString("basicsave", "minvoc", "1");

        SystemLocalClock local;
        SystemProcessClock process;
        RecordingPauser pauser;  // the start-up's pauses are not needed against the simulator
        ScriptedDialogs dialogs;
        auto driver = LoadBoxDriver(programDir_);
        QVERIFY(IsLoadedBoxDriver(*driver));
        AppCore core(program, AppPlatform{local, process, pauser, dialogs, *driver});
        core.ReadSettings();
        core.ConnectDatabase();
        core.OpenCallLog();
        core.OpenCallerEvents();
        core.CheckDayRow();
        core.StartBox();
        QCOMPARE(core.lines.LineCount, 2);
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

        QList<CallRow> rows;
        QSqlQuery q(vodrel::testing::OutsideSql(core.db.AC1));
        QVERIFY(
            q.exec("SELECT 方向, 来电号码, 拨出号码, 文件名, 录音长度 FROM TELEPHONE ORDER BY id"));
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toInt()});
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
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
