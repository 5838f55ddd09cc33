// The phone book: the contacts search and its name order, a contact's calls, a recording's
// number added as a contact, and the page with its record window.

#include <QAccessible>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "doubles/scripteddialogs.h"
#include "doubles/guifixture.h"
#include "line/linefixture.h"
#include "platform/collation.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "records/phonebook.h"
#include "records/phonebookpage.h"
#include "records/trlephone.h"

using namespace vodrel;

namespace {

// A guest row as AddContacts writes it. created is a QVariant so a test can store a SQL null (a
// default QVariant) apart from an empty text (QString()).
struct Contact {
    Contact(QString name, QString phone, QVariant created = {}, QString note = {})
        : name(std::move(name)),
          phone(std::move(phone)),
          created(std::move(created)),
          note(std::move(note)) {}
    QString name;
    QString phone;
    QVariant created;  // 建档时间; null when not set
    QString note;
};

// Helpers over testing::DatabaseFixture, whose db, ok, AddRow and Count the tests use.
struct Fixture : testing::DatabaseFixture {
    void AddContacts(std::initializer_list<Contact> contacts) {
        db::DataSet& guest = db.ADOTable5;
        // ADOTable5 is opened only for the additions and closed again, so it is inactive
        // afterwards. The AddRecordingNumber tests check that it also ends inactive.
        guest.Open();
        for (const Contact& c : contacts)
            AddRow(guest, {{QStringLiteral("姓名"), c.name},
                           {QStringLiteral("电话"), c.phone},
                           {QStringLiteral("建档时间"), c.created},
                           {QStringLiteral("备注"), c.note}});
        guest.Close();
    }
    // A call row with these texts; the calls go in oldest first.
    void AddCall(const QString& time, const QString& caller, const QString& dialled,
                 const QString& name) {
        db::DataSet& calls = db.ADOTable1;
        // ADOTable1 is opened on the first call only and then left open, so later calls append to
        // the same dataset. A test may also add rows to it directly with AddRow straight after.
        if (!calls.Active()) {
            calls.SetTableName(QStringLiteral("telephone"));
            calls.Open();
        }
        AddRow(calls, {{QStringLiteral("时间"), time},
                       {QStringLiteral("来电号码"), caller},
                       {QStringLiteral("拨出号码"), dialled},
                       {QStringLiteral("姓名"), name},
                       {QStringLiteral("录音长度"), 5}});
    }
    // One column of every row of `set`, in its order.
    static QStringList Column(db::DataSet& set, const QString& field) {
        QStringList out;
        // The loop walks the set from First to Eof, leaving the cursor past the last row. A test
        // that then needs a particular current row must move the cursor again, as the later calls
        // to First, Last and MoveTo do.
        for (set.First(); !set.Eof(); set.Next())
            out << set.AsString(field);
        return out;
    }
    QStringList Search(const PhoneBookCriteria& criteria) {
        // SearchPhoneBook runs the contacts search into QU3, and the names come back in that
        // listing's order.
        SearchPhoneBook(db, criteria);
        return Column(db.QU3, QStringLiteral("姓名"));
    }
    // The recordings listing the number is added from.
    void ListCalls() {
        // Closing before setting the text makes Open run the statement afresh, so calls added
        // after an earlier listing show up in it.
        db.QU2.Close();
        db.QU2.SetCommandText(QStringLiteral("SELECT * FROM telephone ORDER BY 时间"));
        db.QU2.Open();
    }
};

// Runs `act` once, as soon as `window` is the modal window the event loop waits on.
void WhenModal(QTimer& poll, QWidget& window, std::function<void()> act) {
    // The modal window's exec blocks the test, so the check runs from a timer every 10 ms inside
    // that loop. The timer is stopped before act, so act runs once even if it spins events itself.
    // poll and window are captured by reference and must outlive the modal loop, and using window
    // as the connection context drops the connection with it.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &window, [&poll, &window, act = std::move(act)] {
        if (QApplication::activeModalWidget() != &window)
            return;
        poll.stop();
        act();
    });
    poll.start();
}

