// The recordings page's listings over 1,000,000 call rows, each with its count, its total and
// the first 1000 rows read, beside SQLite's own "SELECT sum(录音长度) FROM TELEPHONE WHERE" the
// same condition in the same run (counters sqlite_ms and ratio); and "清空列出记录" over
// listings of 10,000 and 100,000 unprotected rows with their files (counter rows_per_s), once
// without widgets and once through the page with its grid shown (offscreen): without
// accessibility, with it, and with it after a client has read every cell of the grid; each
// beside the bare floor measured in the same run: one SQLite DELETE of the same rows and the
// unlink of their files (counters floor_s and ratio), with the longest time the window gave
// no timer its turn (counter stall_s).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "benchdata.h"
#include "core/database.h"
#include "doubles/manualclocks.h"
#include "doubles/scripteddialogs.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "records/recordingactions.h"
#include "records/recordingsearch.h"
#include "records/recordingspage.h"

namespace {

using namespace vodrel;

constexpr int kCalls = 1'000'000;
constexpr int kRowsRead = 1000;
QString g_folder;

class PlainTotals : public ListingTotals {
public:
    QString CountText() const override { return count; }
    void SetCountText(const QString& text) override { count = text; }
    QString TotalText() const override { return total; }
    void SetTotalText(const QString& text) override { total = text; }
    QString count;
    QString total;
};

// Made in a child process; the last day comes back from it.
bool Generate(const QString& folder, QDate* lastDay) {
    qint64 julian = 0;
    const bool ok = bench::RunInChild(
        [&folder](qint64* day) {
            QDate last;
            const bool filled = bench::FillCalls(folder, kCalls, QString(), &last);
            *day = last.toJulianDay();
            return filled;
        },
        &julian);
    *lastDay = QDate::fromJulianDay(julian);
    return ok;
}

QDate g_lastDay;

// SQLite alone: the sum over the same condition with the same parameters, in milliseconds.
double SqliteSumMs(sqlite3* db, const QString& where, const QVariantList& params) {
    const QByteArray sql =
        (QStringLiteral("SELECT sum(录音长度) FROM TELEPHONE WHERE ") + where).toUtf8();
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params[i];
        if (p.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(st, i + 1, p.toLongLong());
        } else {
            const QByteArray text = p.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
    return double(timer.nsecsElapsed()) / 1e6;
}

enum class Shape { StartUp, Number, Name, LengthOnly, NoCriterion, Protected };

RecordingCriteria CriteriaOf(Shape shape) {
    RecordingCriteria c;
    c.byDate = false;
    c.byLength = false;
    switch (shape) {
        case Shape::StartUp:
            c.byDate = true;
            c.from = c.to = g_lastDay;
            c.byLength = true;
            c.length = QStringLiteral("3");
            break;
        case Shape::Number:
            c.byNumber = true;
            c.number = QStringLiteral("1234");
            break;
        case Shape::Name:
            c.byName = true;
            c.name = QStringLiteral("客户4321");
            break;
        case Shape::LengthOnly:
            c.byLength = true;
            c.length = QStringLiteral("3");
            break;
        default:
            break;
    }
    return c;
}

void Listing(benchmark::State& state, Shape shape) {
    Database database;
    database.Connect(g_folder);
    sqlite3* raw = nullptr;
    sqlite3_open_v2((g_folder + QStringLiteral("/vodrel.mdb")).toUtf8().constData(), &raw,
                    SQLITE_OPEN_READONLY, nullptr);
    RecordingSearch search(database.QU2, database.DataSource6);
    PlainTotals totals;
    const SearchStatement statement = *BuildSearchStatement(CriteriaOf(shape));
    const QStringList fields{"时间", "录音长度", "来电号码", "拨出号码", "姓名",
                             "线路", "方向",     "文件名",   "备注",     "保护标志"};
    double listingMs = 0;
    double sqliteMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (shape == Shape::Protected) {
            search.ListProtected(totals);
        } else {
            search.Search(statement, totals);
        }
        db::DataSet& qu2 = database.QU2;
        qsizetype characters = 0;
        for (int i = 0; i < kRowsRead && !qu2.Eof(); ++i) {
            for (const QString& field : fields) {
                characters += qu2.AsString(field).size();
            }
            qu2.Next();
        }
        benchmark::DoNotOptimize(characters);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        listingMs += ms;
        state.SetIterationTime(ms / 1000.0);
        sqliteMs += shape == Shape::Protected
                        ? SqliteSumMs(raw, QStringLiteral("保护标志='保护'"), {})
                        : SqliteSumMs(raw, statement.condition, statement.params);
    }
    sqlite3_close(raw);
    const double n = double(state.iterations());
    state.counters["rows"] = totals.count.toDouble();
    state.counters["sqlite_ms"] = sqliteMs / n;
    state.counters["ratio"] = listingMs / sqliteMs;
    state.counters["peak_rss_MB"] = bench::PeakRssMb();
}

// "清空列出记录" over `rows` unprotected recordings with their files; only the deletion is timed.
void ClearListed(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("wav"));
        QDir().mkpath(wav);
        if (!bench::FillCalls(dir.path(), rows, wav)) {
            state.SkipWithError("could not generate the recordings");
            return;
        }
        Database database;
        database.Connect(dir.path());
        RecordingSearch search(database.QU2, database.DataSource6);
        PlainTotals totals;
        RecordingCriteria all;
        all.byDate = false;
        all.byLength = false;
        search.Search(*BuildSearchStatement(all), totals);
        ScriptedDialogs dialogs;
        RecordingActions actions(database.QU2, dialogs, totals);
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        actions.DeleteListed();
        state.PauseTiming();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["rows_per_s"] = double(rows) / seconds;
        if (totals.count != QStringLiteral("0") || !QDir(wav).isEmpty()) {
            state.SkipWithError("rows or files left");
        }
        state.ResumeTiming();
    }
}

