// The grid model over a dataset: rows and columns, cells read through the block cache, typing
// into cells, and following the dataset's changes with consistent model signals.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "doubles/dbfixture.h"
#include "platform/datasetmodel.h"

using namespace vodrel;
using namespace vodrel::db;
using vodrel::testing::AddCalls;
using vodrel::testing::DbFixture;
using vodrel::testing::Exec;
using vodrel::testing::Scalar;

namespace {
// Newest-first order puts the last added call in row 0: with three calls, row 0 holds n2, and with
// 5000 calls, row 4999 holds n0.
const QString kNewestFirst = QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间 DESC");
}

class TestDataSetModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsColumnsAndCells();
    void chosenColumns();
    void readsOnlyTheBlocksShown();
    void typingEditsAndPostsOnLeavingTheRow();
    void readOnly_data();
    void readOnly();
    void failedPostIsReportedNotThrown();
    void textThatIsNoNumberIsRefused();
    void followsTheDataSet();

private:
    // Returns nullptr when the calls cannot be added, so every test checks the result with QVERIFY
    // before building a model on it.
    std::unique_ptr<DataSet> Calls(int count) {
        if (!AddCalls(*connection_, count)) {
            return nullptr;
        }
        auto set = std::make_unique<DataSet>(QStringLiteral("QU2"), connection_.get());
        set->SetCommandText(kNewestFirst);
        set->Open();
        return set;
    }

    DbFixture fixture_;
    std::unique_ptr<Connection> connection_;
};

void TestDataSetModel::init() {
    connection_ = std::make_unique<Connection>();
    // Each test function gets a fresh connection made by the fixture; cleanup drops it again,
    // because the test object lives across all test functions.
    QVERIFY(fixture_.Make(connection_.get()));
}

void TestDataSetModel::cleanup() {
    connection_.reset();
}

