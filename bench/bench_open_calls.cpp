// Opening "all call rows, newest first" on a database of 1,000,000 call rows, with the record
// count and the first 1000 rows read, as the recordings page does after a search with no box
// checked. Reports the time per opening and the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "platform/dataset.h"
#include "tools/schema.h"

namespace {

constexpr int kCalls = 1'000'000;
constexpr int kRowsRead = 1000;
QString g_database;
double g_startRss = 0;  // peak before any dataset opened: the program and Qt themselves

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// StampText: YY-MM-DD hh:mm:ss, date parts padded with zeros, time parts with blanks.
QByteArray StampText(const QDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %2d:%2d:%2d", t.date().year() - 2000,
                  t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                  t.time().second());
    return QByteArray(text);
}

bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, message ? message : "");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A year of calls, one every half minute or so, in the order they were written.
bool Fill(const QString& folder) {
    QString error;
    if (!vodrel::CreateDatabase(folder, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/vodrel.mdb")).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK || !Exec(db, "BEGIN")) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, 方向, "
        "文件名, 备注, 保护标志) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)",
        -1, &insert, nullptr);
    const QByteArray directions[] = {"来电接听", "来电未接", "拨出"};
    QDateTime moment(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC);
    quint32 seed = 12345;
    const auto random = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    bool ok = true;
    for (int i = 0; i < kCalls && ok; ++i) {
        moment = moment.addSecs(20 + random(21));
        const QByteArray stamp = StampText(moment);
        const int line = int(random(4));
        const QByteArray& direction = directions[random(3)];
        const bool missed = direction == directions[1];
        const QByteArray number = QByteArray::number(13800000000LL + random(100000000));
        const QByteArray file = missed ? QByteArray()
                                       : QStringLiteral("/srv/vodrel/wav%1/%2%3.wav")
                                             .arg(moment.date().month())
                                             .arg(moment.toString(QStringLiteral("yyMMddhhmmss")))
                                             .arg(line)
                                             .toUtf8();
        sqlite3_bind_text(insert, 1, stamp.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, missed ? 0 : int(random(600)));
        sqlite3_bind_text(insert, 3, direction == directions[2] ? "" : number.constData(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, direction == directions[2] ? number.constData() : "", -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, random(3) == 0 ? "张三" : "", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, line + 1);
        sqlite3_bind_text(insert, 7, direction.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, random(50) == 0 ? "保护" : "", -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// Made in a child process, so that the password hashing and the bulk insert do not count in
// this process's peak memory.
bool Generate(const QString& folder) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        _exit(Fill(folder) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `relist`: one dataset listed again and again, as a search page does; otherwise every
// opening is a dataset's first.
void OpenNewestFirst(benchmark::State& state, const char* statement, bool relist) {
    vodrel::db::Connection connection;
    connection.Open(g_database);
    auto kept = std::make_unique<vodrel::db::DataSet>(QStringLiteral("QU2"), &connection);
    const QString sql = QString::fromUtf8(statement);
    const QStringList fields{"时间", "录音长度", "来电号码", "拨出号码", "姓名",
                             "线路", "方向",     "文件名",   "备注",     "保护标志"};
    int count = 0;
    for (auto _ : state) {
        if (!relist) {
            kept = std::make_unique<vodrel::db::DataSet>(QStringLiteral("QU2"), &connection);
        }
        vodrel::db::DataSet& qu2 = *kept;
        qu2.Close();
        qu2.SetCommandText(sql);
        qu2.Open();
        count = qu2.RecordCount();
        qint64 seconds = 0;
        qsizetype characters = 0;
        for (int i = 0; i < kRowsRead && !qu2.Eof(); ++i) {
            for (const QString& field : fields) {
                characters += qu2.AsString(field).size();
            }
            seconds += qu2.AsInteger(QStringLiteral("录音长度"));
            qu2.Next();
        }
        benchmark::DoNotOptimize(seconds);
        benchmark::DoNotOptimize(characters);
        if (count != kCalls) {
            state.SkipWithError("wrong record count");
            break;
        }
    }
    state.counters["rows"] = count;
    state.counters["start_rss_MB"] = g_startRss;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

namespace {
const char* const kAllRows = "SELECT * FROM TELEPHONE ORDER BY 时间 DESC";
// The recordings page's statement when no search box is checked.
const char* const kNoBoxChecked = "SELECT * FROM TELEPHONE WHERE  1=1  order by 时间 DESC ";
}  // namespace

BENCHMARK_CAPTURE(OpenNewestFirst, first_open, kAllRows, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OpenNewestFirst, relist, kAllRows, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OpenNewestFirst, search_no_box_checked_first_open, kNoBoxChecked, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid() || !Generate(folder.path())) {
        std::fprintf(stderr, "could not generate the call database\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    g_database = folder.filePath(QStringLiteral("vodrel.mdb"));
    g_startRss = PeakRssMb();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
