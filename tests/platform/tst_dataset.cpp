// The datasets over SQLite: keyset opening and the block cache, moves and the end flags,
// edit/append/post/cancel/delete, post errors, bound parameters, read-only results, the
// connection's checks, and the data source's notifications.

#include <sqlite3.h>

#include <QSignalSpy>
#include <QTest>

#include "doubles/dbfixture.h"
#include "platform/dataset.h"

using namespace vodrel;
using namespace vodrel::db;
using vodrel::testing::AddCalls;
using vodrel::testing::CallTime;
using vodrel::testing::DbFixture;
using vodrel::testing::Exec;
using vodrel::testing::Scalar;

namespace {

// The day counters' table, under the name the program gives it.
class DayTable : public DataSet {
public:
    // Binds the dataset to the whole todaycount table by name rather than to a statement, so its
    // rows come in the order they were appended, as tableRowsComeInOrderOfAppending checks.
    explicit DayTable(Connection* connection) : DataSet(QStringLiteral("ADOTable7"), connection) {
        SetTableName(QStringLiteral("todaycount"));
    }
};

// The calls newest first, under the name of the recordings page's query.
class CallList : public DataSet {
public:
    // The statement has no parameters, and the newest-first order makes row 0 the call with the
    // greatest time, which the tests read as the last call AddCalls added.
    explicit CallList(Connection* connection) : DataSet(QStringLiteral("QU2"), connection) {
        SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间 DESC"));
    }
};

// Counts a table's rows straight through the connection, bypassing any dataset, so a test can
// compare what a dataset shows with what is stored; the table name is pasted into the SQL, so only
// fixed names are passed in.
int Rows(const Connection& c, const QString& table) {
    return Scalar(c, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

// A trigger that refuses rows of todaycount whose 日期 is 'bad', on insert and update.
bool RefuseBadDays(const Connection& c) {
    // Installs two triggers, one for inserts and one for updates, so both an appended row and an
    // edited row whose 日期 becomes 'bad' fail at Post with a message holding the reason text; the
    // && stops after a failed first install and leaves the second trigger unmade.
    const QString when = QStringLiteral("NEW.日期 = 'bad'");
    const QString reason = QStringLiteral("day refused");
    return Exec(c, vodrel::test::RefuseTriggerSql("todaycount", "INSERT", reason, when)) &&
           Exec(c, vodrel::test::RefuseTriggerSql("todaycount", "UPDATE", reason, when));
}

// Inserts one row per given day with the counters fixed at 1, 2, 3 and 4, binding the day as a
// parameter; it stops at the first failed insert and returns false, leaving the rows inserted
// before it in place.
bool AddDays(const Connection& c, const QStringList& days) {
    for (const QString& day : days) {
        if (!Exec(c,
                  QStringLiteral("INSERT INTO todaycount (日期, 本日共来电, 来电未接, 共拨打电话, "
                                 "本日录音) VALUES (?, 1, 2, 3, 4)"),
                  {day})) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each slot runs on a fresh connection made by init and dropped by cleanup, and the fixture makes
// the database for it, so the rows a test adds are not seen by the next one.
class TestDataSet : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysetOpensWithoutLoadingRows();
    void blockCacheStaysBounded();
    void tableRowsComeInOrderOfAppending();
    void movesAndEndFlags();
    void emptyResult();
    void boundParametersAreNeverSqlText_data();
    void boundParametersAreNeverSqlText();
    void wrongParameterCountIsRefused();
    void editPostWritesTheRow();
    void appendPostAddsAtTheEnd();
    void appendsStoreOnlyTheirOwnColumns();
    void cancelDropsPendingRow();
    void pendingRowBeforeAMove_data();
    void pendingRowBeforeAMove();
    void closeDropsPendingRow_data();
    void closeDropsPendingRow();
    void editOnEmptyStartsANewRow();
    void deleteKeepsTheFollowingRowCurrent();
    void deletingRowsAcrossBlocksKeepsEveryRowRight();
    void postErrorGoesToTheHandler();
    void postErrorWithoutHandlerKeepsPendingRow();
    void postOfARowRemovedElsewhereFails();
    void postRefusesAChangeMadeElsewhere_data();
    void postRefusesAChangeMadeElsewhere();
    void typedTextInWholeNumberColumns_data();
    void typedTextInWholeNumberColumns();
    void emptyTextsOfANewCallRowAreEmptyTexts();
    void fieldNotFound();
    void integersFromValues_data();
    void integersFromValues();
    void aggregateIsReadWholeAndReadOnly();
    void summedColumnAgreesWithTheDatabaseSum_data();
    void summedColumnAgreesWithTheDatabaseSum();
    void summedColumnBelongsToItsStatement();
    void sqlErrorOnOpen();
    void refreshKeepsCurrentRowAndSeesNewRows();
    void commandTextOnlyWhileInactive();
    void signalsFollowChanges();
    void dataSourceForwardsWhileOn();

    void missingFileIsRefusedAndNotCreated();
    void nonSqliteFileIsRefused_data();
    void nonSqliteFileIsRefused();
    void connectionSettings();
    void closingConnectionClosesDataSets();
    void collationOnTheHandleServesDataSets();

private:
    // Kept across all slots: init hands it each new connection through Make, and the tests take
    // the database's folder and path from it.
    DbFixture fixture_;
    // Owned here and replaced before every slot; datasets in a slot hold only the raw pointer and
    // are locals that end before cleanup resets it.
    std::unique_ptr<Connection> connection_;
};

void TestDataSet::init() {
    connection_ = std::make_unique<Connection>();
    // A failed QVERIFY returns from init, and QTest then records the failure against the slot that
    // was about to run.
    QVERIFY(fixture_.Make(connection_.get()));
}

void TestDataSet::cleanup() {
    // Resetting closes the connection after every dataset local to the finished slot is already
    // gone.
    connection_.reset();
}

void TestDataSet::keysetOpensWithoutLoadingRows() {
    QVERIFY(AddCalls(*connection_, 5000));
    CallList set(connection_.get());
    set.Open();
    // Five thousand rows show that opening fetches only keys: the count is known at once while no
    // row has been read yet.
    QCOMPARE(set.RecordCount(), 5000);
    QCOMPARE(set.RecNo(), 0);
    QVERIFY(set.Bof());
    QVERIFY(!set.Eof());
    // Nothing is cached yet: RecordCount and the field names come without reading a row.
    QCOMPARE(set.CachedRowCount(), 0);
    QCOMPARE(set.FieldNames(), QStringList({"时间", "录音长度", "来电号码", "拨出号码", "姓名",
                                            "线路", "方向", "文件名", "备注", "保护标志"}));
    // The key column is not offered as a field, although SELECT * takes every column of TELEPHONE.
    QVERIFY(!set.HasField(QStringLiteral("id")));

    // Row 0 of the newest-first list is call 4999, and reading it loads exactly one block.
    QCOMPARE(set.AsString(QStringLiteral("时间")), CallTime(4999));
    QCOMPARE(set.CachedRowCount(), DataSet::kBlockSize);

    // Row 4500 from the newest is call 4999 − 4500 = 499, so its length is 499 and its caller
    // n499; that row lies in another block, which is loaded while the first is kept.
    set.MoveTo(4500);
    QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), 499);
    QCOMPARE(set.AsString(QStringLiteral("来电号码")), QStringLiteral("n499"));
    QCOMPARE(set.CachedRowCount(), 2 * DataSet::kBlockSize);

    // A grid reading a row of a block already held loads nothing more.
    QCOMPARE(set.ValueAt(4999, 1).toInt(), 0);
    // Row 4999 is call 0 and row 10 is call 4989; the cache staying at two blocks shows both rows
    // sit in the blocks read before.
    QCOMPARE(set.ValueAt(10, 2).toString(), QStringLiteral("n4989"));
    QCOMPARE(set.CachedRowCount(), 2 * DataSet::kBlockSize);
}

void TestDataSet::blockCacheStaysBounded() {
    // Twelve blocks and 17 rows read front to back must never hold more than eight blocks at a
    // time, so older blocks are dropped as new ones load.
    const int count = 12 * DataSet::kBlockSize + 17;
    QVERIFY(AddCalls(*connection_, count));
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间"));
    set.Open();
    QCOMPARE(set.RecordCount(), count);
    int seen = 0;
    // With time ascending, row i is call i, so 录音长度 equals the running count seen.
    for (set.First(); !set.Eof(); set.Next()) {
        QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), seen);
        ++seen;
        QVERIFY(set.CachedRowCount() <= 8 * DataSet::kBlockSize);
    }
    // The loop saw each row exactly once, ending on Eof after the last.
    QCOMPARE(seen, count);
    // Rows of an evicted block are fetched again.
    QCOMPARE(set.ValueAt(3, 2).toString(), QStringLiteral("n3"));
}

