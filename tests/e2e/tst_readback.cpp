// The rows a run leaves in unsaved-rows.txt, read back at the next start, on the box simulator:
// a file put back after its rows were stored (a kill between their commit and the file's
// rewrite), lines naming files that are not their row's recording, a line the database
// refuses, a cut last line followed by a call that waits and a kill -9 of the real program,
// and calls that wait across midnight on the program's clock.

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/appcore.h"
#include "doubles/manualclocks.h"
#include "doubles/simcore.h"
#include "doubles/templatedb.h"
#include "line/unsavedrows.h"
#include "platform/inifile.h"

using namespace vodrel;

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Another program on a database file: reads it, and holds its write lock until Unlock.
class OtherProgram {
public:
    explicit OtherProgram(const QString& file) {
        db_ = QSqlDatabase::addDatabase("QSQLITE", "other program");
        db_.setDatabaseName(file);
        db_.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        db_.open();
    }
    ~OtherProgram() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("other program");
    }
    bool Lock() { return QSqlQuery(db_).exec("BEGIN IMMEDIATE"); }
    bool Unlock() { return QSqlQuery(db_).exec("COMMIT"); }
    // Every row `sql` gives, its columns joined by "|".
    QStringList Rows(const QString& sql) {
        QStringList rows;
        QSqlQuery q(db_);
        if (!q.exec(sql))
            return {"<" + sql + ">"};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join('|');
        }
        return rows;
    }
    // The engine's rows of every table and the day counters: what storing anything twice
    // would change.
    QStringList Everything() {
        return Rows("SELECT * FROM TELEPHONE ORDER BY id") +
               Rows("SELECT * FROM todaycid ORDER BY id") +
               Rows("SELECT * FROM todaycount ORDER BY id");
    }

private:
    QSqlDatabase db_;
};

// The lines of a file, an unfinished last one included.
int LineCount(const QString& path) {
    const QByteArray text = Read(path);
    return text.isEmpty() ? 0 : int(text.count('\n') + (text.endsWith('\n') ? 0 : 1));
}

}  // namespace

class TestReadBack : public QObject {
    Q_OBJECT
    QString simFolder_;
    QString socket_;
    QTemporaryDir tmp_;

    void Ctl(const QString& command) { test::PhboxCtl(simFolder_, socket_, command); }

    // A program folder with the real program, the simulator library and a database; minvoc
    // 1, so a call of a second or more keeps its recording.
    QString MakeProgramFolder(const QString& name) {
        const QString folder = tmp_.path() + "/" + name;
        QString error;
        if (!QDir().mkpath(folder) || !test::CopyTemplateDatabase(folder, &error) ||
            !CreateMonthFolders(folder, nullptr, &error))
            return {};
        for (const char* file : {"vodrel", "libphbox.so"}) {
            if (!QFile::copy(simFolder_ + "/" + file, folder + "/" + file))
                return {};
        }
        IniFile(folder + "/vodrel.ini").WriteString("basicsave", "minvoc", "1");
        return folder;
    }

    // The real program from `folder` on a simulated box of 2 lines.
    void Start(QProcess& vodrel, const QString& folder) {
        QFile::remove(socket_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PHBOX_SIM_SOCKET", socket_);
        env.insert("PHBOX_SIM_LINES", "2");
        env.remove("PHBOX_SIM_DEMO");
        const QString runtime = folder + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::Permissions(0x7700));
        env.insert("XDG_RUNTIME_DIR", runtime);
        vodrel.setProcessEnvironment(env);
        vodrel.setWorkingDirectory(folder);
        vodrel.setProcessChannelMode(QProcess::ForwardedChannels);
        vodrel.start(folder + "/vodrel");
        QVERIFY(vodrel.waitForStarted());
        // The box answers once the program has opened its library; its start-up sequence
        // (at most 3 s) drops what the lines reported before it ends.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket_), 15000);
        QTest::qWait(4000);
    }

