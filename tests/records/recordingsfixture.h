#pragma once
// A database with a few call rows for the recordings page's tests, the count and total texts
// as plain texts, and wave files to delete.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/database.h"
#include "doubles/dbfixture.h"
#include "records/recordingsearch.h"

namespace vodrel::testing {

struct PlainTotals : ListingTotals {
    QString count;
    QString total;
    QString CountText() const override { return count; }
    void SetCountText(const QString& text) override { count = text; }
    QString TotalText() const override { return total; }
    void SetTotalText(const QString& text) override { total = text; }
};

// One call row as the line engine writes it.
struct Call {
    Call() = default;
    Call(QString t, int l = 10, QString c = {}, QString d = {}, QString n = {}, QString f = {},
         QString p = {})
        : time(std::move(t)),
          length(l),
          caller(std::move(c)),
          dialled(std::move(d)),
          name(std::move(n)),
          file(std::move(f)),
          flag(std::move(p)) {}
    QString time;
    int length = 10;
    QString caller;
    QString dialled;
    QString name;
    QString file;
    QString flag;
};

struct RecordingsFixture {
    DbFixture files;
    Database db;
    bool ok = false;

    RecordingsFixture() {
        ok = files.Make();
        if (ok) {
            db.Connect(files.Folder());
        }
    }

    bool Add(const Call& c) {
        return Exec(
            db.AC1,
            QStringLiteral("INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, "
                           "线路, 方向, 文件名, 备注, 保护标志) "
                           "VALUES (?, ?, ?, ?, ?, 1, ?, ?, '', ?)"),
            {c.time, c.length, c.caller, c.dialled, c.name,
             c.file.isEmpty() ? QStringLiteral("来电未接") : QStringLiteral("来电接听"), c.file,
             c.flag});
    }

    // A wave file in the database's folder, made now.
    QString WaveFile(const QString& name) {
        const QString path = files.Folder() + QLatin1Char('/') + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("RIFF");
        }
        return path;
    }

    int Rows(const QString& where = QStringLiteral("1=1")) {
        return Scalar(db.AC1, QStringLiteral("SELECT count(*) FROM TELEPHONE WHERE ") + where)
            .toInt();
    }

    // Lists every row in the order of appending (the protected listing's statement shape).
    void ListAll(PlainTotals& totals) {
        RecordingSearch search(db.QU2, db.DataSource6);
        RecordingCriteria none;
        none.byDate = false;
        none.byLength = false;
        SearchStatement all = *BuildSearchStatement(none);
        all.orderBy = QStringLiteral(" order by 时间 ");
        search.Search(all, totals);
    }
};

}  // namespace vodrel::testing
