// The program's life from its start to its end on the box simulator: a start while another
// program holds the database's write lock, a database that cannot be opened, and the signals
// that end the program (a shutdown, a log-out, `kill`), sent to the real program and to the
// running main window.

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/appcore.h"
#include "app/login.h"
#include "app/mainform.h"
#include "app/setup.h"
#include "doubles/dbfixture.h"
#include "doubles/otheruser.h"
#include "doubles/runningwindow.h"
#include "doubles/simcore.h"
#include "doubles/templatedb.h"
#include "line/linestate.h"
#include "platform/boxdriver.h"
#include "platform/clock.h"
#include "platform/endsignals.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/qtdialogs.h"
#include "platform/inifile.h"
#include "records/recordingspage.h"

using namespace vodrel;

namespace {

// Another program on the database file, holding its write lock until Unlock.
class OtherProgram {
public:
    explicit OtherProgram(const QString& file) {
        db_ = QSqlDatabase::addDatabase("QSQLITE", "other program");
        db_.setDatabaseName(file);
    }
    ~OtherProgram() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("other program");
    }
    bool Lock() {
        if (!db_.open())
            return false;
        QSqlQuery q(db_);
        return q.exec("BEGIN IMMEDIATE");
    }
    bool Unlock() {
        QSqlQuery q(db_);
        return q.exec("COMMIT");
    }
    // The first column of every row `sql` gives, read while the lock is held or not.
    QStringList Column(const QString& sql) {
        QStringList values;
        if (!db_.isOpen() && !db_.open())
            return {"<not open>"};
        QSqlQuery q(db_);
        if (!q.exec(sql))
            return {q.lastError().text()};
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

private:
    QSqlDatabase db_;
};

// The running main window on the simulator library, with the real process clock.
struct SimWindow : test::RunningWindow {
    ~SimWindow() {
        // The window's destroy handler closes the driver, which is this rig's own.
        if (form)
            form->Timer1->stop();
        form.reset();
        core.reset();
    }
    void Open(const QString& simFolder) {
        driver = LoadBoxDriver(simFolder);
        QVERIFY(IsLoadedBoxDriver(*driver));
        StartOn(programDir, AppPlatform{local, clock, pauser, dialogs, *driver});
    }
    QString DatabasePath() const { return programDir + "/vodrel.mdb"; }

    SystemProcessClock clock;
    std::unique_ptr<BoxDriver> driver;
};

// The read and write versions of an SQLite file's header: 1 for a rollback journal, 2 for WAL.
QByteArray FileFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(18))
        return {};
    return file.read(2);
}