// The floor: SQLite alone deletes the rows of a database like the page's in one statement and
// one transaction, then the files are unlinked; in seconds.
double BareDeleteSeconds(const QString& folder) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + QStringLiteral("/vodrel.mdb")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    QElapsedTimer timer;
    timer.start();
    std::vector<QByteArray> files;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT 文件名 FROM TELEPHONE WHERE 保护标志<>'保护'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        files.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "BEGIN; DELETE FROM TELEPHONE WHERE 保护标志<>'保护'; COMMIT", nullptr,
                 nullptr, nullptr);
    for (const QByteArray& file : files) {
        unlink(file.constData());
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// How an accessibility client meets the grid.
enum Accessibility { kOff, kOn, kEveryCellRead };

// What a screen reader does when it reads a whole grid: every cell's interface is made, and
// Qt keeps each one until the cell goes.
void ReadEveryCell(QAbstractItemView* grid) {
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(grid)->tableInterface();
    const int rows = table->rowCount();
    const int columns = table->columnCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            benchmark::DoNotOptimize(table->cellAt(row, column));
        }
    }
}

// "清空列出记录" through the recordings page with its grid shown, over `rows` unprotected rows
// with their files, against the floor over a copy of the same rows; range(1) is Accessibility.
void ClearListedOnPage(benchmark::State& state) {
    const int rows = int(state.range(0));
    const auto accessibility = Accessibility(state.range(1));
    QAccessible::setActive(accessibility != kOff);
    for (auto _ : state) {
        QTemporaryDir dir;
        QTemporaryDir floorDir;
        const QString wav = dir.filePath(QStringLiteral("wav"));
        const QString floorWav = floorDir.filePath(QStringLiteral("wav"));
        QDir().mkpath(wav);
        QDir().mkpath(floorWav);
        if (!bench::FillCalls(dir.path(), rows, wav) ||
            !bench::FillCalls(floorDir.path(), rows, floorWav)) {
            state.SkipWithError("could not generate the recordings");
            return;
        }
        const double floor = BareDeleteSeconds(floorDir.path());
        if (!QDir(floorWav).isEmpty()) {
            state.SkipWithError("the floor left files");
            return;
        }
        Database database;
        database.Connect(dir.path());
        ScriptedDialogs dialogs;
        ManualLocalClock clock(QDateTime(QDate(2023, 1, 1), QTime(8, 0)));
        RecordingsPage page(database, dialogs, clock);
        page.resize(1000, 700);
        page.SetEditingAllowed(true);
        page.show();
        for (const char* box : {"bsSkinCheckRadioBox1", "bsSkinCheckRadioBox3"}) {
            page.findChild<QCheckBox*>(QLatin1String(box))->setChecked(false);
        }
        page.bsSkinSpeedButton1Click();
        QApplication::processEvents();
        if (page.Grid()->model()->rowCount() != rows) {
            state.SkipWithError("the listing is not complete");
            return;
        }
        if (accessibility == kEveryCellRead) {
            ReadEveryCell(page.Grid());
        }
        // A timer as often as the window lets it run: the longest wait between two of its
        // turns is the longest the window stood still.
        QElapsedTimer timer;
        qint64 lastTurn = 0;
        qint64 longestWait = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = timer.nsecsElapsed();
            longestWait = std::max(longestWait, now - lastTurn);
            lastTurn = now;
        });
        turns.start();
        timer.start();
        page.bsSkinSpeedButton7Click();
        QApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        turns.stop();
        longestWait = std::max(longestWait, timer.nsecsElapsed() - lastTurn);
        state.SetIterationTime(seconds);
        state.counters["rows_per_s"] = double(rows) / seconds;
        state.counters["floor_s"] = floor;
        state.counters["ratio"] = seconds / floor;
        state.counters["stall_s"] = double(longestWait) / 1e9;
        if (database.QU2.RecordCount() != 0 || page.Grid()->model()->rowCount() != 0 ||
            !QDir(wav).isEmpty()) {
            state.SkipWithError("rows or files left");
        }
    }
    QAccessible::setActive(false);
}

}  // namespace

BENCHMARK_CAPTURE(Listing, start_up_criteria, Shape::StartUp)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(Listing, number_search, Shape::Number)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(Listing, name_search, Shape::Name)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(Listing, length_only, Shape::LengthOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(Listing, no_criterion, Shape::NoCriterion)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(Listing, protected_listing, Shape::Protected)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(ClearListed)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

BENCHMARK(ClearListedOnPage)
    ->ArgNames({"rows", "accessible"})
    ->Args({10'000, kOff})
    ->Args({100'000, kOff})
    ->Args({10'000, kOn})
    ->Args({100'000, kOn})
    ->Args({10'000, kEveryCellRead})
    ->Args({100'000, kEveryCellRead})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

int main(int argc, char** argv) {
    // The page's grid is shown on an offscreen screen unless a platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return vodrel::bench::RunBenchmarks(
        argc, argv, [](const QString& folder) { return Generate(folder, &g_lastDay); },
        [](const QString& folder) { g_folder = folder; },
        [](int& count, char** args) -> std::unique_ptr<QCoreApplication> {
            return std::make_unique<QApplication>(count, args);
        });
}
