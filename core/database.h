#pragma once
// The database of the main window: the connection AC1, its datasets and data sources, and
// the two post-error handlers. Component names are those of the main window's design.

#include "platform/dataset.h"

namespace vodrel {

class Database {
public:
    Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Connects AC1 to DataDir + "/vodrel.mdb" (disconnecting first). Raises EDatabaseError
    // naming the file when it cannot be opened, lacks a table that start-up opens
    // (TELEPHONE, todaycid, todaycount) or cannot be written; such a file is left unchanged.
    void Connect(const QString& dataDir);

    // Post-error handlers: each cancels its own fixed dataset, whatever dataset failed, then
    // raises the silent abort.
    void QUPostError(db::DataSet& failed, const EDatabaseError& error);
    void ADOTable1PostError(db::DataSet& failed, const EDatabaseError& error);

    db::Connection AC1;

    db::DataSet QU{"QU"};                    // storage maintenance
    db::DataSet QU1{"QU1"};                  // caller lookup
    db::DataSet QU2{"QU2"};                  // recordings page
    db::DataSet QU3{"QU3"};                  // phone book
    db::DataSet QU4{"QU4"};                  // a contact's calls
    db::DataSet ADODataSet3{"ADODataSet3"};  // the pop-up's contact
    db::DataSet ADOTable1{"ADOTable1"};      // call log writer ("telephone")
    db::DataSet ADOTable4{"ADOTable4"};      // users ("username")
    db::DataSet ADOTable5{"ADOTable5"};      // contact append ("guest")
    db::DataSet ADOTable6{"ADOTable6"};      // caller events ("todaycid")
    db::DataSet ADOTable7{"ADOTable7"};      // day counters ("todaycount")

    db::DataSource DataSource5{"DataSource5", &ADOTable4};
    db::DataSource DataSource6{"DataSource6", &QU2};
    db::DataSource DataSource7{"DataSource7", &QU3};
    db::DataSource DataSource8{"DataSource8", &QU4};
    db::DataSource DataSource9{"DataSource9", &ADOTable6};
    db::DataSource DataSource10{"DataSource10", &ADOTable7};
    db::DataSource DataSource11{"DataSource11", &ADODataSet3};
};

}  // namespace vodrel