void TestDataSet::tableRowsComeInOrderOfAppending() {
    // Appended out of date order: the last row is the last appended, not the greatest date.
    QVERIFY(AddDays(*connection_, {"24-05-02", "24-05-03", "24-05-01"}));
    DayTable set(connection_.get());
    set.Open();
    QCOMPARE(set.RecordCount(), 3);
    // Last reaches the third appended row, '24-05-01', although it sorts first by date.
    set.Last();
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("24-05-01"));
    set.First();
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("24-05-02"));
}

void TestDataSet::movesAndEndFlags() {
    QVERIFY(AddDays(*connection_, {"a", "b", "c"}));
    DayTable set(connection_.get());
    set.Open();
    const auto day = [&set]() { return set.AsString(QStringLiteral("日期")); };

    // Opening leaves row 0 current, so two Next calls reach the last row 'c'.
    set.Next();
    set.Next();
    QCOMPARE(day(), QStringLiteral("c"));
    QVERIFY(!set.Eof());  // on the last row, not past it
    // A Next from the last row stays on it and only sets Eof.
    set.Next();
    QCOMPARE(day(), QStringLiteral("c"));
    QVERIFY(set.Eof());
    // Prior clears Eof and moves back one row.
    set.Prior();
    QCOMPARE(day(), QStringLiteral("b"));
    QVERIFY(!set.Eof());
    // From 'b' one Prior lands on 'a' without Bof; only the next Prior, tried below the first row,
    // sets it.
    set.Prior();
    QVERIFY(!set.Bof());
    set.Prior();
    QCOMPARE(day(), QStringLiteral("a"));
    QVERIFY(set.Bof());

    // Last sets the end flag; reaching the last row by a click does not.
    set.Last();
    QVERIFY(set.Eof());
    // MoveTo clears both flags, even when it lands on the first or the last row.
    set.MoveTo(0);
    QVERIFY(!set.Bof());
    QVERIFY(!set.Eof());
    set.MoveTo(2);
    QCOMPARE(day(), QStringLiteral("c"));
    QVERIFY(!set.Eof());
    // First sets Bof and makes row 0 current again.
    set.First();
    QVERIFY(set.Bof());
    QCOMPARE(set.RecNo(), 0);
}

void TestDataSet::emptyResult() {
    DayTable set(connection_.get());
    set.Open();
    QCOMPARE(set.RecordCount(), 0);
    QVERIFY(set.IsEmpty());
    QVERIFY(set.Eof());
    QVERIFY(set.Bof());
    // An empty set has no current row, so RecNo is -1 while both end flags are set.
    QCOMPARE(set.RecNo(), -1);
    // Last and Next on an empty set raise nothing and leave the flags as they were.
    set.Last();
    set.Next();
    QVERIFY(set.Eof());
    // The missing last row's day reads as the empty text.
    QCOMPARE(set.AsString(QStringLiteral("日期")), QString());
    // A whole-number read of the missing row gives 0.
    QCOMPARE(set.AsInteger(QStringLiteral("本日共来电")), 0);
    // Delete with no current row raises EDatabaseError instead of doing nothing.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Delete());
}

void TestDataSet::boundParametersAreNeverSqlText_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<int>("found");
    // Each case stores a phone text and a name, then searches the phone column with the name as a
    // bound value; found is the number of rows expected back.
    QTest::newRow("quote") << "O'Brien"
                           << "'Bri" << 1;
    QTest::newRow("percent") << "50% off"
                             << "0%" << 1;
    // '%' bound into instr() is a plain character, so 'abc' holds no match.
    QTest::newRow("percent is literal in the value") << "abc"
                                                     << "%" << 0;
    // Pasted into the SQL this text would close the string and start a new statement; bound, it is
    // only compared, and the guest row count at the end shows the table survived.
    QTest::newRow("statement in a value") << "x"
                                          << "'; DROP TABLE guest; --" << 0;
    QTest::newRow("double quote and semicolon") << "a\";b"
                                                << "\";" << 1;
}

void TestDataSet::boundParametersAreNeverSqlText() {
    QFETCH(QString, stored);
    QFETCH(QString, searched);
    QFETCH(int, found);
    // The row is written through a table-bound dataset, so Append and Post bind the stored texts
    // as well.
    DataSet writer(QStringLiteral("ADOTable5"), connection_.get());
    writer.SetTableName(QStringLiteral("guest"));
    writer.Open();
    writer.Append();
    writer.SetValue(QStringLiteral("电话"), stored);
    writer.SetValue(QStringLiteral("姓名"), searched);
    writer.Post();

    DataSet set(QStringLiteral("QU1"), connection_.get());
    // instr() takes the bound text literally: a quote or a percent sign finds only itself.
    set.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE instr(电话, ?) > 0"), {searched});
    set.Open();
    QCOMPARE(set.RecordCount(), found);

    set.Close();
    // The second query binds both values, the LIKE pattern built around the stored text, so its
    // quotes and percent signs are part of the pattern and the one stored row must come back.
    set.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 姓名 = ? AND 电话 LIKE ?"),
                       {searched, QStringLiteral("%") + stored + QStringLiteral("%")});
    set.Open();
    QCOMPARE(set.RecordCount(), 1);
    QCOMPARE(set.AsString(QStringLiteral("姓名")), searched);
    // Still one guest row: no bound text ran as a statement of its own.
    QCOMPARE(Rows(*connection_, QStringLiteral("guest")), 1);
}

