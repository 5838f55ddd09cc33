// The day-row check and the raising of the day counters on table todaycount.

#include <QtTest>

#include "doubles/manualclocks.h"
#include "linefixture.h"

using namespace vodrel;
using namespace vodrel::test;

using Ints = QList<int>;

namespace {

// Collects the day text of each todaycount row, in the order fx.Rows returns them; the tests
// compare whole lists, so both order and duplicates count.
QStringList Days(LineDbFixture& fx) {
    QStringList days;
    for (const QSqlRecord& r : fx.Rows(QStringLiteral("todaycount")))
        days << r.value(QStringLiteral("日期")).toString();
    return days;
}

// Inserts one todaycount row whose four counters go in column order 本日共来电, 来电未接, 共拨打电话, 本日录音, and
// returns fx.Exec's error text, which is empty on success. A QVariant() among the counters stores
// a null.
QString AddDay(LineDbFixture& fx, const QString& day, const QVariantList& counters = {0, 0, 0, 0}) {
    return fx.Exec(QStringLiteral("INSERT INTO todaycount (日期, 本日共来电, 来电未接, 共拨打电话, "
                                  "本日录音) VALUES (?, ?, ?, ?, ?)"),
                   QVariantList{day} + counters);
}

}  // namespace

class TestDayCounters : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the day texts already stored, the clock's time and the day texts expected
    // after the check. The day texts are compared as text: "2007-03-21" is not "07-03-21", so that
    // case gains a row. A clock set back to 03-19 appends after 03-21, and only the last row is
    // looked at, so an earlier 03-21 row does not stop a new one.
    void checkDayRow_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("after");

        const QDateTime mar21(QDate(2007, 3, 21), QTime(9, 5, 3));
        QTest::newRow("empty table") << QStringList{} << mar21 << QStringList{"07-03-21"};
        QTest::newRow("earlier day, days between get no row")
            << QStringList{"07-03-01", "07-03-18"} << mar21
            << QStringList{"07-03-01", "07-03-18", "07-03-21"};
        QTest::newRow("same day") << QStringList{"07-03-20", "07-03-21"} << mar21
                                  << QStringList{"07-03-20", "07-03-21"};
        QTest::newRow("only an earlier row is today's")
            << QStringList{"07-03-21", "07-03-20"} << mar21
            << QStringList{"07-03-21", "07-03-20", "07-03-21"};
        QTest::newRow("clock set back")
            << QStringList{"07-03-21"} << QDateTime(QDate(2007, 3, 19), QTime(23, 0))
            << QStringList{"07-03-21", "07-03-19"};
        QTest::newRow("another form of the day")
            << QStringList{"2007-03-21"} << mar21 << QStringList{"2007-03-21", "07-03-21"};
        QTest::newRow("just after midnight")
            << QStringList{"07-12-31"} << QDateTime(QDate(2008, 1, 1), QTime(0, 0, 2))
            << QStringList{"07-12-31", "08-01-01"};
    }

    // Runs the check twice to show that it adds at most one row per day. It also checks that the
    // table is left open on the new last row and that LastTimeText holds today's day text.
    void checkDayRow() {
        QFETCH(QStringList, before);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, after);

        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        for (const QString& day : before)
            QCOMPARE(AddDay(fx, day, {7, 1, 2, 5}), QString());
        fx.db.ADOTable7.Close();  // the check opens a closed table itself
        ManualLocalClock local(now);
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        counters.CheckDayRow();
        QCOMPARE(Days(fx), after);
        counters.CheckDayRow();  // a second check finds the row current
        QCOMPARE(Days(fx), after);

        QVERIFY(fx.db.ADOTable7.Active());
        // Record numbers here count from 0, so the last of n rows is n - 1.
        QCOMPARE(fx.db.ADOTable7.RecNo(), after.size() - 1);
        QCOMPARE(fx.db.ADOTable7.AsString(QStringLiteral("日期")), after.last());
        QCOMPARE(times.LastTimeText, DayTextOf(now.date()));
        // A row the check appended must store its counters as 0, not null; the rows given
        // beforehand hold 7, 1, 2, 5, so a copied row would fail here.
        if (after.size() > before.size()) {
            const QSqlRecord row = fx.Rows(QStringLiteral("todaycount")).last();
            for (const char* c : {"本日共来电", "来电未接", "共拨打电话", "本日录音"}) {
                QCOMPARE(row.value(QString::fromUtf8(c)).toInt(), 0);
                QVERIFY(!row.value(QString::fromUtf8(c)).isNull());
            }
        }
    }

    // The today panel moved to an earlier day is back on the last row after the check.
    void checkMovesToLastRow() {
        // Two rows and today already last: the check adds nothing but moves the table from the
        // first row (0) to the last (1).
        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-20"), QString());
        QCOMPARE(AddDay(fx, "07-03-21"), QString());
        fx.db.ADOTable7.Close();
        fx.db.ADOTable7.Open();
        fx.db.ADOTable7.First();
        ManualLocalClock local;
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        counters.CheckDayRow();
        QCOMPARE(Days(fx).size(), 2);
        QCOMPARE(fx.db.ADOTable7.RecNo(), 1);
    }

    // A day row that cannot be posted stays pending; the next check stores it once.
    void refusedDayRowIsStoredByALaterCheck() {
        // The refused INSERT makes the first check throw and store nothing. After Allow, two
        // checks still give exactly one new row, so the pending row is not stored twice.
        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-20"), QString());
        fx.db.ADOTable7.Close();
        QCOMPARE(fx.Refuse("todaycount", "INSERT"), QString());
        ManualLocalClock local;
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        QVERIFY_THROWS_EXCEPTION(vodrel::Exception, counters.CheckDayRow());
        QCOMPARE(Days(fx), QStringList{"07-03-20"});

        QCOMPARE(fx.Allow("todaycount", "INSERT"), QString());
        counters.CheckDayRow();
        counters.CheckDayRow();
        QCOMPARE(Days(fx), (QStringList{"07-03-20", "07-03-21"}));
    }

    // Another program's lock keeps the new day row out: the check says so without raising,
    // and once the lock ends the first counters raised go onto that day's row, the row
    // stored first, whether it was still pending or a failed write elsewhere dropped it.
    void aDayRowLockedOutGoesInBeforeTheNextCounters_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("the row still pending") << false;
        QTest::newRow("the pending row dropped meanwhile") << true;
    }
    void aDayRowLockedOutGoesInBeforeTheNextCounters() {
        QFETCH(bool, dropped);
        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-20", {3, 1, 0, 2}), QString());
        fx.db.ADOTable7.Close();
        ManualLocalClock local;  // 07-03-21
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);
        // Keeps the wait for the fixture's own lock short, so each locked call fails quickly
        // instead of waiting out the standard timeout.
        const db::BusyTimeoutScope brief(fx.db.AC1, 20);

        // BEGIN IMMEDIATE takes the write lock from another connection. The check then returns
        // false instead of throwing, and keeps the due day and the lock's reason. A Raise in that
        // state throws EDatabaseError.
        QCOMPARE(fx.Exec("BEGIN IMMEDIATE"), QString());
        QVERIFY(!counters.CheckDayRow());
        QCOMPARE(counters.DueDay(), QString("07-03-21"));
        QCOMPARE(counters.LockReason(), QString("database is locked"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, counters.Raise({kCounterIncoming}));
        QVERIFY(!counters.CheckDayRow());  // still locked: one due row, not two
        // Cancelling the dataset drops the pending insert, standing in for a failed write
        // elsewhere; the due day must still get its row.
        if (dropped)
            fx.db.ADOTable7.Cancel();
        QCOMPARE(fx.Exec("COMMIT"), QString());
        QCOMPARE(Days(fx), QStringList{"07-03-20"});

        // The first raise after COMMIT stores the due day's row first and counts on it: the new
        // row holds {1, 0, 0, 1} while 07-03-20 keeps its 3. DueDay is then empty, and a later
        // check finds the row current.
        counters.Raise({kCounterIncoming, kCounterRecorded});
        QCOMPARE(Days(fx), (QStringList{"07-03-20", "07-03-21"}));
        QCOMPARE(fx.Counters(), (Ints{1, 0, 0, 1}));
        const QSqlRecord before = fx.Rows(QStringLiteral("todaycount")).first();
        QCOMPARE(before.value(QStringLiteral("本日共来电")).toInt(), 3);
        QCOMPARE(counters.DueDay(), QString());
        QVERIFY(counters.CheckDayRow());
        QCOMPARE(Days(fx).size(), 2);
    }

    // Each raised counter goes up by 1 on the last row, whatever row the panel shows. A null
    // counter counts as 0: {null, null, 5, null} with 本日共来电 and 来电未接 raised gives {1, 1, 5, 0}.
    void raise_data() {
        QTest::addColumn<QVariantList>("start");  // the four counters of the last row
        QTest::addColumn<QStringList>("raised");
        QTest::addColumn<Ints>("expected");

        QTest::newRow("missed") << QVariantList{3, 1, 2, 2} << QStringList{"本日共来电", "来电未接"}
                                << Ints{4, 2, 2, 2};
        QTest::newRow("answered") << QVariantList{3, 1, 2, 2}
                                  << QStringList{"本日共来电", "本日录音"} << Ints{4, 1, 2, 3};
        QTest::newRow("outgoing") << QVariantList{3, 1, 2, 2}
                                  << QStringList{"共拨打电话", "本日录音"} << Ints{3, 1, 3, 3};
        QTest::newRow("empty counters count as 0")
            << QVariantList{QVariant(), QVariant(), 5, QVariant()}
            << QStringList{"本日共来电", "来电未接"} << Ints{1, 1, 5, 0};
    }

    // The panel sits on the first row, yet its 9s stay as they were, and the table ends in Browse,
    // so the raise was posted.
    void raise() {
        QFETCH(QVariantList, start);
        QFETCH(QStringList, raised);
        QFETCH(Ints, expected);

        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-20", {9, 9, 9, 9}), QString());
        QCOMPARE(AddDay(fx, "07-03-21", start), QString());
        fx.db.ADOTable7.Close();
        fx.db.ADOTable7.Open();
        fx.db.ADOTable7.First();  // the today panel shows an earlier day
        ManualLocalClock local;
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        counters.Raise(raised);

        QCOMPARE(fx.Counters(), expected);
        const QSqlRecord first = fx.Rows(QStringLiteral("todaycount")).first();
        QCOMPARE(first.value(QStringLiteral("本日共来电")).toInt(), 9);
        QCOMPARE(fx.db.ADOTable7.State(), db::DataSetState::Browse);
    }

    // The counters do not look at the date: before the next check they raise the last row.
    void raiseBeforeTheRollOverCountsOnTheLastRow() {
        // Until a check adds 07-03-21, the raise lands on 07-03-20 even though the clock says
        // 03-21. fx.Counters reads the last row, so after the check it shows the new row's zeros.
        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-20"), QString());
        fx.db.ADOTable7.Close();
        fx.db.ADOTable7.Open();
        ManualLocalClock local;  // 07-03-21
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        counters.Raise({kCounterIncoming, kCounterMissed});
        QCOMPARE(Days(fx), QStringList{"07-03-20"});
        QCOMPARE(fx.Counters(), (Ints{1, 1, 0, 0}));
        counters.CheckDayRow();
        QCOMPARE(fx.Counters(), (Ints{0, 0, 0, 0}));
    }

    // A refused counter post reaches the caller and leaves the raised values pending.
    void refusedCounterPostPropagates() {
        // The refused UPDATE leaves the stored counters at {1, 0, 0, 1}. The dataset stays in Edit
        // with 本日共来电 already 2 in its buffer, so a later post could still store it.
        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        QCOMPARE(AddDay(fx, "07-03-21", {1, 0, 0, 1}), QString());
        fx.db.ADOTable7.Close();
        fx.db.ADOTable7.Open();
        QCOMPARE(fx.Refuse("todaycount", "UPDATE"), QString());
        ManualLocalClock local;
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        QVERIFY_THROWS_EXCEPTION(vodrel::Exception,
                                 counters.Raise({kCounterIncoming, kCounterRecorded}));
        QCOMPARE(fx.Counters(), (Ints{1, 0, 0, 1}));
        QCOMPARE(fx.db.ADOTable7.State(), db::DataSetState::Edit);
        QCOMPARE(fx.db.ADOTable7.AsInteger(kCounterIncoming), 2);
    }

    // Counters of a row stored later than its day go to that day's row; a day without a row
    // gets one only where it keeps the days in order.
    void raiseOnTheRowsOwnDay_data() {
        // raisedRow is the 0-based index of the row that gets the counts. With 07-03-20 twice, the
        // later row (index 2) is the one raised.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("raisedRow");  // -1: none

        const QStringList days{"07-03-19", "07-03-20", "07-03-21"};
        QTest::newRow("an earlier day's row") << days << "07-03-20" << true << days << 1;
        QTest::newRow("the first row") << days << "07-03-19" << true << days << 0;
        QTest::newRow("the last row") << days << "07-03-21" << true << days << 2;
        QTest::newRow("a day twice: the later row")
            << QStringList{"07-03-20", "07-03-21", "07-03-20"} << "07-03-20" << true
            << QStringList{"07-03-20", "07-03-21", "07-03-20"} << 2;
        QTest::newRow("a day after the last one gets its row")
            << days << "07-03-22" << true << days + QStringList{"07-03-22"} << 3;
        QTest::newRow("an empty table gets the day's row")
            << QStringList{} << "07-03-20" << true << QStringList{"07-03-20"} << 0;
        QTest::newRow("a missing day before the last one counts nowhere")
            << QStringList{"07-03-19", "07-03-21"} << "07-03-20" << false
            << QStringList{"07-03-19", "07-03-21"} << -1;
    }

    // Every row starts from {5, 1, 2, 6} and a row the raise adds starts from zeros. On the raised
    // row, incoming goes up by 2 because kCounterIncoming appears twice in the list, and recorded
    // goes up by 1. RaiseOn returns false when no row took the counts.
    void raiseOnTheRowsOwnDay() {
        QFETCH(QStringList, before);
        QFETCH(QString, day);
        QFETCH(bool, raised);
        QFETCH(QStringList, after);
        QFETCH(int, raisedRow);

        LineDbFixture fx;
        QVERIFY2(fx.Make(), qPrintable(fx.error));
        for (const QString& d : before)
            QCOMPARE(AddDay(fx, d, {5, 1, 2, 6}), QString());
        fx.db.ADOTable7.Close();  // opened by the raise itself
        ManualLocalClock local;
        TimeTexts times(local);
        DayCounters counters(fx.db.ADOTable7, times);

        QCOMPARE(counters.RaiseOn(day, {kCounterIncoming, kCounterRecorded, kCounterIncoming}),
                 raised);

        QCOMPARE(Days(fx), after);
        const QList<QSqlRecord> rows = fx.Rows(QStringLiteral("todaycount"));
        for (int i = 0; i < rows.size(); ++i) {
            // Rows past the given ones are those RaiseOn appended, which start from zeros.
            const bool isNew = i >= before.size();
            const Ints base = isNew ? Ints{0, 0, 0, 0} : Ints{5, 1, 2, 6};
            const Ints expected =
                i == raisedRow ? Ints{base[0] + 2, base[1], base[2], base[3] + 1} : base;
            Ints got;
            for (const char* c : {"本日共来电", "来电未接", "共拨打电话", "本日录音"})
                got << rows[i].value(QString::fromUtf8(c)).toInt();
            QCOMPARE(got, expected);
        }
        // The today panel is on the last row again.
        QCOMPARE(fx.db.ADOTable7.RecNo(), after.size() - 1);
        QCOMPARE(fx.db.ADOTable7.State(), db::DataSetState::Browse);
    }
};

// Builds a main that runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDayCounters)
#include "tst_daycounters.moc"
