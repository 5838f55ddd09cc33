// The main window's database components: connecting AC1 to DataDir's file, the wiring of the
// datasets, and the two post-error handlers with their silent abort.

#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTest>

#include "core/database.h"
#include "doubles/dbfixture.h"
#include "doubles/otheruser.h"

using namespace vodrel;
using namespace vodrel::db;
using vodrel::testing::DbFixture;
using vodrel::testing::Exec;
using vodrel::testing::Scalar;

namespace {

// Refuses every insert and update of `table`.
bool Refuse(const Connection& c, const QString& table) {
    // The two triggers come from RefuseTriggerSql, and the && stops at the first failure, so no
    // UPDATE trigger is made when the INSERT one fails; true only when both exist.
    return Exec(c, vodrel::test::RefuseTriggerSql(table, "INSERT")) &&
           Exec(c, vodrel::test::RefuseTriggerSql(table, "UPDATE"));
}

// Runs `sql` on the file at `path` through a connection of its own, as another program would.
bool OnFile(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // READWRITE|CREATE makes a new, empty file when `path` is missing, which the "no tables" case
    // relies on after removing the database.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    }
    // Close runs on every path: sqlite3_open_v2 can hand back a handle even when it fails, and
    // closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// What connecting a Database to `folder` raises; empty when it connected, tried as the user
// nobody, a user of the office who may not write the file.
QString ConnectRefusal(const QString& folder) {
    // Each attempt builds a fresh Database, so no connection of the test's own db_ is involved;
    // only vodrel's Exception is turned into its message, anything else propagates.
    const auto attempt = [&folder]() -> QString {
        Database db;
        try {
            db.Connect(folder);
            return QString();
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    // The message crosses from the other user's run as UTF-8 bytes; with no answer at all the
    // placeholder is returned, which is neither empty nor a refusal, so both kinds of check made
    // by callers fail.
    const std::optional<QByteArray> answer =
        test::AsNobody([&attempt] { return attempt().toUtf8(); });
    return answer ? QString::fromUtf8(*answer) : QStringLiteral("<no attempt>");
}

// Everything in `folder` with its bytes.
QMap<QString, QByteArray> Contents(const QString& folder) {
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    // Hidden and system entries are listed so SQLite side files such as -wal, -shm or -journal
    // show up in the comparison.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        // An entry that cannot be read still counts under its name, with "?" as its bytes, rather
        // than being dropped.
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return contents;
}

// Read, write and search for owner, group and others, so anyone may make files in the folder.
constexpr auto kOpenFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
constexpr auto kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr auto kWritableFile =
    kReadOnlyFile | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

}  // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before every test function, so each one starts from a freshly made fixture
    // and a new Database, whatever permissions or journal mode the last test left.
    void init();

    void connectsToTheDataDirFile_data();
    void connectsToTheDataDirFile();
    void missingDatabaseNamesTheFile();
    void readOnlyDatabaseIsRefused_data();
    void readOnlyDatabaseIsRefused();
    void refusedFileIsLeftUnchanged_data();
    void refusedFileIsLeftUnchanged();
    void fileLockedByAnotherProgramOpens_data();
    void fileLockedByAnotherProgramOpens();
    void folderThatCannotBeWrittenIsRefused_data();
    void folderThatCannotBeWrittenIsRefused();
    void datasetsAreWired();
    void failedCallRowLeavesNoTrace();
    void failedCounterPostKeepsPendingValues();
    void queryPostErrorCancelsQU_data();
    void queryPostErrorCancelsQU();
    void lookupWithoutHandlerRaises();

private:
    DbFixture fixture_;
    std::unique_ptr<Database> db_;
};

void TestAppDatabase::init() {
    QVERIFY(fixture_.Make());
    db_ = std::make_unique<Database>();
}

void TestAppDatabase::connectsToTheDataDirFile_data() {
    QTest::addColumn<bool>("trailingSeparator");
    QTest::newRow("program folder, ending in a separator") << true;
    QTest::newRow("crmdatabase without a final separator") << false;
}

void TestAppDatabase::connectsToTheDataDirFile() {
    QFETCH(bool, trailingSeparator);
    // Both rows must reach the same file, so Connect must work with and without a separator at the
    // end of the folder.
    const QString dataDir = fixture_.Folder() + (trailingSeparator ? "/" : "");
    db_->Connect(dataDir);
    QVERIFY(db_->AC1.Connected());
    // Canonical paths are compared because the two strings may differ by a doubled slash or a
    // symlink while naming the same file.
    QCOMPARE(QFileInfo(db_->AC1.FileName()).canonicalFilePath(),
             QFileInfo(fixture_.Path()).canonicalFilePath());
    // Connecting again disconnects first and closes what was open.
    db_->ADOTable6.Open();
    db_->Connect(dataDir);
    QVERIFY(db_->AC1.Connected());
    QVERIFY(!db_->ADOTable6.Active());
}

void TestAppDatabase::missingDatabaseNamesTheFile() {
    // The file is removed first; the final check then shows Connect did not create an empty
    // database in its place.
    QVERIFY(QFile::remove(fixture_.Path()));
    try {
        db_->Connect(fixture_.Folder());
        QFAIL("connected to a missing file");
    } catch (const EDatabaseError& e) {
        // The error must name both the file and the folder it was looked for in.
        QVERIFY2(e.Message().contains(QStringLiteral("vodrel.mdb")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(fixture_.Folder()), qPrintable(e.Message()));
    }
    QVERIFY(!db_->AC1.Connected());
    QVERIFY(!QFileInfo::exists(fixture_.Path()));
}

void TestAppDatabase::readOnlyDatabaseIsRefused_data() {
    QTest::addColumn<QString>("journal");
    QTest::newRow("fresh file") << "DELETE";
    // After one run of the program the file is in WAL mode; reading it still works, and only
    // a write would fail.
    QTest::newRow("file in WAL mode") << "WAL";
}

void TestAppDatabase::readOnlyDatabaseIsRefused() {
    QFETCH(QString, journal);
    // The journal mode is set through a connection of its own before the permissions are narrowed,
    // while the file may still be written.
    QVERIFY(OnFile(fixture_.Path(), "PRAGMA journal_mode=" + journal));
    // The folder is open to everyone, as the program's folder often is: SQLite may make its
    // side files there, and only the database file itself is read-only.
    QVERIFY(QFile::setPermissions(fixture_.Folder(), kOpenFolder));
    QVERIFY(QFile::setPermissions(fixture_.Path(), kReadOnlyFile));

    const QString why = ConnectRefusal(fixture_.Folder());
    QVERIFY2(why.contains(fixture_.Path()), qPrintable(why));
    // The message ends with SQLite's own wording, after the path and a colon.
    QVERIFY2(why.endsWith(QStringLiteral(": attempt to write a readonly database")),
             qPrintable(why));

    // The same user connects once the file may be written: the refusal came from that alone.
    QVERIFY(QFile::setPermissions(fixture_.Path(), kWritableFile));
    // Connecting as the same user once the file is writable again shows that nothing other than
    // the permission made the first attempt fail.
    QCOMPARE(ConnectRefusal(fixture_.Folder()), QString());
}

void TestAppDatabase::refusedFileIsLeftUnchanged_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // Each row gives a way to break the file and the text the refusal message must end with.
    QTest::newRow("an SQLite file without the tables") << "no tables"
                                                       << "no such table: telephone";
    QTest::newRow("day counters missing") << "no todaycount"
                                          << "no such table: todaycount";
    QTest::newRow("read-only file") << "read-only"
                                    << "attempt to write a readonly database";
    QTest::newRow("read-only file in WAL mode") << "read-only WAL"
                                                << "attempt to write a readonly database";
    QTest::newRow("damaged file") << "damaged"
                                  << "database disk image is malformed";
}

void TestAppDatabase::refusedFileIsLeftUnchanged() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const QString path = fixture_.Path();
    // A file as another program left it: nothing beside it, the classic rollback journal or
    // (after a run of this program) WAL.
    QVERIFY(OnFile(path, fault == "read-only WAL" ? QStringLiteral("PRAGMA journal_mode=WAL")
                                                  : QStringLiteral("PRAGMA journal_mode=DELETE")));
    QVERIFY(QFile::setPermissions(fixture_.Folder(), kOpenFolder));
    QVERIFY(QFile::setPermissions(path, kWritableFile));
    if (fault == "no tables") {
        // A new SQLite file with an unrelated table replaces the database; its permissions are set
        // again because the new file gets the default mode.
        QVERIFY(QFile::remove(path));
        QVERIFY(OnFile(path, QStringLiteral("CREATE TABLE notes (text TEXT)")));
        QVERIFY(QFile::setPermissions(path, kWritableFile));
    } else if (fault == "no todaycount") {
        QVERIFY(OnFile(path, QStringLiteral("DROP TABLE todaycount")));
    } else if (fault.startsWith("read-only")) {
        QVERIFY(QFile::setPermissions(path, kReadOnlyFile));
    } else if (fault == "damaged") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Skipping the 100-byte header of the SQLite format keeps the file recognised as a
        // database while the bytes after it, on the first page, are overwritten.
        QVERIFY(file.seek(100));
        file.write(QByteArray(4000, 'x'));
    }
    const QMap<QString, QByteArray> before = Contents(fixture_.Folder());
    // Before the attempt, only the database file may be in the folder, so any side file found
    // afterwards was made by Connect.
    QCOMPARE(before.keys(), QStringList{QStringLiteral("vodrel.mdb")});