void TestDataSet::wrongParameterCountIsRefused() {
    DataSet set(QStringLiteral("QU1"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 = ? AND 姓名 = ?"),
                       {QStringLiteral("1")});
    // Two placeholders with one value: Open raises and the set stays closed.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Open());
    QVERIFY(!set.Active());
}

void TestDataSet::editPostWritesTheRow() {
    QVERIFY(AddCalls(*connection_, 3));
    CallList set(connection_.get());
    set.Open();
    // Newest first among three calls, row 1 is call 1.
    set.Next();  // call 1
    set.Edit();
    QCOMPARE(set.State(), DataSetState::Edit);
    // Edit alone does not mark the row modified; only SetValue does.
    QVERIFY(!set.Modified());
    set.SetValue(QStringLiteral("保护标志"), QStringLiteral("保护"));
    QVERIFY(set.Modified());
    QCOMPARE(set.AsString(QStringLiteral("保护标志")), QStringLiteral("保护"));
    // ValueAt reads the pending value too: column 9 is 保护标志 in the field order, so a grid shows
    // the edit before Post.
    QCOMPARE(set.ValueAt(1, 9).toString(), QStringLiteral("保护"));
    // Until Post the database still holds the old value, read here as an empty QString.
    QCOMPARE(Scalar(*connection_, "SELECT 保护标志 FROM TELEPHONE WHERE 录音长度 = 1").toString(),
             QString());
    set.Post();
    QCOMPARE(set.State(), DataSetState::Browse);
    // Post returns to Browse and keeps row 1 current.
    QCOMPARE(set.RecNo(), 1);
    QCOMPARE(Scalar(*connection_, "SELECT 保护标志 FROM TELEPHONE WHERE 录音长度 = 1").toString(),
             QStringLiteral("保护"));
    // Only the changed column was written; the others keep their values.
    QCOMPARE(Scalar(*connection_, "SELECT 来电号码 FROM TELEPHONE WHERE 录音长度 = 1").toString(),
             QStringLiteral("n1"));
    QCOMPARE(set.AsString(QStringLiteral("保护标志")), QStringLiteral("保护"));

    // An empty text is stored as the empty text.
    set.Edit();
    set.SetValue(QStringLiteral("保护标志"), QString());
    set.Post();
    // The count of 3 means the two other calls must already hold the empty text from AddCalls,
    // since a null would not match = ''.
    QCOMPARE(Scalar(*connection_, "SELECT count(*) FROM TELEPHONE WHERE 保护标志 = ''").toInt(), 3);
}

void TestDataSet::appendPostAddsAtTheEnd() {
    QVERIFY(AddCalls(*connection_, 3));
    CallList set(connection_.get());
    set.Open();
    set.Append();
    QCOMPARE(set.State(), DataSetState::Insert);
    // Append counts the pending row at once: three rows become four, with the new one current at
    // index 3.
    QCOMPARE(set.RecordCount(), 4);
    QCOMPARE(set.RecNo(), 3);
    set.SetValue(QStringLiteral("时间"), QStringLiteral("23-01-01  0: 0: 0"));
    set.SetValue(QStringLiteral("录音长度"), 77);
    set.Post();
    QCOMPARE(set.State(), DataSetState::Browse);
    // The new row stays current, at the end of the keyset whatever the order says.
    QCOMPARE(set.RecordCount(), 4);
    QCOMPARE(set.RecNo(), 3);
    QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), 77);
    QCOMPARE(set.AsString(QStringLiteral("来电号码")), QString());  // never set: null
    QCOMPARE(Rows(*connection_, QStringLiteral("TELEPHONE")), 4);
    // Ordering by id descending finds the newest stored row, which holds the 77 set here.
    QCOMPARE(Scalar(*connection_, "SELECT 录音长度 FROM TELEPHONE ORDER BY id DESC").toInt(), 77);
}

// Appends with other columns, and an append after a refused one, each store just what was set:
// a statement kept from the row before must not carry its columns or values over.
void TestDataSet::appendsStoreOnlyTheirOwnColumns() {
    // The trigger makes the 'bad' append fail at Post partway through the sequence.
    QVERIFY(RefuseBadDays(*connection_));
    DayTable set(connection_.get());
    set.Open();
    // Each call is one Append, the given SetValue calls and a Post; an empty list posts a row with
    // no column set.
    const auto append = [&set](const QList<std::pair<QString, QVariant>>& values) {
        set.Append();
        for (const auto& [column, value] : values)
            set.SetValue(column, value);
        set.Post();
    };
    append({{QStringLiteral("日期"), QStringLiteral("a")}, {QStringLiteral("本日录音"), 5}});
    append({{QStringLiteral("本日共来电"), 7}});
    append({{QStringLiteral("日期"), QStringLiteral("b")}, {QStringLiteral("本日录音"), 6}});
    set.Append();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("bad"));
    set.SetValue(QStringLiteral("本日录音"), 9);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Post());
    set.Cancel();
    append({{QStringLiteral("日期"), QStringLiteral("c")}, {QStringLiteral("本日录音"), 8}});
    // Posting with nothing set still stores a row, whose three columns read back as null.
    append({});

    // Nulls show as '-', each row as 日期|本日共来电|本日录音, rows joined by blanks in id order, so a value
    // carried over from an earlier append would show in the string.
    const QString stored =
        Scalar(*connection_,
               "SELECT group_concat(ifnull(日期, '-') || '|' || ifnull(本日共来电, '-') || '|' || "
               "ifnull(本日录音, '-'), ' ') FROM (SELECT * FROM todaycount ORDER BY id)")
            .toString();
    QCOMPARE(stored, QString("a|-|5 -|7|- b|-|6 c|-|8 -|-|-"));
    // Five rows: the refused append was cancelled and counts neither in the set nor in the table.
    QCOMPARE(set.RecordCount(), 5);
}

void TestDataSet::cancelDropsPendingRow() {
    QVERIFY(AddCalls(*connection_, 3));
    CallList set(connection_.get());
    set.Open();
    set.MoveTo(1);
    set.Edit();
    set.SetValue(QStringLiteral("来电号码"), QStringLiteral("changed"));
    // Cancel of an edit brings back the stored value in the set.
    set.Cancel();
    QCOMPARE(set.State(), DataSetState::Browse);
    QCOMPARE(set.AsString(QStringLiteral("来电号码")), QStringLiteral("n1"));

    set.Append();
    set.SetValue(QStringLiteral("来电号码"), QStringLiteral("new"));
    // Cancel of an append removes the pending row and goes back to the row current before it.
    set.Cancel();
    QCOMPARE(set.RecordCount(), 3);
    QCOMPARE(set.RecNo(), 1);  // back on the row current before Append
    QCOMPARE(Rows(*connection_, QStringLiteral("TELEPHONE")), 3);
    // The cancelled edit never reached the table.
    QCOMPARE(
        Scalar(*connection_, "SELECT count(*) FROM TELEPHONE WHERE 来电号码 = 'changed'").toInt(),
        0);
}

void TestDataSet::pendingRowBeforeAMove_data() {
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("insert");
    // Seven moves, each after a changed insert, an untouched insert and a changed edit: 21 cases;
    // there is no case of an untouched edit.
    for (const char* move : {"Append", "First", "Last", "Next", "Prior", "MoveTo", "Refresh"}) {
        QTest::addRow("%s after a modified insert", move) << move << true << true;
        QTest::addRow("%s after an unmodified insert", move) << move << false << true;
        QTest::addRow("%s after a modified edit", move) << move << true << false;
    }
}