// Five contacts listed on the shown page, with the record window bound to the same rows.
struct FiveContacts {
    FiveContacts() {
        // When the database fixture failed, nothing is set up; each test checks f.ok before going
        // further.
        if (!f.ok)
            return;
        f.AddContacts({{"五", "5"}, {"四", "4"}, {"三", "3"}, {"二", "2"}, {"一", "1"}});
        // The record window is bound to the same database and dialogs. Clicking
        // bsSkinSpeedButton14, the page's search button, lists the five contacts in the grid
        // before the test body starts.
        window.Bind(f.db, dialogs);
        page.SetRecordWindow(&window);
        page.show();
        QTest::mouseClick(page.findChild<QPushButton*>("bsSkinSpeedButton14"), Qt::LeftButton);
    }
    // Built in declaration order: f comes before the page and window that use its database, and
    // page comes before window, which it parents.
    Fixture f;
    ScriptedDialogs dialogs;
    PhoneBookPage page{f.db, dialogs};
    TForm7 window{&page};
};

}  // namespace

class TestPhoneBook : public QObject {
    Q_OBJECT
private slots:
    void gbkOrder_data();
    void gbkOrder();
    void noCriterionListsEveryoneByNameDescending();
    void numberFoundInsideSeveralNumbers();
    void creationDayBounds();
    void typedTextsUpperCasedTrimmedAndBound();
    void refusedStatementLeavesGridOff();
    void contactCallsMatchNameAnywhere();
    void contactCallsBeforeAnySearch();
    void longNamesFindTheCallsTheEngineStored_data();
    void longNamesFindTheCallsTheEngineStored();
    void addRecordingNumber_data();
    void addRecordingNumber();
    void addRecordingNumberTwiceAndWithoutRows();
    void addRecordingNumberBeforeAnyListing();
    void refusedContactStaysPending();
    void pageSearchesByItsControls();
    void callsGridShowsWholeTextsOfEachListing();
    void recordWindowMovesTheGridsRow();
    void deleteLeavesTheFollowingContactCurrent_data();
    void deleteLeavesTheFollowingContactCurrent();
    void recordWindowOpensBeforeAnySearch();
    void recordWindowInsertsOnlyTypedFields();
};

void TestPhoneBook::gbkOrder_data() {
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    // Each row names a pair that CompareGbk must put in the order lower < higher.
    QTest::newRow("pinyin a before l") << "阿强"
                                       << "李四";
    QTest::newRow("pinyin l before w") << "李四"
                                       << "王明";
    QTest::newRow("pinyin w before z") << "王明"
                                       << "张三";
    QTest::newRow("Latin before Chinese") << "Zed"
                                          << "阿强";
    QTest::newRow("Latin case folded") << "alice"
                                       << "BOB";
    QTest::newRow("Latin case folded 2") << "Bob"
                                         << "carl";
    QTest::newRow("prefix first") << "王"
                                  << "王明";
    // A character the row name marks as outside GBK sorts after a Chinese name.
    QTest::newRow("not in GBK last") << "张三" << QString::fromUtf8("\xF0\x9F\x98\x80");
}

void TestPhoneBook::gbkOrder() {
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    // Both directions and a self-comparison are checked, so the order is antisymmetric and equal
    // texts give 0.
    QVERIFY(CompareGbk(lower, higher) < 0);
    QVERIFY(CompareGbk(higher, lower) > 0);
    QCOMPARE(CompareGbk(lower, lower), 0);
}

void TestPhoneBook::noCriterionListsEveryoneByNameDescending() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts(
        {{"王明", "1"}, {"alice", "2"}, {"张三", "3"}, {"Bob", "4"}, {"阿强", "5"}, {"李四", "6"}});
    // With no criterion, the WHERE clause holds only 1=1, the rows are ordered by name, and
    // nothing is bound.
    const Statement st = PhoneBookStatement({});
    QVERIFY(st.sql.startsWith(QStringLiteral("SELECT * FROM guest WHERE  1=1  order by 姓名 ")));
    QVERIFY(st.params.isEmpty());
    SearchPhoneBook(f.db, {});
    // After a search the first row is current.
    QCOMPARE(f.db.QU3.RecNo(), 0);
    QCOMPARE(Fixture::Column(f.db.QU3, QStringLiteral("姓名")),
             (QStringList{"张三", "王明", "李四", "阿强", "Bob", "alice"}));
    QVERIFY(f.db.DataSource7.Enabled());
    // The stored names stay as they were typed.
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 姓名='alice'"), 1);
}