    const QString why = ConnectRefusal(fixture_.Folder());
    QVERIFY2(why.contains(path) && why.endsWith(reason), qPrintable(why));
    const QMap<QString, QByteArray> after = Contents(fixture_.Folder());
    QCOMPARE(after.keys(), before.keys());
    // The refused attempt must leave every file, side files included, byte for byte as it was.
    QVERIFY(after == before);
}

void TestAppDatabase::fileLockedByAnotherProgramOpens_data() {
    QTest::addColumn<QString>("journal");
    QTest::newRow("file in WAL mode") << "WAL";
    // A file the program never opened: the change to WAL needs the lock, and waits for it.
    QTest::newRow("fresh file") << "DELETE";
}

void TestAppDatabase::fileLockedByAnotherProgramOpens() {
    QFETCH(QString, journal);
    QVERIFY(OnFile(fixture_.Path(), "PRAGMA journal_mode=" + journal));
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(fixture_.Path()).constData(), &other,
                             SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    // BEGIN IMMEDIATE makes the other connection hold the write lock until its COMMIT.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    db_->Connect(fixture_.Folder());
    QVERIFY(db_->AC1.Connected());
    db_->ADOTable7.Open();  // reads go on under the lock
    QVERIFY(db_->ADOTable7.Active());
    // Connect leaves the connection with the standard busy timeout, even though the lock was held
    // when it opened.
    QCOMPARE(db_->AC1.BusyTimeout(), Connection::kStandardBusyTimeoutMs);
    {
        // The timeout is cut to 20 ms so the switch gives up quickly under the lock; it succeeds
        // only when the file is already in WAL mode, where no change is needed.
        const BusyTimeoutScope brief(db_->AC1, 20);
        QCOMPARE(db_->AC1.SwitchToWal(), journal == "WAL");
    }
    // SQLite reports the mode in lower case, hence toLower on the row's value.
    QCOMPARE(Scalar(db_->AC1, "PRAGMA journal_mode").toString(), journal.toLower());

    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // With the lock released, the switch goes through and the file ends in WAL mode in both rows.
    QVERIFY(db_->AC1.SwitchToWal());
    QCOMPARE(Scalar(db_->AC1, "PRAGMA journal_mode").toString(), QString("wal"));
}

