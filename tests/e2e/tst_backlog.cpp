// Calls on all 64 lines of the box simulator while another program holds the database's write
// lock for half a minute, in the running main window: when the lock ends, the rows that waited
// are written without stalling the polling, and the calls made meanwhile are stored each as it
// was. And rows still waiting at the exit come back at the next start.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "app/appcore.h"
#include "app/mainform.h"
#include "doubles/outsidesql.h"
#include "doubles/runningwindow.h"
#include "doubles/simcore.h"
#include "doubles/tickwatch.h"

using namespace vodrel;
using test::SimCallRow;

namespace {

constexpr int kLines = 64;

QString Two(int line) {
    return QStringLiteral("%1").arg(line, 2, 10, QLatin1Char('0'));
}
// The numbers of the calls of round `round` on line `line`: each call has its own.
QString Answered(int round, int line) {
    return "138" + QString::number(round) + Two(line) + "00";
}
QString Missed(int round, int line) {
    return "555" + QString::number(round) + Two(line);
}
QString Dialled(int round, int line) {
    return "86" + QString::number(round) + Two(line);
}

// A phboxctl script: the same command on every line, then a pause.
class Script {
public:
    void All(const QString& command, const std::function<QString(int)>& argument = {}) {
        for (int line = 0; line < kLines; ++line)
            lines_ << command + ' ' + QString::number(line) +
                          (argument ? ' ' + argument(line) : QString());
    }
    void Wait(int ms) { lines_ << "wait " + QString::number(ms); }
    // Rings with a number, picked up 1.5 s later, hung up after 1.5 s of talk.
    void AnsweredStart(int round) {
        All("ring", [round](int line) { return Answered(round, line); });
    }
    void AnsweredRest() {
        Wait(1500);
        All("offhook");
        Wait(1500);
        All("onhook");
        Wait(1500);
    }
    // Picked up, digits dialled after 1 s, hung up 1 s later.
    void Outgoing(int round) {
        All("offhook");
        Wait(1000);
        All("dtmf", [round](int line) { return Dialled(round, line); });
        Wait(1000);
        All("onhook");
        Wait(1500);
    }
    // Rings with a number for 1.5 s; the line times out 4 s after its last ring.
    void Missed(int round) {
        All("ring", [round](int line) { return ::Missed(round, line); });
        Wait(1500);
        All("stopring");
        Wait(6500);
    }
    void Round(int round) {
        AnsweredStart(round);
        AnsweredRest();
        Outgoing(round);
        Missed(round);
    }
    bool Save(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        QTextStream(&file) << lines_.join('\n') << '\n';
        return true;
    }

private:
    QStringList lines_;
};

// The rows as "line|direction|caller|dialled", sorted.
QStringList Sorted(const QList<SimCallRow>& rows) {
    QStringList out;
    for (const SimCallRow& r : rows)
        out << QStringLiteral("%1|%2|%3|%4").arg(r.line).arg(r.direction, r.caller, r.digits);
    out.sort();
    return out;
}

QStringList CallerEvents(const db::Connection& connection) {
    QStringList out;
    QSqlQuery q(vodrel::testing::OutsideSql(connection));
    q.exec("SELECT 线路, 最新来电 FROM todaycid ORDER BY id");
    while (q.next())
        out << q.value(0).toString() + '|' + q.value(1).toString();
    out.sort();
    return out;
}

}  // namespace

class TestBacklog : public QObject {
    Q_OBJECT
    QString programDir_;
    QString socket_;
    QTemporaryDir tmp_;

    // Runs a script through phboxctl while the event loop (and so the window's timers) goes on.
    void RunScript(const Script& script, const QString& name) {
        const QString path = tmp_.path() + '/' + name;
        QVERIFY(script.Save(path));
        QProcess ctl;
        ctl.start(programDir_ + "/phboxctl", {"--socket", socket_, "script", path});
        QVERIFY(ctl.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 120000);
        QVERIFY2(ctl.exitCode() == 0, ctl.readAllStandardError().constData());
    }

private slots:
    void initTestCase() {
        programDir_ = test::UseTestSimulator(tmp_, socket_);
        QVERIFY(!programDir_.isEmpty());
    }