void TestPhoneBook::numberFoundInsideSeveralNumbers() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts(
        {{"甲", "02155501,13988011234"}, {"乙", "8801"}, {"丙", "13900001111"}, {"丁", "50%off"}});
    PhoneBookCriteria c;
    c.byNumber = true;
    c.number = QStringLiteral("8801");
    // 8801 is found both as the whole of 乙's number and inside 甲's comma-separated list. The names
    // are listed in descending order.
    QCOMPARE(f.Search(c), (QStringList{"乙", "甲"}));
    c.number = QStringLiteral("9999");
    QCOMPARE(f.Search(c), QStringList{});
    // '%' and '_' keep their pattern meaning.
    c.number = QStringLiteral("1_9");
    // In "1_9" the "_" matches any one character, so the "139" in 甲's and 丙's numbers matches,
    // while "8801" and "50%off" do not.
    QCOMPARE(f.Search(c), (QStringList{"甲", "丙"}));
}

void TestPhoneBook::creationDayBounds() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts({{"a", "1", QStringLiteral("24-03-01")},
                   {"b", "2", QStringLiteral("24-03-05")},
                   {"c", "3", QStringLiteral("24-03-06")},
                   {"d", "4", QStringLiteral("24-02-29")},
                   {"e", "5", QString()},
                   {"f", "6", QVariant()}});
    PhoneBookCriteria c;
    c.byCreated = true;
    c.createdFrom = QDate(2024, 3, 1);
    // Days are stored as yy-mm-dd text. For 1 to 5 March, a (01) and b (05) match; c (06), d (29
    // Feb), e (empty text) and f (null) do not.
    c.createdTo = QDate(2024, 3, 5);
    // The from-day and the to-day are both inside; an empty day never is.
    QCOMPARE(f.Search(c), (QStringList{"b", "a"}));
    c.createdFrom = QDate(2024, 3, 6);
    c.createdTo = QDate(2024, 3, 6);
    // A single day is a valid range, with both bounds on the 6th.
    QCOMPARE(f.Search(c), QStringList{"c"});
    // From after to finds nothing.
    c.createdFrom = QDate(2024, 3, 5);
    c.createdTo = QDate(2024, 3, 1);
    QCOMPARE(f.Search(c), QStringList{});
}

void TestPhoneBook::typedTextsUpperCasedTrimmedAndBound() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts(
        {{"BOBBY", "1", {}, "vip"}, {"O'Brien", "2", {}, "quote"}, {"bob", "3", {}, "VIP client"}});
    PhoneBookCriteria c;
    c.byName = true;
    c.name = QStringLiteral("\t bob\n ");
    // Worked example: "\t bob\n " is trimmed to "bob", upper-cased to "BOB" and wrapped as
    // "%BOB%", the one bound value.
    const Statement st = PhoneBookStatement(c);
    QCOMPARE(st.params, QVariantList{QStringLiteral("%BOB%")});
    // "bob" matches even though the pattern is upper case, so the match ignores Latin case.
    QCOMPARE(f.Search(c), (QStringList{"BOBBY", "bob"}));
    // A quote is a character of the name, never part of the statement.
    c.name = QStringLiteral("o'b");
    QCOMPARE(f.Search(c), QStringList{"O'Brien"});
    // Conditions join with AND, in the order number, name, note.
    c.name = QStringLiteral("bob");
    c.byNote = true;
    c.note = QStringLiteral(" vip");
    c.byNumber = true;
    c.number = QStringLiteral("3");
    // Worked example: number %3% leaves only bob (phone 3), name %BOB% keeps it, and note %VIP%
    // matches "VIP client". BOBBY's note "vip" would match too, but its phone "1" holds no 3.
    const Statement all = PhoneBookStatement(c);
    QVERIFY2(all.sql.contains(QStringLiteral("电话 LIKE ? AND  姓名 LIKE ? AND  备注 LIKE ?")),
             qPrintable(all.sql));
    QCOMPARE(f.Search(c), QStringList{"bob"});
}

void TestPhoneBook::refusedStatementLeavesGridOff() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts({{"甲", "1"}});
    QCOMPARE(f.Search({}), QStringList{"甲"});
    // Count runs any statement; -1 means the statement returned no row.
    QCOMPARE(f.Count("DROP TABLE guest"), -1);  // runs the statement; it returns no row
    // With the table gone, the search throws EDatabaseError and leaves QU3 closed and DataSource7
    // disabled, so the grid shows nothing.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SearchPhoneBook(f.db, {}));
    QVERIFY(!f.db.QU3.Active());
    QVERIFY(!f.db.DataSource7.Enabled());
}

