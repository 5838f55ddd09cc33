// Data-aware controls over a real database: field controls, navigator and grid.

#include <QAccessible>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "doubles/outsidesql.h"
#include "doubles/scripteddialogs.h"
#include "doubles/guifixture.h"
#include "platform/datasetmodel.h"
#include "platform/gui/dbcontrols.h"

using namespace vodrel;
using testing::kAllButtons;

namespace {

// The rows are inserted in this order, and the tests assume QU3 lists them the same way. So
// kNames[i] also has phone 1380000000i and note 备注i.
const QStringList kNames = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};

// A database in a temporary folder with three contacts, and QU3 listing them.
struct Fixture : testing::DatabaseFixture {
    // When the base database fixture failed, ok stays false and nothing is added. Each test checks
    // f.ok before going on.
    Fixture() {
        if (!ok)
            return;
        db.ADOTable5.SetTableName(QStringLiteral("guest"));
        db.ADOTable5.Open();
        for (int i = 0; i < kNames.size(); ++i)
            AddRow(db.ADOTable5, {{QStringLiteral("姓名"), kNames[i]},
                                  {QStringLiteral("电话"), QStringLiteral("1380000000%1").arg(i)},
                                  {QStringLiteral("备注"), QStringLiteral("备注%1").arg(i)}});
        OpenContacts();
    }

    // Closes first so that the new command text takes effect on the next Open. The controls bound
    // to DataSource7 then follow the reopened result.
    void OpenContacts() {
        db.QU3.Close();
        db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest"));
        db.QU3.Open();
    }

    // A field of a contact as stored, read past every dataset.
    QString Stored(const QString& name, const QString& field) {
        // Reads through a separate SQL connection, so a row still pending in a dataset is not
        // seen; only what was posted is. It returns <missing> when no contact has that name, for
        // example after the row was renamed or deleted.
        QSqlQuery q(vodrel::testing::OutsideSql(db.AC1));
        q.prepare(QStringLiteral("SELECT \"%1\" FROM guest WHERE 姓名 = ?").arg(field));
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            return QStringLiteral("<missing>");
        return q.value(0).toString();
    }

    int StoredCount() { return Count(QStringLiteral("SELECT COUNT(*) FROM guest")); }
};

// Gives each button a short word, so a failed comparison of masks shows which buttons differ.
QString Label(NavButton b) {
    switch (b) {
        case nbFirst:
            return "first";
        case nbPrior:
            return "prior";
        case nbNext:
            return "next";
        case nbLast:
            return "last";
        case nbInsert:
            return "insert";
        case nbDelete:
            return "delete";
        case nbEdit:
            return "edit";
        case nbPost:
            return "post";
        case nbCancel:
            return "cancel";
        case nbRefresh:
            return "refresh";
        default:
            return "?";
    }
}

// The buttons enabled now, as a bit set.
int EnabledButtons(const DBNavigator& nav) {
    // NavButton values are used as bit flags: each enabled button ORs its own bit into the mask.
    int mask = 0;
    for (NavButton b : kAllButtons)
        if (nav.Button(b)->isEnabled())
            mask |= b;
    return mask;
}

// Lists the set bits in kAllButtons order, so two equal masks always give the same text.
QString Describe(int mask) {
    QStringList out;
    for (NavButton b : kAllButtons)
        if (mask & b)
            out << Label(b);
    return out.join(',');
}

}  // namespace

class TestDbControls : public QObject {
    Q_OBJECT

private slots:
    void editShowsCurrentRowAndFollowsMoves();
    void editShowsNothingWithoutData_data();
    void editShowsNothingWithoutData();
    void typingEditsAndPostStores();
    void typingIntoMemoEdits();
    void typingIntoInsertedRowFillsIt();
    void readOnlyEditNeverEdits();
    void valueSetByAccessibilityIsStored_data();
    void valueSetByAccessibilityIsStored();
    void navigatorEnabling_data();
    void navigatorEnabling();
    void navigatorFollowsEndFlags_data();
    void navigatorFollowsEndFlags();
    void navigatorShowsOnlyVisibleButtons();
    void navigatorPressIgnoresHiddenButton();
    void navigatorButtonsNamedAndHinted();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void failingPostDoesNotEscape_data();
    void failingPostDoesNotEscape();
    void gridShowsRowsAndColumns();
    void gridSelectionMovesDataSet();
    void gridFollowsDataSet();
    void gridReadOnlySwitch();
    void navigatorPostsACellStillBeingTyped();
};