    // Two rounds of calls on every line under a lock of some 32 s, the third round's callers
    // ringing as it ends; the third round goes on while the rows that waited are written.
    void sixtyFourLinesUnderALongLock() {
        test::SimPlatform sim;
        QVERIFY2(
            sim.Prepare(programDir_, tmp_.path() + "/long", tmp_.path() + "/long/data", kLines),
            qPrintable(sim.error));
        test::RunningWindow window;
        window.StartOn(sim.program, sim.Platform());
        QCOMPARE(window.core->lines.LineCount, kLines);
        test::TickWatch watch(window.form->Timer1);

        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other program");
        other.setDatabaseName(window.core->db.AC1.FileName());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));

        Script locked;
        locked.Round(0);
        locked.Round(1);
        locked.AnsweredStart(2);
        RunScript(locked, "locked.txt");
        QVERIFY(test::StoredCallRows(window.core->db.AC1).isEmpty());
        const double longestLocked = watch.Longest();

        QVERIFY(lock.exec("COMMIT"));
        const qint64 released = watch.Now();
        Script after;
        after.AnsweredRest();
        after.Outgoing(2);
        after.Missed(2);
        RunScript(after, "after.txt");
        QTest::qWait(1500);

        QStringList expected;
        QStringList events;
        for (int round = 0; round < 3; ++round) {
            for (int line = 0; line < kLines; ++line) {
                const QString l = QString::number(line + 1);
                expected << l + "|来电接听|" + Answered(round, line) + "|"
                         << l + "|拨出||" + Dialled(round, line)
                         << l + "|来电未接|" + Missed(round, line) + "|";
                events << QString::number(line) + '|' + Answered(round, line)
                       << QString::number(line) + '|' + Missed(round, line);
            }
        }
        expected.sort();
        events.sort();
        const QStringList stored = Sorted(test::StoredCallRows(window.core->db.AC1));
        QStringList missing, extra;
        std::set_difference(expected.begin(), expected.end(), stored.begin(), stored.end(),
                            std::back_inserter(missing));
        std::set_difference(stored.begin(), stored.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable("missing: " + missing.mid(0, 10).join(", ") +
                            "\nnot expected: " + extra.mid(0, 10).join(", ")));
        QCOMPARE(stored.size(), expected.size());
        QCOMPARE(CallerEvents(window.core->db.AC1), events);
        window.core->db.ADOTable7.Refresh();
        window.core->db.ADOTable7.Last();
        QList<int> counters;
        for (const char* name : {"本日共来电", "来电未接", "共拨打电话", "本日录音"})
            counters << window.core->db.ADOTable7.AsInteger(name);
        QCOMPARE(counters, (QList<int>{6 * kLines, 3 * kLines, 3 * kLines, 6 * kLines}));
        QVERIFY(!QFile::exists(tmp_.path() + "/long/data/unsaved-rows.txt"));
        QVERIFY(sim.dialogs.shown.empty());

        // No tick, under the lock or while the rows that waited were written, stalled the
        // polling: none took half a polling interval, and none came late by more than that.
        // (The tick's writing budget itself is a benchmark's matter: bench_tick.)
        const double longestAfter = watch.Longest(released);
        const qint64 longestGap = watch.LongestGap();
        qInfo("%lld ticks; longest under the lock %.1f ms, after it %.1f ms; longest gap %lld ms",
              qint64(watch.ticks.size()), longestLocked, longestAfter, longestGap);
        const int interval = window.form->Timer1->interval();
        QVERIFY2(longestLocked < interval / 2, qPrintable(QString::number(longestLocked)));
        QVERIFY2(longestAfter < interval / 2, qPrintable(QString::number(longestAfter)));
        QVERIFY2(longestGap < interval * 3 / 2, qPrintable(QString::number(longestGap)));
        lock.finish();
        other.close();
    }

    // Rows still locked out at the exit are in unsaved-rows.txt beside the database; the next
    // start stores them, counted, says how many came back and removes the file.
    void rowsLeftAtTheExitComeBackAtTheNextStart() {
        const QString root = tmp_.path() + "/restart";
        const QString data = root + "/data";
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locking program");
        {
            test::SimCore sim;
            QVERIFY2(sim.Start(programDir_, root, data, 4), qPrintable(sim.error));
            AppCore& core = *sim.core;
            other.setDatabaseName(core.db.AC1.FileName());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            test::PhboxCtl(programDir_, socket_, "ring 0 13800138000");
            test::PhboxCtl(programDir_, socket_, "offhook 1");
            test::PollFor(core, 700);
            test::PhboxCtl(programDir_, socket_, "offhook 0");
            test::PhboxCtl(programDir_, socket_, "dtmf 1 8675309");
            test::PollFor(core, 1300);
            test::PhboxCtl(programDir_, socket_, "onhook 0");
            test::PhboxCtl(programDir_, socket_, "onhook 1");
            test::PollFor(core, 700);
            QCOMPARE(core.events.Lines().filter("等待保存").size(), 3);

            core.CloseBox();

            QVERIFY(lock.exec("COMMIT"));
            QVERIFY(sim.Rows().isEmpty());
            QFile left(data + "/unsaved-rows.txt");
            QVERIFY(left.open(QIODevice::ReadOnly));
            QCOMPARE(left.readAll().count('\n'), 3);
        }
        other.close();

        test::SimCore next;
        QVERIFY2(next.Start(programDir_, root, data, 4), qPrintable(next.error));
        const QList<SimCallRow> rows = next.Rows();
        QCOMPARE(rows.size(), 2);
        const SimCallRow& answered = rows[0].direction == "来电接听" ? rows[0] : rows[1];
        const SimCallRow& outgoing = rows[0].direction == "拨出" ? rows[0] : rows[1];
        QCOMPARE(answered.direction, QString("来电接听"));
        QCOMPARE(answered.caller, QString("13800138000"));
        QCOMPARE(answered.line, 1);
        QVERIFY(answered.length >= 1);
        QVERIFY(QFile::exists(answered.file));
        QCOMPARE(outgoing.direction, QString("拨出"));
        QCOMPARE(outgoing.digits, QString("8675309"));
        QCOMPARE(outgoing.line, 2);
        QCOMPARE(CallerEvents(next.core->db.AC1), QStringList{"0|13800138000"});
        QCOMPARE(next.Counters(), (QList<int>{1, 0, 1, 2}));
        QCOMPARE(next.core->events.Lines(), QStringList{"上次退出时未保存的记录已补存:3条"});
        QVERIFY(!QFile::exists(data + "/unsaved-rows.txt"));
    }
};

QTEST_MAIN(TestBacklog)
#include "tst_backlog.moc"