void TestPhoneBook::contactCallsMatchNameAnywhere() {
    Fixture f;
    QVERIFY(f.ok);
    // The contacts are 王 and one with no name; the second is what the later empty-name listing
    // uses.
    f.AddContacts({{"王", "1"}, {QString(), "2"}});
    f.AddCall("24-05-01  9: 0: 0", "1", "", "王明");
    f.AddCall("24-05-02  9: 0: 0", "2", "", "张三");
    f.AddCall("24-05-03  9: 0: 0", "3", "", "小王");
    f.AddCall("24-05-04  9: 0: 0", "4", "", "");
    PhoneBookCriteria byName;
    byName.byName = true;
    byName.name = QStringLiteral("王");
    f.Search(byName);
    // Calls match the current contact's name anywhere in their own name. 王明 and 小王 hold 王; 张三 and
    // the empty name do not.
    ListContactCalls(f.db);
    QCOMPARE(Fixture::Column(f.db.QU4, QStringLiteral("姓名")), (QStringList{"小王", "王明"}));
    QVERIFY(f.db.DataSource8.Enabled());

    // An empty name lists every call whose name holds any text, the empty one included.
    f.Search({});
    // In descending order the contact with the empty name is last.
    f.db.QU3.Last();
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), QString());
    ListContactCalls(f.db);
    QCOMPARE(f.db.QU4.RecordCount(), 4);

    // So does a contacts listing that found no one.
    f.Search(byName);
    ListContactCalls(f.db);
    PhoneBookCriteria nobody;
    nobody.byName = true;
    nobody.name = QStringLiteral("赵");
    QCOMPARE(f.Search(nobody), QStringList());
    ListContactCalls(f.db);
    QCOMPARE(f.db.QU4.RecordCount(), 4);
}

void TestPhoneBook::contactCallsBeforeAnySearch() {
    Fixture f;
    QVERIFY(f.ok);
    try {
        // QU3 was never opened, so ListContactCalls throws an error naming 姓名 and leaves QU4 and
        // DataSource8 off.
        ListContactCalls(f.db);
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("姓名")), qPrintable(e.Message()));
    }
    QVERIFY(!f.db.QU4.Active());
    QVERIFY(!f.db.DataSource8.Enabled());
}

void TestPhoneBook::longNamesFindTheCallsTheEngineStored_data() {
    QTest::addColumn<QString>("name");
    // The row names count one byte per Latin character and two per Chinese one, putting the longer
    // names around 28 to 30 bytes.
    QTest::newRow("short") << QStringLiteral("张三");
    QTest::newRow("Latin, 37 bytes") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ Company Ltd");
    QTest::newRow("14 Chinese, 28 bytes: whole") << QStringLiteral("中华人民共和国北京市海淀区中");
    QTest::newRow("15 Chinese, 30 bytes") << QStringLiteral("中华人民共和国北京市海淀区中关");
    QTest::newRow("A and 14 Chinese, 29 bytes: whole")
        << QStringLiteral("A中华人民共和国北京市海淀区中");
    QTest::newRow("AB and 14 Chinese: no half character")
        << QStringLiteral("AB中华人民共和国北京市海淀区中");
}

// A missed call of a contact, stored by the line engine, is listed by "查看电话记录" on that
// contact however long the name.
void TestPhoneBook::longNamesFindTheCallsTheEngineStored() {
    QFETCH(QString, name);
    // MAKE_RIG builds rig, whose fx, driver and clock the steps below use.
    MAKE_RIG(rig);
    QCOMPARE(rig.fx.AddContact("13800001111", name), QString());
    QCOMPARE(rig.fx.AddContact("13900002222", QStringLiteral("别人")), QString());
    rig.driver.PendCallerId(0, "13800001111");
    rig.driver.Set(test::Op::IsRinging, 0, 1);
    rig.Tick();
    rig.driver.Set(test::Op::IsRinging, 0, 0);
    rig.clock.Advance(5000);
    rig.Tick();
    QCOMPARE(rig.fx.Rows("telephone").size(), 1);

    Database& db = rig.fx.db;
    PhoneBookCriteria byNumber;
    byNumber.byNumber = true;
    byNumber.number = QStringLiteral("13800001111");
    // The number search finds the contact by its whole name. ListContactCalls must then match the
    // name the engine stored on the call row to list that one call.
    SearchPhoneBook(db, byNumber);
    QCOMPARE(db.QU3.AsString(QStringLiteral("姓名")), name);
    ListContactCalls(db);
    QCOMPARE(Fixture::Column(db.QU4, QStringLiteral("来电号码")), QStringList{"13800001111"});
}

