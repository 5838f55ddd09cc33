// The start-up steps of the running system, without a window.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/appcore.h"
#include "doubles/countingpopup.h"
#include "doubles/manualclocks.h"
#include "doubles/scriptedbox.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "platform/inifile.h"

using namespace vodrel;

namespace {

struct Rig {
    explicit Rig(const QString& programDir, int lines = 4)
        : box(IdleBox(lines)),
          core(programDir, AppPlatform{local, process, pauser, dialogs, box}) {}
    // A box that reports `lines` idle lines; with none, line 0's probe answers -1 (no box).
    static test::ScriptedBox IdleBox(int lines) {
        test::ScriptedBox box;
        box.SetLineCount(lines);
        if (lines == 0)
            box.Set(test::Op::IsRinging, 0, -1);
        return box;
    }
    // An outgoing call on line 0, picked up, dialled and hung up over three polling ticks.
    void DialOut(const QByteArray& digits) {
        box.Set(test::Op::IsOffHook, 0, 1);
        core.Timer1Timer();
        box.PendDtmf(0, digits);
        core.Timer1Timer();
        box.Set(test::Op::IsOffHook, 0, 0);
        core.Timer1Timer();
    }
    ManualLocalClock local{QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0))};
    ManualProcessClock process;
    RecordingPauser pauser;
    ScriptedDialogs dialogs;
    test::ScriptedBox box;
    AppCore core;
};

int CountRows(const QString& dbFile, const QString& table) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
    db.setDatabaseName(dbFile);
    int n = -1;
    if (db.open()) {
        QSqlQuery q(db);
        q.exec("SELECT count(*) FROM " + table);
        if (q.next())
            n = q.value(0).toInt();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("count");
    return n;
}

// The four counters of every todaycount row, in the order of appending.
QList<QList<int>> CounterRows(const QString& dbFile) {
    QList<QList<int>> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "counters");
        db.setDatabaseName(dbFile);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT 本日共来电, 来电未接, 共拨打电话, 本日录音 FROM todaycount ORDER BY id");
            while (q.next())
                rows << QList<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                                   q.value(3).toInt()};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("counters");
    return rows;
}

void MakeDatabase(const QString& folder) {
    QString error;
    QVERIFY2(test::CopyTemplateDatabase(folder, &error), qPrintable(error));
}

}  // namespace

