// The storage maintenance over a call log of 1,000,000 rows: a run that backs up 100
// recordings and deletes 100 (the recordings are small, so the time is that of the database
// and the file operations; copying the audio bytes is measured apart), into an empty backup
// folder and into one holding 100,000 earlier copies; a run that finds nothing to do; and the
// two selecting statements through the dataset against bare SQLite in the same run. Reports
// the process's peak resident memory. And the backup rule moving 100 recordings of 5 MB: the
// longest time the event loop does not turn while it runs, and its time against a plain loop
// of copy + fsync of the same files in the same run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "benchdata.h"
#include "core/maintenance.h"
#include "doubles/fakediskspace.h"

using namespace vodrel;

namespace {

constexpr int kCalls = 1'000'000;
QString g_folder;  // DataDir: the database and the recordings
double g_startRss = 0;

// A call every 30 s from 2023-01-01; every third one missed (no recording) but among the last
// 5000, one in fifty protected. 时间 is the StampText of the call, 文件名 the path the line engine
// would make.
bool Fill(const QString& folder) {
    sqlite3* db = bench::BeginNewDatabase(folder);
    if (db == nullptr) {
        return false;
    }
    // Built by joining, not by arg(): the statement's own printf and strftime formats hold "%".
    const QString statement =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
        QString::number(kCalls - 1) + QStringLiteral(R"(),
        c(i, t) AS (SELECT i, 1672531200 + i * 30 FROM n)
        INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, 方向, 文件名, 备注, 保护标志)
        SELECT printf('%02d-%s %2d:%2d:%2d', strftime('%Y', t, 'unixepoch') - 2000,
                      strftime('%m-%d', t, 'unixepoch'), strftime('%H', t, 'unixepoch') + 0,
                      strftime('%M', t, 'unixepoch') + 0, strftime('%S', t, 'unixepoch') + 0),
               i % 600, '138' || (i * 7919 % 100000000), '', '', i % 4 + 1,
               CASE WHEN i % 3 = 0 AND i < 995000 THEN '来电未接' ELSE '来电接听' END,
               CASE WHEN i % 3 = 0 AND i < 995000 THEN '' ELSE ')") +
        folder + QStringLiteral(R"(/wav' || (strftime('%m', t, 'unixepoch') + 0) || '/'
                   || substr(strftime('%Y%m%d%H%M%S', t, 'unixepoch'), 3) || (i % 4) || '.wav' END,
               '', CASE WHEN i % 50 = 0 THEN '保护' ELSE '' END
        FROM c)");
    return bench::FinishNewDatabase(db, bench::Exec(db, statement.toUtf8()));
}

// Made in a child process, so that the bulk insert does not count in this process's peak.
bool Generate(const QString& folder) {
    return bench::RunInChild([&folder](qint64*) { return Fill(folder); });
}

// The first column of every row of `sql`, through bare SQLite.
QStringList Texts(sqlite3* db, const char* sql) {
    QStringList texts;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return texts;
}

// The files the next run will take: the newest 100 rows and the oldest 100 unprotected ones.
bool MakeRecordings(sqlite3* db, const QByteArray& content) {
    const QStringList files =
        Texts(db, "SELECT 文件名 FROM TELEPHONE ORDER BY 时间 DESC LIMIT 100") +
        Texts(db,
              "SELECT 文件名 FROM TELEPHONE WHERE 保护标志 IS NOT '保护' ORDER BY 时间 LIMIT 100");
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return false;
    }
    return true;
}

sqlite3* OpenBare() {
    sqlite3* db = nullptr;
    sqlite3_open((g_folder + "/vodrel.mdb").toUtf8().constData(), &db);
    return db;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One run to its end, its slices driven by the event loop, which a 0 ms timer (standing for the
// line polling) shows turning: `longestStallMs`, when given, gets the longest time between two
// of its turns from the run's start to its end.
std::int64_t RunToEnd(Maintenance& maintenance, double* longestStallMs = nullptr) {
    QEventLoop loop;
    QObject::connect(&maintenance, &Maintenance::Finished, &loop, &QEventLoop::quit);
    QTimer turn;
    turn.setInterval(0);
    auto lastTurn = Clock::now();
    double longest = 0;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - lastTurn));
        lastTurn = now;
    });
    turn.start();
    lastTurn = Clock::now();
    const std::int64_t free = maintenance.Start();
    if (maintenance.Running())
        loop.exec();
    // From the last turn to the run's end counts too.
    longest = std::max(longest, Ms(Clock::now() - lastTurn));
    if (longestStallMs != nullptr)
        *longestStallMs = std::max(*longestStallMs, longest);
    return free;
}

