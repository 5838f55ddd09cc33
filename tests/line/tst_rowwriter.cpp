// The row writer on its own: rows that waited for another program's lock are written several
// to a transaction and no tick writes longer than its budget; a row the database refuses is
// dropped alone, also when the refusal shows only at the commit; the rows that wait are kept
// in a file, and the file a former run left comes back at the start.

#include <sqlite3.h>

#include <QFile>
#include <QtTest>

#include "doubles/manualclocks.h"
#include "line/unsavedrows.h"
#include "linefixture.h"

using namespace vodrel;
using namespace vodrel::test;

using Ints = QList<int>;

namespace {

const QString kStamp = QStringLiteral("07-03-21  9: 5: 3");

// A call row of the line engine's shape with its counters.
EngineRow Call(EngineRig& rig, int line, const QString& number,
               const QString& direction = QStringLiteral("来电接听"),
               const QString& stamp = kStamp) {
    EngineRow row;
    row.line = line;
    row.what = QStringLiteral("通话记录");
    row.number = number;
    row.table = &rig.fx.db.ADOTable1;
    const bool out = direction == QStringLiteral("拨出");
    row.values = {{"线路", line + 1},
                  {"来电号码", out ? QString() : number},
                  {"拨出号码", out ? number : QString()},
                  {"方向", direction},
                  {"文件名", QString()},
                  {"录音长度", 0},
                  {"保护标志", QString()},
                  {"备注", QString()},
                  {"姓名", QString()},
                  {"时间", stamp}};
    row.counters = out ? QStringList{kCounterOutgoing, kCounterRecorded}
                       : QStringList{kCounterIncoming, kCounterRecorded};
    row.counterErrorsPass = true;
    return row;
}

// 来电号码 or 拨出号码 of every stored call, in the order of storing.
QStringList StoredNumbers(EngineRig& rig) {
    QStringList numbers;
    for (const QSqlRecord& r : rig.fx.Rows("TELEPHONE")) {
        const QString caller = r.value("来电号码").toString();
        numbers << (caller.isEmpty() ? r.value("拨出号码").toString() : caller);
    }
    return numbers;
}

QStringList Numbers(int from, int count) {
    QStringList numbers;
    for (int i = from; i < from + count; ++i)
        numbers << QString::number(5550000 + i);
    return numbers;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The rows a file holds, as the numbers they name (an unreadable line as "?").
QStringList NumbersInFile(const QString& path) {
    QStringList numbers;
    for (const QByteArray& line : Read(path).split('\n')) {
        if (line.isEmpty())
            continue;
        const std::optional<UnsavedRow> row = ParseUnsavedRow(QString::fromUtf8(line));
        numbers << (row ? row->number : QStringLiteral("?"));
    }
    return numbers;
}

void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// A writer of its own on the rig's database whose clock moves on 1 ms at each reading, so
// that writing seems to take time.
struct TimedWriter {
    explicit TimedWriter(EngineRig& rig)
        : writer(LineContext{rig.driver, rig.lines, rig.fx.db, rig.settings, rig.events, rig.times,
                             clock, rig.dataDir, nullptr},
                 *rig.counters) {}
    SteppingProcessClock clock{1};
    RowWriter writer;
};

}  // namespace

class TestRowWriter : public QObject {
    Q_OBJECT

private slots:
    // 400 rows wait for a lock. Once it ends, each tick writes a share of them within its
    // budget, in order, with their counters; a call made meanwhile waits its turn, silently.
    void aBacklogIsWrittenOverTicksWithinTheBudget() {
        MAKE_RIG(rig);
        TimedWriter timed(rig);
        RowWriter& writer = timed.writer;
        const int rows = 400;
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        writer.StartTick();
        for (const QString& number : Numbers(0, rows))
            QCOMPARE(writer.Write(Call(rig, 0, number)), RowOutcome::Waiting);
        QCOMPARE(rig.events.Lines().filter("等待保存").size(), rows);
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        QList<int> perTick;
        bool newCallWritten = false;
        while (writer.WaitingCount() > 0 && perTick.size() < 100) {
            const int before = writer.WaitingCount();
            const std::uint32_t start = timed.clock.Peek();
            writer.StartTick();
            const std::uint32_t spent = timed.clock.Peek() - start;
            QVERIFY2(spent <= RowWriter::kTickWriteBudgetMs + 5,
                     qPrintable(QString::number(spent)));
            perTick << before - writer.WaitingCount();
            QVERIFY(perTick.last() > 0);
            if (!newCallWritten) {
                newCallWritten = true;
                const int lines = rig.events.Count();
                QCOMPARE(writer.Write(Call(rig, 1, "13800138000")), RowOutcome::Waiting);
                QCOMPARE(rig.events.Count(), lines);
            }
        }
        QCOMPARE(writer.WaitingCount(), 0);
        QVERIFY2(perTick.size() >= 3, qPrintable(QString::number(perTick.size())));
        QCOMPARE(StoredNumbers(rig), Numbers(0, rows) + QStringList{"13800138000"});
        QCOMPARE(rig.fx.Counters(), (Ints{rows + 1, 0, 0, rows + 1}));
        QCOMPARE(rig.events.Lines().filter("等待保存").size(), rows);
        QCOMPARE(rig.fx.db.ADOTable1.State(), db::DataSetState::Browse);
    }