    static void Kill(QProcess& vodrel) {
        QCOMPARE(::kill(pid_t(vodrel.processId()), SIGKILL), 0);
        QVERIFY(vodrel.waitForFinished(10000));
    }
    static void End(QProcess& vodrel) {
        QCOMPARE(::kill(pid_t(vodrel.processId()), SIGTERM), 0);
        QVERIFY(vodrel.waitForFinished(30000));
        QCOMPARE(vodrel.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        simFolder_ = test::UseTestSimulator(tmp_, socket_);
        QVERIFY(!simFolder_.isEmpty());
        QVERIFY(QFile::exists(simFolder_ + "/vodrel"));
    }

    // Calls wait behind another program's lock and are stored once it ends; the real program is
    // then killed and the file as it was while they waited is put back, as a kill between the
    // commit and the file's rewrite leaves it. The next start stores nothing twice and raises
    // no counter; the recordings stay.
    void aStoredBacklogPutBackIsNotStoredTwice() {
        const QString folder = MakeProgramFolder("putback");
        QVERIFY(!folder.isEmpty());
        const QString file = folder + "/unsaved-rows.txt";
        OtherProgram other(folder + "/vodrel.mdb");
        QProcess vodrel;
        Start(vodrel, folder);
        QVERIFY(other.Lock());
        Ctl("ring 0 13800138000");
        Ctl("offhook 1");
        QTest::qWait(1200);
        Ctl("offhook 0");
        Ctl("dtmf 1 8675309");
        QTest::qWait(1500);
        Ctl("onhook 0");
        Ctl("onhook 1");
        // The caller event and the two calls.
        QTRY_VERIFY2_WITH_TIMEOUT(LineCount(file) == 3, Read(file).constData(), 10000);
        const QByteArray waiting = Read(file);
        QVERIFY(other.Unlock());
        QTRY_COMPARE_WITH_TIMEOUT(other.Rows("SELECT count(*) FROM TELEPHONE"), QStringList{"2"},
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
        Kill(vodrel);
        const QStringList stored = other.Everything();
        const QStringList recordings =
            other.Rows("SELECT 文件名 FROM TELEPHONE WHERE 录音长度 > 0");
        QCOMPARE(recordings.size(), 2);

        QVERIFY(Write(file, waiting));
        QProcess next;
        Start(next, folder);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
        End(next);

        QCOMPARE(other.Everything(), stored);
        for (const QString& recording : recordings)
            QVERIFY2(QFile::exists(recording), qPrintable(recording));
    }

    // A file whose last line was cut by a crash; the program starts under another program's
    // lock, a caller's number arrives and its row waits, and the program is killed. The row is
    // on a line of its own after the cut one; the next start stores it and the former run's
    // row, and keeps the cut line.
    void aCutLastLineThenAWaitingRowAndAKill() {
        const QString folder = MakeProgramFolder("cut");
        QVERIFY(!folder.isEmpty());
        const QString file = folder + "/unsaved-rows.txt";
        UnsavedRow missed;
        missed.table = "telephone";
        missed.values = {{"线路", "2"},
                         {"来电号码", "5550001"},
                         {"方向", "来电未接"},
                         {"时间", "26-01-05 10: 0: 0"}};
        missed.line = 1;
        missed.what = "未接来电记录";
        missed.number = "5550001";
        missed.counters = {"本日共来电", "来电未接"};
        const QByteArray whole = FormatUnsavedRow(missed).toUtf8() + '\n';
        missed.number = "5550002";
        const QByteArray cut = FormatUnsavedRow(missed).toUtf8().chopped(5);
        QVERIFY(Write(file, whole + cut));
        OtherProgram other(folder + "/vodrel.mdb");
        QVERIFY(other.Lock());

        QProcess vodrel;
        Start(vodrel, folder);
        Ctl("ring 0 13900139000");
        QTRY_VERIFY2_WITH_TIMEOUT(LineCount(file) == 3, Read(file).constData(), 10000);
        Kill(vodrel);
        const QList<QByteArray> lines = Read(file).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0] + '\n', whole);
        QCOMPARE(lines[1], cut);
        const std::optional<UnsavedRow> event = ParseUnsavedRow(QString::fromUtf8(lines[2]));
        QVERIFY(event.has_value());
        QCOMPARE(event->table, QString("todaycid"));
        QCOMPARE(event->number, QString("13900139000"));
        QVERIFY(other.Unlock());

        QProcess next;
        Start(next, folder);
        QTRY_COMPARE_WITH_TIMEOUT(Read(file), cut + '\n', 10000);
        End(next);
        QCOMPARE(other.Rows("SELECT 来电号码 FROM TELEPHONE ORDER BY id"), QStringList{"5550001"});
        QCOMPARE(other.Rows("SELECT 线路, 最新来电 FROM todaycid ORDER BY id"),
                 QStringList{"0|13900139000"});
    }

