// One polling tick over 64 lines through the loaded box simulator library: all idle, and all
// recording. The goal is a tick well under 1 ms, so 600 ms polling stays below 0.2 % of a core.
// And the ticks in which calls end while another program holds the database's write lock:
// their rows wait, and the worst such tick is reported. And the backlog of 2048 rows such a
// lock leaves, written once it ends: the longest tick (goal: no tick over 100 ms), the ticks it
// takes, and its rows per second of writing against a bare SQLite insert of the same rows in
// one transaction in the same run (goal: at least a quarter of that rate).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/appcore.h"
#include "core/schema.h"
#include "doubles/manualclocks.h"
#include "doubles/scripteddialogs.h"
#include "platform/inifile.h"

using namespace vodrel;

namespace {

// Sends one command to the simulator's control socket and waits for its answer.
bool Command(const std::string& socketPath, const std::string& command) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    std::string line = command + "\n";
    ok = ok && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    char answer[256] = {};
    ok = ok && ::read(fd, answer, sizeof(answer) - 1) > 0 && std::strncmp(answer, "ok", 2) == 0;
    ::close(fd);
    return ok;
}

struct Rig {
    QTemporaryDir tmp;
    std::string socket;
    SystemLocalClock local;
    SystemProcessClock process;
    RecordingPauser pauser;
    ScriptedDialogs dialogs;
    std::unique_ptr<BoxDriver> driver;
    std::unique_ptr<AppCore> core;

    // `minSeconds` is the shortest call whose recording is kept ("minvoc").
    bool Start(int minSeconds = 1) {
        socket = (tmp.path() + "/sim.sock").toStdString();
        qputenv("PHBOX_SIM_SOCKET", QByteArray::fromStdString(socket));
        qputenv("PHBOX_SIM_LINES", "64");
        qunsetenv("PHBOX_SIM_DEMO");
        QString error;
        if (!CreateDatabase(tmp.path(), QString(), &error) ||
            !CreateMonthFolders(tmp.path(), nullptr, &error))
            return false;
        driver = LoadBoxDriver(QStringLiteral(PHBOX_PROGRAM_DIR));
        if (!IsLoadedBoxDriver(*driver))
            return false;
        IniFile ini(tmp.path() + "/vodrel.ini");
        ini.WriteString("basicsave", "maxvoc", "100000");
        ini.WriteString("basicsave", "minvoc", QString::number(minSeconds));
        core = std::make_unique<AppCore>(tmp.path(),
                                         AppPlatform{local, process, pauser, dialogs, *driver});
        core->StartUp();
        return core->lines.LineCount == 64;
    }
    ~Rig() {
        if (core)
            core->CloseBox();
    }
};

