#pragma once
// The application core on the box simulator library (libphbox.so, driven through its control
// socket), with a data folder of its own and the system clocks, started as the program starts
// it: what the tests of the whole share.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/appcore.h"
#include "core/schema.h"
#include "doubles/manualclocks.h"
#include "doubles/outsidesql.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "platform/inifile.h"

namespace vodrel::test {

// The simulator the build put in the program folder (PHBOX_TEST_PROGRAM_DIR), set up for a
// test program: its control socket in `tmp`, its line count `lines` (0: its default) and no
// demo calls. Returns the program folder; empty when the simulator is not there.
inline QString UseTestSimulator(const QTemporaryDir& tmp, QString& socket, int lines = 0) {
    const QString folder = qEnvironmentVariable("PHBOX_TEST_PROGRAM_DIR");
    if (!tmp.isValid() || !QFile::exists(folder + "/libphbox.so"))
        return {};
    socket = tmp.path() + "/sim.sock";
    qputenv("PHBOX_SIM_SOCKET", QFile::encodeName(socket));
    if (lines > 0)
        qputenv("PHBOX_SIM_LINES", QByteArray::number(lines));
    qunsetenv("PHBOX_SIM_DEMO");
    return folder;
}

struct SimCallRow {
    QString direction, caller, digits, file;
    int length = -1;
    int line = 0;
    QString name;
};

// Sends one command to the simulator's control socket `socket` through phboxctl from the
// program folder `programDir`; a command the simulator does not answer "ok" fails the test.
inline void PhboxCtl(const QString& programDir, const QString& socket, const QString& command) {
    QProcess p;
    p.start(programDir + "/phboxctl",
            QStringList{"--socket", socket} + command.split(' ', Qt::SkipEmptyParts));
    QVERIFY(p.waitForFinished(10000));
    QVERIFY2(p.exitCode() == 0,
             qPrintable(command + ": " + p.readAllStandardOutput() + p.readAllStandardError()));
}

// Polls the engine every 100 ms for `ms` of real time. The first tick runs at once, so a state
// the box reports before the call is seen by the engine when the polling begins.
inline void PollFor(AppCore& core, int ms) {
    QElapsedTimer t;
    t.start();
    do {
        core.Timer1Timer();
        QTest::qWait(100);
    } while (t.elapsed() < ms);
}

// Every TELEPHONE row of the database `connection` has open, in the order of storing.
inline QList<SimCallRow> StoredCallRows(const db::Connection& connection) {
    QList<SimCallRow> rows;
    QSqlQuery q(vodrel::testing::OutsideSql(connection));
    q.exec(
        "SELECT 方向, 来电号码, 拨出号码, 文件名, 录音长度, 线路, 姓名 FROM TELEPHONE ORDER BY id");
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toInt(), q.value(5).toInt(),
                     q.value(6).toString()});
    return rows;
}

// What the program runs on: the simulator for a number of lines, the system clocks, and a
// program folder whose settings name a data folder of its own.
struct SimPlatform {
    SystemLocalClock local;
    SystemProcessClock process;
    RecordingPauser pauser;  // the start-up's pauses are not needed against the simulator
    ScriptedDialogs dialogs;
    std::unique_ptr<BoxDriver> driver;
    QString program;  // the program folder made under `root`
    QString error;

    // The data folder gets a copy of the template database, unless it has one already (a
    // second start on the same data), and its month folders; recordings of 1 s and more are
    // kept.
    bool Prepare(const QString& programDir, const QString& root, const QString& data, int lines) {
        qputenv("PHBOX_SIM_LINES", QByteArray::number(lines));
        QDir().mkpath(data);
        if (!QFile::exists(data + "/vodrel.mdb") && !CopyTemplateDatabase(data, &error))
            return false;
        if (!CreateMonthFolders(data, nullptr, &error))
            return false;
        program = root + "/program";
        QDir().mkpath(program);
        IniFile ini(program + "/vodrel.ini");
        ini.WriteString("basicsave", "crmdatabase", data);
        ini.WriteString("basicsave", "minvoc", "1");
        driver = LoadBoxDriver(programDir);
        if (!IsLoadedBoxDriver(*driver)) {
            error = "no simulator";
            return false;
        }
        return true;
    }
    AppPlatform Platform() { return AppPlatform{local, process, pauser, dialogs, *driver}; }
};

// The application core without windows on that platform; the box is closed with it.
struct SimCore : SimPlatform {
    std::unique_ptr<AppCore> core;

    bool Start(const QString& programDir, const QString& root, const QString& data, int lines) {
        if (!Prepare(programDir, root, data, lines))
            return false;
        core = std::make_unique<AppCore>(program, Platform());
        try {
            core->StartUp();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
        return core->lines.LineCount == lines;
    }

    QList<SimCallRow> Rows() { return StoredCallRows(core->db.AC1); }

    QList<int> Counters() {
        core->db.ADOTable7.Refresh();
        core->db.ADOTable7.Last();
        QList<int> values;
        for (const char* name : {"本日共来电", "来电未接", "共拨打电话", "本日录音"})
            values << core->db.ADOTable7.AsInteger(name);
        return values;
    }

    ~SimCore() {
        if (core)
            core->CloseBox();
    }
};

}  // namespace vodrel::test
