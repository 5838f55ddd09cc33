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

// A file line of `row`, as the writer keeps it.
QByteArray Line(const EngineRow& row) {
    return FormatUnsavedRow(ToUnsavedRow(row)).toUtf8() + '\n';
}

// A caller event of the line engine's shape.
EngineRow CallerEvent(EngineRig& rig, int line, const QString& number, const QString& stamp) {
    EngineRow row;
    row.line = line;
    row.what = "来电记录";
    row.number = number;
    row.table = &rig.fx.db.ADOTable6;
    row.values = {{"最新来电", number}, {"姓名", ""}, {"线路", line}, {"时间", stamp}};
    return row;
}

// A missed call of the line engine's shape.
EngineRow Missed(EngineRig& rig, int line, const QString& number, const QString& stamp) {
    EngineRow row = Call(rig, line, number, kRowDirectionMissed, stamp);
    row.counters = {kCounterIncoming, kCounterMissed};
    row.counterErrorsPass = false;
    return row;
}

// A recorded call of `seconds` with its recording in wav3; one outside the length window
// (stored with length 0) names its recording for deletion.
EngineRow Recorded(EngineRig& rig, int line, const QString& number, const QString& name,
                   int seconds, const QString& stamp = kStamp) {
    EngineRow row = Call(rig, line, number, QStringLiteral("来电接听"), stamp);
    const QString path = rig.dataDir + "/wav3/" + name;
    for (auto& [column, value] : row.values) {
        if (column == "文件名")
            value = path;
        else if (column == "录音长度")
            value = seconds;
    }
    if (seconds == 0)
        row.removeWhenStored = path;
    return row;
}