void TestDataSet::pendingRowBeforeAMove() {
    QFETCH(QString, move);
    QFETCH(bool, modified);
    QFETCH(bool, insert);
    QVERIFY(AddDays(*connection_, {"a", "b"}));
    DayTable set(connection_.get());
    set.Open();
    // Insert cases start from Append; edit cases edit the last day, 'b'.
    if (insert) {
        set.Append();
    } else {
        set.Last();
        set.Edit();
    }
    if (modified) {
        set.SetValue(QStringLiteral("日期"), QStringLiteral("pending"));
    }
    // Each name maps to the call it tests; MoveTo goes to row 0.
    const QHash<QString, std::function<void()>> moves{
        {"Append", [&] { set.Append(); }},   {"First", [&] { set.First(); }},
        {"Last", [&] { set.Last(); }},       {"Next", [&] { set.Next(); }},
        {"Prior", [&] { set.Prior(); }},     {"MoveTo", [&] { set.MoveTo(0); }},
        {"Refresh", [&] { set.Refresh(); }},
    };
    // The move must first post a changed pending row, or drop an untouched inserted one, before it
    // does its own work.
    moves[move]();
    const int posted =
        Scalar(*connection_, "SELECT count(*) FROM todaycount WHERE 日期 = 'pending'").toInt();
    // A changed pending row is posted whether inserted or edited, so 'pending' appears once; an
    // untouched insert leaves nothing.
    QCOMPARE(posted, modified ? 1 : 0);
    // The table gains a row only from a posted insert; a posted edit changes 'b' in place.
    QCOMPARE(Rows(*connection_, QStringLiteral("todaycount")), 2 + (insert && modified ? 1 : 0));
    // Only Append leaves the set in Insert, on its own fresh pending row.
    QCOMPARE(set.State(), move == "Append" ? DataSetState::Insert : DataSetState::Browse);
    // The set's count is the table's rows plus that new pending row when the move was Append.
    QCOMPARE(set.RecordCount(),
             Rows(*connection_, QStringLiteral("todaycount")) + (move == "Append" ? 1 : 0));
}

void TestDataSet::closeDropsPendingRow_data() {
    QTest::addColumn<bool>("insert");
    QTest::newRow("insert") << true;
    QTest::newRow("edit") << false;
}

void TestDataSet::closeDropsPendingRow() {
    QFETCH(bool, insert);
    QVERIFY(AddDays(*connection_, {"a"}));
    DayTable set(connection_.get());
    set.Open();
    // Edit works on the one row current after Open.
    if (insert) {
        set.Append();
    } else {
        set.Edit();
    }
    set.SetValue(QStringLiteral("日期"), QStringLiteral("pending"));
    // Close discards the pending row instead of posting it.
    set.Close();
    QCOMPARE(set.State(), DataSetState::Inactive);
    QCOMPARE(Scalar(*connection_, "SELECT count(*) FROM todaycount WHERE 日期 = 'pending'").toInt(),
             0);
    QCOMPARE(Rows(*connection_, QStringLiteral("todaycount")), 1);
}

void TestDataSet::editOnEmptyStartsANewRow() {
    // The day-row check on an empty table: Edit, Append, set, Post gives one row.
    DayTable set(connection_.get());
    set.Open();
    // Last and Edit on the empty set raise nothing, and the Append that follows gives the row to
    // fill; only one row is stored in the end.
    set.Last();
    set.Edit();
    set.Append();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("24-05-01"));
    for (const char* counter : {"本日共来电", "来电未接", "共拨打电话", "本日录音"}) {
        // fromUtf8 turns each UTF-8 literal into its column name.
        set.SetValue(QString::fromUtf8(counter), 0);
    }
    set.Post();
    QCOMPARE(Rows(*connection_, QStringLiteral("todaycount")), 1);
    QCOMPARE(set.RecordCount(), 1);
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("24-05-01"));
    // A counter set to the number 0 is stored with integer storage class, not as text.
    QCOMPARE(Scalar(*connection_, "SELECT typeof(本日录音) FROM todaycount").toString(),
             QStringLiteral("integer"));
}

void TestDataSet::deleteKeepsTheFollowingRowCurrent() {
    QVERIFY(AddCalls(*connection_, 2500));
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间"));
    set.Open();
    // Read rows across the block boundary so that cached blocks must follow the deletion.
    QCOMPARE(set.ValueAt(1500, 1).toInt(), 1500);
    set.MoveTo(999);
    // Deleting row 999 leaves index 999 on what was row 1000, and later rows shift down by one, so
    // ValueAt(1500) now reads call 1501.
    set.Delete();
    QCOMPARE(set.RecordCount(), 2499);
    QCOMPARE(set.RecNo(), 999);
    QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), 1000);
    QCOMPARE(set.ValueAt(1500, 1).toInt(), 1501);
    QCOMPARE(Scalar(*connection_, "SELECT count(*) FROM TELEPHONE WHERE 录音长度 = 999").toInt(),
             0);

    // Last is index 2498 of 2499 rows; deleting it leaves index 2497, call 2498, current as the
    // new last row, with Eof cleared.
    set.Last();
    set.Delete();
    QCOMPARE(set.RecNo(), 2497);
    QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), 2498);
    QVERIFY(!set.Eof());
    QCOMPARE(Rows(*connection_, QStringLiteral("TELEPHONE")), 2498);

    set.Close();
    // A query bound to 5 finds only call 5; deleting it empties the set and sets both end flags.
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE WHERE 录音长度 = ?"), {5});
    set.Open();
    set.Delete();
    QVERIFY(set.IsEmpty());
    QVERIFY(set.Eof());
    QVERIFY(set.Bof());
}

void TestDataSet::postErrorGoesToTheHandler() {
    QVERIFY(RefuseBadDays(*connection_));
    DayTable set(connection_.get());
    set.Open();
    int calls = 0;
    QString message;
    DataSet* failed = nullptr;
    DataSetState stateInHandler = DataSetState::Inactive;
    // The handler sees the set still in Insert, cancels it and calls Abort, so Post throws EAbort
    // rather than the database error.
    set.OnPostError = [&](DataSet& which, const EDatabaseError& error) {
        ++calls;
        failed = &which;
        message = error.Message();
        stateInHandler = which.State();
        which.Cancel();
        Abort();
    };
    set.Append();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("bad"));
    QVERIFY_THROWS_EXCEPTION(EAbort, set.Post());
    QCOMPARE(calls, 1);
    QCOMPARE(failed, &set);
    QVERIFY2(message.contains(QStringLiteral("day refused")), qPrintable(message));
    QCOMPARE(stateInHandler, DataSetState::Insert);
    QCOMPARE(set.State(), DataSetState::Browse);
    // After the handler's Cancel the refused row is gone from both the set and the table.
    QCOMPARE(set.RecordCount(), 0);
    QCOMPARE(Rows(*connection_, QStringLiteral("todaycount")), 0);

    // A handler that returns: Post raises the database's error.
    set.OnPostError = [&](DataSet&, const EDatabaseError&) { ++calls; };
    set.Append();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("bad"));
    // Only EDatabaseError may come out: an EAbort here would turn the failure into a silent abort
    // that no handler raised.
    try {
        set.Post();
        QFAIL("Post succeeded");
    } catch (const EAbort&) {
        QFAIL("silent abort without a handler raising it");
    } catch (const EDatabaseError& e) {
        QVERIFY(e.Message().contains(QStringLiteral("day refused")));
    }
    // The handler ran once more, and the row stays pending in Insert.
    QCOMPARE(calls, 2);
    QCOMPARE(set.State(), DataSetState::Insert);
}

void TestDataSet::postErrorWithoutHandlerKeepsPendingRow() {
    QVERIFY(AddDays(*connection_, {"24-05-01"}));
    QVERIFY(RefuseBadDays(*connection_));
    DayTable set(connection_.get());
    set.Open();
    set.Edit();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("bad"));
    set.SetValue(QStringLiteral("本日共来电"), 9);
    // Without a handler Post raises, and the pending edit keeps both values set.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Post());
    QCOMPARE(set.State(), DataSetState::Edit);
    QCOMPARE(set.AsInteger(QStringLiteral("本日共来电")), 9);
    // The stored counter is still the 1 written by AddDays.
    QCOMPARE(Scalar(*connection_, "SELECT 本日共来电 FROM todaycount").toInt(), 1);
    // Fixed, the same pending row posts.
    set.SetValue(QStringLiteral("日期"), QStringLiteral("24-05-02"));
    set.Post();
    QCOMPARE(Scalar(*connection_, "SELECT 本日共来电 FROM todaycount").toInt(), 9);
}

