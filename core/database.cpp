#include "core/database.h"

#include "core/schema.h"
#include "core/settings.h"

namespace vodrel {

Database::Database() {
    // The tables that start-up opens: a file without them is refused before anything in it
    // changes.
    AC1.SetRequiredTables({schema::kTelephoneLower, schema::kTodayCid, schema::kTodayCount});
    for (db::DataSet* set : {&QU, &QU1, &QU2, &QU3, &QU4, &ADODataSet3, &ADOTable1, &ADOTable4,
                             &ADOTable5, &ADOTable6, &ADOTable7}) {
        set->SetConnection(&AC1);
    }
    const auto quPostError = [this](db::DataSet& failed, const EDatabaseError& error) {
        QUPostError(failed, error);
    };
    const auto tablePostError = [this](db::DataSet& failed, const EDatabaseError& error) {
        ADOTable1PostError(failed, error);
    };
    for (db::DataSet* set : {&QU, &QU2, &QU3, &QU4, &ADODataSet3}) {
        set->OnPostError = quPostError;
    }
    for (db::DataSet* set : {&ADOTable1, &ADOTable4, &ADOTable5, &ADOTable6, &ADOTable7}) {
        set->OnPostError = tablePostError;
    }
    // ADOTable1 and ADOTable4 get their table names when they are first opened.
    ADOTable5.SetTableName(schema::kGuest);
    ADOTable6.SetTableName(schema::kTodayCid);
    ADOTable7.SetTableName(schema::kTodayCount);
}

void Database::Connect(const QString& dataDir) {
    AC1.Close();
    AC1.Open(DatabasePath(dataDir));
}

void Database::QUPostError(db::DataSet& /*failed*/, const EDatabaseError& /*error*/) {
    QU.Cancel();
    Abort();
}

void Database::ADOTable1PostError(db::DataSet& /*failed*/, const EDatabaseError& /*error*/) {
    ADOTable1.Cancel();
    Abort();
}

}  // namespace vodrel