// The edit shows the current row's 姓名 and updates on each First, Next and Last of QU3.
void TestDbControls::editShowsCurrentRowAndFollowsMoves() {
    Fixture f;
    QVERIFY(f.ok);
    DBEdit edit;
    edit.SetDataField(QStringLiteral("姓名"));
    edit.SetDataSource(&f.db.DataSource7);
    QCOMPARE(edit.text(), kNames[0]);
    f.db.QU3.Next();
    QCOMPARE(edit.text(), kNames[1]);
    f.db.QU3.Last();
    QCOMPARE(edit.text(), kNames[2]);
    f.db.QU3.First();
    QCOMPARE(edit.text(), kNames[0]);
    // Another statement: the control shows its first row.
    f.db.QU3.Close();
    // A parameterised statement matching only 王五. After reopening, the edit shows that row.
    f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 姓名 = ?"), {kNames[2]});
    f.db.QU3.Open();
    QCOMPARE(edit.text(), kNames[2]);
}

void TestDbControls::editShowsNothingWithoutData_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("source switched off") << "off";
    QTest::newRow("dataset closed") << "closed";
    QTest::newRow("no row") << "empty";
    QTest::newRow("field not in the result") << "nofield";
}

// There are four ways for a bound edit to have nothing to show. With nofield, the edit is bound to
// 来电号码, which guest lacks, while the memo on 备注 still shows its value.
void TestDbControls::editShowsNothingWithoutData() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.ok);
    DBEdit edit;
    DBMemo memo;
    edit.SetDataField(how == "nofield" ? QStringLiteral("来电号码") : QStringLiteral("姓名"));
    memo.SetDataField(QStringLiteral("备注"));
    edit.SetDataSource(&f.db.DataSource7);
    memo.SetDataSource(&f.db.DataSource7);
    if (how != "nofield")
        QCOMPARE(edit.text(), kNames[0]);
    QCOMPARE(memo.toPlainText(), QStringLiteral("备注0"));

    if (how == "off") {
        f.db.DataSource7.SetEnabled(false);
    } else if (how == "closed") {
        f.db.QU3.Close();
    } else if (how == "empty") {
        f.db.QU3.Close();
        f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 姓名 = ?"), {"nobody"});
        f.db.QU3.Open();
    }
    QCOMPARE(edit.text(), QString());
    if (how != "nofield")
        QCOMPARE(memo.toPlainText(), QString());

    // Typing there stores nothing and is taken back; on an empty result it starts a new row,
    // as Edit does on an empty dataset.
    QTest::keyClicks(&edit, "abc");
    // On an empty result, typing starts an insert, and the text is kept as the new row's value.
    // Cancel drops that row again.
    if (how == "empty") {
        QCOMPARE(f.db.QU3.State(), db::DataSetState::Insert);
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        f.db.QU3.Cancel();
    } else {
        QCOMPARE(edit.text(), QString());
        QVERIFY(f.db.QU3.State() == db::DataSetState::Browse ||
                f.db.QU3.State() == db::DataSetState::Inactive);
    }

    // Switching the source back on shows the current row again in both controls.
    if (how == "off") {
        f.db.DataSource7.SetEnabled(true);
        QCOMPARE(edit.text(), kNames[0]);
        QCOMPARE(memo.toPlainText(), QStringLiteral("备注0"));
    }
}