void TestDataSet::postOfARowRemovedElsewhereFails() {
    QVERIFY(AddDays(*connection_, {"a"}));
    DayTable set(connection_.get());
    set.Open();
    set.Edit();
    set.SetValue(QStringLiteral("本日共来电"), 5);
    // Deleting the row behind the set's back makes the later Post find no row to update, which
    // counts as a failure: the handler hears of it and Post raises.
    QVERIFY(Exec(*connection_, QStringLiteral("DELETE FROM todaycount")));
    int calls = 0;
    set.OnPostError = [&](DataSet&, const EDatabaseError&) { ++calls; };
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Post());
    QCOMPARE(calls, 1);
    // The edit stays pending, so it can still be cancelled.
    QCOMPARE(set.State(), DataSetState::Edit);
}

void TestDataSet::postRefusesAChangeMadeElsewhere_data() {
    QTest::addColumn<QString>("changedElsewhere");
    QTest::addColumn<QString>("changedHere");
    QTest::addColumn<bool>("refused");
    // 网址 starts out null: an unchanged null must count as unchanged.
    QTest::newRow("same column") << "备注"
                                 << "备注" << true;
    QTest::newRow("null column filled elsewhere") << "网址"
                                                  << "网址" << true;
    // A change made elsewhere to another column does not block this one; both values end up
    // stored.
    QTest::newRow("another column") << "备注"
                                    << "姓名" << false;
    QTest::newRow("null column left alone") << "备注"
                                            << "网址" << false;
}

void TestDataSet::postRefusesAChangeMadeElsewhere() {
    QFETCH(QString, changedElsewhere);
    QFETCH(QString, changedHere);
    QFETCH(bool, refused);
    QVERIFY(Exec(*connection_,
                 QStringLiteral("INSERT INTO guest (电话, 姓名, 备注) VALUES ('1', 'a', 'old')")));
    DataSet set(QStringLiteral("QU3"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM guest"));
    set.Open();
    // 备注 is read before the outside update, so the set holds the old value to compare against.
    QCOMPARE(set.AsString(QStringLiteral("备注")), QStringLiteral("old"));  // read before
    // This UPDATE goes straight through the connection, not through the set.
    QVERIFY(Exec(*connection_,
                 QStringLiteral("UPDATE guest SET %1 = 'elsewhere'").arg(changedElsewhere)));
    int calls = 0;
    set.OnPostError = [&](DataSet&, const EDatabaseError&) { ++calls; };
    set.Edit();
    set.SetValue(changedHere, QStringLiteral("mine"));
    const QString stored = QStringLiteral("SELECT %1 FROM guest");
    // An allowed post stores this value and keeps the other writer's value in its own column.
    if (!refused) {
        set.Post();
        QCOMPARE(Scalar(*connection_, stored.arg(changedHere)).toString(), QStringLiteral("mine"));
        QCOMPARE(Scalar(*connection_, stored.arg(changedElsewhere)).toString(),
                 QStringLiteral("elsewhere"));
        QCOMPARE(calls, 0);
        return;
    }
    // The other writer's value is kept, the change stays pending, the handler hears of it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Post());
    // The handler ran once, and the refused value stays in the pending row.
    QCOMPARE(calls, 1);
    QCOMPARE(set.State(), DataSetState::Edit);
    QCOMPARE(set.AsString(changedHere), QStringLiteral("mine"));
    QCOMPARE(Scalar(*connection_, stored.arg(changedHere)).toString(), QStringLiteral("elsewhere"));
    // Cancelled, the row shows what is stored now, and a new edit of it posts.
    set.Cancel();
    // After Cancel the set reads the other writer's value, now the one to compare against.
    QCOMPARE(set.AsString(changedHere), QStringLiteral("elsewhere"));
    set.Edit();
    set.SetValue(changedHere, QStringLiteral("mine"));
    set.Post();
    QCOMPARE(Scalar(*connection_, stored.arg(changedHere)).toString(), QStringLiteral("mine"));
}

void TestDataSet::typedTextInWholeNumberColumns_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");    // storage class ":" value, after Post
    QTest::addColumn<bool>("longerThan3");  // listed by the search's "录音长度> 3"
    // The row is call 9: 录音长度 9, 线路 2.
    QTest::newRow("digits") << "录音长度"
                            << "45" << false << "integer:45" << true;
    // Leading blanks are taken and dropped: '  2' stores 2, which is not over 3.
    QTest::newRow("leading blanks") << "录音长度"
                                    << "  2" << false << "integer:2" << false;
    // Cleared, not the text '': a text sorts above every number and would pass "> 3".
    QTest::newRow("empty text clears") << "录音长度"
                                       << "" << false << "null:" << false;
    // A refused text leaves the stored value, 9 for 录音长度 and 2 for 线路, so the row still counts as
    // longer than 3.
    QTest::newRow("word") << "录音长度"
                          << "abc" << true << "integer:9" << true;
    QTest::newRow("fraction") << "线路"
                              << "1.5" << true << "integer:2" << true;
    // A trailing blank is refused, though a leading one is taken.
    QTest::newRow("trailing blank") << "线路"
                                    << "3 " << true << "integer:2" << true;
    // Text columns take every text as it is.
    QTest::newRow("digits in a text column") << "姓名"
                                             << "12" << false << "text:12" << true;
    QTest::newRow("empty text in a text column") << "姓名"
                                                 << "" << false << "text:" << true;
}

void TestDataSet::typedTextInWholeNumberColumns() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    QFETCH(bool, longerThan3);
    QVERIFY(AddCalls(*connection_, 10));
    CallList set(connection_.get());
    set.Open();  // newest first: call 9
    // The value before the attempt, used to show that a refused SetValue changes nothing.
    const QVariant before = set.Value(column);
    set.Edit();
    if (refused) {
        try {
            set.SetValue(column, typed);
            QFAIL("a whole-number column took a text that is no number");
        } catch (const EDatabaseError& e) {
            // The message names both the typed text and the column.
            QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                      .arg(typed, column));
        }
        QCOMPARE(set.Value(column), before);  // the pending row is unchanged
    } else {
        set.SetValue(column, typed);
    }
    // Post runs in every case, storing either the accepted text or the unchanged row.
    set.Post();
    const QString where = QStringLiteral(" FROM TELEPHONE WHERE 来电号码 = 'n9'");
    // typeof and ifnull give the storage class and value, 'null:' for a cleared column.
    QCOMPARE(
        Scalar(*connection_,
               QStringLiteral("SELECT typeof(%1) || ':' || ifnull(%1, '')").arg(column) + where)
            .toString(),
        stored);
    // The search's own condition, run against the stored row.
    QCOMPARE(Scalar(*connection_,
                    QStringLiteral("SELECT count(*)") + where + QStringLiteral(" AND 录音长度> 3"))
                 .toInt(),
             longerThan3 ? 1 : 0);
}