// Everything in `folder` with its bytes.
QMap<QString, QByteArray> Contents(const QString& folder) {
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return contents;
}

}  // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
    QString simFolder_;
    QTemporaryDir tmp_;
    QString socket_;

    bool Ctl(const QString& command) {
        QProcess p;
        p.start(simFolder_ + "/phboxctl",
                QStringList{"--socket", socket_} + command.split(' ', Qt::SkipEmptyParts));
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    // What the simulator says of each line: "0 offhook quiet connected PATH" ("-" for no
    // recording).
    QStringList Status() {
        QProcess p;
        p.start(simFolder_ + "/phboxctl", QStringList{"--socket", socket_, "status"});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return {"<no answer>"};
        QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        lines.removeAll("ok");
        return lines;
    }

    // Calls on a running program: an answered call on line 1 and an outgoing one with digits
    // on line 2, both recorded for more than 2 s, and a caller still ringing on line 3.
    bool CallsGoingOn() {
        if (!Ctl("ring 0 13800138000"))
            return false;
        QTest::qWait(1300);
        if (!Ctl("offhook 0") || !Ctl("offhook 1"))
            return false;
        QTest::qWait(700);
        if (!Ctl("dtmf 1 86753"))
            return false;
        QTest::qWait(1600);
        if (!Ctl("ring 2 5550123"))
            return false;
        QTest::qWait(700);
        return true;
    }

    // The calls of CallsGoingOn, stored once each with their recordings, counted on the day's
    // row; the ringing call is no missed call.
    static void CheckCallsKept(OtherProgram& other, const QString& digits) {
        QCOMPARE(other.Column("SELECT 线路 || ' ' || 方向 || ' ' || 来电号码 || ' ' || 拨出号码 || "
                              "' ' || (录音长度 >= 2) FROM TELEPHONE ORDER BY id"),
                 (QStringList{"1 来电接听 13800138000  1", "2 拨出  " + digits + " 1"}));
        for (const QString& file : other.Column("SELECT 文件名 FROM TELEPHONE"))
            QVERIFY2(QFile::exists(file) && QFileInfo(file).size() > 44, qPrintable(file));
        QCOMPARE(other.Column("SELECT 最新来电 FROM todaycid ORDER BY id"),
                 (QStringList{"13800138000", "5550123"}));
        QCOMPARE(other.Column("SELECT 本日共来电 || ' ' || 来电未接 || ' ' || 共拨打电话 || ' ' || "
                              "本日录音 FROM todaycount"),
                 QStringList{"1 0 1 2"});
    }

    // A program folder of its own with the real program, the simulator library and a
    // database; minvoc 1, so a call of a second or more keeps its recording.
    QString MakeProgramFolder(const QString& name) {
        const QString folder = tmp_.path() + "/" + name;
        if (!QDir().mkpath(folder))
            return {};
        for (const char* file : {"vodrel", "libphbox.so"}) {
            if (!QFile::copy(simFolder_ + "/" + file, folder + "/" + file))
                return {};
        }
        QString error;
        if (!test::CopyTemplateDatabase(folder, &error))
            return {};
        IniFile(folder + "/vodrel.ini").WriteString("basicsave", "minvoc", "1");
        return folder;
    }

    // The real program from `folder`, on a simulated box of `lines` lines, the single-instance
    // lock in a runtime folder of its own.
    // `launcher` (`nohup`, say) starts it when given.
    void StartProgram(QProcess& vodrel, const QString& folder, int lines, const QString& runtime,
                      const QString& launcher = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PHBOX_SIM_SOCKET", socket_);
        env.insert("PHBOX_SIM_LINES", QString::number(lines));
        env.remove("PHBOX_SIM_DEMO");
        env.insert("XDG_RUNTIME_DIR", runtime);
        vodrel.setProcessEnvironment(env);
        vodrel.setWorkingDirectory(folder);
        vodrel.setProcessChannelMode(QProcess::ForwardedChannels);
        if (launcher.isEmpty())
            vodrel.start(folder + "/vodrel");
        else
            vodrel.start(launcher, {folder + "/vodrel"});
        QVERIFY(vodrel.waitForStarted());
    }

    QString RuntimeFolder(const QString& name) {
        const QString runtime = tmp_.path() + "/" + name;
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::Permissions(0x7700));
        return runtime;
    }

    // Ends `vodrel` with `signal`: it must end by itself, in order, with status 0.
    static void EndWith(QProcess& vodrel, int signal) {
        QCOMPARE(::kill(pid_t(vodrel.processId()), signal), 0);
        QVERIFY(vodrel.waitForFinished(30000));
        QCOMPARE(vodrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vodrel.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        simFolder_ = test::UseTestSimulator(tmp_, socket_, 2);
        QVERIFY(!simFolder_.isEmpty());
        QVERIFY(QFile::exists(simFolder_ + "/vodrel"));
    }

    // Another program holds the write lock from before the start until well after the
    // standard wait of 5 s. The program starts all the same, shows no error box and polls; a
    // call answered under the lock waits with today's counter row, and once the lock ends the
    // day row, the call and a call after it are stored, each counted on today's row.
    void aStartUnderAnotherProgramsLockTakesCalls() {
        SimWindow rig;
        rig.MakeProgramFolder(true);
        OtherProgram other(rig.DatabasePath());
        QElapsedTimer held;
        held.start();
        QVERIFY(other.Lock());

        QElapsedTimer opening;
        opening.start();
        rig.Open(simFolder_);
        // The create handler does not wait for the lock as other writes do (5 s without
        // polling): it is no slower than a few polling ticks.
        QVERIFY2(opening.elapsed() < db::Connection::kStandardBusyTimeoutMs / 2,
                 qPrintable(QString::number(opening.elapsed())));
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception), QStringList());
        QVERIFY(rig.form->Timer1->isActive());
        QCOMPARE(rig.core->lines.LineCount, 2);
        QVERIFY(rig.core->events.Lines().contains(
            "本日计数等待保存!日期:26-12-14 原因:database is locked"));

        QVERIFY(Ctl("ring 0 13800138000"));
        QTest::qWait(1300);
        QVERIFY(Ctl("offhook 0"));
        QTest::qWait(1600);
        QVERIFY(Ctl("onhook 0"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !rig.core->events.Lines().filter("线1:通话记录等待保存!号码:13800138000").isEmpty(),
            5000);
        QVERIFY(
            !rig.core->events.Lines().filter("线1:来电记录等待保存!号码:13800138000").isEmpty());
        QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});
        QCOMPARE(other.Column("SELECT 日期 FROM todaycount"), QStringList());

        QTest::qWait(int(std::max<qint64>(0, 6500 - held.elapsed())));
        QVERIFY(other.Unlock());
        QTRY_COMPARE_WITH_TIMEOUT(other.Column("SELECT 来电号码 FROM TELEPHONE ORDER BY id"),
                                  QStringList{"13800138000"}, 5000);

        rig.local.AddSeconds(60);  // a recording name of its own
        QVERIFY(Ctl("ring 1 5550123"));
        QTest::qWait(1300);
        QVERIFY(Ctl("offhook 1"));
        QTest::qWait(1600);
        QVERIFY(Ctl("onhook 1"));
        QTRY_COMPARE_WITH_TIMEOUT(other.Column("SELECT 来电号码 FROM TELEPHONE ORDER BY id"),
                                  (QStringList{"13800138000", "5550123"}), 5000);
        QCOMPARE(other.Column("SELECT 方向 || ' ' || (录音长度 >= 1) FROM TELEPHONE ORDER BY id"),
                 (QStringList{"来电接听 1", "来电接听 1"}));
        QCOMPARE(other.Column("SELECT 最新来电 FROM todaycid ORDER BY id"),
                 (QStringList{"13800138000", "5550123"}));
        QCOMPARE(other.Column("SELECT 日期 || ' ' || 本日共来电 || ' ' || 来电未接 || ' ' || "
                              "共拨打电话 || ' ' || 本日录音 FROM todaycount ORDER BY id"),
                 QStringList{"26-12-14 2 0 0 2"});
        // The journal mode the lock kept from changing at the start is WAL after the next
        // roll-over tick: the file's header says so (its read and write versions 2).
        QTRY_COMPARE_WITH_TIMEOUT(FileFormat(rig.DatabasePath()), QByteArray("\x02\x02"), 7000);
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception), QStringList());
    }

    // The same with the real program: started while another program holds the lock for more
    // than 5 s, it polls; a call under the lock and one after it are stored once the lock ends,
    // on today's row.
    void theRealProgramStartedUnderALockTakesCalls() {
        QFile::remove(socket_);
        const QString folder = MakeProgramFolder("locked");
        QVERIFY(!folder.isEmpty());
        OtherProgram other(folder + "/vodrel.mdb");
        QElapsedTimer held;
        held.start();
        QVERIFY(other.Lock());
        QProcess vodrel;
        QElapsedTimer starting;
        starting.start();
        StartProgram(vodrel, folder, 2, RuntimeFolder("run-locked"));
        QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
        // The box opens after the database's steps: they did not wait out the lock.
        QVERIFY2(starting.elapsed() < db::Connection::kStandardBusyTimeoutMs,
                 qPrintable(QString::number(starting.elapsed())));
        QTest::qWait(2500);  // the box start-up drops what the lines report before it ends
        QVERIFY(Ctl("ring 0 13800138000"));
        QTest::qWait(1300);
        QVERIFY(Ctl("offhook 0"));
        QTest::qWait(1600);
        QVERIFY(Ctl("onhook 0"));
        QTest::qWait(int(std::max<qint64>(1500, 6500 - held.elapsed())));
        QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});
        QVERIFY(other.Unlock());
        QTRY_COMPARE_WITH_TIMEOUT(other.Column("SELECT 来电号码 FROM TELEPHONE ORDER BY id"),
                                  QStringList{"13800138000"}, 5000);
        QVERIFY(Ctl("offhook 1"));
        QTest::qWait(700);
        QVERIFY(Ctl("dtmf 1 8675309"));
        QTest::qWait(1300);
        QVERIFY(Ctl("onhook 1"));
        QTRY_COMPARE_WITH_TIMEOUT(other.Column("SELECT 拨出号码 FROM TELEPHONE ORDER BY id"),
                                  (QStringList{"", "8675309"}), 5000);
        const QString today = QDate::currentDate().toString("yy-MM-dd");
        QCOMPARE(other.Column("SELECT 日期 || ' ' || 本日共来电 || ' ' || 来电未接 || ' ' || "
                              "共拨打电话 || ' ' || 本日录音 FROM todaycount ORDER BY id"),
                 QStringList{today + " 1 0 1 2"});
        EndWith(vodrel, SIGTERM);
        QVERIFY(!QFile::exists(folder + "/unsaved-rows.txt"));
    }

    // A file that is no database the program can open still ends the start-up with the error
    // box naming the file: the box is not started, nothing is polled, the file stays as it was.
    void aDatabaseThatCannotBeOpenedGivesTheErrorBox_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no file") << "missing"
                                 << "the file does not exist.";
        QTest::newRow("not a database") << "text"
                                        << "it is not an SQLite 3 database.";
        QTest::newRow("damaged") << "damaged"
                                 << "database disk image is malformed";
    }
    void aDatabaseThatCannotBeOpenedGivesTheErrorBox() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        SimWindow rig;
        rig.MakeProgramFolder(fault == "damaged");
        const QString path = rig.DatabasePath();
        if (fault == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a database\n");
        } else if (fault == "damaged") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(100));
            file.write(QByteArray(4000, 'x'));
        }
        const QMap<QString, QByteArray> before = Contents(rig.programDir);

        rig.Open(simFolder_);
        // The program folder ends in its separator, and the file's name comes after another.
        const QString named = rig.programDir + "//vodrel.mdb";
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception),
                 QStringList{"Cannot open the database \"" + named + "\": " + reason});
        QVERIFY(!rig.form->Timer1->isActive());
        QCOMPARE(rig.core->lines.LineCount, 0);
        QVERIFY(!Ctl("status"));  // the box was never opened
        QCOMPARE(Contents(rig.programDir), before);
    }

    // SIGTERM, SIGHUP and SIGINT to the real program while rows wait for another program's
    // lock: it ends by itself with status 0, the waiting rows go to unsaved-rows.txt, and the
    // simulator sees its box closed; a second signal during the rows' last try changes
    // nothing. A second start runs and ends the same way.
    void aSignalEndsTheProgramInOrder_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (kill, shutdown)") << int(SIGTERM);
        QTest::newRow("SIGHUP (log-out)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    void aSignalEndsTheProgramInOrder() {
        QFETCH(int, signal);
        const QString folder = MakeProgramFolder(QStringLiteral("signal%1").arg(signal));
        QVERIFY(!folder.isEmpty());
        const QString runtime = RuntimeFolder(QStringLiteral("run%1").arg(signal));
        QProcess vodrel;
        StartProgram(vodrel, folder, 2, runtime);
        QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
        QTest::qWait(2500);  // the box start-up has ended; today's row is written

        OtherProgram other(folder + "/vodrel.mdb");
        QVERIFY(other.Lock());
        QVERIFY(Ctl("ring 0 13800138000"));
        QTest::qWait(1300);
        QVERIFY(Ctl("offhook 0"));
        QTest::qWait(1600);
        QVERIFY(Ctl("onhook 0"));
        QVERIFY(Ctl("offhook 1"));
        QTest::qWait(700);
        QVERIFY(Ctl("dtmf 1 8675309"));
        QTest::qWait(1300);
        QVERIFY(Ctl("onhook 1"));
        QTest::qWait(1500);  // a few ticks: the rows have met the lock and wait
        QVERIFY(QFile::exists(socket_));

        // The rows' last try waits for the lock; a second signal meanwhile (an impatient user,
        // a session manager asking again) does not cut it short.
        QCOMPARE(::kill(pid_t(vodrel.processId()), signal), 0);
        QTest::qWait(1000);
        QCOMPARE(vodrel.state(), QProcess::Running);
        EndWith(vodrel, signal);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(socket_));  // the box was closed: its control socket went
        QFile left(folder + "/unsaved-rows.txt");
        QVERIFY(left.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(left.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.filter(QRegularExpression("^todaycid\t.*最新来电=13800138000")).size(), 1);
        QCOMPARE(rows.filter(QRegularExpression("^telephone\t.*来电号码=13800138000")).size(), 1);
        QCOMPARE(rows.filter(QRegularExpression("^telephone\t.*拨出号码=8675309")).size(), 1);
        QVERIFY(other.Unlock());
        QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});

        // The state right after: the next start polls again, and ends the same way.
        QProcess again;
        StartProgram(again, folder, 2, runtime);
        QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
        EndWith(again, signal);
        QVERIFY(!QFile::exists(socket_));
        QCOMPARE(other.Column("SELECT count(*) FROM todaycount"), QStringList{"1"});
    }

    // A signal while the start-up waits in a modal box ("没有检测到USB录音设备!" for a box
    // without lines): the box goes, the program ends with status 0 and closes the box library.
    void aSignalDuringTheStartUpsMessageBox() {
        QFile::remove(socket_);
        const QString folder = MakeProgramFolder("nobox");
        QVERIFY(!folder.isEmpty());
        QProcess vodrel;
        StartProgram(vodrel, folder, 0, RuntimeFolder("run-nobox"));
        // The box library is open once its socket answers; the start-up's probes then find no
        // line and the message box opens.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket_), 20000);
        QTest::qWait(1500);
        QCOMPARE(vodrel.state(), QProcess::Running);
        EndWith(vodrel, SIGTERM);
        QVERIFY(!QFile::exists(socket_));
    }

    // A database the program may not write is still refused and left as it was: the
    // start-up stops at its error box without starting the box, and a signal then ends the
    // program with status 0. Here the user nobody's program meets a file only its owner may
    // write, or a file it may write in a folder it may not (where SQLite would keep its
    // journal), while another program holds the lock: that lock is no reason to open a file
    // that could never take a row.
    void aReadOnlyDatabaseStaysRefusedAndUntouched_data() {
        QTest::addColumn<bool>("folderOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder, under another program's lock") << true;
    }
    void aReadOnlyDatabaseStaysRefusedAndUntouched() {
        QFETCH(bool, folderOnly);
        QFile::remove(socket_);  // a socket left by an earlier failure would tell of nothing
        const QString name = folderOnly ? "readonly-folder" : "readonly";
        const QString folder = MakeProgramFolder(name);
        QVERIFY(!folder.isEmpty());
        const QString runtime = RuntimeFolder("run-" + name);
        const QString db = folder + "/vodrel.mdb";
        const bool root = geteuid() == 0;
        const passwd* nobody = getpwnam("nobody");
        if (root) {
            QVERIFY(nobody != nullptr);
            // The folders open to nobody (the simulator's socket included, so that a box it
            // opened would show), the database file not writable by it.
            for (QString path = folder; path.startsWith(tmp_.path()) && path != "/";
                 path = QFileInfo(path).absolutePath())
                QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x7777)));
            QVERIFY(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid,
                            nobody->pw_gid) == 0);
        }
        OtherProgram other(db);
        if (folderOnly) {
            // A file the program ran on before: in WAL mode, its side files there while the
            // other program has it open.
            QVERIFY(QFile::setPermissions(db, QFile::Permissions(0x6666)));
            QCOMPARE(other.Column("PRAGMA journal_mode=WAL"), QStringList{"wal"});
            QVERIFY(other.Lock());
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x5555)));
        } else {
            // Only its owner may write the file: root, or the user who runs the test.
            QVERIFY(QFile::setPermissions(db, QFile::Permissions(root ? 0x6444 : 0x4444)));
        }
        const QMap<QString, QByteArray> before = Contents(folder);

        QProcess vodrel;
        if (root) {
            const uid_t uid = nobody->pw_uid;
            const gid_t gid = nobody->pw_gid;
            vodrel.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            });
        }
        StartProgram(vodrel, folder, 2, runtime);
        QTest::qWait(4000);  // long enough for a start-up that would open the box
        QCOMPARE(vodrel.state(), QProcess::Running);
        QVERIFY(!QFile::exists(socket_));
        QCOMPARE(Contents(folder), before);
        EndWith(vodrel, SIGTERM);
        QVERIFY(!QFile::exists(socket_));
        QCOMPARE(Contents(folder), before);
        if (folderOnly)
            QVERIFY(other.Unlock());
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7700)));
        QVERIFY(QFile::setPermissions(tmp_.path(), QFile::Permissions(0x7700)));
    }

    // A signal while the quit guard's login dialog is open: the guard does not stand in its
    // way. The dialog goes as its cancel would, the window closes once, and the destroy
    // handler closes the box.
    void aSignalPassesTheQuitGuardsOpenDialog() {
        test::RunningWindow rig;
        rig.box.SetLineCount(1);
        rig.Start();
        TFormSetup setup;
        rig.form->SetLoginDialog(&setup);
        rig.core->settings.quitpass = "1";
        EndSignals ends;
        QObject::connect(&ends, &EndSignals::Asked, rig.form.get(), &TForm1::CloseAtSignal);
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);

        // Once the guard's dialog is open, the signal comes.
        QWidget* openModal = nullptr;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll.stop();
                openModal = modal;
                ::kill(::getpid(), SIGTERM);
            }
        });
        poll.start();
        rig.Click("bsSkinSpeedButton17");  // "退出"

        QCOMPARE(openModal, static_cast<QWidget*>(&setup));
        QVERIFY(ends.WasAsked());
        QCOMPARE(closed.size(), 1);
        QVERIFY(!setup.isVisible());
        QVERIFY(!rig.form->isVisible());
        QCOMPARE(rig.core->LoginPassed, 0);
        QCOMPARE(rig.core->CurrentUser, QString());  // nobody logged in on the way out

        rig.form.reset();
        QCOMPARE(rig.box.Count("Close"), 1);
    }

    // A signal during a long "清空列出记录": the deletion stops after the row it is at instead of
    // holding the program's end until every listed row is gone. What it removed is gone with
    // its files, the rest stays with theirs, and the window closes once.
    void aSignalStopsALongClear() {
        test::RunningWindow rig;
        rig.box.SetLineCount(1);
        rig.Start();
        db::Connection& ac1 = rig.core->db.AC1;
        const int rows = 10000;
        QVERIFY(testing::Exec(ac1, "BEGIN"));
        for (int i = 0; i < rows; ++i) {
            const QString file = rig.dir.path() + QStringLiteral("/old%1.wav").arg(i);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(testing::Exec(
                ac1,
                "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, 方向, "
                "文件名, 备注, 保护标志) VALUES ('26-12-14 10:00:00', 10, '1', '', '', 1, "
                "'来电接听', ?, '', '')",
                {file}));
        }
        QVERIFY(testing::Exec(ac1, "COMMIT"));
        rig.core->UserRight = kManageRight;
        rig.form->ApplyUserRight();
        rig.Show("bsSkinTabSheet2");
        rig.Click("bsSkinSpeedButton1");
        QCOMPARE(rig.form->recordingsPage->Grid()->model()->rowCount(), rows);

        EndSignals ends;
        QObject::connect(&ends, &EndSignals::Asked, rig.form.get(), &TForm1::CloseAtSignal);
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);
        // The signal comes at the first turn the deletion gives the timers.
        QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
        rig.Click("bsSkinSpeedButton7");

        QVERIFY(ends.WasAsked());
        QCOMPARE(closed.size(), 1);
        const int left = testing::Scalar(ac1, "SELECT count(*) FROM TELEPHONE").toInt();
        QVERIFY2(left > 0 && left < rows, qPrintable(QString::number(left)));
        int filesLeft = 0;
        for (int i = 0; i < rows; ++i)
            filesLeft += QFile::exists(rig.dir.path() + QStringLiteral("/old%1.wav").arg(i));
        QCOMPARE(filesLeft, left);
        for (const QVariant& file : testing::Run(ac1, "SELECT 文件名 FROM TELEPHONE"))
            QVERIFY2(QFile::exists(file.toString()), qPrintable(file.toString()));
    }

    // A signal while a question is open in a real message box ("确认删除所列出的所有记录？"):
    // the box answers as its "取消" does, so nothing is deleted on the way out, and the window
    // closes once.
    void aSignalAnswersAnOpenQuestionWithCancel() {
        QtDialogs dialogs;  // outlives the window, whose destroy handler may show an error
        test::RunningWindow rig;
        rig.box.SetLineCount(1);
        rig.MakeProgramFolder(true);
        rig.StartOn(rig.programDir,
                    AppPlatform{rig.local, rig.process, rig.pauser, dialogs, rig.box});
        dialogs.SetOwner(rig.form.get());
        const QString file = rig.dir.path() + "/old.wav";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(testing::Exec(rig.core->db.AC1,
                              "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, "
                              "线路, 方向, 文件名, 备注, 保护标志) VALUES ('26-12-14 10:00:00', "
                              "10, '1', '', '', 1, '来电接听', ?, '', '')",
                              {file}));
        rig.core->UserRight = kManageRight;
        rig.form->ApplyUserRight();
        rig.Show("bsSkinTabSheet2");
        rig.Click("bsSkinSpeedButton1");

        EndSignals ends;
        QObject::connect(&ends, &EndSignals::Asked, rig.form.get(), &TForm1::CloseAtSignal);
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);
        QString asked;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll.stop();
                asked = box->text();
                ::kill(::getpid(), SIGTERM);
            }
        });
        poll.start();
        rig.Click("bsSkinSpeedButton7");  // "清空列出记录"

        QCOMPARE(asked, QString("确认删除所列出的所有记录？"));
        QCOMPARE(closed.size(), 1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(testing::Scalar(rig.core->db.AC1, "SELECT count(*) FROM TELEPHONE").toInt(), 1);
        QVERIFY(QFile::exists(file));
    }

    // SIGTERM while two lines record and a third rings: the two calls end as at a hang-up,
    // with the digits dialled just before (not yet read by a tick), and are stored with their
    // recordings and counters; the ringing call stays a caller event. Under another program's
    // lock, the rows wait (a second signal does not cut their last try short), go to
    // unsaved-rows.txt, and the next start stores them once.
    void aSignalKeepsTheCallsGoingOn_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("database free") << false;
        QTest::newRow("under another program's lock") << true;
    }
    void aSignalKeepsTheCallsGoingOn() {
        QFETCH(bool, locked);
        QFile::remove(socket_);
        const QString name = locked ? "calls-locked" : "calls-free";
        const QString folder = MakeProgramFolder(name);
        QVERIFY(!folder.isEmpty());
        const QString runtime = RuntimeFolder("run-" + name);
        QProcess vodrel;
        StartProgram(vodrel, folder, 3, runtime);
        QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
        QTest::qWait(2500);  // the box start-up has ended
        QVERIFY(CallsGoingOn());
        OtherProgram other(folder + "/vodrel.mdb");
        if (locked)
            QVERIFY(other.Lock());
        QVERIFY(Ctl("dtmf 1 09"));

        if (locked) {
            QCOMPARE(::kill(pid_t(vodrel.processId()), SIGTERM), 0);
            QTest::qWait(1000);
            QCOMPARE(vodrel.state(), QProcess::Running);
        }
        EndWith(vodrel, SIGTERM);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(socket_));
        const QString left = folder + "/unsaved-rows.txt";
        QCOMPARE(QFile::exists(left), locked);
        if (locked) {
            QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});
            QFile file(left);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList rows =
                QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(rows.size(), 2);
            QVERIFY2(rows[0].startsWith("telephone\t") && rows[0].contains("来电号码=13800138000"),
                     qPrintable(rows[0]));
            QVERIFY2(rows[1].startsWith("telephone\t") && rows[1].contains("拨出号码=8675309"),
                     qPrintable(rows[1]));
            QVERIFY(other.Unlock());

            QProcess again;
            StartProgram(again, folder, 3, runtime);
            QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(left), 5000);
            EndWith(again, SIGTERM);
        }
        CheckCallsKept(other, "8675309");
    }

    // "退出" while two lines record and a third rings, through the quit guard: its 取消 ends no
    // call (the box goes on recording, nothing is stored); the close that goes through ends
    // them as a hang-up would, as the destroy handler runs at the program's end. Under
    // another program's lock the rows go to unsaved-rows.txt and come back at the next start.
    void quittingKeepsTheCallsGoingOn_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("database free") << false;
        QTest::newRow("under another program's lock") << true;
    }
    void quittingKeepsTheCallsGoingOn() {
        QFETCH(bool, locked);
        QFile::remove(socket_);
        // Three lines for this rig only.
        struct Lines {
            Lines() { qputenv("PHBOX_SIM_LINES", "3"); }
            ~Lines() { qputenv("PHBOX_SIM_LINES", "2"); }
        } lines;
        SimWindow rig;
        rig.MakeProgramFolder(true);
        rig.Open(simFolder_);
        TFormSetup setup;
        rig.form->SetLoginDialog(&setup);
        rig.core->settings.quitpass = "1";
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);
        OtherProgram other(rig.DatabasePath());
        QVERIFY(CallsGoingOn());

        QWidget* guard = nullptr;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll.stop();
                guard = modal;
                QTest::mouseClick(setup.findChild<QPushButton*>("bsSkinSpeedButton1"),
                                  Qt::LeftButton);  // 取消
            }
        });
        poll.start();
        rig.Click("bsSkinSpeedButton17");  // "退出"
        QCOMPARE(guard, static_cast<QWidget*>(&setup));
        QCOMPARE(closed.size(), 0);
        QTest::qWait(700);  // a tick after the guard
        const QStringList going = Status();
        QCOMPARE(going.size(), 3);
        QVERIFY2(going[0].endsWith(".wav") && going[1].endsWith(".wav"),
                 qPrintable(going.join('|')));
        QCOMPARE(rig.core->lines.LineState[0], int32_t(LineRecording));
        QCOMPARE(rig.core->lines.LineState[1], int32_t(LineRecording));
        QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});

        rig.core->settings.quitpass = "0";
        if (locked)
            QVERIFY(other.Lock());
        QVERIFY(Ctl("dtmf 1 09"));
        rig.Click("bsSkinSpeedButton17");
        QCOMPARE(closed.size(), 1);
        rig.form.reset();  // the windows are destroyed at the program's end
        QVERIFY(!QFile::exists(socket_));
        const QString left = rig.programDir + "/unsaved-rows.txt";
        QCOMPARE(QFile::exists(left), locked);
        if (locked) {
            QCOMPARE(other.Column("SELECT count(*) FROM TELEPHONE"), QStringList{"0"});
            QVERIFY(other.Unlock());
            SimWindow next;
            next.programDir = rig.programDir;
            next.Open(simFolder_);
            QVERIFY(!QFile::exists(left));
            QVERIFY(next.core->events.Lines().contains("上次退出时未保存的记录已补存:2条"));
        }
        CheckCallsKept(other, "8675309");
    }

    // Started under nohup, the program ignores SIGHUP as its user asked: a log-out leaves it
    // polling. SIGTERM still ends it in order.
    void anIgnoredSighupLeavesTheProgramRunning() {
        QFile::remove(socket_);
        const QString folder = MakeProgramFolder("nohup");
        QVERIFY(!folder.isEmpty());
        QProcess vodrel;
        StartProgram(vodrel, folder, 2, RuntimeFolder("run-nohup"), "nohup");
        QTRY_VERIFY_WITH_TIMEOUT(Ctl("status"), 20000);
        QTest::qWait(2500);

        QCOMPARE(::kill(pid_t(vodrel.processId()), SIGHUP), 0);
        QTest::qWait(1500);
        QCOMPARE(vodrel.state(), QProcess::Running);
        // Polling goes on: a call is recorded and stored.
        QVERIFY(Ctl("offhook 0"));
        QTest::qWait(700);
        QVERIFY(Ctl("dtmf 0 8675309"));
        QTest::qWait(1300);
        QVERIFY(Ctl("onhook 0"));
        OtherProgram other(folder + "/vodrel.mdb");
        QTRY_COMPARE_WITH_TIMEOUT(other.Column("SELECT 拨出号码 FROM TELEPHONE"),
                                  QStringList{"8675309"}, 5000);
        EndWith(vodrel, SIGTERM);
        QVERIFY(!QFile::exists(socket_));
    }
};

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