void TestDbControls::typingEditsAndPostStores() {
    Fixture f;
    QVERIFY(f.ok);
    DBEdit edit;
    edit.SetDataField(QStringLiteral("电话"));
    edit.SetDataSource(&f.db.DataSource7);
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource7);
    f.db.QU3.Next();  // 李四

    edit.setFocus();
    // Moves the cursor to the end, so ",66" is appended to the phone number instead of prefixed.
    edit.end(false);
    QTest::keyClicks(&edit, ",66");
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("电话")), QStringLiteral("13800000001,66"));
    QCOMPARE(edit.text(), QStringLiteral("13800000001,66"));
    QCOMPARE(edit.cursorPosition(), edit.text().size());  // typing was not disturbed
    QVERIFY(nav.Button(nbPost)->isEnabled());
    // Until Post, the stored row is unchanged: the edit exists only in the dataset.
    QCOMPARE(f.Stored(kNames[1], QStringLiteral("电话")), QStringLiteral("13800000001"));

    // Posting through the navigator stores 李四's row only; 张三's phone stays as it was.
    QTest::mouseClick(nav.Button(nbPost), Qt::LeftButton);
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
    QCOMPARE(f.Stored(kNames[1], QStringLiteral("电话")), QStringLiteral("13800000001,66"));
    QCOMPARE(f.Stored(kNames[0], QStringLiteral("电话")), QStringLiteral("13800000000"));
    QVERIFY(!nav.Button(nbPost)->isEnabled());
}

void TestDbControls::typingIntoMemoEdits() {
    Fixture f;
    QVERIFY(f.ok);
    DBMemo memo;
    memo.SetDataField(QStringLiteral("备注"));
    memo.SetDataSource(&f.db.DataSource7);
    QCOMPARE(memo.toPlainText(), QStringLiteral("备注0"));
    // Appends after the text. The Return key puts a newline into the field's value, not a post.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "x");
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "y");
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("备注")), QStringLiteral("备注0x\ny"));
    f.db.QU3.Post();
    QCOMPARE(f.Stored(kNames[0], QStringLiteral("备注")), QStringLiteral("备注0x\ny"));
}

void TestDbControls::typingIntoInsertedRowFillsIt() {
    // The caller pop-up's road: a new empty contact pending, the user types its number.
    Fixture f;
    QVERIFY(f.ok);
    DBEdit phone;
    phone.SetDataField(QStringLiteral("电话"));
    phone.SetDataSource(&f.db.DataSource7);
    // Append opens an empty pending row, so the bound edit shows nothing. The typed number fills
    // that row, and posting raises the stored count from 3 to 4.
    f.db.QU3.Append();
    QCOMPARE(phone.text(), QString());
    QTest::keyClicks(&phone, "021555");
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Insert);
    f.db.QU3.Post();
    QCOMPARE(f.StoredCount(), 4);
    QSqlQuery q(vodrel::testing::OutsideSql(f.db.AC1));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM guest WHERE 电话 = ?"));
    q.addBindValue(QStringLiteral("021555"));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// With a read-only control, keys never move the dataset out of Browse, for the edit and the memo
// alike.
void TestDbControls::readOnlyEditNeverEdits() {
    Fixture f;
    QVERIFY(f.ok);
    DBEdit edit;
    edit.setReadOnly(true);
    edit.SetDataField(QStringLiteral("姓名"));
    edit.SetDataSource(&f.db.DataSource7);
    QTest::keyClicks(&edit, "abc");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
    QCOMPARE(edit.text(), kNames[0]);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), kNames[0]);

    DBMemo memo;
    memo.setReadOnly(true);
    memo.SetDataField(QStringLiteral("备注"));
    memo.SetDataSource(&f.db.DataSource7);
    QTest::keyClicks(&memo, "abc");
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
    QCOMPARE(memo.toPlainText(), QStringLiteral("备注0"));
}

void TestDbControls::valueSetByAccessibilityIsStored_data() {
    // How an assistive client changes the text of 李四's 电话 "13800000001", and the result.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("stored");
    // The text is "13800000001", 11 characters long. replaceText(9, 11) swaps "01" for "99",
    // insertText(11) appends, and deleteText(9, 11) leaves "138000000".
    QTest::newRow("value") << "value" << false << "021555";
    QTest::newRow("replace") << "replace" << false << "13800000099";
    QTest::newRow("insert") << "insert" << false << "13800000001,66";
    QTest::newRow("delete") << "delete" << false << "138000000";
    QTest::newRow("value, read-only") << "value" << true << "13800000001";
    QTest::newRow("insert, read-only") << "insert" << true << "13800000001";
}