void TestDataSet::emptyTextsOfANewCallRowAreEmptyTexts() {
    // A call row as the call-log writer appends it: the empty texts go in as QString().
    DataSet table(QStringLiteral("ADOTable1"), connection_.get());
    table.SetTableName(QStringLiteral("telephone"));
    table.Open();
    table.Append();
    table.SetValue(QStringLiteral("线路"), 1);
    // QString() for a text column goes in as the empty text, not as null.
    table.SetValue(QStringLiteral("来电号码"), QString());
    table.SetValue(QStringLiteral("拨出号码"), QString());
    table.SetValue(QStringLiteral("文件名"), QStringLiteral(""));
    table.SetValue(QStringLiteral("录音长度"), 0);
    table.SetValue(QStringLiteral("保护标志"), QString());
    table.SetValue(QStringLiteral("备注"), QString());
    table.Post();
    // Four texts and one integer: none of the empty texts was stored as null.
    QCOMPARE(Scalar(*connection_,
                    "SELECT typeof(保护标志) || typeof(备注) || typeof(拨出号码) || "
                    "typeof(文件名) || typeof(录音长度) FROM TELEPHONE")
                 .toString(),
             QStringLiteral("texttexttexttextinteger"));
    // Unprotected for the maintenance, not protected for the listing of protected rows.
    QCOMPARE(Scalar(*connection_, "SELECT count(*) FROM TELEPHONE WHERE 保护标志<>'保护'").toInt(),
             1);
    // An empty 保护标志 fails = '保护'; a null would fail both tests, so the 1 above shows it is not
    // null.
    QCOMPARE(Scalar(*connection_, "SELECT count(*) FROM TELEPHONE WHERE 保护标志='保护'").toInt(),
             0);
}

void TestDataSet::fieldNotFound() {
    QVERIFY(AddCalls(*connection_, 1));
    CallList set(connection_.get());
    // Nothing listed yet: no field exists.
    try {
        set.AsString(QStringLiteral("时间"));
        QFAIL("read a field of a closed dataset");
    } catch (const EDatabaseError& e) {
        // The message begins with the dataset's name, QU2.
        QCOMPARE(e.Message(), QStringLiteral("QU2: Field '时间' not found"));
    }
    set.Open();
    try {
        // 'totalsc' exists only in an aggregate's result, not in this list.
        set.Value(QStringLiteral("totalsc"));
        QFAIL("read a missing field");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message(), QStringLiteral("QU2: Field 'totalsc' not found"));
    }
    set.Edit();
    // The hidden key column cannot be written either.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.SetValue(QStringLiteral("id"), 5));
}

void TestDataSet::integersFromValues_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("raises");
    // 姓名 is a text column (a number goes in as text); 录音长度 a whole-number column.
    QTest::newRow("null") << "录音长度" << QVariant() << 0 << false;
    QTest::newRow("integer") << "录音长度" << QVariant(42) << 42 << false;
    // 2.6 rounds to 3 rather than being cut to 2.
    QTest::newRow("real rounds") << "录音长度" << QVariant(2.6) << 3 << false;
    // A value outside the int range raises EConvertError rather than being cut.
    QTest::newRow("integer beyond 32 bits")
        << "录音长度" << QVariant(qlonglong(5000000000)) << 0 << true;
    QTest::newRow("empty text") << "姓名" << QVariant(QString("")) << 0 << false;
    QTest::newRow("number as text") << "姓名" << QVariant(QString("-17")) << -17 << false;
    // A '$' prefix reads the text as hexadecimal: $1F is 31.
    QTest::newRow("hex text") << "姓名" << QVariant(QString("$1F")) << 31 << false;
    QTest::newRow("word") << "姓名" << QVariant(QString("abc")) << 0 << true;
    // A trailing blank makes the text no integer.
    QTest::newRow("trailing blank") << "姓名" << QVariant(QString("12 ")) << 0 << true;
}

void TestDataSet::integersFromValues() {
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    QFETCH(bool, raises);
    // One row with only the given column set, bound so the variant keeps its type.
    QVERIFY(Exec(*connection_, QStringLiteral("INSERT INTO TELEPHONE (%1) VALUES (?)").arg(column),
                 {stored}));
    CallList set(connection_.get());
    set.Open();
    if (raises) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, set.AsInteger(column));
    } else {
        QCOMPARE(set.AsInteger(column), expected);
    }
}

void TestDataSet::aggregateIsReadWholeAndReadOnly() {
    QVERIFY(AddCalls(*connection_, 10));
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(
        QStringLiteral("SELECT count(*) AS c, sum(录音长度) AS totalsc FROM TELEPHONE "
                       "WHERE 线路 = ?"),
        {2});
    set.Open();
    QCOMPARE(set.RecordCount(), 1);
    QCOMPARE(set.FieldNames(), QStringList({"c", "totalsc"}));
    QCOMPARE(set.AsInteger(QStringLiteral("c")), 3);  // calls 1, 5, 9
    // The lengths of calls 1, 5 and 9 add up to 15.
    QCOMPARE(set.AsFloat(QStringLiteral("totalsc")), 15.0);
    // An aggregate result is read whole and cannot be modified: Edit, Append and Delete all raise.
    QVERIFY(!set.CanModify());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Edit());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Append());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Delete());

    // No row matches: the sum is null and reads as 0.
    set.Close();
    set.SetCommandText(
        QStringLiteral("SELECT sum(录音长度) as totalsc FROM TELEPHONE WHERE 保护标志='保护'"));
    set.Open();
    QCOMPARE(set.AsFloat(QStringLiteral("totalsc")), 0.0);
    // The null sum reads as an empty text.
    QCOMPARE(set.AsString(QStringLiteral("totalsc")), QString());
}

// The key scan adds up whole numbers exactly as sum() does; whatever sum() would turn into a
// floating value or an error is left to the database (no sum given).
void TestDataSet::summedColumnAgreesWithTheDatabaseSum_data() {
    QTest::addColumn<QStringList>("lengths");  // SQL literals, one row each
    QTest::addColumn<bool>("summed");
    QTest::newRow("whole numbers and null") << QStringList{"10", "NULL", "20", "-5"} << true;
    QTest::newRow("no row") << QStringList{} << true;
    QTest::newRow("only nulls") << QStringList{"NULL", "NULL"} << true;
    // '12' stored as text counts as 12, as sum() counts it.
    QTest::newRow("number typed as text") << QStringList{"'12'", "3"} << true;
    QTest::newRow("a fraction") << QStringList{"10", "2.5"} << false;
    QTest::newRow("a text") << QStringList{"4", "'abc'"} << false;
    // The largest 64-bit value plus 1 overflows, where sum() raises an error, so the set gives no
    // sum.
    QTest::newRow("overflow") << QStringList{"9223372036854775807", "1"} << false;
}

void TestDataSet::summedColumnAgreesWithTheDatabaseSum() {
    QFETCH(QStringList, lengths);
    QFETCH(bool, summed);
    for (const QString& length : lengths) {
        QVERIFY(Exec(*connection_,
                     QStringLiteral("INSERT INTO TELEPHONE (录音长度) VALUES (%1)").arg(length)));
    }
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE WHERE 1=1 ORDER BY 时间 DESC"));
    // The column to sum is named before Open, which adds it up while scanning the keys.
    set.SetSummedColumn(QStringLiteral("录音长度"));
    set.Open();
    QCOMPARE(set.RecordCount(), int(lengths.size()));
    // An empty optional means no sum was given and the database must be asked.
    const std::optional<QVariant> sum = set.ColumnSum();
    QCOMPARE(sum.has_value(), summed);
    if (summed) {
        const QVariant database =
            Scalar(*connection_, QStringLiteral("SELECT sum(录音长度) FROM TELEPHONE"));
        // No rows and only nulls both give a null sum, as sum() does.
        QCOMPARE(sum->isNull(), database.isNull());
        QCOMPARE(sum->toLongLong(), database.toLongLong());
    }
}