    // Lines that name for deletion another call's recording, a file outside the month folders
    // and the database itself, and a line the database refuses: the start stores the rows,
    // deletes none of those files, and keeps the refused line as it was.
    void aDamagedFileDeletesNothingAndLosesNoRow() {
        const QString root = tmp_.path() + "/damaged";
        const QString data = root + "/data";
        QString recording;
        {
            test::SimCore sim;
            QVERIFY2(sim.Start(simFolder_, root, data, 2), qPrintable(sim.error));
            Ctl("offhook 0");
            test::PollFor(*sim.core, 300);
            Ctl("dtmf 0 8675309");
            test::PollFor(*sim.core, 1500);
            Ctl("onhook 0");
            test::PollFor(*sim.core, 300);
            const QList<test::SimCallRow> rows = sim.Rows();
            QCOMPARE(rows.size(), 1);
            recording = rows[0].file;
            QVERIFY(QFile::exists(recording));
        }
        const QString notes = data + "/notes.txt";
        QVERIFY(Write(notes, "notes"));
        const QString own = QFileInfo(recording).absolutePath() + "/own.wav";
        QVERIFY(Write(own, "RIFF"));
        const auto shortCall = [](const QString& number, const QString& file,
                                  const QString& remove) {
            UnsavedRow row;
            row.table = "telephone";
            row.values = {{"线路", "1"},    {"来电号码", number}, {"方向", "来电接听"},
                          {"文件名", file}, {"录音长度", "0"},    {"时间", "26-01-05 10: 0: 0"}};
            row.what = "通话记录";
            row.number = number;
            row.counters = {"本日共来电", "本日录音"};
            row.removeWhenStored = remove;
            return FormatUnsavedRow(row).toUtf8() + '\n';
        };
        const QByteArray refused =
            "telephone\t线路=1\t无此列=1\t@line=1\t@what=通话记录\t@number=5550009\t@counters=\n";
        const QString database = data + "/vodrel.mdb";
        QVERIFY(Write(data + "/unsaved-rows.txt", shortCall("5550001", own, recording) +
                                                      shortCall("5550002", notes, notes) + refused +
                                                      shortCall("5550003", database, database)));

        test::SimCore next;
        QVERIFY2(next.Start(simFolder_, root, data, 2), qPrintable(next.error));

        QVERIFY(QFile::exists(recording));
        QVERIFY(QFile::exists(notes));
        QVERIFY(QFile::exists(own));
        QStringList numbers;
        for (const test::SimCallRow& row : next.Rows())
            numbers << row.caller;
        QCOMPARE(numbers, (QStringList{"", "5550001", "5550002", "5550003"}));
        QCOMPARE(Read(data + "/unsaved-rows.txt"), refused);
        const QStringList events = next.core->events.Lines();
        QCOMPARE(events.filter("不删除").size(), 3);
        QCOMPARE(events.filter("未能保存,留在文件中").size(), 1);
        QCOMPARE(events.filter("补存").last(), QString("上次退出时未保存的记录已补存:3条"));
    }

    // Two calls end while another program holds the lock, one before midnight and one after,
    // by the program's own clock; the roll-over comes under the lock too. Once the lock ends,
    // each call counts on its own day's row.
    void callsWaitingOverMidnightCountOnTheirOwnDay() {
        test::SimPlatform sim;
        const QString root = tmp_.path() + "/midnight";
        QVERIFY2(sim.Prepare(simFolder_, root, root + "/data", 2), qPrintable(sim.error));
        ManualLocalClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50)));
        AppCore core(sim.program,
                     AppPlatform{clock, sim.process, sim.pauser, sim.dialogs, *sim.driver});
        core.StartUp();
        QCOMPARE(core.lines.LineCount, 2);
        OtherProgram other(core.db.AC1.FileName());
        QVERIFY(other.Lock());
        Ctl("ring 0 13800138000");
        test::PollFor(core, 300);
        Ctl("offhook 0");
        test::PollFor(core, 1200);
        Ctl("onhook 0");
        test::PollFor(core, 300);
        clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 5)));
        core.Timer5Timer();
        Ctl("offhook 1");
        test::PollFor(core, 300);
        Ctl("dtmf 1 8675309");
        test::PollFor(core, 1200);
        Ctl("onhook 1");
        test::PollFor(core, 300);
        QCOMPARE(core.events.Lines().filter("记录等待保存").size(), 3);
        QVERIFY(other.Unlock());

        test::PollFor(core, 300);
        core.Timer5Timer();

        QCOMPARE(other.Rows("SELECT count(*) FROM TELEPHONE"), QStringList{"2"});
        QCOMPARE(other.Rows("SELECT 日期, 本日共来电, 来电未接, 共拨打电话, 本日录音 "
                            "FROM todaycount ORDER BY id"),
                 (QStringList{"26-12-14|1|0|0|1", "26-12-15|0|0|1|1"}));
        core.CloseBox();
    }
};

QTEST_MAIN(TestReadBack)
#include "tst_readback.moc"