void TestPhoneBook::addRecordingNumber_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("stored");
    // stored is the caller followed by the dialled digits: an empty caller gives the dialled
    // number alone, and "13900001111" + "123" gives "13900001111123".
    QTest::newRow("outgoing") << ""
                              << "02155501"
                              << "02155501";
    QTest::newRow("missed") << "13900001111"
                            << ""
                            << "13900001111";
    QTest::newRow("answered with digits") << "13900001111"
                                          << "123"
                                          << "13900001111123";
}

void TestPhoneBook::addRecordingNumber() {
    QFETCH(QString, caller);
    QFETCH(QString, dialled);
    QFETCH(QString, stored);
    Fixture f;
    QVERIFY(f.ok);
    f.AddCall("24-05-01  9: 0: 0", caller, dialled, "");
    f.ListCalls();
    // AddRecordingNumber reads the current row of QU2 and inserts a guest named 'unknow' with only
    // the phone set. Every other field checked stays null, and ADOTable5 is closed afterwards.
    AddRecordingNumber(f.db);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话=? AND 姓名='unknow' AND 建档时间 IS "
                     "NULL AND 单位 IS NULL AND 备注 IS NULL",
                     {stored}),
             1);
    QVERIFY(!f.db.ADOTable5.Active());
}

void TestPhoneBook::addRecordingNumberTwiceAndWithoutRows() {
    Fixture f;
    QVERIFY(f.ok);
    f.ListCalls();  // no rows: nothing happens
    AddRecordingNumber(f.db);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 0);
    f.AddCall("24-05-01  9: 0: 0", "8801", "", "");
    f.ListCalls();
    AddRecordingNumber(f.db);
    // There is no duplicate check: the same number added twice gives two identical contacts.
    AddRecordingNumber(f.db);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话='8801' AND 姓名='unknow'"), 2);
}

void TestPhoneBook::addRecordingNumberBeforeAnyListing() {
    Fixture f;
    QVERIFY(f.ok);
    // QU2 was never opened, so the addition throws and the guest table stays empty.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, AddRecordingNumber(f.db));
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 0);
}

void TestPhoneBook::refusedContactStaysPending() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddCall("24-05-01  9: 0: 0", "8801", "", "");
    f.AddCall("24-05-02  9: 0: 0", "8802", "", "");
    f.ListCalls();
    // RefuseOnGuest makes the database refuse inserts on guest until the matching drop statement
    // runs.
    QVERIFY(f.RefuseOnGuest("INSERT"));
    // The table datasets' handler ends the post silently; the row stays pending.
    QVERIFY_THROWS_EXCEPTION(EAbort, AddRecordingNumber(f.db));
    QVERIFY(f.db.ADOTable5.Active());
    QCOMPARE(f.db.ADOTable5.State(), db::DataSetState::Insert);
    QCOMPARE(f.db.ADOTable5.AsString(QStringLiteral("电话")), QStringLiteral("8801"));
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 0);

    // The next addition posts the pending contact first, then its own.
    QCOMPARE(f.Count(test::DropRefuseTriggerSql(QStringLiteral("guest"), QStringLiteral("INSERT"))),
             -1);
    // Next moves the listing to 8802, so the next addition posts the pending 8801 and then stores
    // 8802.
    f.db.QU2.Next();
    AddRecordingNumber(f.db);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话 IN ('8801', '8802')"), 2);
    QVERIFY(!f.db.ADOTable5.Active());
}