void TestDbControls::valueSetByAccessibilityIsStored() {
    QFETCH(QString, how);
    QFETCH(bool, readOnly);
    QFETCH(QString, stored);
    Fixture f;
    QVERIFY(f.ok);
    DBEdit edit;
    edit.setReadOnly(readOnly);
    edit.SetDataField(QStringLiteral("电话"));
    edit.SetDataSource(&f.db.DataSource7);
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource7);
    f.db.QU3.Next();  // 李四
    QCOMPARE(edit.text(), QStringLiteral("13800000001"));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&edit);
    QVERIFY(iface != nullptr);
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    QVERIFY(editable != nullptr);
    if (how == "value")
        iface->setText(QAccessible::Value, QStringLiteral("021555"));
    else if (how == "replace")
        editable->replaceText(9, 11, QStringLiteral("99"));
    else if (how == "insert")
        editable->insertText(11, QStringLiteral(",66"));
    else
        editable->deleteText(9, 11);

    QCOMPARE(edit.text(), stored);
    // A change through the accessibility interface puts the dataset in Edit like typing does,
    // unless the control is read-only. In that case the text, the dataset and the stored value all
    // keep 13800000001.
    QCOMPARE(f.db.QU3.State(), readOnly ? db::DataSetState::Browse : db::DataSetState::Edit);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("电话")), stored);
    QCOMPARE(nav.Button(nbPost)->isEnabled(), !readOnly);
    if (!readOnly)
        QTest::mouseClick(nav.Button(nbPost), Qt::LeftButton);
    QCOMPARE(f.Stored(kNames[1], QStringLiteral("电话")), stored);
}

void TestDbControls::navigatorEnabling_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("enabled");
    // Insert, Delete and Edit are enabled together whenever a row is browsed.
    const int modify = nbInsert | nbDelete | nbEdit;
    // On the first row, First and Prior are off. Post and Cancel are on only while editing.
    QTest::newRow("opened, on the first row") << "open" << (nbNext | nbLast | modify | nbRefresh);
    QTest::newRow("after Last") << "last" << (nbFirst | nbPrior | modify | nbRefresh);
    QTest::newRow("in the middle") << "middle" << (nbAll & ~(nbPost | nbCancel));
    // While editing the first row, Edit itself is off and Post and Cancel are on. First and Prior
    // stay off.
    QTest::newRow("editing") << "edit"
                             << (nbNext | nbLast | nbInsert | nbDelete | nbPost | nbCancel |
                                 nbRefresh);
    // With no row, Delete is off, but Edit stays on: editing an empty dataset starts a new row, as
    // editShowsNothingWithoutData shows.
    QTest::newRow("no row") << "empty" << (nbInsert | nbEdit | nbRefresh);
    // A closed dataset, a switched-off source and no source at all each leave every button
    // disabled.
    QTest::newRow("dataset closed") << "closed" << 0;
    QTest::newRow("source switched off") << "off" << 0;
    QTest::newRow("no source") << "nosource" << 0;
}

void TestDbControls::navigatorEnabling() {
    QFETCH(QString, setup);
    QFETCH(int, enabled);
    Fixture f;
    QVERIFY(f.ok);
    DBNavigator nav;
    if (setup != "nosource")
        nav.SetDataSource(&f.db.DataSource7);
    if (setup == "last") {
        f.db.QU3.Last();
    } else if (setup == "middle") {
        f.db.QU3.Next();
    } else if (setup == "edit") {
        f.db.QU3.Edit();
    } else if (setup == "empty") {
        f.db.QU3.Close();
        f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 姓名 = ?"), {"nobody"});
        f.db.QU3.Open();
    } else if (setup == "closed") {
        f.db.QU3.Close();
    } else if (setup == "off") {
        f.db.DataSource7.SetEnabled(false);
    }
    QCOMPARE(Describe(EnabledButtons(nav)), Describe(enabled));
}

