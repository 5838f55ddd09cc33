// The phone-book record window: its controls, bindings, layout and navigator.

#include <QtTest>

#include "doubles/windowfixture.h"

// Each private slot runs as one test case under QTEST_MAIN; a slot ending in _data supplies rows
// for the slot of the same name, which then runs once per row and reads them with QFETCH.
class TestTrlephone : public QObject {
    Q_OBJECT

private slots:
    void recordWindowControlsBound_data();
    void recordWindowControlsBound();
    void recordWindowLayoutAndNavigator();
    void recordWindowMovesAndAsksBeforeDelete();
    void recordWindowReadableInEverySkin_data();
    void recordWindowReadableInEverySkin();
};

// One row per data control: its object name, the field it must edit, and the label widget that
// names it with the text that label must show. In every row the label text equals the field name,
// so a renamed field shows up in both comparisons. Row names repeat the control name, so a failure
// report says which control broke.
void TestTrlephone::recordWindowControlsBound_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("label");
    QTest::newRow("bsSkinDBEdit2") << "bsSkinDBEdit2"
                                   << "姓名"
                                   << "bsSkinButtonLabel1"
                                   << "姓名";
    QTest::newRow("bsSkinDBEdit3") << "bsSkinDBEdit3"
                                   << "单位"
                                   << "bsSkinButtonLabel3"
                                   << "单位";
    QTest::newRow("bsSkinDBEdit7") << "bsSkinDBEdit7"
                                   << "职务"
                                   << "bsSkinButtonLabel6"
                                   << "职务";
    QTest::newRow("bsSkinDBEdit8") << "bsSkinDBEdit8"
                                   << "地址"
                                   << "bsSkinButtonLabel7"
                                   << "地址";
    QTest::newRow("bsSkinDBEdit9") << "bsSkinDBEdit9"
                                   << "邮编"
                                   << "bsSkinButtonLabel8"
                                   << "邮编";
    QTest::newRow("bsSkinDBEdit10") << "bsSkinDBEdit10"
                                    << "电话"
                                    << "bsSkinButtonLabel9"
                                    << "电话";
    QTest::newRow("bsSkinDBEdit15") << "bsSkinDBEdit15"
                                    << "邮件"
                                    << "bsSkinButtonLabel15"
                                    << "邮件";
    QTest::newRow("bsSkinDBEdit16") << "bsSkinDBEdit16"
                                    << "网址"
                                    << "bsSkinButtonLabel16"
                                    << "网址";
    QTest::newRow("bsSkinDBMemo21") << "bsSkinDBMemo21"
                                    << "备注"
                                    << "bsSkinButtonLabel4"
                                    << "备注";
    QTest::newRow("bsSkinDBEdit1") << "bsSkinDBEdit1"
                                   << "建档时间"
                                   << "bsSkinButtonLabel2"
                                   << "建档时间";
}

// Builds a fresh form for each row and finds the control by object name. DataSource and DataField
// are read through whichever of DBEdit or DBMemo the control is, and the memo row takes the second
// branch. A widget of any other class leaves source null, so the check below fails instead of
// calling Name() on nothing.
void TestTrlephone::recordWindowControlsBound() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(QString, labelName);
    QFETCH(QString, label);
    Database db;
    ScriptedDialogs dialogs;
    TForm7 form;
    form.Bind(db, dialogs);
    QWidget* w = form.findChild<QWidget*>(control);
    QVERIFY2(w != nullptr, qPrintable(control));
    const db::DataSource* source = nullptr;
    QString bound;
    if (auto* e = qobject_cast<DBEdit*>(w)) {
        source = e->DataSource();
        bound = e->DataField();
    } else if (auto* m = qobject_cast<DBMemo*>(w)) {
        source = m->DataSource();
        bound = m->DataField();
    }
    QVERIFY(source != nullptr);
    QCOMPARE(source->Name(), QStringLiteral("DataSource7"));
    QCOMPARE(bound, field);
    // The label must carry the field name and have the control as its buddy, so that its mnemonic
    // moves focus to that control.
    auto* l = form.findChild<QLabel*>(labelName);
    QVERIFY2(l != nullptr, qPrintable(labelName));
    QCOMPARE(l->text(), label);
    QCOMPARE(l->buddy(), w);
}

