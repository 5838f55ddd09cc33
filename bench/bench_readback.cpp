// The start's read-back of the rows a former run left in unsaved-rows.txt: a file of 200,000
// call rows, and a file whose one unreadable line is 10 MB long. Time, and the process's peak
// resident memory (peak_rss_mb): run one benchmark per process for a true peak, e.g.
//   bench_readback --benchmark_filter=BM_ReadBack200kRows
// (or under /usr/bin/time -v). And the same start over a million-row call log, part of the file
// stored already. The goal: the peak grows with the rows kept, not with copies
// of the file or of a line.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/database.h"
#include "core/eventlist.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timetext.h"
#include "doubles/manualclocks.h"
#include "doubles/scriptedbox.h"
#include "line/daycounters.h"
#include "line/rowwriter.h"
#include "line/unsavedrows.h"
#include "platform/sqlstatement.h"

using namespace vodrel;

namespace {

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A database and the program's pieces that store rows, in a folder of its own.
struct Rig {
    QTemporaryDir tmp;
    QString dataDir = tmp.path();
    Database db;
    test::ScriptedBox driver;
    LineTables lines;
    SettingsMirror settings;
    EventList events;
    ManualLocalClock local;
    ManualProcessClock clock;
    TimeTexts times{local};
    std::unique_ptr<DayCounters> counters;
    std::unique_ptr<RowWriter> writer;

    bool Make() {
        QString error;
        if (!CreateDatabase(dataDir, QString(), &error) ||
            !CreateMonthFolders(dataDir, nullptr, &error))
            return false;
        db.Connect(dataDir);
        db.ADOTable1.SetTableName(schema::kTelephoneLower);
        db.ADOTable1.Open();
        db.ADOTable6.Open();
        db.ADOTable7.Open();
        counters = std::make_unique<DayCounters>(db.ADOTable7, times);
        writer = std::make_unique<RowWriter>(
            LineContext{driver, lines, db, settings, events, times, clock, dataDir, nullptr},
            *counters);
        return true;
    }
    QString File() const { return dataDir + "/unsaved-rows.txt"; }
};

// One call row of the program's shape as a line of the file.
QByteArray CallLine(int i) {
    UnsavedRow row;
    row.table = schema::kTelephoneLower;
    const QString number = QString::number(13800000000LL + i);
    row.values = {{"线路", QString::number(i % 64 + 1)},
                  {"来电号码", number},
                  {"拨出号码", QString()},
                  {"方向", "来电接听"},
                  {"文件名", QStringLiteral("/data/wav3/0703210905%1.wav").arg(i)},
                  {"录音长度", "12"},
                  {"保护标志", QString()},
                  {"备注", QString()},
                  {"姓名", "张三"},
                  {"时间", "07-03-21  9: 5: 3"}};
    row.line = i % 64;
    row.what = "通话记录";
    row.number = number;
    row.counters = {kCounterIncoming, kCounterRecorded};
    return FormatUnsavedRow(row).toUtf8() + '\n';
}

void BM_ReadBack200kRows(benchmark::State& state) {
    const int rows = 200000;
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        QFile file(rig.File());
        bool written = rig.Make() && file.open(QIODevice::WriteOnly);
        for (int i = 0; written && i < rows; ++i)
            written = file.write(CallLine(i)) > 0;
        file.close();
        if (!written) {
            state.SkipWithError("no rig");
            return;
        }
        state.counters["before_mb"] = PeakRssMb();
        state.ResumeTiming();
        if (rig.writer->TakeUnsavedRows(rig.File()) != rows || QFile::exists(rig.File()))
            state.SkipWithError("the rows did not all come back");
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ReadBack200kRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadBackLongUnreadableLine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        QFile file(rig.File());
        bool written = rig.Make() && file.open(QIODevice::WriteOnly) && file.write(CallLine(0)) > 0;
        const QByteArray piece(1024, 'x');
        for (int i = 0; written && i < 10 * 1024; ++i)
            written = file.write(piece) == piece.size();
        written = written && file.write('\n' + CallLine(1)) > 0;
        file.close();
        if (!written) {
            state.SkipWithError("no rig");
            return;
        }
        state.counters["before_mb"] = PeakRssMb();
        state.ResumeTiming();
        if (rig.writer->TakeUnsavedRows(rig.File()) != 2 || !QFile::exists(rig.File()))
            state.SkipWithError("the rows did not come back");
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ReadBackLongUnreadableLine)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million calls of the days before in the call log, and a file of 2,000 rows whose first
// 1,000 are stored already (a kill after their commit, before the file was written anew): the
// search for them reads the newest rows only.
void BM_ReadBackOverAMillionCalls(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        QFile file(rig.File());
        bool ready = rig.Make() && file.open(QIODevice::WriteOnly);
        sqlite3* db = nullptr;
        ready = ready &&
                sqlite3_open(QFile::encodeName(rig.dataDir + "/vodrel.mdb").constData(), &db) ==
                    SQLITE_OK &&
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        ready = ready && sqlite3_prepare_v2(db,
                                            "INSERT INTO TELEPHONE (时间, 线路, 来电号码, 文件名, "
                                            "录音长度) VALUES (?, ?, ?, ?, 12)",
                                            -1, &insert, nullptr) == SQLITE_OK;
        const auto store = [insert](const QString& time, int line, const QString& number,
                                    const QString& path) {
            const QByteArray values[] = {time.toUtf8(), number.toUtf8(), path.toUtf8()};
            sqlite3_bind_text(insert, 1, values[0].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, line);
            sqlite3_bind_text(insert, 3, values[1].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, values[2].constData(), -1, SQLITE_TRANSIENT);
            const bool done = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            return done;
        };
        for (int i = 0; ready && i < 1000000; ++i)
            ready = store(QStringLiteral("07-03-20 %1").arg(i), i % 64 + 1, QString::number(i),
                          QStringLiteral("/old/%1.wav").arg(i));
        for (int i = 0; ready && i < 2000; ++i) {
            const std::optional<UnsavedRow> row = ParseUnsavedRow(CallLine(i).chopped(1));
            ready = row && file.write(CallLine(i)) > 0 &&
                    (i >= 1000 ||
                     store(row->values[9].second, i % 64 + 1, row->number, row->values[4].second));
        }
        sqlite3_finalize(insert);
        ready = ready && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        file.close();
        if (!ready) {
            state.SkipWithError("no rig");
            return;
        }
        state.ResumeTiming();
        const int taken = rig.writer->TakeUnsavedRows(rig.File());
        state.PauseTiming();
        db::Statement count(rig.db.AC1.Handle(), "SELECT count(*) FROM TELEPHONE");
        if (taken != 2000 || !count.Step() || count.Int64(0) != 1000000 + 2000)
            state.SkipWithError("the rows did not all come back once");
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ReadBackOverAMillionCalls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