// Checks that the buttons follow the dataset's start and end flags, not just the row number. On a
// single row, Last enables First and Prior, and First enables Next and Last.
void TestDbControls::navigatorFollowsEndFlags_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("enabled");
    const int modify = nbInsert | nbDelete | nbEdit;
    const int atEnd = nbFirst | nbPrior | modify | nbRefresh;
    const int atStart = nbNext | nbLast | modify | nbRefresh;
    // Start-up opens the day counters and moves to their last row, the one already current.
    QTest::newRow("one row, opened, Last") << 1 << QStringList{"last"} << atEnd;
    QTest::newRow("one row, Last, First") << 1 << QStringList{"last", "first"} << atStart;
    // A third Next on three rows goes past the last row and leaves the navigator as after Last.
    QTest::newRow("past the last row") << 3 << QStringList{"next", "next", "next"} << atEnd;
    QTest::newRow("back before the first row")
        << 3 << QStringList{"last", "prior", "prior", "prior"} << atStart;
    QTest::newRow("Last twice") << 3 << QStringList{"last", "last"} << atEnd;
}

void TestDbControls::navigatorFollowsEndFlags() {
    QFETCH(int, rows);
    QFETCH(QStringList, moves);
    QFETCH(int, enabled);
    Fixture f;
    QVERIFY(f.ok);
    // The day table is filled and closed. It is reopened only after the navigator is attached
    // through DataSource10 and shown, so the navigator sees the open and every move that follows.
    db::DataSet& days = f.db.ADOTable7;
    days.Open();
    for (int i = 0; i < rows; ++i)
        f.AddRow(days, {{QStringLiteral("日期"), QStringLiteral("day %1").arg(i)}});
    days.Close();
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource10);
    nav.show();
    days.Open();
    for (const QString& move : moves) {
        if (move == "first")
            days.First();
        else if (move == "last")
            days.Last();
        else if (move == "next")
            days.Next();
        else if (move == "prior")
            days.Prior();
    }
    QCOMPARE(Describe(EnabledButtons(nav)), Describe(enabled));
}

void TestDbControls::navigatorShowsOnlyVisibleButtons() {
    DBNavigator nav;
    // Only the four moving buttons are shown. The others still exist, since Button never returns
    // null for them.
    nav.SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
    nav.show();
    QCOMPARE(nav.VisibleButtons(), nbFirst | nbPrior | nbNext | nbLast);
    int shown = 0;
    for (NavButton b : kAllButtons) {
        QVERIFY(nav.Button(b) != nullptr);
        const bool expected = (b & (nbFirst | nbPrior | nbNext | nbLast)) != 0;
        QCOMPARE(nav.Button(b)->isVisible(), expected);
        shown += nav.Button(b)->isVisible() ? 1 : 0;
    }
    QCOMPARE(shown, 4);
    nav.SetVisibleButtons(nbPost);
    for (NavButton b : kAllButtons)
        QCOMPARE(nav.Button(b)->isVisible(), b == nbPost);
}

// Press on a hidden button is ignored, so RecNo stays at 0, the first row. Once Next is visible,
// the same Press moves to row 1.
void TestDbControls::navigatorPressIgnoresHiddenButton() {
    Fixture f;
    QVERIFY(f.ok);
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource7);
    nav.SetVisibleButtons(nbPost);
    nav.Press(nbNext);
    QCOMPARE(f.db.QU3.RecNo(), 0);
    nav.SetVisibleButtons(nbNext);
    nav.Press(nbNext);
    QCOMPARE(f.db.QU3.RecNo(), 1);
}

// The tooltips follow kAllButtons order. Each object name is unique and found again by findChild.
void TestDbControls::navigatorButtonsNamedAndHinted() {
    DBNavigator nav;
    const QStringList hints = {"第一条", "上一条", "下一条", "最后一条", "增加",
                               "删除",   "编辑",   "保存",   "取消",     "刷新"};
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        QToolButton* b = nav.Button(kAllButtons[i]);
        QCOMPARE(b->toolTip(), hints[i]);
        QVERIFY(!b->objectName().isEmpty());
        QVERIFY(!names.contains(b->objectName()));
        names << b->objectName();
        QCOMPARE(nav.findChild<QToolButton*>(b->objectName()), b);
    }
    // They stand left to right in the classic order.
    nav.resize(400, 30);
    // Shown at a set size so that the layout places the buttons. Their x positions must then rise
    // strictly in kAllButtons order.
    nav.show();
    for (int i = 1; i < 10; ++i)
        QVERIFY(nav.Button(kAllButtons[i - 1])->x() < nav.Button(kAllButtons[i])->x());
}

