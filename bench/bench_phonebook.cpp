// The phone book over 100,000 contacts (several numbers each) and 1,000,000 call rows: the
// contacts search with no criterion, by number and by name, a contact's calls for a common
// surname, and the line engine's caller lookup. Each listing is timed with its first 1000
// rows read, beside SQLite running the same statement bare in the same run; the counter
// "ratio" is the listing's time over the bare statement's.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "benchdata.h"
#include "core/database.h"
#include "line/callerid.h"
#include "platform/collation.h"
#include "records/phonebook.h"

namespace {

constexpr int kContacts = 100'000;
constexpr int kCalls = 1'000'000;
constexpr int kRowsRead = 1000;
QString g_folder;

// Names from common surnames (王 the most common) and given names, in pinyin-unordered mix.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
// A name is one surname and two given parts; since 秀英 has two characters, a name is three to five
// characters long.
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",   "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平"};

bool Fill(const QString& folder) {
    sqlite3* db = vodrel::bench::BeginNewDatabase(folder);
    if (db == nullptr) {
        return false;
    }
    // A fixed seed, so every generation yields the same contacts and calls.
    quint32 seed = 4242;
    const auto random = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because the low bits of such a generator repeat in short
        // cycles.
        return (seed >> 8) % below;
    };
    const auto name = [&]() {
        // One name in six is a 王; the rest spread over the other surnames.
        const char* surname = random(6) == 0 ? kSurnames[0] : kSurnames[1 + random(19)];
        return QByteArray(surname) + kGiven[random(20)] + kGiven[random(20)];
    };
    sqlite3_stmt* contact = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO guest (电话, 姓名, 单位, 建档时间, 备注) VALUES (?, ?, '', ?, '')", -1,
        &contact, nullptr);
    bool ok = true;
    for (int i = 0; i < kContacts && ok; ++i) {
        QByteArray phones;
        // One to three numbers, joined by commas, for example "13012345678,13898765432".
        const int numbers = 1 + int(random(3));
        for (int n = 0; n < numbers; ++n) {
            if (n > 0)
                phones += ',';
            // 13000000000 plus a value below 900000000 gives 11-digit numbers from 13000000000 to
            // 13899999999.
            phones += QByteArray::number(13000000000LL + random(900000000));
        }
        // With draws 3, 4 and 7 this gives "2" "3" "-0" "5" "-1" "7", so "23-05-17".
        const QByteArray created = QByteArray("2") + QByteArray::number(random(5)) + "-0" +
                                   QByteArray::number(1 + random(9)) + "-1" +
                                   QByteArray::number(random(10));
        sqlite3_bind_text(contact, 1, phones.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 2, name().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 3, created.constData(), -1, SQLITE_TRANSIENT);
        // The first failed insert stops both loops. The reset lets the same statement take the
        // next row's bindings.
        ok = sqlite3_step(contact) == SQLITE_DONE;
        sqlite3_reset(contact);
    }
    sqlite3_finalize(contact);
    sqlite3_stmt* call = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, "
                       "方向, 文件名, 备注, 保护标志) VALUES (?, ?, ?, '', ?, 1, '来电接听', '', "
                       "'', '')",
                       -1, &call, nullptr);
    for (int i = 0; i < kCalls && ok; ++i) {
        // 3000 calls a day, 28 s apart, so the day ends at 83972 s, before midnight. For example,
        // i = 3001 gives day 1 and second 28, so the stamp is "23-01-02  0: 0:28" because %2d pads
        // with spaces. Months here have 28 days.
        const int day = i / 3000;
        const int second = (i % 3000) * 28;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "23-%02d-%02d %2d:%2d:%2d", day / 28 % 12 + 1,
                      day % 28 + 1, second / 3600, second / 60 % 60, second % 60);
        const QByteArray number = QByteArray::number(13000000000LL + random(900000000));
        // One call in three has a contact's name. The rest have an empty 姓名.
        const QByteArray who = random(3) == 0 ? name() : QByteArray();
        sqlite3_bind_text(call, 1, stamp, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(call, 2, int(random(600)));
        sqlite3_bind_text(call, 3, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(call, 4, who.constData(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(call) == SQLITE_DONE;
        sqlite3_reset(call);
    }
    sqlite3_finalize(call);
    return vodrel::bench::FinishNewDatabase(db, ok);
}

bool Generate(const QString& folder) {
    return vodrel::bench::RunInChild([&folder](qint64*) { return Fill(folder); });
}

// Seconds SQLite needs to run `sql` bare (every row stepped), on its own connection.
double BareSeconds(const vodrel::Statement& statement) {
    // A fresh connection for each call. Opening it and preparing the statement fall outside the
    // timed span.
    sqlite3* db = nullptr;
    const QByteArray path = (g_folder + QStringLiteral("/vodrel.mdb")).toUtf8();
    sqlite3_open(path.constData(), &db);
    // Without the collations, a statement that names one of them would fail to prepare on this
    // connection.
    vodrel::RegisterCollations(db);
    // The same rows the dataset's keyset reads: their keys, in the statement's order.
    QString sql = statement.sql;
    sql.replace(QStringLiteral("SELECT * FROM"), QStringLiteral("SELECT rowid FROM"));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // Every parameter is bound as text, at 1-based positions in their order.
    for (int i = 0; i < statement.params.size(); ++i) {
        const QByteArray value = statement.params[i].toString().toUtf8();
        sqlite3_bind_text(st, i + 1, value.constData(), -1, SQLITE_TRANSIENT);
    }
    qint64 rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++rows;
    benchmark::DoNotOptimize(rows);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return seconds;
}

// Every field of up to the first 1000 rows is read. The summed lengths keep the reads from being
// optimised away.
void ReadFirstRows(vodrel::db::DataSet& set) {
    qsizetype characters = 0;
    const QStringList fields = set.FieldNames();
    set.First();
    for (int i = 0; i < kRowsRead && !set.Eof(); ++i, set.Next())
        for (const QString& field : fields)
            characters += set.AsString(field).size();
    benchmark::DoNotOptimize(characters);
}

// `run` lists into the dataset it returns; `bare` is the statement SQLite runs alone.
template <typename Run>
void Listing(benchmark::State& state, const vodrel::Statement& bare, Run run) {
    vodrel::Database db;
    db.Connect(g_folder);
    double listed = 0;
    int count = 0;
    for (auto _ : state) {
        // The timed span covers the listing itself, RecordCount and the reading of the rows.
        const auto start = std::chrono::steady_clock::now();
        vodrel::db::DataSet& set = run(db);
        count = set.RecordCount();
        ReadFirstRows(set);
        listed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double bareTotal = 0;
    // The bare statement runs five times after the loop, and their mean is the ratio's divisor.
    // For example, a 12 ms mean listing over a 4 ms bare mean gives a ratio of 3.
    const int bareRuns = 5;
    for (int i = 0; i < bareRuns; ++i)
        bareTotal += BareSeconds(bare);
    const double listedMean = listed / double(state.iterations());
    const double bareMean = bareTotal / bareRuns;
    state.counters["rows"] = count;
    state.counters["bare_ms"] = bareMean * 1000;
    state.counters["ratio"] = listedMean / bareMean;
    state.counters["peak_rss_MB"] = vodrel::bench::PeakRssMb();
}

vodrel::PhoneBookCriteria NumberCriteria() {
    vodrel::PhoneBookCriteria c;
    c.byNumber = true;
    c.number = QStringLiteral("8801");
    return c;
}

vodrel::PhoneBookCriteria NameCriteria() {
    vodrel::PhoneBookCriteria c;
    c.byName = true;
    // 王 is drawn for about one contact in six, so this name search matches the most rows.
    c.name = QStringLiteral("王");
    return c;
}

void Search(benchmark::State& state, vodrel::PhoneBookCriteria criteria) {
    Listing(
        state, vodrel::PhoneBookStatement(criteria), [&](vodrel::Database & db) -> auto& {
            vodrel::SearchPhoneBook(db, criteria);
            return db.QU3;
        });
}

void ContactCalls(benchmark::State& state) {
    const vodrel::Statement bare = vodrel::ContactCallsStatement(QStringLiteral("王"));
    Listing(
        state, bare, [](vodrel::Database & db) -> auto& {
            vodrel::SearchPhoneBook(db, NameCriteria());  // stands on a 王
            // The calls are listed into QU4 for the contact the search stands on. The bare side
            // runs the same statement built for 王.
            vodrel::ListContactCalls(db);
            return db.QU4;
        });
}

// The caller lookup of an incoming call, as the line engine's QU1 runs it inside a tick.
void CallerLookup(benchmark::State& state) {
    vodrel::Database db;
    db.Connect(g_folder);
    vodrel::db::DataSet& lookup = db.QU1;
    quint32 seed = 99;
    for (auto _ : state) {
        // The same generator with another seed draws numbers from the same range the fill used. A
        // lookup finds a contact only when one of the drawn numbers comes up.
        seed = seed * 1103515245u + 12345u;
        const QString number = QString::number(13000000000LL + (seed >> 8) % 900000000);
        vodrel::LookUpContacts(lookup, number);
        // The name is read only when the lookup found a row.
        if (lookup.RecordCount() > 0)
            benchmark::DoNotOptimize(lookup.AsString(QStringLiteral("姓名")));
    }
    state.counters["peak_rss_MB"] = vodrel::bench::PeakRssMb();
}

}  // namespace

// Default criteria: no box is set, so the search lists every contact.
BENCHMARK_CAPTURE(Search, no_criterion, vodrel::PhoneBookCriteria{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, number_8801, NumberCriteria())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Search, name_wang, NameCriteria())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ContactCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CallerLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The first callback builds the database in a folder; the second keeps that folder for the
    // benchmarks, which open vodrel.mdb inside it.
    return vodrel::bench::RunBenchmarks(
        argc, argv, [](const QString& folder) { return Generate(folder); },
        [](const QString& folder) { g_folder = folder; });
}