struct Setup {
    db::Connection connection;
    db::DataSet qu{QStringLiteral("QU")};
    SettingsMirror settings;
    EventList events;
    SystemProcessClock clock;
    Setup() {
        connection.Open(g_folder + "/vodrel.mdb");
        qu.SetConnection(&connection);
    }
};

// state.range(0): the copies earlier backups left in the backup folder (an office's years of
// them), which every backup looks through for the cut copies of a killed run.
void BM_BackUp100AndDelete100(benchmark::State& state) {
    Setup s;
    FakeDiskSpace disk;
    SystemFileCopier copier;
    disk.SetFreeMegabytes(5);
    s.settings.savestart = s.settings.delstart = QStringLiteral("10");
    s.settings.autosave = s.settings.autodel = QStringLiteral("1");
    QTemporaryDir backup;
    s.settings.savedisk = backup.path();
    for (int i = 0; i < state.range(0); ++i) {
        QFile earlier(backup.filePath(QStringLiteral("earlier-%1.wav").arg(i)));
        if (!earlier.open(QIODevice::WriteOnly)) {
            state.SkipWithError("could not fill the backup folder");
            return;
        }
    }
    // The recordings' names begin with a digit.
    const auto madeByTheRuns = [&backup] {
        return QDir(backup.path()).entryList({QStringLiteral("[0-9]*")}, QDir::Files);
    };
    sqlite3* bare = OpenBare();
    // A wave header: the bytes of the audio itself are measured by BM_CopyAudio.
    const QByteArray header(44, 'w');
    const int before = Texts(bare, "SELECT count(*) FROM TELEPHONE").value(0).toInt();
    int runs = 0;
    double longestStallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!MakeRecordings(bare, header)) {
            state.SkipWithError("could not write the recordings");
            break;
        }
        for (const QString& name : madeByTheRuns())
            QFile::remove(backup.filePath(name));
        state.ResumeTiming();
        Maintenance maintenance(s.settings, g_folder, s.connection, s.qu, s.events, disk, copier,
                                s.clock);
        RunToEnd(maintenance, &longestStallMs);
        ++runs;
    }
    const int after = Texts(bare, "SELECT count(*) FROM TELEPHONE").value(0).toInt();
    sqlite3_close(bare);
    if (before - after != 200 * runs)
        state.SkipWithError("a run did not remove 200 rows");
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["rows_removed_per_run"] = runs ? double(before - after) / runs : 0;
    state.counters["backed_up_files"] = double(madeByTheRuns().size());
    // Counted without a sorted list, whose 100,000 file infos would be this program's peak.
    int files = 0;
    for (QDirIterator it(backup.path(), QDir::Files | QDir::Hidden); it.hasNext(); it.next())
        ++files;
    state.counters["files_in_folder"] = files;
    state.counters["start_rss_MB"] = g_startRss;
    state.counters["peak_rss_MB"] = bench::PeakRssMb();
}

void BM_NothingToDo(benchmark::State& state) {
    Setup s;
    SystemDiskSpace disk;
    SystemFileCopier copier;
    Maintenance maintenance(s.settings, g_folder, s.connection, s.qu, s.events, disk, copier,
                            s.clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunToEnd(maintenance));
    if (s.qu.Active() || s.events.Count() != 0)
        state.SkipWithError("the run did something");
    state.counters["peak_rss_MB"] = bench::PeakRssMb();
}

// Copying the audio of 100 one-minute recordings (8 kHz, 16 bit: 960 KB each) into the
// backup folder with the program's copier (each copy on the disk before it returns), the part
// of a backup the table's size has nothing to do with.
void BM_CopyAudio(benchmark::State& state) {
    SystemFileCopier copier;
    QTemporaryDir from;
    QTemporaryDir to;
    const QByteArray audio(960 * 1024, 'a');
    for (int i = 0; i < 100; ++i) {
        QFile out(from.filePath(QStringLiteral("%1.wav").arg(i)));
        out.open(QIODevice::WriteOnly);
        out.write(audio);
    }
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const QString name = QStringLiteral("%1.wav").arg(i);
            if (!copier.Copy(from.filePath(name), to.filePath(name)))
                state.SkipWithError("a copy failed");
        }
        state.PauseTiming();
        for (int i = 0; i < 100; ++i)
            QFile::remove(to.filePath(QStringLiteral("%1.wav").arg(i)));
        state.ResumeTiming();
    }
}

