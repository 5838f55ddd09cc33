#pragma once
// A copy of the template database in a temporary folder with the tables the line engine
// writes open, plus plain SQL helpers that read what was stored without going through the
// datasets, and the rig that runs the engine on it.

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <memory>

#include "core/database.h"
#include "doubles/countingpopup.h"
#include "doubles/manualclocks.h"
#include "doubles/outsidesql.h"
#include "doubles/scriptedbox.h"
#include "doubles/templatedb.h"
#include "line/callerid.h"
#include "line/callrows.h"
#include "line/daycounters.h"
#include "line/lineengine.h"
#include "line/rowwriter.h"

namespace vodrel::test {

struct LineDbFixture {
    DbFixture copy;
    Database db;
    QString error;

    QString Folder() const { return copy.Folder(); }

    // Copies the database and opens ADOTable1, ADOTable6 and ADOTable7 as the start-up does.
    bool Make() {
        if (!copy.Make()) {
            error = copy.Error();
            return false;
        }
        try {
            db.Connect(copy.Folder());
            Exec(QStringLiteral("DELETE FROM todaycount"));
            Exec(QStringLiteral("DELETE FROM todaycid"));
            Exec(QStringLiteral("DELETE FROM TELEPHONE"));
            Exec(QStringLiteral("DELETE FROM guest"));
            OpenTables();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }

    // Connects again and opens the tables afresh, as a new start would: the datasets see the
    // tables' columns as they are now.
    void Reconnect() {
        db.Connect(copy.Folder());
        OpenTables();
    }

    void OpenTables() {
        {
            db.ADOTable1.Close();
            db.ADOTable1.SetTableName(QStringLiteral("telephone"));
            db.ADOTable1.Open();
            db.ADOTable6.Close();
            db.ADOTable6.SetTableName(QStringLiteral("todaycid"));
            db.ADOTable6.Open();
            db.ADOTable6.Last();
            db.ADOTable7.Close();
            db.ADOTable7.SetTableName(QStringLiteral("todaycount"));
            db.ADOTable7.Open();
        }
    }

    // Runs a statement straight on the connection; returns the error text, empty on success.
    QString Exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q(vodrel::testing::OutsideSql(db.AC1));
        if (!q.prepare(sql))
            return q.lastError().text();
        for (const QVariant& p : params)
            q.addBindValue(p);
        return q.exec() ? QString() : q.lastError().text();
    }

    // Every row of a table in the order of appending.
    QList<QSqlRecord> Rows(const QString& table) {
        QList<QSqlRecord> rows;
        QSqlQuery q(vodrel::testing::OutsideSql(db.AC1));
        if (q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
            while (q.next())
                rows << q.record();
        return rows;
    }

    // The four counters of the last todaycount row; empty when there is none.
    QList<int> Counters() {
        const QList<QSqlRecord> rows = Rows(QStringLiteral("todaycount"));
        if (rows.isEmpty())
            return {};
        const QSqlRecord& r = rows.last();
        return {r.value(QStringLiteral("本日共来电")).toInt(),
                r.value(QStringLiteral("来电未接")).toInt(),
                r.value(QStringLiteral("共拨打电话")).toInt(),
                r.value(QStringLiteral("本日录音")).toInt()};
    }

    // From now on the database refuses every `event` ("INSERT", "UPDATE") on `table`.
    QString Refuse(const QString& table, const QString& event) {
        return Exec(RefuseTriggerSql(table, event));
    }
    // And accepts them again.
    QString Allow(const QString& table, const QString& event) {
        return Exec(DropRefuseTriggerSql(table, event));
    }

    QString AddContact(const QString& phone, const QString& name, const QString& company = {},
                       const QString& note = {}) {
        return Exec(QStringLiteral("INSERT INTO guest (电话, 姓名, 单位, 地址, 邮编, 邮件, 网址, "
                                   "建档时间, 备注) VALUES (?, ?, ?, '', '', '', '', '', ?)"),
                    {phone, name, company, note});
    }
};

// The line engine with a scripted box, clocks that stand still and a fresh database. A test
// starts with MAKE_RIG(rig).
struct EngineRig {
    LineDbFixture fx;
    ScriptedBox driver;
    LineTables lines;
    SettingsMirror settings;
    EventList events;
    ManualLocalClock local;  // 2007-03-21 09:05:03
    ManualProcessClock clock;
    TimeTexts times{local};
    QString dataDir;
    CountingPopup popup;
    std::unique_ptr<DayCounters> counters;
    std::unique_ptr<RowWriter> writer;  // the engine's, also for the pieces used alone
    std::unique_ptr<LineEngine> engine;

    bool Make() {
        if (!fx.Make())
            return false;
        dataDir = fx.Folder();
        QDir(dataDir).mkpath(QStringLiteral("wav3"));
        settings.minvoc = QStringLiteral("0");
        settings.maxvoc = QStringLiteral("2400");
        settings.disconnect = QStringLiteral("0");
        settings.cidalarm = QStringLiteral("1");
        clock.Set(100000);
        driver.SetLineCount(1);
        counters = std::make_unique<DayCounters>(fx.db.ADOTable7, times);
        try {
            counters->CheckDayRow();
        } catch (const std::exception& e) {
            fx.error = QString::fromUtf8(e.what());
            return false;
        }
        writer = std::make_unique<RowWriter>(Context(), *counters);
        engine = std::make_unique<LineEngine>(Context(), *writer);
        return true;
    }

    LineContext Context() {
        return LineContext{driver, lines, fx.db, settings, events, times, clock, dataDir, &popup};
    }

    void Tick() { engine->Timer1Timer(); }

    // Event lines written since `from`.
    QStringList EventsFrom(int from) const { return events.Lines().mid(from); }

    QString WavPath(int line, const QString& suffix = {}) const {
        return dataDir + QStringLiteral("/wav3/070321090503") + QString::number(line) + suffix +
               QStringLiteral(".wav");
    }
};

}  // namespace vodrel::test

#define MAKE_RIG(rig)            \
    vodrel::test::EngineRig rig; \
    QVERIFY2(rig.Make(), qPrintable(rig.fx.error))