    // A row the database refuses, found at its statement or only at the commit, is dropped
    // with its event line; the rows before and after it are stored, in order, with their
    // counters.
    void aRefusedRowInTheBacklogIsDroppedAlone_data() {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("refused by its statement") << false;
        QTest::newRow("refused only at the commit") << true;
    }

    void aRefusedRowInTheBacklogIsDroppedAlone() {
        QFETCH(bool, atCommit);
        MAKE_RIG(rig);
        const QString bad = Numbers(5, 1).first();
        if (atCommit) {
            // A deferred constraint fails at the commit, as a full disk does.
            QCOMPARE(rig.fx.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)"), QString());
            QCOMPARE(rig.fx.Exec("CREATE TABLE child (p INTEGER REFERENCES parent (id) "
                                 "DEFERRABLE INITIALLY DEFERRED)"),
                     QString());
            QCOMPARE(rig.fx.Exec("CREATE TRIGGER late AFTER INSERT ON TELEPHONE WHEN "
                                 "NEW.来电号码 = '" +
                                 bad + "' BEGIN INSERT INTO child VALUES (1); END"),
                     QString());
            QCOMPARE(sqlite3_exec(rig.fx.db.AC1.Handle(), "PRAGMA foreign_keys = ON", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
        } else {
            QCOMPARE(rig.fx.Exec(RefuseTriggerSql("TELEPHONE", "INSERT", "refused",
                                                  "NEW.来电号码 = '" + bad + "'")),
                     QString());
        }
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        rig.writer->StartTick();
        for (const QString& number : Numbers(0, 10))
            rig.writer->Write(Call(rig, 0, number));
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        const int from = rig.events.Count();

        rig.writer->StartTick();

        QCOMPARE(rig.writer->WaitingCount(), 0);
        QStringList expected = Numbers(0, 10);
        expected.removeOne(bad);
        QCOMPARE(StoredNumbers(rig), expected);
        QCOMPARE(rig.fx.Counters(), (Ints{9, 0, 0, 9}));
        const QString reason = atCommit ? "FOREIGN KEY constraint failed" : "refused";
        QCOMPARE(rig.EventsFrom(from),
                 QStringList{"线1:通话记录未能保存!号码:" + bad + " 原因:" + reason});
        QCOMPARE(rig.fx.db.ADOTable1.RecordCount(), 9);
        QCOMPARE(rig.fx.db.ADOTable1.State(), db::DataSetState::Browse);

        // The next row is stored as ever, in a transaction of its own.
        QCOMPARE(rig.writer->Write(Call(rig, 0, "13800138000")), RowOutcome::Stored);
        QCOMPARE(StoredNumbers(rig).last(), QString("13800138000"));
    }

    // While rows wait, the file holds exactly them, in order: what a crash would leave. It
    // goes when nothing waits any more.
    void theRowsThatWaitAreKeptInTheFile() {
        MAKE_RIG(rig);
        TimedWriter timed(rig);
        RowWriter& writer = timed.writer;
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        QCOMPARE(writer.TakeUnsavedRows(file), 0);
        QVERIFY(!QFile::exists(file));
        writer.StartTick();
        QCOMPARE(writer.Write(Call(rig, 0, "13800138000")), RowOutcome::Stored);
        QVERIFY(!QFile::exists(file));

        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        writer.StartTick();
        for (const QString& number : Numbers(0, 200))
            writer.Write(Call(rig, 0, number));
        QCOMPARE(NumbersInFile(file), Numbers(0, 200));
        writer.StartTick();  // still locked
        QCOMPARE(NumbersInFile(file), Numbers(0, 200));
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        writer.StartTick();
        const int left = writer.WaitingCount();
        QVERIFY(left > 0 && left < 200);
        QCOMPARE(NumbersInFile(file), Numbers(200 - left, left));
        // A row that comes now waits behind them, and in the file too.
        writer.Write(Call(rig, 2, "13900139000"));
        QCOMPARE(NumbersInFile(file), Numbers(200 - left, left) + QStringList{"13900139000"});
        while (writer.WaitingCount() > 0)
            writer.StartTick();
        QVERIFY(!QFile::exists(file));
        QCOMPARE(StoredNumbers(rig),
                 QStringList{"13800138000"} + Numbers(0, 200) + QStringList{"13900139000"});
    }

    // The rows a former run left come back at the start in one go, in order, each with its
    // counters on its own day's row; a recording outside the length window goes once its row
    // is in. Lines that cannot be read are named and stay in the file, byte for byte.
    void theRowsOfAFormerRunComeBack() {
        MAKE_RIG(rig);
        // Yesterday's row, then today's (the start-up's day check made today's).
        QCOMPARE(rig.fx.Exec("DELETE FROM todaycount"), QString());
        for (const char* day : {"07-03-20", "07-03-21"})
            QCOMPARE(rig.fx.Exec("INSERT INTO todaycount (日期, 本日共来电, 来电未接, 共拨打电话, "
                                 "本日录音) VALUES (?, 1, 1, 1, 1)",
                                 {QString(day)}),
                     QString());
        rig.fx.db.ADOTable7.Refresh();
        const QString recording = rig.dataDir + "/wav3/short.wav";
        WriteFile(recording, "RIFF");
        EngineRow yesterday = Call(rig, 3, "8675309", "拨出", "07-03-20 23:59:58");
        yesterday.removeWhenStored = recording;
        EngineRow event;
        event.line = 1;
        event.what = "来电记录";
        event.number = "5550123";
        event.table = &rig.fx.db.ADOTable6;
        event.values = {{"最新来电", "5550123"},
                        {"姓名", "张\t三\n"},
                        {"线路", 1},
                        {"时间", "07-03-21  0: 0: 1"}};
        const EngineRow today = Call(rig, 1, "5550123", "来电接听", "07-03-21  0: 0: 9");
        const auto line = [](const EngineRow& row) {
            return FormatUnsavedRow(ToUnsavedRow(row)).toUtf8() + '\n';
        };
        const QByteArray forged = "telephone\t线路=9\t来电号码=110\n";
        const QByteArray notUtf8 =
            "telephone\t姓名=\xff\xfe\t@line=1\t@what=a\t@number=1\t@counters=\n";
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        WriteFile(file, line(yesterday) + forged + line(event) + notUtf8 + line(today) + "\n");
        const int from = rig.events.Count();

        QCOMPARE(rig.writer->TakeUnsavedRows(file), 3);

        QCOMPARE(rig.writer->WaitingCount(), 0);
        QCOMPARE(StoredNumbers(rig), (QStringList{"8675309", "5550123"}));
        const QList<QSqlRecord> calls = rig.fx.Rows("TELEPHONE");
        QCOMPARE(calls[0].value("方向").toString(), QString("拨出"));
        QCOMPARE(calls[0].value("线路").toInt(), 4);
        QCOMPARE(calls[0].value("时间").toString(), QString("07-03-20 23:59:58"));
        const QList<QSqlRecord> events = rig.fx.Rows("todaycid");
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value("姓名").toString(), QString("张\t三\n"));
        QCOMPARE(events[0].value("线路").toInt(), 1);
        const QList<QSqlRecord> days = rig.fx.Rows("todaycount");
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].value("共拨打电话").toInt(), 2);
        QCOMPARE(days[0].value("本日录音").toInt(), 2);
        QCOMPARE(rig.fx.Counters(), (Ints{2, 1, 1, 2}));
        QVERIFY(!QFile::exists(recording));
        QCOMPARE(Read(file), forged + notUtf8);
        QCOMPARE(
            rig.EventsFrom(from),
            (QStringList{
                "unsaved-rows.txt第2行无法读取,留在文件中:telephone\t线路=9\t来电号码=110",
                "unsaved-rows.txt第4行无法读取,留在文件中:" + QString::fromUtf8(notUtf8.chopped(1)),
                "上次退出时未保存的记录已补存:3条"}));
    }