// The backup rule moving the recordings of the 100 newest rows, 5 MB each, while the event loop
// turns (a 0 ms timer stands for the line polling): the longest time between two turns from
// the run's start to its end, and the run's time against a plain loop that copies the same
// files with fsync (SystemFileCopier) into another folder, in the same iteration. The
// recordings are written and flushed before either is timed, so both read them from the cache.
void BM_BackUp100Of5MbWhileTheLoopTurns(benchmark::State& state) {
    Setup s;
    FakeDiskSpace disk;
    SystemFileCopier copier;
    disk.SetFreeMegabytes(5);
    s.settings.savestart = QStringLiteral("10");
    s.settings.autosave = QStringLiteral("1");
    s.settings.delstart = QStringLiteral("-1");
    QTemporaryDir backup;
    QTemporaryDir plain;
    s.settings.savedisk = backup.path();
    sqlite3* bare = OpenBare();
    QByteArray audio(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char(i * 7 % 251);
    double plainMs = 0;
    double backupMs = 0;
    double longestStallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList files =
            Texts(bare, "SELECT 文件名 FROM TELEPHONE ORDER BY 时间 DESC LIMIT 100");
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(audio) != audio.size() ||
                !out.flush() || ::fsync(out.handle()) != 0) {
                state.SkipWithError("could not write the recordings");
                return;
            }
        }
        for (const QString& name : QDir(backup.path()).entryList(QDir::Files))
            QFile::remove(backup.filePath(name));
        for (const QString& name : QDir(plain.path()).entryList(QDir::Files))
            QFile::remove(plain.filePath(name));
        ::sync();
        state.ResumeTiming();

        auto t0 = Clock::now();
        for (const QString& file : files) {
            if (!copier.Copy(file, plain.filePath(QFileInfo(file).fileName())))
                state.SkipWithError("a plain copy failed");
        }
        auto t1 = Clock::now();

        Maintenance maintenance(s.settings, g_folder, s.connection, s.qu, s.events, disk, copier,
                                s.clock);
        auto t2 = Clock::now();
        RunToEnd(maintenance, &longestStallMs);
        auto t3 = Clock::now();
        plainMs += Ms(t1 - t0);
        backupMs += Ms(t3 - t2);
        if (QDir(backup.path()).entryList(QDir::Files).size() != 100)
            state.SkipWithError("the backup did not move 100 recordings");
    }
    sqlite3_close(bare);
    const double n = double(state.iterations());
    state.counters["plain_copy_ms"] = plainMs / n;
    state.counters["backup_ms"] = backupMs / n;
    state.counters["ratio"] = plainMs > 0 ? backupMs / plainMs : 0;
    state.counters["longest_stall_ms"] = longestStallMs;
}

// One selecting statement through QU (keys, then the rows' block, 文件名 of each row) against
// the same rows read by bare SQLite, alternating in one run; reports both and their ratio.
void SelectRatio(benchmark::State& state, const char* throughDataSet, const char* bare,
                 bool protectedParameter) {
    Setup s;
    sqlite3* db = OpenBare();
    const QString fileName = QStringLiteral("文件名");
    double dataSetNs = 0;
    double bareNs = 0;
    qsizetype characters = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        s.qu.Close();
        s.qu.SetCommandText(
            QString::fromUtf8(throughDataSet),
            protectedParameter ? QVariantList{QStringLiteral("保护")} : QVariantList{});
        s.qu.Open();
        for (s.qu.First(); !s.qu.Eof(); s.qu.Next())
            characters += s.qu.AsString(fileName).size();
        auto t1 = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, bare, -1, &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            characters += sqlite3_column_bytes(st, 7);
            ++rows;
        }
        sqlite3_finalize(st);
        auto t2 = Clock::now();
        dataSetNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        if (rows != 100 || s.qu.RecordCount() != 100) {
            state.SkipWithError("not 100 rows");
            break;
        }
    }
    benchmark::DoNotOptimize(characters);
    sqlite3_close(db);
    const double n = double(state.iterations());
    state.counters["dataset_us"] = dataSetNs / n / 1000;
    state.counters["sqlite_us"] = bareNs / n / 1000;
    state.counters["ratio"] = bareNs > 0 ? dataSetNs / bareNs : 0;
}

}  // namespace

BENCHMARK_CAPTURE(SelectRatio, newest_first, "SELECT * FROM TELEPHONE ORDER BY 时间 DESC LIMIT 100",
                  "SELECT * FROM TELEPHONE ORDER BY 时间 DESC LIMIT 100", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectRatio, oldest_unprotected_first,
                  "SELECT * FROM TELEPHONE WHERE 保护标志 IS NOT ? ORDER BY 时间 LIMIT 100",
                  "SELECT * FROM TELEPHONE WHERE 保护标志 IS NOT '保护' ORDER BY 时间 LIMIT 100",
                  true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NothingToDo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyAudio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackUp100Of5MbWhileTheLoopTurns)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_BackUp100AndDelete100)
    ->Arg(0)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

int main(int argc, char** argv) {
    return vodrel::bench::RunBenchmarks(
        argc, argv, [](const QString& folder) { return Generate(folder); },
        [](const QString& folder) {
            g_folder = folder;
            g_startRss = bench::PeakRssMb();
        });
}