void TestDataSetModel::rowsColumnsAndCells() {
    auto set = Calls(3);
    QVERIFY(set);
    DataSetModel model(set.get());
    QCOMPARE(model.rowCount(), 3);
    // With no chosen columns, the model shows every field of TELEPHONE, which is ten.
    QCOMPARE(model.columnCount(), 10);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("来电号码"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("n2"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("0"));
    // The edit role gives the same text as the display role, so an editor starts from what the
    // grid shows.
    QCOMPARE(model.data(model.index(2, 1), Qt::EditRole).toString(), QStringLiteral("0"));
    // Reading cells does not move the dataset.
    QCOMPARE(set->RecNo(), 0);
}

void TestDataSetModel::chosenColumns() {
    auto set = Calls(2);
    QVERIFY(set);
    DataSetModel model(set.get());
    // An unknown field name is kept as a column rather than dropped; it reads as an empty string
    // and is never editable.
    model.SetColumns(
        {QStringLiteral("线路"), QStringLiteral("来电号码"), QStringLiteral("nosuch")});
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.Columns(), QStringList({"线路", "来电号码", "nosuch"}));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("1"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("n0"));
    QCOMPARE(model.data(model.index(1, 2)).toString(), QString());
    QVERIFY(!(model.flags(model.index(1, 2)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    // An empty list goes back to showing all the dataset's fields.
    model.SetColumns({});
    QCOMPARE(model.columnCount(), 10);
}

void TestDataSetModel::readsOnlyTheBlocksShown() {
    auto set = Calls(5000);
    QVERIFY(set);
    DataSetModel model(set.get());
    QCOMPARE(model.rowCount(), 5000);
    // Opening the dataset and counting rows caches nothing yet.
    QCOMPARE(set->CachedRowCount(), 0);
    QCOMPARE(model.data(model.index(4999, 2)).toString(), QStringLiteral("n0"));
    // Reading the last row caches a single block around it, not the 4999 rows before it.
    QCOMPARE(set->CachedRowCount(), DataSet::kBlockSize);
}

void TestDataSetModel::typingEditsAndPostsOnLeavingTheRow() {
    auto set = Calls(3);
    QVERIFY(set);
    DataSetModel model(set.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Column 8 is 备注. Typing moves the dataset to the cell's row and puts it in Edit, but nothing
    // is written to the database yet.
    QVERIFY(model.setData(model.index(1, 8), QStringLiteral("a note")));
    QCOMPARE(set->RecNo(), 1);
    QCOMPARE(set->State(), DataSetState::Edit);
    QCOMPARE(model.data(model.index(1, 8)).toString(), QStringLiteral("a note"));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(Scalar(*connection_, "SELECT 备注 FROM TELEPHONE WHERE 来电号码 = 'n1'").toString(),
             QString());
    // A second cell of the same row stays in the same pending edit.
    QVERIFY(model.setData(model.index(1, 9), QStringLiteral("保护")));
    QCOMPARE(Scalar(*connection_, "SELECT 备注 FROM TELEPHONE WHERE 来电号码 = 'n1'").toString(),
             QString());
    // Another row: the first is posted.
    QVERIFY(model.setData(model.index(0, 8), QStringLiteral("other")));
    QCOMPARE(Scalar(*connection_, "SELECT 备注 FROM TELEPHONE WHERE 来电号码 = 'n1'").toString(),
             QStringLiteral("a note"));
    QCOMPARE(
        Scalar(*connection_, "SELECT 保护标志 FROM TELEPHONE WHERE 来电号码 = 'n1'").toString(),
        QStringLiteral("保护"));
    QCOMPARE(set->RecNo(), 0);
    // Row 0's edit stays pending until it is posted explicitly.
    set->Post();
    QCOMPARE(Scalar(*connection_, "SELECT 备注 FROM TELEPHONE WHERE 来电号码 = 'n2'").toString(),
             QStringLiteral("other"));
}

// Two cases: the grid itself is made read-only over a full, editable query, or the grid stays
// editable but the query projects only two columns, which makes the result read-only.
void TestDataSetModel::readOnly_data() {
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<QString>("sql");
    QTest::newRow("grid switched read-only") << true << kNewestFirst;
    QTest::newRow("read-only result")
        << false << QStringLiteral("SELECT 来电号码, 备注 FROM TELEPHONE ORDER BY 时间 DESC");
}

void TestDataSetModel::readOnly() {
    QFETCH(bool, switchedOff);
    QFETCH(QString, sql);
    QVERIFY(AddCalls(*connection_, 2));
    DataSet set(QStringLiteral("QU4"), connection_.get());
    set.SetCommandText(sql);
    set.Open();
    DataSetModel model(&set);
    model.SetReadOnly(switchedOff);
    QCOMPARE(model.ReadOnly(), switchedOff);
    const QModelIndex cell = model.index(1, 1);
    // Cell (1, 1) is 备注 in both queries.
    QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(cell, QStringLiteral("x")));
    // A refused edit neither moves the dataset nor puts it in Edit.
    QCOMPARE(set.State(), DataSetState::Browse);
    QCOMPARE(set.RecNo(), 0);
}

void TestDataSetModel::failedPostIsReportedNotThrown() {
    auto set = Calls(2);
    QVERIFY(set);
    // The trigger refuses any update that sets 备注 to 'bad', so only the post fails, not the
    // typing.
    QVERIFY(Exec(*connection_, vodrel::test::RefuseTriggerSql("TELEPHONE", "UPDATE", "no bad notes",
                                                              "NEW.备注 = 'bad'")));
    DataSetModel model(set.get());
    QSignalSpy failed(&model, &DataSetModel::ActionFailed);
    QVERIFY(model.setData(model.index(0, 8), QStringLiteral("bad")));
    // Leaving row 0 forces its post, which fails. setData then returns false, emits ActionFailed
    // once with the database message, and leaves the dataset on row 0, still in Edit.
    QVERIFY(!model.setData(model.index(1, 8), QStringLiteral("fine")));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("no bad notes")));
    QCOMPARE(set->RecNo(), 0);
    QCOMPARE(set->State(), DataSetState::Edit);

    // The silent abort of a post-error handler shows nothing.
    set->OnPostError = [](DataSet&, const EDatabaseError&) { Abort(); };
    QVERIFY(!model.setData(model.index(1, 8), QStringLiteral("fine")));
    QCOMPARE(failed.count(), 1);
}

void TestDataSetModel::textThatIsNoNumberIsRefused() {
    auto set = Calls(2);
    QVERIFY(set);
    DataSetModel model(set.get());
    QSignalSpy failed(&model, &DataSetModel::ActionFailed);
    // Column 1 is 录音长度, a whole number; row 0 is call 1.
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("12s")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("'12s' is not a valid integer value for field '录音长度'"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1"));
    // A number typed as text is stored as a number.
    QVERIFY(model.setData(model.index(0, 1), QStringLiteral("12")));
    set->Post();
    // typeof reports integer, so "12" was stored as the number 12 and not as text.
    QCOMPARE(Scalar(*connection_,
                    "SELECT typeof(录音长度) || 录音长度 FROM TELEPHONE WHERE 来电号码 "
                    "= 'n1'")
                 .toString(),
             QStringLiteral("integer12"));
}

void TestDataSetModel::followsTheDataSet() {
    auto set = Calls(3);
    QVERIFY(set);
    DataSetModel model(set.get());
    // The tester checks that every change below is announced with consistent row and column
    // signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // An appended record shows up at once as a fourth row at index 3, and values set on it are
    // readable before posting.
    set->Append();
    QCOMPARE(model.rowCount(), 4);
    set->SetValue(QStringLiteral("来电号码"), QStringLiteral("new"));
    QCOMPARE(model.data(model.index(3, 2)).toString(), QStringLiteral("new"));
    set->Post();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(3, 2)).toString(), QStringLiteral("new"));

    set->Append();
    // Cancelling an append removes its row again, leaving the count at four.
    set->Cancel();
    QCOMPARE(model.rowCount(), 4);

    set->First();
    // Deleting the first record, n2, moves n1 up to row 0.
    set->Delete();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("n1"));

    // A closed dataset shows neither rows nor columns.
    set->Close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    // The bound parameter 1 selects a single call, and reopening restores all ten columns.
    set->SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE WHERE 线路 = ?"), {1});
    set->Open();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 10);

    // Destroying the dataset leaves the model empty instead of reading from it.
    set.reset();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