void BM_TickIdle(benchmark::State& state) {
    Rig rig;
    if (!rig.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    for (auto _ : state)
        rig.core->Timer1Timer();
}
BENCHMARK(BM_TickIdle)->Unit(benchmark::kMicrosecond);

// Starts the simulator with all 64 lines picked up and recording.
bool StartAllRecording(Rig& rig, benchmark::State& state) {
    if (!rig.Start()) {
        state.SkipWithError("simulator did not start");
        return false;
    }
    for (int line = 0; line < 64; ++line)
        Command(rig.socket, "offhook " + std::to_string(line));
    rig.core->Timer1Timer();
    for (int line = 0; line < 64; ++line) {
        if (rig.core->lines.LineState[line] != LineRecording) {
            state.SkipWithError("not every line is recording");
            return false;
        }
    }
    return true;
}

void BM_TickAllRecording(benchmark::State& state) {
    Rig rig;
    if (!StartAllRecording(rig, state))
        return;
    for (auto _ : state)
        rig.core->Timer1Timer();
}
BENCHMARK(BM_TickAllRecording)->Unit(benchmark::kMicrosecond);

// The same, with the simulator writing 600 ms of audio per line into each tick, as it does
// when polled at the real rate.
void BM_TickAllRecordingRealRate(benchmark::State& state) {
    Rig rig;
    if (!StartAllRecording(rig, state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        usleep(600 * 1000);
        state.ResumeTiming();
        rig.core->Timer1Timer();
    }
}
BENCHMARK(BM_TickAllRecordingRealRate)->Unit(benchmark::kMicrosecond)->Iterations(20);

// A second connection to the rig's database, holding the write lock as another program would;
// null (and the benchmark skipped) when none can be had.
sqlite3* HoldWriteLock(Rig& rig, benchmark::State& state) {
    sqlite3* other = nullptr;
    const QByteArray file = QFile::encodeName(rig.core->db.AC1.FileName());
    if (sqlite3_open(file.constData(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(other);
        state.SkipWithError("no second connection holding the lock");
        return nullptr;
    }
    return other;
}

// All 64 lines recording; another connection holds BEGIN IMMEDIATE throughout. Each timed tick
// sees one line hang up: its call row meets the lock and waits. worst_ms is the longest tick.
void BM_TickCallEndsWhileLocked(benchmark::State& state) {
    Rig rig;
    if (!StartAllRecording(rig, state))
        return;
    sqlite3* other = HoldWriteLock(rig, state);
    if (other == nullptr)
        return;
    qint64 worstNs = 0;
    int line = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Command(rig.socket, "onhook " + std::to_string(line));
        QElapsedTimer tick;
        tick.start();
        state.ResumeTiming();
        rig.core->Timer1Timer();
        state.PauseTiming();
        worstNs = std::max(worstNs, tick.nsecsElapsed());
        Command(rig.socket, "offhook " + std::to_string(line));
        rig.core->Timer1Timer();
        line = (line + 1) % 64;
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = double(worstNs) / 1e6;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_TickCallEndsWhileLocked)->Unit(benchmark::kMillisecond)->Iterations(64);

// A bare insert of `rows` call rows with one prepared statement in one transaction, on a new
// database with the program's journal and sync settings; seconds taken, or -1.
double BareInsertSeconds(int rows) {
    QTemporaryDir dir;
    QString error;
    if (!CreateDatabase(dir.path(), QString(), &error))
        return -1;
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(dir.path() + "/vodrel.mdb");
    if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TELEPHONE (线路, 来电号码, 拨出号码, 方向, 文件名, 录音长度, "
                       "保护标志, 备注, 姓名, 时间) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bool ok = insert != nullptr;
    for (int i = 0; ok && i < rows; ++i) {
        const std::string wav = "/data/wav12/261214090503" + std::to_string(i % 64) + "_" +
                                std::to_string(i / 64) + ".wav";
        // The ten values the engine stores for an outgoing call.
        sqlite3_bind_int(insert, 1, i % 64 + 1);
        sqlite3_bind_text(insert, 2, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "拨出", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, wav.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, 0);
        sqlite3_bind_text(insert, 7, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 9, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 10, "26-12-14  9: 5: 3", -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok ? seconds : -1;
}

int CountCalls(sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM TELEPHONE", -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return rows;
}

// 2048 outgoing calls end on the 64 lines while another program holds the write lock; then the
// lock ends and the engine polls on, tick after tick, until every row is in. Argument 0: the
// calls' recordings are kept, as those of real calls are; 1: the calls are shorter than
// "minvoc", so each stored row also deletes its recording.
void BM_BacklogAfterLock(benchmark::State& state) {
    constexpr int kRows = 2048;
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        if (!rig.Start(int(state.range(0)))) {
            state.SkipWithError("simulator did not start");
            return;
        }
        sqlite3* other = HoldWriteLock(rig, state);
        if (other == nullptr)
            return;
        for (int call = 0; call < kRows / 64; ++call) {
            for (const char* step : {"offhook ", "onhook "}) {
                for (int line = 0; line < 64; ++line)
                    Command(rig.socket, step + std::to_string(line));
                rig.core->Timer1Timer();
            }
        }
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        const double bare = BareInsertSeconds(kRows);
        state.ResumeTiming();

        double writingMs = 0, worstMs = 0;
        int ticks = 0;
        while (CountCalls(other) < kRows && ticks < 1000) {
            QElapsedTimer tick;
            tick.start();
            rig.core->Timer1Timer();
            const double ms = tick.nsecsElapsed() / 1e6;
            writingMs += ms;
            worstMs = std::max(worstMs, ms);
            ++ticks;
        }
        state.PauseTiming();
        const int stored = CountCalls(other);
        sqlite3_close(other);
        if (stored != kRows || bare <= 0) {
            state.SkipWithError("the backlog was not written");
            return;
        }
        const double rate = kRows / (writingMs / 1000);
        state.counters["rows"] = kRows;
        state.counters["ticks"] = ticks;
        state.counters["worst_tick_ms"] = worstMs;
        state.counters["rows_per_s"] = rate;
        state.counters["bare_rows_per_s"] = kRows / bare;
        state.counters["share_of_bare"] = rate / (kRows / bare);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BacklogAfterLock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
