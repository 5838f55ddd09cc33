// The recordings page's listings over 1,000,000 call rows, each with its count, its total and
// the first 1000 rows read, beside SQLite's own "SELECT sum(录音长度) FROM TELEPHONE WHERE" the
// same condition in the same run (counters sqlite_ms and ratio); and "清空列出记录" over
// listings of 10,000 and 100,000 unprotected rows with their files (counter rows_per_s).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "doubles/scripteddialogs.h"
#include "core/database.h"
#include "platform/dialogs.h"
#include "records/recordingactions.h"
#include "records/recordingsearch.h"
#include "tools/schema.h"

namespace {

using namespace vodrel;

constexpr int kCalls = 1'000'000;
constexpr int kRowsRead = 1000;
QString g_folder;

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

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

class PlainTotals : public ListingTotals {
public:
    QString CountText() const override { return count; }
    void SetCountText(const QString& text) override { count = text; }
    QString TotalText() const override { return total; }
    void SetTotalText(const QString& text) override { total = text; }
    QString count;
    QString total;
};

// `calls` rows, one every 20 to 40 s from 2023-01-01 08:00, in the order they were written:
// caller or dialled numbers, a name out of 5000 (a third of the rows have none), one row in
// 50 protected. With `filesIn` set every row is an unprotected recording with a file there.
bool Fill(const QString& folder, int calls, const QString& filesIn, QDate* lastDay) {
    QString error;
    if (!CreateDatabase(folder, QString(), &error)) {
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
    sqlite3_prepare_v2(db,
                       "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, "
                       "方向, 文件名, 备注, 保护标志) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)",
                       -1, &insert, nullptr);
    const QByteArray directions[] = {"来电接听", "来电未接", "拨出"};
    QDateTime moment(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC);
    quint32 seed = 12345;
    const auto random = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    bool ok = true;
    for (int i = 0; i < calls && ok; ++i) {
        moment = moment.addSecs(20 + random(21));
        const QByteArray stamp = StampText(moment);
        const int line = int(random(4));
        const QByteArray& direction = filesIn.isEmpty() ? directions[random(3)] : directions[0];
        const bool missed = direction == directions[1];
        const QByteArray number = QByteArray::number(13800000000LL + random(100000000));
        QByteArray file;
        if (!filesIn.isEmpty()) {
            file = (filesIn + QStringLiteral("/%1.wav").arg(i)).toUtf8();
            QFile f(QString::fromUtf8(file));
            ok = f.open(QIODevice::WriteOnly) && f.write("RIFF") == 4;
        } else if (!missed) {
            file = QStringLiteral("/srv/vodrel/wav%1/%2%3.wav")
                       .arg(moment.date().month())
                       .arg(moment.toString(QStringLiteral("yyMMddhhmmss")))
                       .arg(line)
                       .toUtf8();
        }
        const QByteArray name =
            random(3) == 0 ? QByteArray() : "客户" + QByteArray::number(random(5000));
        sqlite3_bind_text(insert, 1, stamp.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, missed ? 0 : int(random(600)));
        sqlite3_bind_text(insert, 3, direction == directions[2] ? "" : number.constData(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, direction == directions[2] ? number.constData() : "", -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, line + 1);
        sqlite3_bind_text(insert, 7, direction.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        const bool isProtected = filesIn.isEmpty() && random(50) == 0;
        sqlite3_bind_text(insert, 9, isProtected ? "保护" : "", -1, SQLITE_STATIC);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    if (lastDay != nullptr) {
        *lastDay = moment.date();
    }
    return ok;
}

// Made in a child process, so that the hashing and the bulk insert do not count in this
// process's peak memory; the last day comes back through a pipe.
bool Generate(const QString& folder, QDate* lastDay) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        QDate day;
        const bool ok = Fill(folder, kCalls, QString(), &day);
        const qint64 julian = day.toJulianDay();
        (void)!write(fds[1], &julian, sizeof julian);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    qint64 julian = 0;
    const bool got = read(fds[0], &julian, sizeof julian) == sizeof julian;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *lastDay = QDate::fromJulianDay(julian);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// "清空列出记录" over `rows` unprotected recordings with their files; only the deletion is timed.
void ClearListed(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("wav"));
        QDir().mkpath(wav);
        if (!Fill(dir.path(), rows, wav, nullptr)) {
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

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid() || !Generate(folder.path(), &g_lastDay)) {
        std::fprintf(stderr, "could not generate the call database\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    g_folder = folder.path();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