void TestPhoneBook::pageSearchesByItsControls() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts({{"王明", "8801"}, {"张三", "8802"}, {"李四", "7701"}});
    ScriptedDialogs dialogs;
    PhoneBookPage page(f.db, dialogs);
    page.show();
    // Every criterion starts unticked; the two dates follow the create handler.
    for (const char* box : {"bsSkinCheckRadioBox7", "bsSkinCheckRadioBox9", "bsSkinCheckRadioBox6",
                            "bsSkinCheckRadioBox11"})
        QVERIFY(!page.findChild<QCheckBox*>(box)->isChecked());
    // SetSearchDates puts the given day in both date edits, shown as 2024/05/06.
    page.SetSearchDates(QDate(2024, 5, 6));
    auto* from = page.findChild<QDateEdit*>("bsSkinDateEdit3");
    QCOMPARE(from->text(), QStringLiteral("2024/05/06"));
    QCOMPARE(page.findChild<QDateEdit*>("bsSkinDateEdit4")->date(), QDate(2024, 5, 6));

    // Inputs carry their labels' names for screen readers.
    for (const char* input :
         {"bsSkinEdit6", "bsSkinEdit8", "bsSkinEdit16", "bsSkinDateEdit3", "bsSkinDateEdit4"}) {
        QWidget* w = page.findChild<QWidget*>(input);
        QVERIFY2(!QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty(),
                 input);
    }

    // Number search on "880" matches 8801 and 8802 but not 7701. 张三 comes before 王明 in descending
    // order.
    page.findChild<QCheckBox*>("bsSkinCheckRadioBox7")->setChecked(true);
    QTest::keyClicks(page.findChild<QLineEdit*>("bsSkinEdit6"), "880");
    QTest::mouseClick(page.findChild<QPushButton*>("bsSkinSpeedButton14"), Qt::LeftButton);
    QCOMPARE(Fixture::Column(f.db.QU3, QStringLiteral("姓名")), (QStringList{"张三", "王明"}));
    auto* grid = page.findChild<DBGrid*>("bsSkinDBGrid2");
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("电话"));
    // Ten columns, with the phone first.
    QCOMPARE(grid->model()->columnCount(), 10);
    QVERIFY(grid->toolTip().endsWith(QStringLiteral("用\",\"分开")));

    // The contacts grid's menu lists the current contact's calls.
    f.AddCall("24-05-01  9: 0: 0", "8802", "", "张三");
    // Column left QU3 past its end, so First makes 张三 current before the menu lists calls.
    f.db.QU3.First();
    QAction* item = page.bsSkinPopupMenu3->findChild<QAction*>("MenuItem1");
    // MenuItem1 may be absent under that name; the menu's single action is checked either way.
    QVERIFY(item == nullptr || item->text() == QStringLiteral("查看电话记录"));
    const QList<QAction*> actions = page.bsSkinPopupMenu3->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("查看电话记录"));
    actions.first()->trigger();
    auto* calls = page.findChild<DBGrid*>("bsSkinDBGrid4");
    QCOMPARE(calls->model()->rowCount(), 1);
    QVERIFY(calls->ReadOnly());
    QVERIFY(dialogs.shown.empty());

    // An error reaches the error box.
    QCOMPARE(f.Count("DROP TABLE guest"), -1);
    // The same search button now meets a missing guest table and shows exactly one exception box.
    QTest::mouseClick(page.findChild<QPushButton*>("bsSkinSpeedButton14"), Qt::LeftButton);
    QCOMPARE(dialogs.Texts(ShownDialog::Exception).size(), 1);
}

void TestPhoneBook::callsGridShowsWholeTextsOfEachListing() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts({{"王明", "8801"}, {"张三", "8802"}});
    // Call times are stored as zero-padded text.
    f.AddCall("26-12-10 09:30:15", "8801", "", "王明");
    Fixture::AddRow(f.db.ADOTable1,
                    {{QStringLiteral("时间"), QStringLiteral("26-12-11 10:00:00")},
                     {QStringLiteral("来电号码"), QStringLiteral("8802")},
                     {QStringLiteral("姓名"), QStringLiteral("张三")},
                     {QStringLiteral("备注"),
                      QStringLiteral("客户要求下周一上午再回电话确认订单的数量和交货日期")}});
    ScriptedDialogs dialogs;
    PhoneBookPage page(f.db, dialogs);
    // The page is narrow, so the columns must be sized to the texts rather than fill spare room.
    page.resize(400, 600);
    page.show();
    QTest::mouseClick(page.findChild<QPushButton*>("bsSkinSpeedButton14"), Qt::LeftButton);
    auto* calls = page.findChild<DBGrid*>("bsSkinDBGrid4");
    // A cell is whole when its column is wider than the first row's text as drawn in the grid's
    // font.
    const auto whole = [calls](int column) {
        const QModelIndex cell = calls->model()->index(0, column);
        const int text = calls->fontMetrics().horizontalAdvance(cell.data().toString());
        return calls->columnWidth(column) > text;
    };
    // 王明, then 张三 (names descending): each listing sizes the columns afresh.
    for (int row : {1, 0}) {
        // QU3 row 1 is 王明 and row 0 is 张三. 张三's long note must fit after 王明's listing, which shows
        // the widths are taken afresh for each listing.
        f.db.QU3.MoveTo(row);
        page.MenuItem1Click();
        QCOMPARE(calls->model()->rowCount(), 1);
        QVERIFY2(whole(0), qPrintable(calls->model()->index(0, 0).data().toString()));
        QVERIFY2(whole(7), qPrintable(calls->model()->index(0, 7).data().toString()));
    }
}