class TestAppCore : public QObject {
    Q_OBJECT
private slots:
    void withoutSettingsFileEverythingTakesItsDefault() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        rig.core.ReadSettings();
        QCOMPARE(rig.core.settings.minvoc, QString("1"));
        QCOMPARE(rig.core.settings.maxvoc, QString("2400"));
        QCOMPARE(rig.core.settings.prgtitle, QString());
        QCOMPARE(rig.core.CrmDatabaseDir, QString());
        QCOMPARE(rig.core.IniFileName, dir.path() + "//vodrel.ini");
    }

    void crmdatabaseMovesTheDatabase_data() {
        QTest::addColumn<bool>("trailingSeparator");
        QTest::newRow("without final separator") << false;
        QTest::newRow("with final separator") << true;
    }
    void crmdatabaseMovesTheDatabase() {
        QFETCH(bool, trailingSeparator);
        QTemporaryDir program, data;
        MakeDatabase(data.path());
        QString crm = data.path() + (trailingSeparator ? "/" : "");
        IniFile(program.path() + "/vodrel.ini").WriteString("basicsave", "crmdatabase", crm);
        Rig rig(program.path());
        rig.core.ReadSettings();
        rig.core.ConnectDatabase();
        QCOMPARE(rig.core.DataDir, crm);
        QVERIFY(rig.core.db.AC1.Connected());
        QCOMPARE(QFileInfo(rig.core.db.AC1.FileName()).canonicalFilePath(),
                 QFileInfo(data.path() + "/vodrel.mdb").canonicalFilePath());
    }

    void aMissingDatabaseIsAnErrorNamingTheFile() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        rig.core.ReadSettings();
        try {
            rig.core.ConnectDatabase();
            QFAIL("a missing database must not connect");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains("vodrel.mdb"), qPrintable(e.Message()));
        }
        QVERIFY(!QFile::exists(dir.path() + "/vodrel.mdb"));  // nothing was created
    }

    void startUpAddsTodaysRowOnce() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        {
            Rig rig(dir.path());
            rig.core.ReadSettings();
            rig.core.ConnectDatabase();
            rig.core.OpenCallLog();
            rig.core.OpenCallerEvents();
            rig.core.CheckDayRow();
            QCOMPARE(rig.core.db.ADOTable7.AsString("日期"), QString("26-12-14"));
            rig.core.CheckDayRow();  // same day: nothing more
        }
        QCOMPARE(CountRows(dir.path() + "/vodrel.mdb", "todaycount"), 1);
        {
            Rig rig(dir.path());
            rig.local.Set(QDateTime(QDate(2026, 12, 16), QTime(8, 0, 0)));
            rig.core.ReadSettings();
            rig.core.ConnectDatabase();
            rig.core.CheckDayRow();
            QCOMPARE(rig.core.db.ADOTable7.AsString("日期"), QString("26-12-16"));
            QCOMPARE(rig.core.db.ADOTable7.AsInteger("本日共来电"), 0);
        }
        QCOMPARE(CountRows(dir.path() + "/vodrel.mdb", "todaycount"), 2);
    }

    void startUpBringsTheSystemUpInOrder() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        Rig rig(dir.path(), 2);
        rig.core.StartUp();
        QCOMPARE(rig.core.IniFileName, dir.path() + "//vodrel.ini");
        QVERIFY(rig.core.db.AC1.Connected());
        QVERIFY(rig.core.db.ADOTable1.Active());
        QVERIFY(rig.core.db.ADOTable6.Active());
        QCOMPARE(rig.core.db.ADOTable7.AsString("日期"), QString("26-12-14"));
        QCOMPARE(rig.box.Count("Open"), 1);
        QCOMPARE(rig.core.lines.LineCount, 2);
    }

    // A failing step ends the start-up there: without a database the box is never opened.
    void startUpStopsAtTheFailingStep() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rig.core.StartUp());
        QCOMPARE(rig.core.IniFileName, dir.path() + "//vodrel.ini");  // settings were read
        QVERIFY(!rig.core.db.AC1.Connected());
        QCOMPARE(rig.box.Count("Open"), 0);
        QCOMPARE(rig.core.lines.LineCount, 0);
    }

    void boxStartUpTakesTheLineCountAndPollingRuns() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        Rig rig(dir.path(), 8);
        rig.core.StartUp();
        QCOMPARE(rig.core.lines.LineCount, 8);
        QCOMPARE(rig.box.Count("Open"), 1);
        QVERIFY(rig.dialogs.shown.empty());
        rig.core.Timer1Timer();
        QCOMPARE(rig.core.events.Count(), 0);  // idle lines write nothing
        rig.core.CloseBox();
        QCOMPARE(rig.box.Count("Close"), 1);
    }

    // The timers' bodies work on the running system: the pop-up set for the engine, settings
    // read at their next use, and a call stored before the first roll-over tick after
    // midnight counted on the day before.
    void timersDriveTheEngineAndTheRollOver() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        Rig rig(dir.path(), 1);
        rig.local.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58)));
        rig.core.StartUp();
        test::CountingPopup popup;
        rig.core.SetCallerPopup(&popup);
        rig.core.settings.cidalarm = "1";
        rig.process.Set(1000);

        rig.box.PendCallerId(0, "123");
        rig.box.Set(test::Op::IsRinging, 0, 1);
        rig.core.Timer1Timer();
        QCOMPARE(rig.core.events.Lines().first(), QString("线1:收到来电号码:123  "));
        QCOMPARE(popup.shows, 1);

        rig.core.settings.cidalarm = "0";  // read at the next caller number
        rig.box.PendCallerId(0, "123");
        rig.core.Timer1Timer();
        QCOMPARE(popup.shows, 1);
        QCOMPARE(rig.core.events.Count(), 20);

        // The ring stops; it times out just after midnight, before Timer5 has ticked.
        rig.box.Set(test::Op::IsRinging, 0, 0);
        rig.process.Advance(4001);
        rig.local.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 2)));
        rig.core.Timer1Timer();
        QCOMPARE(rig.core.lines.LineState[0], int32_t(LineIdle));
        const QString dbFile = dir.path() + "/vodrel.mdb";
        QCOMPARE(CountRows(dbFile, "TELEPHONE"), 1);
        QCOMPARE(CounterRows(dbFile), (QList<QList<int>>{{1, 1, 0, 0}}));

        rig.core.Timer5Timer();
        QCOMPARE(CounterRows(dbFile), (QList<QList<int>>{{1, 1, 0, 0}, {0, 0, 0, 0}}));
        QCOMPARE(rig.core.db.ADOTable7.AsString("日期"), QString("26-12-15"));
    }

    // Rows still locked out when the program closes outlive the engine (the pop-up is taken
    // away first), get one last try at the close and then go to a text file beside the
    // database.
    void rowsStillWaitingAtCloseGoBesideTheDatabase() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        Rig rig(dir.path(), 1);
        rig.core.StartUp();
        rig.core.settings.minvoc = "0";
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        other.setDatabaseName(dir.path() + "/vodrel.mdb");
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        rig.DialOut("8675309");
        QCOMPARE(rig.core.events.Lines().last(),
                 QString("线1:通话记录等待保存!号码:8675309 原因:database is locked"));
        rig.core.SetCallerPopup(nullptr);

        rig.core.CloseBox();

        QVERIFY(lock.exec("COMMIT"));
        QCOMPARE(CountRows(dir.path() + "/vodrel.mdb", "TELEPHONE"), 0);
        QFile left(dir.path() + "/unsaved-rows.txt");
        QVERIFY(left.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(left.readAll());
        QVERIFY2(text.startsWith("telephone\t") && text.contains("拨出号码=8675309"),
                 qPrintable(text));
        QCOMPARE(rig.box.Count("Close"), 1);
        lock.finish();
        other.close();
    }

    // Calls that end just before midnight while another program holds the lock, and the
    // program closed before it ends: the next start, on the next day, stores them with their
    // counters on the day they were made, says how many came back and removes the file; the
    // new day's row comes after.
    void theNextStartBringsBackTheRowsOnTheirDay() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        const QString dbFile = dir.path() + "/vodrel.mdb";
        const QString left = dir.path() + "/unsaved-rows.txt";
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        other.setDatabaseName(dbFile);
        QVERIFY(other.open());
        QSqlQuery contact(other);
        QVERIFY(
            contact.exec("INSERT INTO guest (电话, 姓名, 单位, 地址, 邮编, 邮件, 网址, 建档时间, "
                         "备注) VALUES ('13800138000', '张\t三\n线路=9', '', '', '', '', '', "
                         "'', '')"));
        {
            Rig rig(dir.path(), 2);
            rig.local.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50)));
            rig.core.StartUp();
            rig.core.settings.minvoc = "0";
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            // Line 1: an answered call from a contact whose name holds a tab and a line break.
            rig.box.PendCallerId(0, "13800138000");
            rig.box.Set(test::Op::IsRinging, 0, 1);
            rig.core.Timer1Timer();
            rig.box.Set(test::Op::IsRinging, 0, 0);
            rig.box.Set(test::Op::IsOffHook, 0, 1);
            rig.core.Timer1Timer();
            // Line 2: an outgoing call.
            rig.box.Set(test::Op::IsOffHook, 1, 1);
            rig.core.Timer1Timer();
            rig.box.PendDtmf(1, "8675309");
            rig.core.Timer1Timer();
            rig.box.Set(test::Op::IsOffHook, 0, 0);
            rig.box.Set(test::Op::IsOffHook, 1, 0);
            rig.core.Timer1Timer();
            QCOMPARE(rig.core.events.Lines().filter("等待保存").size(), 3);
            QVERIFY(QFile::exists(left));  // kept while they wait

            rig.core.CloseBox();
            QVERIFY(lock.exec("COMMIT"));
            QCOMPARE(CountRows(dbFile, "TELEPHONE"), 0);
        }

        Rig next(dir.path(), 2);
        next.local.Set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
        next.core.StartUp();

        QCOMPARE(CountRows(dbFile, "TELEPHONE"), 2);
        QCOMPARE(CountRows(dbFile, "todaycid"), 1);
        QSqlQuery names(other);
        QVERIFY(
            names.exec("SELECT 姓名 FROM TELEPHONE WHERE 来电号码 = '13800138000' UNION ALL "
                       "SELECT 姓名 FROM todaycid"));
        QStringList stored;
        while (names.next())
            stored << names.value(0).toString();
        QCOMPARE(stored, (QStringList{"张\t三\n线路=9", "张\t三\n线路=9"}));
        // The 14th's row (made at the first start) got both calls; the 15th's row is new.
        QCOMPARE(CounterRows(dbFile), (QList<QList<int>>{{1, 0, 1, 2}, {0, 0, 0, 0}}));
        QCOMPARE(next.core.db.ADOTable7.AsString("日期"), QString("26-12-15"));
        QCOMPARE(next.core.events.Lines(), QStringList{"上次退出时未保存的记录已补存:3条"});
        QVERIFY(!QFile::exists(left));
        other.close();
    }

    // The rows a former run left for a day that has no day row (its row was locked out too)
    // come back before today's row is made: their day gets its row, with their counters,
    // before today's.
    void aFormerRunsDayWithoutARowGetsOneBeforeToday() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        const QString dbFile = dir.path() + "/vodrel.mdb";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "days");
            db.setDatabaseName(dbFile);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("DELETE FROM todaycount"));
            QVERIFY(
                q.exec("INSERT INTO todaycount (日期, 本日共来电, 来电未接, 共拨打电话, "
                       "本日录音) VALUES ('26-12-13', 5, 1, 2, 6)"));
            db.close();
        }
        QSqlDatabase::removeDatabase("days");
        QFile left(dir.path() + "/unsaved-rows.txt");
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(
            "telephone\t线路=1\t来电号码=13800138000\t方向=来电未接\t时间=26-12-14 23:59:50"
            "\t@line=1\t@what=未接来电记录\t@number=13800138000\t@counters=本日共来电,来电未接\n");
        left.close();
        Rig rig(dir.path(), 1);
        rig.local.Set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));

        rig.core.StartUp();

        QCOMPARE(CountRows(dbFile, "TELEPHONE"), 1);
        QCOMPARE(CounterRows(dbFile),
                 (QList<QList<int>>{{5, 1, 2, 6}, {1, 1, 0, 0}, {0, 0, 0, 0}}));
        QCOMPARE(rig.core.db.ADOTable7.AsString("日期"), QString("26-12-15"));
    }

    // A single row still waiting at the close, whose lock has ended since, is stored by the
    // close's last try: nothing is left in a file.
    void aSingleRowWaitingAtCloseIsStored() {
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        Rig rig(dir.path(), 1);
        rig.core.StartUp();
        rig.core.settings.minvoc = "0";
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        other.setDatabaseName(dir.path() + "/vodrel.mdb");
        QVERIFY(other.open());
        {
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            rig.DialOut("8675309");
            QCOMPARE(rig.core.events.Lines().filter("等待保存").size(), 1);
            QVERIFY(lock.exec("COMMIT"));
        }

        rig.core.CloseBox();

        QCOMPARE(CountRows(dir.path() + "/vodrel.mdb", "TELEPHONE"), 1);
        QVERIFY(!QFile::exists(dir.path() + "/unsaved-rows.txt"));
        other.close();
    }

    // The program closes while two lines record (the pop-up taken away first, as at the
    // program's end, so the engine is made afresh): both calls end as at a hang-up before the
    // box is closed, their rows stored with their counters or, under another program's lock,
    // kept beside the database and stored at the next start.
    void callsGoingOnAtCloseAreKept_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("database free") << false;
        QTest::newRow("under another program's lock") << true;
    }

    void callsGoingOnAtCloseAreKept() {
        QFETCH(bool, locked);
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        const QString dbFile = dir.path() + "/vodrel.mdb";
        const QString left = dir.path() + "/unsaved-rows.txt";
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        other.setDatabaseName(dbFile);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        {
            Rig rig(dir.path(), 2);
            rig.core.StartUp();
            rig.core.settings.minvoc = "1";
            test::CountingPopup popup;
            rig.core.SetCallerPopup(&popup);
            rig.box.PendCallerId(0, "13800138000");
            rig.box.Set(test::Op::IsRinging, 0, 1);
            rig.core.Timer1Timer();
            rig.box.Set(test::Op::IsRinging, 0, 0);
            rig.box.Set(test::Op::IsOffHook, 0, 1);
            rig.box.Set(test::Op::IsOffHook, 1, 1);
            rig.core.Timer1Timer();
            rig.box.PendDtmf(1, "8675309");
            rig.process.Advance(3000);
            rig.core.Timer1Timer();
            if (locked)
                QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            rig.process.Advance(2000);
            rig.core.SetCallerPopup(nullptr);
            rig.box.log.clear();

            rig.core.CloseBox();

            QCOMPARE(rig.box.log.filter(QRegularExpression("^(StopRecord|Close)")),
                     (QStringList{"StopRecord(0)", "StopRecord(1)", "Close"}));
            QCOMPARE(QFile::exists(left), locked);
            if (locked) {
                QCOMPARE(CountRows(dbFile, "TELEPHONE"), 0);
                QVERIFY(lock.exec("COMMIT"));
                QFile file(left);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QStringList rows =
                    QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
                QCOMPARE(rows.size(), 2);
                QVERIFY2(
                    rows[0].startsWith("telephone\t") && rows[0].contains("来电号码=13800138000"),
                    qPrintable(rows[0]));
                QVERIFY2(rows[1].startsWith("telephone\t") && rows[1].contains("拨出号码=8675309"),
                         qPrintable(rows[1]));
            }
        }
        if (locked) {
            Rig next(dir.path(), 2);
            next.core.StartUp();
            QVERIFY(!QFile::exists(left));
        }

        QSqlQuery calls(other);
        QVERIFY(
            calls.exec("SELECT 线路, 方向, 来电号码, 拨出号码, 录音长度, 文件名 FROM TELEPHONE "
                       "ORDER BY id"));
        QStringList stored;
        while (calls.next()) {
            QVERIFY2(QFile::exists(calls.value(5).toString()),
                     qPrintable(calls.value(5).toString()));
            stored << QStringList{calls.value(0).toString(), calls.value(1).toString(),
                                  calls.value(2).toString(), calls.value(3).toString(),
                                  calls.value(4).toString()}
                          .join(' ');
        }
        QCOMPARE(stored, (QStringList{"1 来电接听 13800138000  5", "2 拨出  8675309 5"}));
        QCOMPARE(CounterRows(dbFile), (QList<QList<int>>{{1, 0, 1, 2}}));
        other.close();
    }

    // Another program holds the write lock through the whole start-up, also with rows a
    // former run left to bring back: the start does not wait for the lock (a polling tick's
    // wait at most per write), the rows and today's row wait, and polling can begin.
    void aStartUnderAnotherProgramsLockDoesNotWaitForIt_data() {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<bool>("leftRows");
        QTest::newRow("file in WAL mode") << "WAL" << false;
        QTest::newRow("fresh file") << "DELETE" << false;
        QTest::newRow("with rows a former run left") << "WAL" << true;
    }

    void aStartUnderAnotherProgramsLockDoesNotWaitForIt() {
        QFETCH(QString, journal);
        QFETCH(bool, leftRows);
        QTemporaryDir dir;
        MakeDatabase(dir.path());
        const QString dbFile = dir.path() + "/vodrel.mdb";
        const QString left = dir.path() + "/unsaved-rows.txt";
        if (leftRows) {
            // The rows a run closed under the lock leaves behind.
            Rig rig(dir.path(), 1);
            rig.core.StartUp();
            QSqlDatabase first = QSqlDatabase::addDatabase("QSQLITE", "first lock");
            first.setDatabaseName(dbFile);
            QVERIFY(first.open());
            QSqlQuery lock(first);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            rig.box.Set(test::Op::IsOffHook, 0, 1);
            rig.core.Timer1Timer();
            rig.box.Set(test::Op::IsOffHook, 0, 0);
            rig.core.Timer1Timer();
            rig.core.CloseBox();
            QVERIFY(lock.exec("COMMIT"));
            first.close();
        }
        QSqlDatabase::removeDatabase("first lock");
        QCOMPARE(QFile::exists(left), leftRows);
        const QByteArray leftBefore = [&left] {
            QFile file(left);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        other.setDatabaseName(dbFile);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec("PRAGMA journal_mode=" + journal));
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        {
            Rig rig(dir.path(), 1);
            QElapsedTimer start;
            start.start();
            rig.core.StartUp();
            rig.core.Timer1Timer();
            const qint64 spent = start.elapsed();
            // A start that waited for the lock as other writes do would take the whole wait.
            QVERIFY2(spent < db::Connection::kStandardBusyTimeoutMs / 2,
                     qPrintable(QString::number(spent)));
            QCOMPARE(rig.core.lines.LineCount, 1);
            // Today's row waits, unless the former run made it.
            QCOMPARE(rig.core.events.Lines().contains(
                         "本日计数等待保存!日期:26-12-14 原因:database is locked"),
                     !leftRows);
            QCOMPARE(CountRows(dbFile, "TELEPHONE"), 0);
            QFile file(left);
            QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), leftBefore);
            QVERIFY(lock.exec("ROLLBACK"));
            rig.core.SetCallerPopup(nullptr);
        }
        other.close();
    }

    void noBoxShowsTheMessageAndStartUpGoesOn() {
        QTemporaryDir dir;
        Rig rig(dir.path(), 0);
        rig.core.StartBox();
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Message),
                 QStringList{QString("没有检测到USB录音设备!")});
        QCOMPARE(rig.core.lines.LineCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestAppCore)
#include "tst_appcore.moc"