void TestTrlephone::recordWindowLayoutAndNavigator() {
    Database db;
    ScriptedDialogs dialogs;
    TForm7 form;
    form.Bind(db, dialogs);
    QCOMPARE(form.windowTitle(), QStringLiteral("电话资料"));
    // Close and minimise buttons, no maximise.
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Widgets get their final geometry only once the window is shown and exposed, so the
    // reading-order check waits for that first.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The visual order, as laid out, differs from the tab order below: bsSkinDBEdit7 reads second
    // but is tabbed third, after bsSkinDBEdit3.
    const QStringList order = {"bsSkinDBEdit2",  "bsSkinDBEdit7",      "bsSkinDBEdit10",
                               "bsSkinDBEdit3",  "bsSkinDBEdit8",      "bsSkinDBEdit9",
                               "bsSkinDBEdit15", "bsSkinDBEdit16",     "bsSkinDBEdit1",
                               "bsSkinDBMemo21", "bsSkinDBNavigator2", "bsSkinSpeedButton17"};
    QCOMPARE(ReadingOrder(&form, order), order);

    // Keyboard order: the table's, from 姓名 to 建档时间.
    const QStringList tabs = {
        "bsSkinDBEdit2",  "bsSkinDBEdit3",  "bsSkinDBEdit7",  "bsSkinDBEdit8",  "bsSkinDBEdit9",
        "bsSkinDBEdit10", "bsSkinDBEdit15", "bsSkinDBEdit16", "bsSkinDBMemo21", "bsSkinDBEdit1"};
    // The walk starts at the name field and follows nextInFocusChain, noting each listed control
    // the first time it is met. Labels, navigator buttons and repeats after the chain wraps are
    // skipped. It stops once all ten are seen, or after 40 steps, so a chain that never reaches
    // some control fails the comparison instead of looping.
    QStringList seen;
    QWidget* w = form.findChild<QWidget*>("bsSkinDBEdit2");
    for (int i = 0; i < 40 && seen.size() < tabs.size(); ++i, w = w->nextInFocusChain())
        if (tabs.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen << w->objectName();
    QCOMPARE(seen, tabs);

    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QVERIFY(nav != nullptr);
    // The navigator must drive the same DataSource7 as the fields and show every button except
    // refresh.
    QCOMPARE(nav->DataSource()->Name(), QStringLiteral("DataSource7"));
    QCOMPARE(nav->VisibleButtons(), nbAll & ~nbRefresh);
    QCOMPARE(nav->toolTip(), QStringLiteral("使用导航条，可浏览、增加、删除、更新记录"));
    QCOMPARE(form.findChild<QPushButton*>("bsSkinSpeedButton17")->text(), QStringLiteral("退出"));
}

void TestTrlephone::recordWindowMovesAndAsksBeforeDelete() {
    Fixture f;
    QVERIFY(f.ok);
    // The Fixture's table already holds a row that the form shows as 张三, and this one for 王五 makes
    // the two counted below. QU3 is opened on the table before the form is bound, and the form
    // must start on 张三.
    f.db.ADOTable5.Append();
    f.db.ADOTable5.SetValue(QStringLiteral("姓名"), QStringLiteral("王五"));
    f.db.ADOTable5.Post();
    f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest"));
    f.db.QU3.Open();
    ScriptedDialogs dialogs;
    // The one scripted answer is mrCancel, so the delete confirmation is declined and both rows
    // stay.
    dialogs.answers.push_back(mrCancel);
    TForm7 form;
    form.Bind(f.db, dialogs);
    form.show();
    auto* name = form.findChild<DBEdit*>("bsSkinDBEdit2");
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QCOMPARE(name->text(), QStringLiteral("张三"));
    QTest::mouseClick(nav->Button(nbNext), Qt::LeftButton);
    QCOMPARE(name->text(), QStringLiteral("王五"));
    QCOMPARE(f.db.QU3.RecNo(), 1);

    QTest::mouseClick(nav->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(dialogs.Texts(ShownDialog::MessageDlg), QStringList{"删除此记录吗?"});
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 2);

    // "退出" closes without posting or cancelling.
    name->end(false);
    // The cursor was moved to the end without selecting, so this X is appended and the field reads
    // 王五X.
    QTest::keyClicks(name, "X");
    QTest::mouseClick(form.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Both checks run after the window is hidden: QU3 must still be in Edit and must hold 王五X from
    // the keystroke.
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), QStringLiteral("王五X"));
}

// testing::SkinRows supplies the rows, and they must include the number column fetched below.
void TestTrlephone::recordWindowReadableInEverySkin_data() {
    testing::SkinRows();
}

// Each row shows a contact whose every field is filled, selected by its phone number, under the
// skin that the row names. The AppliedSkin object is built before the form and lives until the
// test ends.
void TestTrlephone::recordWindowReadableInEverySkin() {
    QFETCH(QString, number);
    Fixture f;
    QVERIFY(f.ok);
    f.AddFullContact();
    f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 = ?"),
                            {Fixture::kFullContactPhone});
    f.db.QU3.Open();
    ScriptedDialogs dialogs;
    testing::AppliedSkin skin(number);
    TForm7 form;
    form.Bind(f.db, dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Every field shows the contact, so every field is measured with its text.
    for (DBEdit* e : form.findChildren<DBEdit*>())
        QVERIFY2(!e->text().isEmpty(), qPrintable(e->objectName()));
    // All unreadable texts are joined into the failure message, so one run lists every offender
    // for that skin.
    const QStringList unreadable = testing::UnreadableTexts(&form);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
}

QTEST_MAIN(TestTrlephone)
#include "tst_trlephone.moc"