void TestPhoneBook::recordWindowMovesTheGridsRow() {
    FiveContacts book;
    QVERIFY(book.f.ok);
    Fixture& f = book.f;
    PhoneBookPage& page = book.page;
    TForm7& window = book.window;
    auto* grid = page.findChild<DBGrid*>("bsSkinDBGrid2");
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // Selecting a grid cell moves QU3 to the same row.
    QCOMPARE(f.db.QU3.RecNo(), 1);
    const QString first = f.db.QU3.AsString(QStringLiteral("姓名"));

    // The window opens modally on the same row; three moves on, then "退出".
    QString shown;
    bool wasModal = false;
    QTimer poll;
    // Inside the modal loop this records the modal flag and the name edit's text, presses next
    // three times, and then exits through bsSkinSpeedButton17.
    WhenModal(poll, window, [&] {
        wasModal = window.isModal();
        shown = window.findChild<DBEdit*>("bsSkinDBEdit2")->text();
        auto* nav = window.findChild<DBNavigator*>("bsSkinDBNavigator2");
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(nav->Button(nbNext), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    });
    // A double click as the mouse makes it: a click, then the second press.
    const QPoint cell = grid->visualRect(grid->model()->index(1, 1)).center();
    // The single click comes first, then the double click, matching the event sequence a real
    // mouse produces.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY2(wasModal, qPrintable(shown));
    QCOMPARE(shown, first);
    // Three moves from row 1 reach row 4, and the grid's current row follows the dataset.
    QCOMPARE(f.db.QU3.RecNo(), 4);
    QCOMPARE(grid->currentIndex().row(), 4);
    // The double click opened the window only: no cell editor waits behind it on the row the
    // window has moved away from.
    for (QWidget* editor : grid->viewport()->findChildren<QWidget*>())
        QVERIFY2(!editor->isVisible(), editor->metaObject()->className());
    // The dataset is still in Browse, so the double click started no edit.
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
}

void TestPhoneBook::deleteLeavesTheFollowingContactCurrent_data() {
    QTest::addColumn<QString>("navigator");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("following");
    for (const char* navigator : {"bsSkinDBNavigator4", "bsSkinDBNavigator2"}) {
        const QString where = navigator == QLatin1String("bsSkinDBNavigator4") ? "page" : "window";
        QTest::newRow(qPrintable(where + " first")) << navigator << 0 << 1;
        QTest::newRow(qPrintable(where + " middle")) << navigator << 2 << 3;
        // Deleting the last row has no following row, so the row before it, 3, becomes current.
        QTest::newRow(qPrintable(where + " last")) << navigator << 4 << 3;
    }
}

// The "−" of the page's navigator and of the record window's both leave the contact that
// followed the deleted one current, in the contacts grid as in the dataset; the next "−"
// deletes that contact.
void TestPhoneBook::deleteLeavesTheFollowingContactCurrent() {
    QFETCH(QString, navigator);
    QFETCH(int, selected);
    QFETCH(int, following);
    FiveContacts book;
    QVERIFY(book.f.ok);
    Fixture& f = book.f;
    PhoneBookPage& page = book.page;
    TForm7& window = book.window;
    ScriptedDialogs& dialogs = book.dialogs;
    // The window is shown non-modally beside the page, so its navigator can be clicked directly.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* grid = page.findChild<DBGrid*>("bsSkinDBGrid2");
    const QStringList names = Fixture::Column(f.db.QU3, QStringLiteral("姓名"));
    QCOMPARE(names.size(), 5);
    const QPoint cell = grid->visualRect(grid->model()->index(selected, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), names[selected]);

    auto* nav = (navigator == "bsSkinDBNavigator4" ? static_cast<QWidget*>(&page) : &window)
                    ->findChild<DBNavigator*>(navigator);
    QTest::mouseClick(nav->Button(nbDelete), Qt::LeftButton);
    // A single confirmation box is shown, and the table is left with four rows.
    QCOMPARE(dialogs.Texts(ShownDialog::MessageDlg), QStringList{"删除此记录吗?"});
    QCOMPARE(f.Count("SELECT count(*) FROM guest"), 4);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), names[following]);
    // Worked example: rows after the deleted one shift up by one. Selected 2 with following 3
    // gives row 2; selected 4 with following 3 gives row 3.
    const int row = following > selected ? following - 1 : following;
    QCOMPARE(f.db.QU3.RecNo(), row);
    QCOMPARE(grid->currentIndex().row(), row);
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->selectionModel()->selectedRows().first().row(), row);

    QTest::mouseClick(nav->Button(nbDelete), Qt::LeftButton);
    QStringList left = names;
    left.removeAll(names[selected]);
    left.removeAll(names[following]);
    // The remaining names keep their order once both deleted names are gone.
    QCOMPARE(Fixture::Column(f.db.QU3, QStringLiteral("姓名")), left);
    QVERIFY(dialogs.Texts(ShownDialog::Exception).isEmpty());
}