void TestDbControls::deleteConfirmation_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("Cancel keeps the row") << int(mrCancel) << 3;
    QTest::newRow("OK deletes it") << int(mrOk) << 2;
}

// The scripted dialogs return the queued answer. Delete must show exactly one confirmation message
// with OK and Cancel. Cancel leaves 3 rows, and OK removes 李四, leaving 2.
void TestDbControls::deleteConfirmation() {
    QFETCH(int, answer);
    QFETCH(int, rowsLeft);
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    dialogs.answers.push_back(answer);
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource7);
    nav.SetConfirmDelete(&dialogs, QStringLiteral("删除此记录吗?"));
    f.db.QU3.Next();
    QTest::mouseClick(nav.Button(nbDelete), Qt::LeftButton);
    QCOMPARE(dialogs.shown.size(), size_t(1));
    QCOMPARE(dialogs.shown[0].kind, ShownDialog::MessageDlg);
    QCOMPARE(dialogs.shown[0].text, QStringLiteral("删除此记录吗?"));
    QCOMPARE(dialogs.shown[0].type, MsgType::Confirmation);
    QCOMPARE(dialogs.shown[0].buttons, mbOK | mbCancel);
    QCOMPARE(f.StoredCount(), rowsLeft);
    QCOMPARE(f.db.QU3.RecordCount(), rowsLeft);
    QCOMPARE(f.Stored(kNames[1], QStringLiteral("姓名")) == kNames[1], rowsLeft == 3);

    // Without a confirmation set, delete goes ahead at once.
    DBNavigator plain;
    // A second navigator without a confirmation deletes the current row at once. The dialog count
    // stays at 1, and one more row is gone.
    plain.SetDataSource(&f.db.DataSource7);
    QTest::mouseClick(plain.Button(nbDelete), Qt::LeftButton);
    QCOMPARE(f.StoredCount(), rowsLeft - 1);
    QCOMPARE(dialogs.shown.size(), size_t(1));
}

void TestDbControls::failingPostDoesNotEscape_data() {
    QTest::addColumn<bool>("abortHandler");
    QTest::newRow("post-error handler aborts silently") << true;
    QTest::newRow("no handler: the error is reported") << false;
}

// RefuseOnGuest makes updates of guest fail. With the abort handler the failure is silent; without
// it, the navigator reports it through ActionFailed. In both cases, no exception may leave the
// click.
void TestDbControls::failingPostDoesNotEscape() {
    QFETCH(bool, abortHandler);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.RefuseOnGuest("UPDATE"));
    f.HandlePostErrors(f.db.QU3, abortHandler);
    DBEdit edit;
    edit.SetDataField(QStringLiteral("姓名"));
    edit.SetDataSource(&f.db.DataSource7);
    DBNavigator nav;
    nav.SetDataSource(&f.db.DataSource7);
    QSignalSpy failed(&nav, &DBNavigator::ActionFailed);

    // The edit has not been given a cursor position, so X goes in front of the name, giving "X张三".
    QTest::keyClicks(&edit, "X");
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    // An exception passing through the click would end this test with an unhandled error.
    QTest::mouseClick(nav.Button(nbPost), Qt::LeftButton);

    QCOMPARE(failed.count(), abortHandler ? 0 : 1);
    if (!abortHandler)
        QVERIFY2(failed[0][0].toString().contains("refused"), qPrintable(failed[0][0].toString()));
    // The refused row stays pending with what was typed, and nothing reached the table.
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    // The refused row keeps the typed text. Cancel then restores the stored name.
    QCOMPARE(edit.text(), QStringLiteral("X") + kNames[0]);
    QCOMPARE(f.Stored(kNames[0], QStringLiteral("姓名")), kNames[0]);
    QVERIFY(nav.Button(nbCancel)->isEnabled());
    QTest::mouseClick(nav.Button(nbCancel), Qt::LeftButton);
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
    QCOMPARE(edit.text(), kNames[0]);
}