void TestDataSet::summedColumnBelongsToItsStatement() {
    QVERIFY(AddCalls(*connection_, 10));
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE WHERE 线路 = ?"), {2});
    set.SetSummedColumn(QStringLiteral("录音长度"));
    set.Open();
    QCOMPARE(set.ColumnSum(), std::optional<QVariant>(QVariant(qlonglong(15))));  // 1, 5, 9
    // The summed column cannot change while the set is open.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.SetSummedColumn(QString()));
    // Refreshing adds up the rows it finds now.
    QVERIFY(
        Exec(*connection_, QStringLiteral("INSERT INTO TELEPHONE (录音长度, 线路) VALUES (7, 2)")));
    // Refresh scans the keys again and adds up the four rows now matching.
    set.Refresh();
    QCOMPARE(set.RecordCount(), 4);
    // 15 plus the new 7 gives 22.
    QCOMPARE(set.ColumnSum(), std::optional<QVariant>(QVariant(qlonglong(22))));
    // A new statement sums nothing unless asked again; a closed set has no sum.
    set.Close();
    QVERIFY(!set.ColumnSum());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE"));
    set.Open();
    // A new statement drops the summed column named before, so reopening gives no sum.
    QVERIFY(!set.ColumnSum());
    // A column the table does not hold is refused on opening.
    set.Close();
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE"));
    set.SetSummedColumn(QStringLiteral("nothere"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Open());
    // The refused Open leaves the set closed.
    QVERIFY(!set.Active());
}

void TestDataSet::sqlErrorOnOpen() {
    DataSet set(QStringLiteral("QU3"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE nosuchcolumn = 1"));
    try {
        set.Open();
        QFAIL("opened a bad statement");
    } catch (const EDatabaseError& e) {
        // The message carries the database's text, which names the bad column.
        QVERIFY2(e.Message().contains(QStringLiteral("nosuchcolumn")), qPrintable(e.Message()));
    }
    QVERIFY(!set.Active());
    QCOMPARE(set.State(), DataSetState::Inactive);

    DataSet table(QStringLiteral("ADOTable1"), connection_.get());
    // A table the database does not hold fails at Open.
    table.SetTableName(QStringLiteral("basic"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table.Open());

    // A dataset made with no connection cannot open.
    DataSet unconnected(QStringLiteral("QU"));
    unconnected.SetTableName(QStringLiteral("guest"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, unconnected.Open());
}

void TestDataSet::refreshKeepsCurrentRowAndSeesNewRows() {
    QVERIFY(AddDays(*connection_, {"a", "b", "c"}));
    DayTable set(connection_.get());
    set.Open();
    set.MoveTo(1);
    // The outside delete of 'a' and insert of 'd' both happen before Refresh.
    QVERIFY(Exec(*connection_, QStringLiteral("DELETE FROM todaycount WHERE 日期 = 'a'")));
    QVERIFY(AddDays(*connection_, {"d"}));
    set.Refresh();
    QCOMPARE(set.RecordCount(), 3);
    // Refresh stays on 'b', although its index drops from 1 to 0.
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("b"));
    QCOMPARE(set.RecNo(), 0);
    set.Last();
    // The new row 'd' comes last.
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("d"));
}

void TestDataSet::commandTextOnlyWhileInactive() {
    DataSet set(QStringLiteral("QU3"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM guest"));
    set.Open();
    // Both the statement and the table name are fixed while open, and the statement stays as it
    // was.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.SetCommandText(QStringLiteral("SELECT 1")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.SetTableName(QStringLiteral("guest")));
    QCOMPARE(set.CommandText(), QStringLiteral("SELECT * FROM guest"));
    set.Close();
    set.SetTableName(QStringLiteral("guest"));
    QCOMPARE(set.TableName(), QStringLiteral("guest"));
    // Setting a table name clears the statement text.
    QCOMPARE(set.CommandText(), QString());
}

void TestDataSet::signalsFollowChanges() {
    QVERIFY(AddDays(*connection_, {"a", "b"}));
    DayTable set(connection_.get());
    QSignalSpy active(&set, &DataSet::ActiveChanged);
    QSignalSpy state(&set, &DataSet::StateChanged);
    QSignalSpy current(&set, &DataSet::CurrentChanged);
    QSignalSpy ends(&set, &DataSet::EndsChanged);
    QSignalSpy changed(&set, &DataSet::RowChanged);
    QSignalSpy inserted(&set, &DataSet::RowsInserted);
    QSignalSpy removed(&set, &DataSet::RowsRemoved);

    // Opening emits ActiveChanged once.
    set.Open();
    QCOMPARE(active.count(), 1);
    set.Next();
    QCOMPARE(current.count(), 1);
    set.Next();  // past the end: no other row, only the end flag
    QCOMPARE(current.count(), 1);
    QCOMPARE(ends.count(), 1);
    set.Last();  // the row already current: nothing changes
    QCOMPARE(ends.count(), 1);
    set.Prior();
    // Prior and Last each move the current row, three moves in all, while EndsChanged still counts
    // one.
    set.Last();  // back to the last row, at the end again
    QCOMPARE(current.count(), 3);
    QCOMPARE(ends.count(), 1);

    set.Append();
    QCOMPARE(inserted.count(), 1);
    // Append signals one row inserted, from index 2 to 2.
    QCOMPARE(inserted.last(), QVariantList({2, 2}));
    set.SetValue(QStringLiteral("日期"), QStringLiteral("c"));
    // Setting a value of the pending row signals a change of row 2.
    QCOMPARE(changed.last(), QVariantList({2}));
    set.Cancel();
    // Cancel signals that same row removed.
    QCOMPARE(removed.last(), QVariantList({2, 2}));

    set.First();
    // Cleared so only the edit's state changes count: one for Edit, one for Post.
    state.clear();
    set.Edit();
    QCOMPARE(state.count(), 1);
    set.SetValue(QStringLiteral("日期"), QStringLiteral("z"));
    set.Post();
    QCOMPARE(state.count(), 2);
    // Posting the edit signals a change of row 0.
    QCOMPARE(changed.last(), QVariantList({0}));

    set.Delete();
    // Deleting the first row signals rows 0 to 0 removed.
    QCOMPARE(removed.last(), QVariantList({0, 0}));
    set.Close();
    // Close emits ActiveChanged a second time.
    QCOMPARE(active.count(), 2);
}

void TestDataSet::dataSourceForwardsWhileOn() {
    QVERIFY(AddDays(*connection_, {"a", "b"}));
    DayTable set(connection_.get());
    // The source watches the set from the start, so it hears the Open.
    DataSource source(QStringLiteral("DataSource10"), &set);
    QSignalSpy data(&source, &DataSource::DataChanged);
    QSignalSpy state(&source, &DataSource::StateChanged);
    set.Open();
    QVERIFY(data.count() > 0);
    QVERIFY(state.count() > 0);
    data.clear();
    set.Next();
    // One move, one DataChanged.
    QCOMPARE(data.count(), 1);

    source.SetEnabled(false);
    QCOMPARE(data.count(), 2);  // the switch itself
    set.First();
    set.Edit();
    set.Cancel();
    // While disabled, moves and edits send nothing.
    QCOMPARE(data.count(), 2);
    source.SetEnabled(true);
    // Enabling sends one DataChanged of its own.
    QCOMPARE(data.count(), 3);

    DataSet other(QStringLiteral("QU3"), connection_.get());
    // Pointed at another set, the source no longer forwards the first set's changes.
    source.SetDataSet(&other);
    QCOMPARE(source.Set(), &other);
    data.clear();
    set.Next();
    QCOMPARE(data.count(), 0);
}

void TestDataSet::missingFileIsRefusedAndNotCreated() {
    Connection connection;
    const QString path = fixture_.Folder() + QStringLiteral("/nothere/vodrel.mdb");
    const QString beside = fixture_.Folder() + QStringLiteral("/other.mdb");
    // One path has a missing folder, the other only a missing file; neither may be created by the
    // attempt.
    for (const QString& p : {path, beside}) {
        try {
            connection.Open(p);
            QFAIL("opened a missing file");
        } catch (const EDatabaseError& e) {
            // The message names the path that failed.
            QVERIFY2(e.Message().contains(p), qPrintable(e.Message()));
        }
        QVERIFY(!connection.Connected());
        QVERIFY(!QFileInfo::exists(p));
    }
}

void TestDataSet::nonSqliteFileIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    // A 2048-byte file of zeros with the text 'Standard Jet DB' written at offset 4.
    QByteArray jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QTest::newRow("Access file") << jet;
    QTest::newRow("text") << QByteArray("hello, this is not a database\n");
    QTest::newRow("empty") << QByteArray();
    // Starts with the 16-byte SQLite header string and then filler, so only a read past the header
    // shows it is no database.
    QByteArray damaged("SQLite format 3\0", 16);
    damaged += QByteArray(4080, 'x');
    QTest::newRow("damaged after the header") << damaged;
}

void TestDataSet::nonSqliteFileIsRefused() {
    QFETCH(QByteArray, content);
    const QString path = fixture_.Folder() + QStringLiteral("/access.mdb");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Connection connection;
    try {
        connection.Open(path);
        QFAIL("opened a file that is no database");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
    }
    QVERIFY(!connection.Connected());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);  // left as it was
}

void TestDataSet::connectionSettings() {
    QVERIFY(connection_->Connected());
    QCOMPARE(connection_->FileName(), fixture_.Path());
    QCOMPARE(Scalar(*connection_, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(Scalar(*connection_, "PRAGMA synchronous").toInt(), 2);  // FULL
    // A busy timeout of at least 2000 ms lets a second writer wait instead of failing at once.
    QVERIFY(Scalar(*connection_, "PRAGMA busy_timeout").toInt() >= 2000);

    // Two connections on one file, as another program may hold it.
    Connection second;
    // The second connection writes a day, and the first sees it at once.
    second.Open(fixture_.Path());
    QVERIFY(AddDays(second, {"x"}));
    QCOMPARE(Rows(*connection_, QStringLiteral("todaycount")), 1);
}

void TestDataSet::closingConnectionClosesDataSets() {
    QVERIFY(AddDays(*connection_, {"a"}));
    DayTable set(connection_.get());
    set.Open();
    set.Edit();
    set.SetValue(QStringLiteral("日期"), QStringLiteral("pending"));
    // Closing the connection closes its open datasets and drops the pending edit.
    connection_->Close();
    QVERIFY(!connection_->Connected());
    QVERIFY(!set.Active());
    // A closed connection refuses new opens.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, set.Open());
    connection_->Open(fixture_.Path());
    set.Open();
    // After reopening the edit is gone, and the day still reads 'a'.
    QCOMPARE(set.AsString(QStringLiteral("日期")), QStringLiteral("a"));
}

namespace {
// Orders texts backwards: a collation the program would not have by default.
int Reversed(void*, int leftSize, const void* left, int rightSize, const void* right) {
    // SQLite hands over each text with its byte length and no terminator, so each is copied by
    // length.
    const QByteArray a(static_cast<const char*>(left), leftSize);
    const QByteArray b(static_cast<const char*>(right), rightSize);
    // Greater bytes sort first, so 'c' comes before 'b' and 'b' before 'a'.
    return a == b ? 0 : (a < b ? 1 : -1);
}
}  // namespace

void TestDataSet::collationOnTheHandleServesDataSets() {
    QVERIFY(AddDays(*connection_, {"b", "a", "c"}));
    // Registered after the connection opened, as the pages do for their own orders.
    QCOMPARE(sqlite3_create_collation_v2(connection_->Handle(), "REVERSED", SQLITE_UTF8, nullptr,
                                         Reversed, nullptr),
             SQLITE_OK);
    DataSet keyset(QStringLiteral("QU3"), connection_.get());
    // Under REVERSED 'c' ranks lowest, so '> c' keeps 'b' and 'a', listed in that order.
    keyset.SetCommandText(QStringLiteral("SELECT * FROM todaycount WHERE 日期 > ? COLLATE REVERSED "
                                         "ORDER BY 日期 COLLATE REVERSED"),
                          {QStringLiteral("c")});
    keyset.Open();
    QStringList days;
    for (; !keyset.Eof(); keyset.Next()) {
        days << keyset.AsString(QStringLiteral("日期"));
    }
    QCOMPARE(days, QStringList({"b", "a"}));

    DataSet whole(QStringLiteral("QU2"), connection_.get());
    // max under REVERSED picks the text that is lowest by bytes, 'a'.
    whole.SetCommandText(
        QStringLiteral("SELECT max(日期 COLLATE REVERSED) AS last FROM todaycount"));
    whole.Open();
    QCOMPARE(whole.AsString(QStringLiteral("last")), QStringLiteral("a"));

    // Closing the connection clears its handle.
    connection_->Close();
    QCOMPARE(connection_->Handle(), nullptr);
}

// Deleting most rows of a listing one after another, as "清空列出记录" does, stepping over every
// third: what the cursor and a grid read is what the table holds, and the cache stays bounded.
void TestDataSet::deletingRowsAcrossBlocksKeepsEveryRowRight() {
    // Three blocks and 250 rows, so the deletions cross block boundaries.
    const int count = 3 * DataSet::kBlockSize + 250;
    QVERIFY(AddCalls(*connection_, count));
    DataSet set(QStringLiteral("QU2"), connection_.get());
    set.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间"));
    set.Open();
    QSignalSpy removed(&set, &DataSet::RowsRemoved);
    QList<int> kept;
    set.First();
    for (int i = 0; i < count; ++i) {
        QCOMPARE(set.AsInteger(QStringLiteral("录音长度")), i);
        // Each third row is kept and stepped over with Next; the others are deleted, and each
        // Delete leaves the following row current at the same index.
        if (i % 3 == 0) {
            kept << i;
            set.Next();
        } else {
            set.Delete();
        }
        QVERIFY(set.CachedRowCount() <= 8 * DataSet::kBlockSize);
    }
    // One RowsRemoved per deleted row.
    QCOMPARE(removed.size(), count - int(kept.size()));
    QCOMPARE(set.RecordCount(), int(kept.size()));
    QCOMPARE(Rows(*connection_, QStringLiteral("TELEPHONE")), int(kept.size()));
    // Each kept row reads right from the grid side, with column 1 its length and column 2 its
    // caller.
    for (int row = 0; row < kept.size(); ++row) {
        QCOMPARE(set.ValueAt(row, 1).toInt(), kept[row]);
        QCOMPARE(set.ValueAt(row, 2).toString(), QStringLiteral("n%1").arg(kept[row]));
    }
    // Refresh reads the same rows afresh.
    set.Refresh();
    QCOMPARE(set.RecordCount(), int(kept.size()));
    QCOMPARE(set.ValueAt(int(kept.size()) - 1, 1).toInt(), kept.last());
}

// Runs the slots under a core application with no GUI.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
