// The start's read-back of the rows a former run left in unsaved-rows.txt: a file of 200,000
// call rows, and a file whose one unreadable line is 10 MB long. Time, and the process's peak
// resident memory (peak_rss_mb): run one benchmark per process for a true peak, e.g.
//   bench_readback --benchmark_filter=BM_ReadBack200kRows
// (or under /usr/bin/time -v). The goal: the peak grows with the rows kept, not with copies
// of the file or of a line.

#include <benchmark/benchmark.h>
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

}  // namespace

BENCHMARK_MAIN();