void TestAppDatabase::folderThatCannotBeWrittenIsRefused_data() {
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("locked");
    QTest::newRow("fresh file") << "DELETE" << false;
    QTest::newRow("file in WAL mode") << "WAL" << false;
    // Another program's lock must not pass for the reason why nothing can be written: the file
    // would open, and every row would be refused once the lock ends.
    QTest::newRow("fresh file under another program's lock") << "DELETE" << true;
    QTest::newRow("file in WAL mode under another program's lock") << "WAL" << true;
}

void TestAppDatabase::folderThatCannotBeWrittenIsRefused() {
    QFETCH(QString, journal);
    QFETCH(bool, locked);
    QVERIFY(OnFile(fixture_.Path(), "PRAGMA journal_mode=" + journal));
    QVERIFY(QFile::setPermissions(fixture_.Path(), kWritableFile));
    sqlite3* other = nullptr;
    if (locked) {
        // The other program's side files are made while the folder may still be written.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(fixture_.Path()).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The file may be written by everyone; the folder it lies in by nobody but root.
    QVERIFY(QFile::setPermissions(
        fixture_.Folder(), kReadOnlyFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const QMap<QString, QByteArray> before = Contents(fixture_.Folder());

    const QString why = ConnectRefusal(fixture_.Folder());
    QVERIFY2(why.contains(fixture_.Path()), qPrintable(why));
    // The refusal must blame the folder, not the other program's lock, in the locked rows too.
    QVERIFY2(why.endsWith(QStringLiteral(": its folder cannot be written: Permission denied")),
             qPrintable(why));
    QVERIFY(Contents(fixture_.Folder()) == before);

    // The lock is released before the second attempt, so only the folder's permissions differ
    // between the two attempts.
    if (other != nullptr) {
        QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    // The same user connects once the folder may be written: the refusal came from that alone.
    QVERIFY(QFile::setPermissions(fixture_.Folder(), kOpenFolder));
    QCOMPARE(ConnectRefusal(fixture_.Folder()), QString());
}

void TestAppDatabase::datasetsAreWired() {
    db_->Connect(fixture_.Folder());
    QCOMPARE(db_->ADOTable5.TableName(), QStringLiteral("guest"));
    QCOMPARE(db_->ADOTable6.TableName(), QStringLiteral("todaycid"));
    QCOMPARE(db_->ADOTable7.TableName(), QStringLiteral("todaycount"));
    // QU1 is the one dataset without a post-error handler; lookupWithoutHandlerRaises depends on
    // this.
    QVERIFY(!db_->QU1.OnPostError);
    for (DataSet* set :
         {&db_->QU, &db_->QU2, &db_->QU3, &db_->QU4, &db_->ADODataSet3, &db_->ADOTable1,
          &db_->ADOTable4, &db_->ADOTable5, &db_->ADOTable6, &db_->ADOTable7}) {
        QVERIFY2(bool(set->OnPostError), qPrintable(set->Name()));
    }
    // Every dataset works through AC1.
    db_->ADOTable1.SetTableName(QStringLiteral("telephone"));
    db_->ADOTable4.SetTableName(QStringLiteral("username"));
    for (DataSet* set :
         {&db_->ADOTable1, &db_->ADOTable4, &db_->ADOTable5, &db_->ADOTable6, &db_->ADOTable7}) {
        set->Open();
        QVERIFY2(set->Active(), qPrintable(set->Name()));
    }
    // The fixture's username table holds exactly one row.
    QCOMPARE(db_->ADOTable4.RecordCount(), 1);
    for (DataSet* set : {&db_->QU, &db_->QU1, &db_->QU2, &db_->QU3, &db_->QU4, &db_->ADODataSet3}) {
        set->SetCommandText(QStringLiteral("SELECT * FROM guest"));
        set->Open();
        QVERIFY2(set->Active(), qPrintable(set->Name()));
    }
    QCOMPARE(db_->DataSource10.Set(), &db_->ADOTable7);
    QCOMPARE(db_->DataSource6.Set(), &db_->QU2);
}

void TestAppDatabase::failedCallRowLeavesNoTrace() {
    db_->Connect(fixture_.Folder());
    QVERIFY(Refuse(db_->AC1, QStringLiteral("TELEPHONE")));
    DataSet& table = db_->ADOTable1;
    table.SetTableName(QStringLiteral("telephone"));
    table.Open();
    // The time is written in the program's own format, with its blank-padded minutes and seconds.
    table.Append();
    table.SetValue(QStringLiteral("时间"), QStringLiteral("24-05-01 10: 0: 0"));
    table.SetValue(QStringLiteral("录音长度"), 30);
    // The refusing trigger makes Post fail; the handler turns the error into a silent EAbort,
    // cancels the insert and leaves the dataset browsing with no row.
    QVERIFY_THROWS_EXCEPTION(EAbort, table.Post());
    QCOMPARE(table.State(), DataSetState::Browse);
    QCOMPARE(table.RecordCount(), 0);
    QCOMPARE(Scalar(db_->AC1, "SELECT count(*) FROM TELEPHONE").toInt(), 0);
    // Nothing of the lost row is left to be posted later.
    table.Append();
    QVERIFY(table.Value(QStringLiteral("时间")).isNull());
}

void TestAppDatabase::failedCounterPostKeepsPendingValues() {
    db_->Connect(fixture_.Folder());
    // The counter row goes in before Refuse adds its triggers, so only the later edit is refused.
    QVERIFY(
        Exec(db_->AC1, QStringLiteral("INSERT INTO todaycount (日期, 本日共来电, 来电未接, "
                                      "共拨打电话, 本日录音) VALUES ('24-05-01', 4, 1, 0, 3)")));
    QVERIFY(Refuse(db_->AC1, QStringLiteral("todaycount")));
    db_->ADOTable1.SetTableName(QStringLiteral("telephone"));
    db_->ADOTable1.Open();
    DataSet& counters = db_->ADOTable7;
    counters.Open();
    counters.Last();
    counters.Edit();
    counters.SetValue(QStringLiteral("本日共来电"),
                      counters.AsInteger(QStringLiteral("本日共来电")) + 1);
    QVERIFY_THROWS_EXCEPTION(EAbort, counters.Post());
    // Unlike a call row, the counter edit stays pending: Edit state with 5 (4 + 1) in the dataset
    // while the table still holds 4, and ADOTable1 is not touched.
    QCOMPARE(counters.State(), DataSetState::Edit);
    QCOMPARE(counters.AsInteger(QStringLiteral("本日共来电")), 5);
    QCOMPARE(Scalar(db_->AC1, "SELECT 本日共来电 FROM todaycount").toInt(), 4);
    QCOMPARE(db_->ADOTable1.State(), DataSetState::Browse);
}

void TestAppDatabase::queryPostErrorCancelsQU_data() {
    QTest::addColumn<QString>("failing");
    for (const char* name : {"QU2", "QU3", "QU4", "ADODataSet3"}) {
        QTest::newRow(name) << name;
    }
}

void TestAppDatabase::queryPostErrorCancelsQU() {
    QFETCH(QString, failing);
    db_->Connect(fixture_.Folder());
    // The guest row is inserted before the refusal; the TELEPHONE row after it is allowed, because
    // only guest refuses writes.
    QVERIFY(Exec(db_->AC1, QStringLiteral("INSERT INTO guest (电话, 姓名) VALUES ('1', 'a')")));
    QVERIFY(Refuse(db_->AC1, QStringLiteral("guest")));
    QVERIFY(Exec(db_->AC1, QStringLiteral("INSERT INTO TELEPHONE (来电号码) VALUES ('1')")));
    db_->QU.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE"));
    db_->QU.Open();
    db_->QU.Edit();
    // QU holds a pending edit that the failing post of another dataset is expected to drop.
    db_->QU.SetValue(QStringLiteral("备注"), QStringLiteral("pending in QU"));

    DataSet* set = nullptr;
    // The dataset under test is found by its Name(), which must match the row's name.
    for (DataSet* s : {&db_->QU2, &db_->QU3, &db_->QU4, &db_->ADODataSet3}) {
        if (s->Name() == failing) {
            set = s;
        }
    }
    QVERIFY(set);
    // The pattern "%1%" matches the guest row whose phone is "1", so the dataset opens on that row
    // and can be edited.
    set->SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 LIKE ?"), {"%1%"});
    set->Open();
    set->Edit();
    set->SetValue(QStringLiteral("姓名"), QStringLiteral("b"));
    QVERIFY_THROWS_EXCEPTION(EAbort, set->Post());
    // QU's pending edit is dropped; the failing dataset keeps its own.
    QCOMPARE(db_->QU.State(), DataSetState::Browse);
    QCOMPARE(db_->QU.AsString(QStringLiteral("备注")), QString());
    QCOMPARE(set->State(), DataSetState::Edit);
    QCOMPARE(set->AsString(QStringLiteral("姓名")), QStringLiteral("b"));
}

void TestAppDatabase::lookupWithoutHandlerRaises() {
    db_->Connect(fixture_.Folder());
    QVERIFY(Refuse(db_->AC1, QStringLiteral("guest")));
    DataSet& lookup = db_->QU1;
    lookup.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 LIKE ?"), {"%1%"});
    lookup.Open();
    lookup.Append();
    lookup.SetValue(QStringLiteral("电话"), QStringLiteral("1"));
    // Without a handler the database error reaches the caller unchanged, and the failed insert
    // stays pending.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, lookup.Post());
    QCOMPARE(lookup.State(), DataSetState::Insert);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_database.moc"
