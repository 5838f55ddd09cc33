#pragma once
// What the benchmarks share: generating a database of call rows in a child process (so that
// the bulk insert does not count in the benchmark's peak memory), the process's peak memory,
// and running a statement through bare SQLite.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/schema.h"

namespace vodrel::bench {

// The peak resident memory of this process so far, in MB.
inline double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// StampText: YY-MM-DD hh:mm:ss, date parts padded with zeros, time parts with blanks.
inline QByteArray StampText(const QDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %2d:%2d:%2d", t.date().year() - 2000,
                  t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                  t.time().second());
    return QByteArray(text);
}

// Runs `sql` to its end; prints what SQLite reports when it fails.
inline bool Exec(sqlite3* db, const QByteArray& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.constData(), message ? message : "");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A new database in `folder`, opened with a transaction begun for filling it; null on failure.
inline sqlite3* BeginNewDatabase(const QString& folder) {
    QString error;
    if (!CreateDatabase(folder, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/vodrel.mdb")).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK || !Exec(db, "BEGIN")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Commits what filling wrote when it went well, and closes the database.
inline bool FinishNewDatabase(sqlite3* db, bool ok) {
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// Runs `work` in a child process; true when it succeeded. What it writes into its argument
// comes back to `result`.
inline bool RunInChild(const std::function<bool(qint64*)>& work, qint64* result = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        qint64 value = 0;
        const bool ok = work(&value);
        (void)!write(fds[1], &value, sizeof value);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    qint64 value = 0;
    const bool got = read(fds[0], &value, sizeof value) == sizeof value;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (result != nullptr) {
        *result = value;
    }
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `calls` rows of TELEPHONE, one every 20 to 40 s from 2023-01-01 08:00, in the order they were
// written: caller or dialled numbers, a name out of 5000 (a third of the rows have none), one
// row in 50 protected. With `filesIn` set every row is an unprotected recording with a small
// file there. `lastDay`, when given, receives the day of the last call.
inline bool FillCalls(const QString& folder, int calls, const QString& filesIn = QString(),
                      QDate* lastDay = nullptr) {
    sqlite3* db = BeginNewDatabase(folder);
    if (db == nullptr) {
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
    if (lastDay != nullptr) {
        *lastDay = moment.date();
    }
    return FinishNewDatabase(db, ok);
}

// A benchmark program's main: `generate` fills a fresh temporary folder (false: the program
// ends with an error), `ready` is told the folder once the application exists, then the
// benchmarks named on the command line run. `makeApp` makes the application (one with
// widgets, say); without it a core application serves.
inline int RunBenchmarks(
    int argc, char** argv, const std::function<bool(const QString&)>& generate,
    const std::function<void(const QString&)>& ready,
    const std::function<std::unique_ptr<QCoreApplication>(int&, char**)>& makeApp = {}) {
    QTemporaryDir folder;
    if (!folder.isValid() || !generate(folder.path())) {
        std::fprintf(stderr, "could not generate the benchmark database\n");
        return 1;
    }
    const std::unique_ptr<QCoreApplication> app =
        makeApp ? makeApp(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    ready(folder.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vodrel::bench
