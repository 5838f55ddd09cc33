// Opening "all call rows, newest first" on a database of 1,000,000 call rows, with the record
// count and the first 1000 rows read, as the recordings page does after a search with no box
// checked. Reports the time per opening and the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "benchdata.h"
#include "platform/dataset.h"

namespace {

constexpr int kCalls = 1'000'000;
constexpr int kRowsRead = 1000;
QString g_database;
double g_startRss = 0;  // peak before any dataset opened: the program and Qt themselves

// Made in a child process, so that the password hashing and the bulk insert do not count in
// this process's peak memory.
bool Generate(const QString& folder) {
    return vodrel::bench::RunInChild(
        [&folder](qint64*) { return vodrel::bench::FillCalls(folder, kCalls); });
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
    state.counters["peak_rss_MB"] = vodrel::bench::PeakRssMb();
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
    return vodrel::bench::RunBenchmarks(
        argc, argv, [](const QString& folder) { return Generate(folder); },
        [](const QString& folder) {
            g_database = folder + QStringLiteral("/vodrel.mdb");
            g_startRss = vodrel::bench::PeakRssMb();
        });
}