    // A former run's rows that meet a lock at the start wait like any other row; the file
    // keeps them until they are stored, and the exit writes what still waits after the lines
    // that cannot be read.
    void aFormerRunsRowsWaitForALock() {
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        const auto line = [](const QString& number) {
            UnsavedRow row;
            row.table = "telephone";
            row.values = {{"线路", "1"}, {"来电号码", number}, {"方向", "来电未接"}};
            row.what = "未接来电记录";
            row.number = number;
            row.counters = {kCounterIncoming, kCounterMissed};
            return FormatUnsavedRow(row).toUtf8() + '\n';
        };
        const QByteArray text = line("5550001") + "broken\n" + line("5550002");
        WriteFile(file, text);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());

        QCOMPARE(rig.writer->TakeUnsavedRows(file), 2);
        QCOMPARE(rig.writer->WaitingCount(), 2);
        QCOMPARE(Read(file), text);
        QCOMPARE(rig.events.Lines().filter("补存").size(), 0);

        // The exit under the lock: the rows stay for the next start, and a new one with them.
        rig.writer->StartTick();
        rig.writer->Write(Call(rig, 0, "13800138000"));
        QCOMPARE(rig.writer->FinishAtExit(file, 50), 3);
        QCOMPARE(NumbersInFile(file), (QStringList{"?", "5550001", "5550002", "13800138000"}));
        QCOMPARE(Read(file).split('\n').first(), QByteArray("broken"));
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        QVERIFY(rig.fx.Rows("TELEPHONE").isEmpty());

        // The next start without the lock.
        RowWriter next(rig.Context(), *rig.counters);
        QCOMPARE(next.TakeUnsavedRows(file), 3);
        QCOMPARE(StoredNumbers(rig), (QStringList{"5550001", "5550002", "13800138000"}));
        QCOMPARE(rig.fx.Counters(), (Ints{3, 2, 0, 1}));
        QCOMPARE(Read(file), QByteArray("broken\n"));
        QCOMPARE(rig.events.Lines().filter("补存"),
                 QStringList{"上次退出时未保存的记录已补存:3条"});
    }
};

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