void TestPhoneBook::recordWindowOpensBeforeAnySearch() {
    Fixture f;
    QVERIFY(f.ok);
    f.AddContacts({{"甲", "1"}});
    ScriptedDialogs dialogs;
    QWidget main;
    main.setGeometry(300, 200, 900, 700);
    // The page is a child of main, so the record window centres on main.
    PhoneBookPage page(f.db, dialogs, &main);
    TForm7 window;
    window.Bind(f.db, dialogs);
    page.SetRecordWindow(&window);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QStringList shown;
    QPoint centre;
    QTimer poll;
    // Inside the modal loop this collects every DBEdit's text and the window's centre, then exits.
    WhenModal(poll, window, [&] {
        for (DBEdit* edit : window.findChildren<DBEdit*>())
            shown << edit->text();
        centre = window.frameGeometry().center();
        QTest::mouseClick(window.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    });
    // The grid holds no row yet: the double click lands on its empty area.
    auto* grid = page.findChild<DBGrid*>("bsSkinDBGrid2");
    QCOMPARE(grid->model()->rowCount(), 0);
    // The double click opens the window even over the grid's empty area.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    // All nine edits are empty, and QU3 is still inactive: opening the window ran no search.
    QCOMPARE(shown.size(), 9);
    QCOMPARE(shown, QStringList(9, QString()));
    QVERIFY(!f.db.QU3.Active());
    // Centred on the main window.
    QVERIFY2((centre - main.frameGeometry().center()).manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void TestPhoneBook::recordWindowInsertsOnlyTypedFields() {
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    f.AddContacts({{"甲", "1"}});
    // The contacts are listed before the window is bound, so it works on an open QU3.
    SearchPhoneBook(f.db, {});
    TForm7 window;
    window.Bind(f.db, dialogs);
    window.show();
    auto* nav = window.findChild<DBNavigator*>("bsSkinDBNavigator2");
    // This inserts a row, types only the phone and the postcode, and then posts it.
    QTest::mouseClick(nav->Button(nbInsert), Qt::LeftButton);
    QTest::keyClicks(window.findChild<DBEdit*>("bsSkinDBEdit10"), "02155501");
    QTest::keyClicks(window.findChild<DBEdit*>("bsSkinDBEdit9"), "200000");
    QTest::mouseClick(nav->Button(nbPost), Qt::LeftButton);
    // Untyped fields such as name, 建档时间 and note are stored as NULL, not as empty texts.
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话='02155501' AND 邮编='200000' AND "
                     "姓名 IS NULL AND 建档时间 IS NULL AND 备注 IS NULL"),
             1);
}

QTEST_MAIN(TestPhoneBook)
#include "tst_phonebook.moc"