// SetColumns limits the grid to the listed fields, in that order, with the field names as headers.
void TestDbControls::gridShowsRowsAndColumns() {
    Fixture f;
    QVERIFY(f.ok);
    DBGrid grid;
    grid.SetColumns({QStringLiteral("姓名"), QStringLiteral("电话")});
    grid.SetDataSource(&f.db.DataSource7);
    QAbstractItemModel* m = grid.model();
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->columnCount(), 2);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("电话"));
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m->index(r, 0).data().toString(), kNames[r]);
        QCOMPARE(m->index(r, 1).data().toString(), QStringLiteral("1380000000%1").arg(r));
    }
    // The source switched off empties the grid; on again shows the rows.
    f.db.DataSource7.SetEnabled(false);
    QCOMPARE(m->rowCount(), 0);
    f.db.DataSource7.SetEnabled(true);
    QCOMPARE(m->rowCount(), 3);
}

// Selecting a grid row moves QU3 there, and the bound edit follows. The grid is shown and exposed
// first, so that visualRect gives a real cell for the mouse click.
void TestDbControls::gridSelectionMovesDataSet() {
    Fixture f;
    QVERIFY(f.ok);
    DBGrid grid;
    grid.SetDataSource(&f.db.DataSource7);
    DBEdit edit;
    edit.SetDataField(QStringLiteral("姓名"));
    edit.SetDataSource(&f.db.DataSource7);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    grid.selectRow(2);
    QCOMPARE(f.db.QU3.RecNo(), 2);
    QCOMPARE(edit.text(), kNames[2]);

    // By mouse, too.
    const QRect cell = grid.visualRect(grid.model()->index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.db.QU3.RecNo(), 1);
    QCOMPARE(edit.text(), kNames[1]);
}

// The grid's current row follows each move of the dataset.
void TestDbControls::gridFollowsDataSet() {
    Fixture f;
    QVERIFY(f.ok);
    DBGrid grid;
    grid.SetDataSource(&f.db.DataSource7);
    QTRY_COMPARE(grid.currentIndex().row(), 0);
    f.db.QU3.Last();
    QTRY_COMPARE(grid.currentIndex().row(), 2);
    f.db.QU3.Prior();
    QTRY_COMPARE(grid.currentIndex().row(), 1);
    // Following the dataset never moves it.
    QCOMPARE(f.db.QU3.RecNo(), 1);
}

// A cell still being typed in is part of the row the navigator posts, as when the user
// leaves the cell first.
void TestDbControls::navigatorPostsACellStillBeingTyped() {
    // The grid and the navigator share one active window, so that F2 opens a cell editor and that
    // editor becomes the focus widget.
    Fixture f;
    QVERIFY(f.ok);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new DBGrid;
    grid->SetColumns({QStringLiteral("姓名")});
    grid->SetDataSource(&f.db.DataSource7);
    auto* nav = new DBNavigator;
    nav->SetDataSource(&f.db.DataSource7);
    layout->addWidget(grid);
    layout->addWidget(nav);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    const QModelIndex cell = grid->model()->index(1, 0);
    grid->setCurrentIndex(cell);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QVERIFY(nav->Button(nbPost)->isEnabled());  // the row is being edited
    editor->selectAll();
    QTest::keyClicks(editor, "Renamed");
    // Clicking Post while the editor still has the text stores "Renamed". The check finds the row
    // under its new name, which would give <missing> if the typed text had been left out.
    QTest::mouseClick(nav->Button(nbPost), Qt::LeftButton);
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Browse);
    QCOMPARE(f.Stored(QStringLiteral("Renamed"), QStringLiteral("姓名")),
             QStringLiteral("Renamed"));
}

// Read-only clears the editable flag on every cell and removes all edit triggers. Switching it off
// makes the cells editable again.
void TestDbControls::gridReadOnlySwitch() {
    Fixture f;
    QVERIFY(f.ok);
    DBGrid grid;
    grid.SetDataSource(&f.db.DataSource7);
    const QModelIndex cell = grid.model()->index(0, 0);
    QVERIFY(grid.model()->flags(cell) & Qt::ItemIsEditable);
    grid.SetReadOnly(true);
    QVERIFY(grid.ReadOnly());
    QVERIFY(!(grid.model()->flags(cell) & Qt::ItemIsEditable));
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    grid.SetReadOnly(false);
    QVERIFY(grid.model()->flags(cell) & Qt::ItemIsEditable);
}

QTEST_MAIN(TestDbControls)
#include "tst_dbcontrols.moc"
