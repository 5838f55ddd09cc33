#pragma once
// What the tests of the data-aware controls and of the windows share: a copy of the template
// database in a temporary folder with the program's components connected to it, rows added through
// its datasets, and the navigator's buttons in their order.

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <initializer_list>
#include <utility>

#include "doubles/outsidesql.h"
#include "core/database.h"
#include "doubles/templatedb.h"
#include "platform/gui/dbcontrols.h"

namespace vodrel::testing {

// Left to right, as the navigator shows them.
inline constexpr NavButton kAllButtons[] = {nbFirst,  nbPrior, nbNext, nbLast,   nbInsert,
                                            nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};

// `ok` is false (and the reason warned) when the database could not be copied; a test checks
// it before anything else.
struct DatabaseFixture {
    test::DbFixture copy;
    Database db;
    bool ok = false;

    DatabaseFixture() {
        if (!copy.Make()) {
            qWarning("%s", qPrintable(copy.Error()));
            return;
        }
        db.Connect(copy.Folder());
        ok = true;
    }

    // Appends one row to the open `table` and posts it.
    static void AddRow(db::DataSet& table,
                       std::initializer_list<std::pair<QString, QVariant>> values) {
        table.Append();
        for (const auto& [field, value] : values)
            table.SetValue(field, value);
        table.Post();
    }

    // The whole number `sql` with `params` selects, read past every dataset; -1 on an error.
    int Count(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q(vodrel::testing::OutsideSql(db.AC1));
        q.prepare(sql);
        for (const auto& p : params)
            q.addBindValue(p);
        if (!q.exec() || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // A failed post of `set` goes to the query datasets' handler (it raises the silent abort)
    // when `handled`; with no handler, Post raises the database's error.
    void HandlePostErrors(db::DataSet& set, bool handled) {
        if (handled) {
            set.OnPostError = [this](db::DataSet& failed, const EDatabaseError& e) {
                db.QUPostError(failed, e);
            };
        } else {
            set.OnPostError = nullptr;
        }
    }

    // From now on the database refuses every `event` ("INSERT", "UPDATE") on the contacts.
    bool RefuseOnGuest(const char* event) {
        QSqlQuery q(vodrel::testing::OutsideSql(db.AC1));
        if (q.exec(test::RefuseTriggerSql(QStringLiteral("guest"), QLatin1String(event))))
            return true;
        qWarning("%s", qPrintable(q.lastError().text()));
        return false;
    }
};

}  // namespace vodrel::testing