// The rows of every table the engine writes and the day counters, as text: what a second
// storing of anything would change.
QStringList Stored(EngineRig& rig) {
    QStringList out;
    for (const char* table : {"TELEPHONE", "todaycid", "todaycount"}) {
        for (const QSqlRecord& r : rig.fx.Rows(table)) {
            QStringList values;
            for (int i = 0; i < r.count(); ++i)
                values << r.value(i).toString();
            out << QString(table) + ":" + values.join('|');
        }
    }
    return out;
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
        for (auto& [column, value] : yesterday.values) {
            if (column == "文件名")
                value = recording;
        }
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

    // The file of a backlog that was stored, put back before a start, as a kill between the
    // rows' commit and the file's rewrite leaves it (the short recording not deleted yet
    // either): nothing is stored twice and no counter rises; every row counts as come back.
    // A row of the file that is not stored is stored as ever.
    void aStoredBacklogPutBackIsNotStoredAgain() {
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        QCOMPARE(rig.writer->TakeUnsavedRows(file), 0);
        const QString shortOne = rig.dataDir + "/wav3/short.wav";
        WriteFile(shortOne, "RIFF");
        WriteFile(rig.dataDir + "/wav3/kept.wav", "RIFF");
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        rig.writer->StartTick();
        const QList<EngineRow> rows{
            Recorded(rig, 0, "13800138000", "kept.wav", 12),
            Recorded(rig, 1, "13900139000", "short.wav", 0),
            CallerEvent(rig, 2, "5550123", kStamp),
            Missed(rig, 2, "5550123", kStamp),
            // The same number on the same line a second later: another call.
            Missed(rig, 2, "5550123", "07-03-21  9: 5: 4"),
        };
        for (const EngineRow& row : rows)
            QCOMPARE(rig.writer->Write(row), RowOutcome::Waiting);
        const QByteArray kept = Read(file);
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());
        rig.writer->StartTick();
        QCOMPARE(rig.writer->WaitingCount(), 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(shortOne));
        const QStringList stored = Stored(rig);
        QCOMPARE(rig.fx.Rows("TELEPHONE").size(), 4);

        WriteFile(shortOne, "RIFF");
        const EngineRow later = Call(rig, 3, "8675309", "拨出", "07-03-21  9:15: 0");
        WriteFile(file, kept + Line(later));
        RowWriter next(rig.Context(), *rig.counters);
        const int from = rig.events.Count();

        QCOMPARE(next.TakeUnsavedRows(file), 6);

        QCOMPARE(Stored(rig).mid(0, 4), stored.mid(0, 4));
        QCOMPARE(StoredNumbers(rig),
                 (QStringList{"13800138000", "13900139000", "5550123", "5550123", "8675309"}));
        QCOMPARE(rig.fx.Rows("todaycid").size(), 1);
        QCOMPARE(rig.fx.Counters(), (Ints{4, 2, 1, 3}));
        QVERIFY(!QFile::exists(shortOne));
        QVERIFY(QFile::exists(rig.dataDir + "/wav3/kept.wav"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(rig.EventsFrom(from), QStringList{"上次退出时未保存的记录已补存:6条"});
    }

    // A line's recording to delete goes only when it is the row's own: its 文件名, in a month
    // folder of the data folder. Anything else stays, the row is stored all the same and the
    // event list says so once.
    void onlyTheRowsOwnRecordingIsDeleted_data() {
        QTest::addColumn<QString>("named");  // below the data folder
        QTest::addColumn<QString>("file");   // the row's 文件名, below the data folder
        QTest::addColumn<bool>("deleted");
        QTest::newRow("its own recording") << "wav3/own.wav"
                                           << "wav3/own.wav" << true;
        QTest::newRow("another call's recording") << "wav3/other.wav"
                                                  << "wav3/own.wav" << false;
        QTest::newRow("outside the month folders") << "notes.txt"
                                                   << "notes.txt" << false;
        QTest::newRow("the database") << "vodrel.mdb"
                                      << "vodrel.mdb" << false;
        QTest::newRow("the database through ..") << "wav3/../vodrel.mdb"
                                                 << "wav3/../vodrel.mdb" << false;
        QTest::newRow("a link in a month folder") << "wav3/link.wav"
                                                  << "wav3/link.wav" << false;
        QTest::newRow("a month folder itself") << "wav3"
                                               << "wav3" << false;
    }

    void onlyTheRowsOwnRecordingIsDeleted() {
        QFETCH(QString, named);
        QFETCH(QString, file);
        QFETCH(bool, deleted);
        MAKE_RIG(rig);
        for (const char* name : {"/wav3/own.wav", "/wav3/other.wav", "/notes.txt"})
            WriteFile(rig.dataDir + name, "RIFF");
        QVERIFY(QFile::link(rig.dataDir + "/vodrel.mdb", rig.dataDir + "/wav3/link.wav"));
        const QString path = rig.dataDir + "/" + named;
        EngineRow row = Recorded(rig, 0, "13800138000", "x", 0);
        for (auto& [column, value] : row.values) {
            if (column == "文件名")
                value = rig.dataDir + "/" + file;
        }
        row.removeWhenStored = path;
        const QString unsaved = rig.dataDir + "/unsaved-rows.txt";
        WriteFile(unsaved, Line(row));
        const QByteArray database = Read(rig.dataDir + "/vodrel.mdb");
        const int from = rig.events.Count();

        QCOMPARE(rig.writer->TakeUnsavedRows(unsaved), 1);

        QCOMPARE(StoredNumbers(rig), QStringList{"13800138000"});
        QCOMPARE(QFileInfo::exists(path), !deleted);
        QVERIFY(QFileInfo(rig.dataDir + "/wav3/link.wav").isSymLink());
        QVERIFY(QFile::exists(rig.dataDir + "/wav3/other.wav"));
        QVERIFY(QFile::exists(rig.dataDir + "/notes.txt"));
        QVERIFY(QFile::exists(rig.dataDir + "/vodrel.mdb"));
        QStringList expected;
        if (!deleted)
            expected << "unsaved-rows.txt第1行要删除的文件不是该记录的录音,不删除:" + path;
        expected << "上次退出时未保存的记录已补存:1条";
        QCOMPARE(rig.EventsFrom(from), expected);
        QVERIFY(!QFile::exists(unsaved));
        Q_UNUSED(database);
    }

    // A line naming another call's stored recording as its own (文件名 and the file to delete
    // both): the row is the stored one come back, and its recording stays.
    void aLineClaimingAStoredRecordingDeletesNothing() {
        MAKE_RIG(rig);
        const QString other = rig.dataDir + "/wav3/other.wav";
        WriteFile(other, "RIFF");
        QCOMPARE(rig.writer->Write(Recorded(rig, 0, "13800138000", "other.wav", 30)),
                 RowOutcome::Stored);
        const QString unsaved = rig.dataDir + "/unsaved-rows.txt";
        WriteFile(unsaved, Line(Recorded(rig, 1, "5550123", "other.wav", 0)));
        RowWriter next(rig.Context(), *rig.counters);
        const int from = rig.events.Count();

        QCOMPARE(next.TakeUnsavedRows(unsaved), 1);

        QVERIFY(QFile::exists(other));
        QCOMPARE(StoredNumbers(rig), QStringList{"13800138000"});
        QCOMPARE(rig.fx.Counters(), (Ints{1, 0, 0, 1}));
        QCOMPARE(rig.EventsFrom(from),
                 (QStringList{"unsaved-rows.txt第1行要删除的文件不是该记录的录音,不删除:" + other,
                              "上次退出时未保存的记录已补存:1条"}));
    }

    // A line that reads but that the database refuses stays in the file byte for byte, named
    // once at each start; the rows around it are stored and only they are counted as come
    // back.
    void aLineTheDatabaseRefusesStaysInTheFile_data() {
        QTest::addColumn<QByteArray>("refused");
        QTest::newRow("a column the table lacks") << QByteArray(
            "TELEPHONE\t线路=1\t无此列=1\t@line=1\t@what=通话记录\t@number=1\t"
            "@counters=本日共来电\n");
        QTest::newRow("a line number that is no number") << QByteArray(
            "TELEPHONE\t线路=一\t时间=07-03-21  9: 5: 3\t@line=1\t@what=通话记录\t"
            "@number=1\t@counters=本日共来电\n");
    }

    void aLineTheDatabaseRefusesStaysInTheFile() {
        QFETCH(QByteArray, refused);
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        WriteFile(file, Line(Call(rig, 0, "5550001")) + refused + Line(Call(rig, 0, "5550002")));

        for (int start = 0; start < 2; ++start) {
            const int from = rig.events.Count();
            RowWriter writer(rig.Context(), *rig.counters);
            QCOMPARE(writer.TakeUnsavedRows(file), start == 0 ? 3 : 1);
            QCOMPARE(Read(file), refused);
            const QStringList events = rig.EventsFrom(from);
            QCOMPARE(events.size(), 2);
            QVERIFY2(events[0].startsWith(QString("unsaved-rows.txt第%1行未能保存,留在文件中!原因:")
                                              .arg(start == 0 ? 2 : 1)),
                     qPrintable(events[0]));
            QCOMPARE(events[1],
                     QString("上次退出时未保存的记录已补存:%1条").arg(start == 0 ? 2 : 0));
        }
        QCOMPARE(StoredNumbers(rig), (QStringList{"5550001", "5550002"}));
        QCOMPARE(rig.fx.Counters(), (Ints{2, 0, 0, 2}));
    }

    // A last line cut by a crash while it was appended stays a line of its own: the next row
    // to wait is appended after it, not onto it; the cut line is named, and kept.
    void aCutLastLineIsEndedBeforeTheNextRow_data() {
        QTest::addColumn<int>("keep");  // the bytes of the line left
        QTest::newRow("cut in a column") << 40;
        // After the first of its two counters: what is left reads as a row. It is not stored
        // while it is the file's unfinished end; once ended, the next start reads it as the
        // row it holds, with all its columns, rather than lose the call.
        QTest::newRow("cut after a counter") << -1;
    }

    void aCutLastLineIsEndedBeforeTheNextRow() {
        QFETCH(int, keep);
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        const QByteArray whole = Line(Call(rig, 0, "5550001"));
        QByteArray cut = Line(Call(rig, 1, "5550002"));
        cut.truncate(keep > 0 ? keep : cut.lastIndexOf(','));
        QCOMPARE(ParseUnsavedRow(QString::fromUtf8(cut)).has_value(), keep < 0);
        WriteFile(file, whole + cut);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        const int from = rig.events.Count();

        QCOMPARE(rig.writer->TakeUnsavedRows(file), 1);
        rig.writer->StartTick();
        QCOMPARE(rig.writer->Write(CallerEvent(rig, 2, "13800138000", kStamp)),
                 RowOutcome::Waiting);

        // The file as a kill leaves it now.
        QCOMPARE(Read(file), whole + cut + '\n' + Line(CallerEvent(rig, 2, "13800138000", kStamp)));
        QCOMPARE(rig.EventsFrom(from).first(),
                 "unsaved-rows.txt第2行不完整,留在文件中:" + QString::fromUtf8(cut));
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        RowWriter next(rig.Context(), *rig.counters);
        QCOMPARE(next.TakeUnsavedRows(file), keep > 0 ? 2 : 3);
        QCOMPARE(rig.fx.Rows("todaycid").size(), 1);
        if (keep > 0) {
            QCOMPARE(StoredNumbers(rig), QStringList{"5550001"});
            QCOMPARE(Read(file), cut + '\n');
        }
    }

    // An unreadable line is quoted by its first 200 characters only.
    void anUnreadableLineIsQuotedShort() {
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        const QByteArray line = QByteArray("电话") + QByteArray(100000, 'x');
        WriteFile(file, line + '\n');
        QCOMPARE(rig.writer->TakeUnsavedRows(file), 0);
        QCOMPARE(rig.events.Lines(),
                 QStringList{"unsaved-rows.txt第1行无法读取,留在文件中:电话" + QString(198, 'x')});
        QCOMPARE(Read(file), line + '\n');
    }

    // Calls that wait for a lock across midnight count on the day of their own 时间: the one
    // that ended before midnight on the old day's row, the one after on the new day's.
    void rowsWaitingOverMidnightCountOnTheirOwnDay() {
        MAKE_RIG(rig);
        rig.local.Set(QDateTime(QDate(2007, 3, 21), QTime(23, 59, 50)));
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        rig.writer->StartTick();
        QCOMPARE(rig.writer->Write(Call(rig, 0, "5550001", "来电接听", "07-03-21 23:59:55")),
                 RowOutcome::Waiting);
        rig.local.Set(QDateTime(QDate(2007, 3, 22), QTime(0, 0, 5)));
        rig.writer->StartTick();
        QCOMPARE(rig.writer->Write(Call(rig, 0, "5550002", "拨出", "07-03-22  0: 0: 5")),
                 RowOutcome::Waiting);
        {
            const db::BusyTimeoutScope brief(rig.fx.db.AC1, 0);
            QVERIFY(!rig.counters->CheckDayRow());  // the new day's row waits too
        }
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        rig.writer->StartTick();
        QCOMPARE(rig.writer->WaitingCount(), 0);
        QVERIFY(rig.counters->CheckDayRow());
        QStringList days;
        for (const QSqlRecord& r : rig.fx.Rows("todaycount"))
            days << r.value("日期").toString() + ":" + r.value("本日共来电").toString() + "," +
                        r.value("共拨打电话").toString();
        QCOMPARE(days, (QStringList{"07-03-21:1,0", "07-03-22:0,1"}));
    }

    // A short recording goes only once its row is committed: a row the database refuses at
    // the commit (a full disk) keeps its recording.
    void aRefusedRowKeepsItsShortRecording() {
        MAKE_RIG(rig);
        QCOMPARE(rig.fx.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)"), QString());
        QCOMPARE(rig.fx.Exec("CREATE TABLE child (p INTEGER REFERENCES parent (id) "
                             "DEFERRABLE INITIALLY DEFERRED)"),
                 QString());
        QCOMPARE(rig.fx.Exec("CREATE TRIGGER late AFTER INSERT ON TELEPHONE "
                             "BEGIN INSERT INTO child VALUES (1); END"),
                 QString());
        QCOMPARE(sqlite3_exec(rig.fx.db.AC1.Handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        const QString recording = rig.dataDir + "/wav3/short.wav";
        WriteFile(recording, "RIFF");

        QCOMPARE(rig.writer->Write(Recorded(rig, 0, "13800138000", "short.wav", 0)),
                 RowOutcome::Refused);

        QVERIFY(rig.fx.Rows("TELEPHONE").isEmpty());
        QVERIFY(QFile::exists(recording));
    }

    // A former run's backlog that meets a lock at the start writes no line per row: the one
    // line comes when they are stored. A row of this run that waits says so as ever.
    void aFormerRunsBacklogUnderALockIsQuiet() {
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        QByteArray text;
        for (const QString& number : Numbers(0, 1000))
            text += Line(Call(rig, 0, number));
        WriteFile(file, text);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());

        QCOMPARE(rig.writer->TakeUnsavedRows(file), 1000);
        rig.writer->StartTick();
        rig.writer->StartTick();
        QCOMPARE(rig.events.Count(), 0);
        rig.writer->Write(Call(rig, 1, "13800138000"));
        QCOMPARE(rig.events.Lines(),
                 QStringList{"线2:通话记录等待保存!号码:13800138000 原因:database is locked"});
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        while (rig.writer->WaitingCount() > 0)
            rig.writer->StartTick();
        QCOMPARE(rig.events.Lines().mid(1), QStringList{"上次退出时未保存的记录已补存:1000条"});
        QCOMPARE(StoredNumbers(rig), Numbers(0, 1000) + QStringList{"13800138000"});
    }

    // One row waiting at the exit gets its last try like many: stored once the lock is gone,
    // and no file is left.
    void aSingleWaitingRowGetsItsLastTry() {
        MAKE_RIG(rig);
        const QString file = rig.dataDir + "/unsaved-rows.txt";
        QCOMPARE(rig.writer->TakeUnsavedRows(file), 0);
        QCOMPARE(rig.fx.Exec("BEGIN IMMEDIATE"), QString());
        rig.writer->StartTick();
        QCOMPARE(rig.writer->Write(Call(rig, 0, "13800138000")), RowOutcome::Waiting);
        QVERIFY(QFile::exists(file));
        QCOMPARE(rig.fx.Exec("COMMIT"), QString());

        QCOMPARE(rig.writer->FinishAtExit(file, 50), 0);

        QCOMPARE(StoredNumbers(rig), QStringList{"13800138000"});
        QCOMPARE(rig.fx.Counters(), (Ints{1, 0, 0, 1}));
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
