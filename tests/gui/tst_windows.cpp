// The caller pop-up, the record window, the login dialog and the main window's event and help
// pages: their controls, bindings and window behaviour.

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "app/eventpage.h"
#include "app/helppage.h"
#include "app/setup.h"
#include "core/eventlist.h"
#include "doubles/recordingurlopener.h"
#include "doubles/scripteddialogs.h"
#include "gui/guifixture.h"
#include "line/popcid.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/linklabel.h"
#include "records/trlephone.h"

using namespace vodrel;
using testing::kAllButtons;

namespace {

// A database with one contact and one caller event.
struct Fixture : testing::DatabaseFixture {
    // Builds on the base database fixture. When the base fixture failed, it adds nothing, so every
    // test checks f.ok before using it. Otherwise it leaves two tables open: guest, through
    // ADOTable5, with one contact, and todaycid, through ADOTable6, with one caller event. Tests
    // that count guest rows start from 1.
    Fixture() {
        if (!ok)
            return;
        // The contact's 电话 holds two numbers joined by a comma, so a substring lookup finds it by
        // either one. LookUp("13900001111") matches the second.
        db.ADOTable5.SetTableName(QStringLiteral("guest"));
        db.ADOTable5.Open();
        AddRow(db.ADOTable5, {{QStringLiteral("姓名"), QStringLiteral("张三")},
                              {QStringLiteral("电话"), QStringLiteral("02155501,13900001111")},
                              {QStringLiteral("单位"), QStringLiteral("某公司")},
                              {QStringLiteral("备注"), QStringLiteral("老客户")}});
        db.ADOTable6.SetTableName(QStringLiteral("todaycid"));
        db.ADOTable6.Open();
        AddRow(db.ADOTable6, {{QStringLiteral("最新来电"), QStringLiteral("13900001111")},
                              {QStringLiteral("线路"), 0},
                              {QStringLiteral("时间"), QStringLiteral("24-05-06 9: 5: 7")}});
    }

    // The pop-up's contact lookup, as the caller-number handling runs it.
    void LookUp(const QString& number) {
        // Closed first so that reopening runs the new command text and parameter.
        db.ADODataSet3.Close();
        // The parameter is wrapped in % on both sides, so a number anywhere inside 电话 matches. For
        // example, "%13900001111%" matches "02155501,13900001111".
        db.ADODataSet3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 LIKE ?"),
                                      {QStringLiteral("%") + number + QStringLiteral("%")});
        db.ADODataSet3.Open();
        // When nobody matches, Append leaves the dataset in Insert state on an empty row. The
        // pop-up then shows blank contact fields, and Post inserts a new guest.
        if (db.ADODataSet3.RecordCount() == 0)
            db.ADODataSet3.Append();
    }
};

// Chinese text arrives as an input method's commit, as from a user's input method.
void TypeCommitted(QWidget* w, const QString& text) {
    // The event carries only a commit string, with no preedit. sendEvent delivers it
    // synchronously, so the widget already holds the text when this returns.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

// The label whose buddy is `w`.
QLabel* LabelOf(QWidget* window, QWidget* w) {
    // A linear scan of every label in the window. It returns the first whose buddy is w, or
    // nullptr when none is, and the callers then fail with a message.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() == w)
            return l;
    return nullptr;
}

// Object names of the given widgets, sorted as a reader meets them: by row, then from left.
QStringList ReadingOrder(QWidget* window, const QStringList& names) {
    // A missing name gives a one-entry list naming it, so the QCOMPARE against the expected order
    // fails and shows which widget was absent.
    QList<QWidget*> ws;
    for (const QString& n : names) {
        QWidget* w = window->findChild<QWidget*>(n);
        if (w == nullptr)
            return {QStringLiteral("missing ") + n};
        ws << w;
    }
    // A stable sort, so widgets judged equal keep the order they were given in. Positions are
    // mapped to the window, so widgets nested in different parents compare in one coordinate
    // system.
    std::stable_sort(ws.begin(), ws.end(), [window](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(window, QPoint(0, 0));
        const QPoint pb = b->mapTo(window, QPoint(0, 0));
        // Widgets of one row share their middle line.
        const int ma = pa.y() + a->height() / 2;
        const int mb = pb.y() + b->height() / 2;
        // Middle lines within 3 px count as one row. A widget at y=10 with height 20 (middle 20)
        // and one at y=12 with height 20 (middle 22) differ by 2, so they are ordered by x. A
        // difference of 4 orders them top to bottom.
        if (std::abs(ma - mb) > 3)
            return ma < mb;
        return pa.x() < pb.x();
    });
    QStringList out;
    for (QWidget* w : ws)
        out << w->objectName();
    return out;
}

}  // namespace

// Each slot builds its own forms, database and scripted dialogs, so no state carries from one test
// to the next.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot supplies the rows that QtTest runs through the slot of the same name, one
    // run per row.
    void popupControlsBound_data();
    void popupControlsBound();
    void popupLayoutInReadingOrder();
    void popupShowsOnlyPost();
    void popupWindowAndExit();
    void popupShowsCallerAndSavesNewContact();
    void popupEditsFoundContact();
    void popupNavigatorErrors_data();
    void popupNavigatorErrors();
    void recordWindowControlsBound_data();
    void recordWindowControlsBound();
    void recordWindowLayoutAndNavigator();
    void recordWindowMovesAndAsksBeforeDelete();
    void loginDialogControls();
    void eventPageControlsAndLabels();
    void eventPageSelectsTheLastLine();
    void helpPageAbout();
};

// One row per pop-up control: its object name, the data source name it must be bound to, its
// field, and the text of the label whose buddy it is. The navigator row leaves field and label
// empty.
void TestWindows::popupControlsBound_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("bsSkinDBEdit1") << "bsSkinDBEdit1"
                                   << "DataSource9"
                                   << "最新来电"
                                   << "最新来电";
    QTest::newRow("bsSkinDBEdit6") << "bsSkinDBEdit6"
                                   << "DataSource9"
                                   << "时间"
                                   << "时间";
    QTest::newRow("bsSkinDBEdit2") << "bsSkinDBEdit2"
                                   << "DataSource11"
                                   << "姓名"
                                   << "姓名";
    QTest::newRow("bsSkinDBEdit10") << "bsSkinDBEdit10"
                                    << "DataSource11"
                                    << "电话"
                                    << "电话";
    QTest::newRow("bsSkinDBEdit3") << "bsSkinDBEdit3"
                                   << "DataSource11"
                                   << "单位"
                                   << "单位";
    QTest::newRow("bsSkinDBEdit8") << "bsSkinDBEdit8"
                                   << "DataSource11"
                                   << "地址"
                                   << "地址";
    QTest::newRow("bsSkinDBEdit7") << "bsSkinDBEdit7"
                                   << "DataSource11"
                                   << "职务"
                                   << "职务";
    QTest::newRow("bsSkinDBEdit15") << "bsSkinDBEdit15"
                                    << "DataSource11"
                                    << "邮件"
                                    << "邮件";
    QTest::newRow("bsSkinDBEdit5") << "bsSkinDBEdit5"
                                   << "DataSource9"
                                   << "线路"
                                   << "线路";
    QTest::newRow("bsSkinDBEdit16") << "bsSkinDBEdit16"
                                    << "DataSource11"
                                    << "网址"
                                    << "网址";
    QTest::newRow("bsSkinDBEdit9") << "bsSkinDBEdit9"
                                   << "DataSource11"
                                   << "邮编"
                                   << "邮编";
    QTest::newRow("bsSkinDBEdit4") << "bsSkinDBEdit4"
                                   << "DataSource11"
                                   << "建档时间"
                                   << "建档时间";
    QTest::newRow("bsSkinDBMemo21") << "bsSkinDBMemo21"
                                    << "DataSource11"
                                    << "备注"
                                    << "备注";
    QTest::newRow("bsSkinDBNavigator2") << "bsSkinDBNavigator2"
                                        << "DataSource11"
                                        << ""
                                        << "";
}

// Binds a fresh pop-up to an empty Database, finds the control, and checks its binding according
// to its type. Edits and memos must also be editable, and anything else fails the row.
void TestWindows::popupControlsBound() {
    QFETCH(QString, control);
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, label);
    Database db;
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(db, dialogs);
    QWidget* w = form.findChild<QWidget*>(control);
    QVERIFY2(w != nullptr, qPrintable(control));
    if (auto* e = qobject_cast<DBEdit*>(w)) {
        QVERIFY(e->DataSource() != nullptr);
        QCOMPARE(e->DataSource()->Name(), source);
        QCOMPARE(e->DataField(), field);
        QVERIFY2(!e->isReadOnly(), "every control of the pop-up is editable");
    } else if (auto* m = qobject_cast<DBMemo*>(w)) {
        QVERIFY(m->DataSource() != nullptr);
        QCOMPARE(m->DataSource()->Name(), source);
        QCOMPARE(m->DataField(), field);
        QVERIFY(!m->isReadOnly());
    } else if (auto* n = qobject_cast<DBNavigator*>(w)) {
        QVERIFY(n->DataSource() != nullptr);
        QCOMPARE(n->DataSource()->Name(), source);
    } else {
        QFAIL("not a data-aware control");
    }
    // Skipped for the navigator row, whose label column is empty.
    if (!label.isEmpty()) {
        QLabel* l = LabelOf(&form, w);
        QVERIFY2(l != nullptr, "no label beside it");
        QCOMPARE(l->text(), label);
    }
}

// No Bind is needed because only geometry is checked. The window must be exposed so that the
// layout has given the widgets their real positions and sizes.
void TestWindows::popupLayoutInReadingOrder() {
    TForm2 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList order = {"bsSkinDBEdit1",  "bsSkinDBEdit6",      "bsSkinDBEdit2",
                               "bsSkinDBEdit10", "bsSkinDBEdit3",      "bsSkinDBEdit8",
                               "bsSkinDBEdit7",  "bsSkinDBEdit15",     "bsSkinDBEdit5",
                               "bsSkinDBEdit16", "bsSkinDBEdit9",      "bsSkinDBEdit4",
                               "bsSkinDBMemo21", "bsSkinDBNavigator2", "bsSkinSpeedButton17"};
    QCOMPARE(ReadingOrder(&form, order), order);
    // The four full-width rows are wider than the paired ones.
    auto width = [&](const char* n) { return form.findChild<QWidget*>(n)->width(); };
    // Integer arithmetic: with a paired-row width of 200, the full-width edit must exceed 300. 姓名
    // and 地址 are both full-width rows and must match exactly.
    QVERIFY(width("bsSkinDBEdit2") > width("bsSkinDBEdit7") * 3 / 2);
    QCOMPARE(width("bsSkinDBEdit2"), width("bsSkinDBEdit8"));
    QCOMPARE(form.findChild<QPushButton*>("bsSkinSpeedButton17")->text(), QStringLiteral("退出"));
}

// The form is shown first, because isVisible is false for any child of a hidden window. Each
// button in kAllButtons must then be visible exactly when it is nbPost.
void TestWindows::popupShowsOnlyPost() {
    Database db;
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(db, dialogs);
    form.show();
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QVERIFY(nav != nullptr);
    QCOMPARE(nav->VisibleButtons(), int(nbPost));
    for (NavButton b : kAllButtons)
        QCOMPARE(nav->Button(b)->isVisible(), b == nbPost);
}

// The pop-up must be a top-level window that stays on top. Without WA_QuitOnClose, closing it does
// not end the application when it is the last window with that attribute.
void TestWindows::popupWindowAndExit() {
    TForm2 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("新来电"));
    QVERIFY(form.isWindow());
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!form.isVisible());

    CallerPopup& popup = form;  // what the line engine holds
    popup.ShowPopup();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isModal());
    // Centred on the screen.
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(std::abs(form.frameGeometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(std::abs(form.frameGeometry().center().y() - screen.center().y()) <= 2);

    popup.ShowPopup();  // again while showing: stays shown
    QVERIFY(form.isVisible());

    // A minimised pop-up must come back un-minimised when the next caller shows it, not merely
    // stay "visible" in the taskbar.
    form.showMinimized();
    popup.ShowPopup();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());

    // Exit only hides the window, so the same object can be shown again. The direct slot call at
    // the end has the same effect as the click.
    QTest::mouseClick(form.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    popup.ShowPopup();  // the same window serves the next caller
    QVERIFY(form.isVisible());
    form.bsSkinSpeedButton17Click();
    QVERIFY(!form.isVisible());
}

// The lookup of an unknown number leaves a pending empty contact, while the caller fields show the
// fixture's todaycid row. Digits are typed as key clicks, and the Chinese name and note arrive as
// input-method commits. Posting returns the dataset to Browse and adds exactly one guest, 1 plus 1
// making 2, without any dialog.
void TestWindows::popupShowsCallerAndSavesNewContact() {
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(QStringLiteral("13811112222"));  // nobody: a new empty contact is pending
    form.ShowPopup();

    auto edit = [&](const char* n) { return form.findChild<DBEdit*>(n); };
    QCOMPARE(edit("bsSkinDBEdit1")->text(), QStringLiteral("13900001111"));
    QCOMPARE(edit("bsSkinDBEdit5")->text(), QStringLiteral("0"));
    QCOMPARE(edit("bsSkinDBEdit6")->text(), QStringLiteral("24-05-06 9: 5: 7"));
    QCOMPARE(edit("bsSkinDBEdit2")->text(), QString());
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Insert);

    QTest::keyClicks(edit("bsSkinDBEdit10"), "13811112222");
    TypeCommitted(edit("bsSkinDBEdit2"), QStringLiteral("李四"));
    TypeCommitted(form.findChild<DBMemo*>("bsSkinDBMemo21"), QStringLiteral("新客户"));
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QTest::mouseClick(nav->Button(nbPost), Qt::LeftButton);

    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Browse);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 2);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 电话 = ? AND 姓名 = ? AND 备注 = ?",
                     {"13811112222", "李四", "新客户"}),
             1);
    QVERIFY(dialogs.shown.empty());
}

// The lookup finds the fixture contact through the second number in its comma list. end(false)
// puts the cursor after the text without selecting it, so the typed "2" appends to make 某公司2.
// Typing puts the dataset in Edit, and Post updates the existing row: guest stays at one row.
void TestWindows::popupEditsFoundContact() {
    Fixture f;
    QVERIFY(f.ok);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(QStringLiteral("13900001111"));
    auto* company = form.findChild<DBEdit*>("bsSkinDBEdit3");
    QCOMPARE(form.findChild<DBEdit*>("bsSkinDBEdit2")->text(), QStringLiteral("张三"));
    QCOMPARE(company->text(), QStringLiteral("某公司"));
    QCOMPARE(form.findChild<DBMemo*>("bsSkinDBMemo21")->toPlainText(), QStringLiteral("老客户"));
    company->end(false);
    QTest::keyClicks(company, "2");
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Edit);
    QTest::mouseClick(form.findChild<DBNavigator*>("bsSkinDBNavigator2")->Button(nbPost),
                      Qt::LeftButton);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest WHERE 单位 = ?", {"某公司2"}), 1);
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 1);
}

// With abortHandler true, the post-error handler is installed on ADODataSet3 and the failure is
// expected to pass silently. With false, the failure reaches the scripted dialogs as one exception
// box.
void TestWindows::popupNavigatorErrors_data() {
    QTest::addColumn<bool>("abortHandler");
    QTest::newRow("the query datasets' handler: silent") << true;
    QTest::newRow("no handler: the error box") << false;
}

// RefuseOnGuest makes inserts into guest fail, so posting the new contact fails in both rows.
// Either way, the dataset stays in Insert with 777 still typed, and guest keeps only the fixture's
// contact.
void TestWindows::popupNavigatorErrors() {
    QFETCH(bool, abortHandler);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.RefuseOnGuest("INSERT"));
    f.HandlePostErrors(f.db.ADODataSet3, abortHandler);
    ScriptedDialogs dialogs;
    TForm2 form;
    form.Bind(f.db, dialogs);
    f.LookUp(QStringLiteral("777"));
    QTest::keyClicks(form.findChild<DBEdit*>("bsSkinDBEdit10"), "777");
    QTest::mouseClick(form.findChild<DBNavigator*>("bsSkinDBNavigator2")->Button(nbPost),
                      Qt::LeftButton);
    const QStringList errors = dialogs.Texts(ShownDialog::Exception);
    if (abortHandler) {
        QVERIFY(dialogs.shown.empty());
    } else {
        QCOMPARE(errors.size(), 1);
        // The exception box's text must carry the database's refusal, shown in the failure message
        // if it does not.
        QVERIFY2(errors[0].contains("refused"), qPrintable(errors[0]));
    }
    // The new contact stays pending with what was typed.
    QCOMPARE(f.db.ADODataSet3.State(), db::DataSetState::Insert);
    QCOMPARE(form.findChild<DBEdit*>("bsSkinDBEdit10")->text(), QStringLiteral("777"));
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 1);
}

// One row per record-window control: its field, the object name of its label, and that label's
// text. All of them bind to the same source, checked in the test itself.
void TestWindows::recordWindowControlsBound_data() {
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

// source stays nullptr when the control is neither an edit nor a memo, so the QVERIFY after the
// branches fails for any other type. The label is found by name here, and must also have the
// control as its buddy.
void TestWindows::recordWindowControlsBound() {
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
    auto* l = form.findChild<QLabel*>(labelName);
    QVERIFY2(l != nullptr, qPrintable(labelName));
    QCOMPARE(l->text(), label);
    QCOMPARE(l->buddy(), w);
}

// The record window shows close and minimise buttons but no maximise. The window must be exposed
// before the reading-order check, since that check relies on the laid-out geometry.
void TestWindows::recordWindowLayoutAndNavigator() {
    Database db;
    ScriptedDialogs dialogs;
    TForm7 form;
    form.Bind(db, dialogs);
    QCOMPARE(form.windowTitle(), QStringLiteral("电话资料"));
    // Close and minimise buttons, no maximise.
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList order = {"bsSkinDBEdit2",  "bsSkinDBEdit7",      "bsSkinDBEdit10",
                               "bsSkinDBEdit3",  "bsSkinDBEdit8",      "bsSkinDBEdit9",
                               "bsSkinDBEdit15", "bsSkinDBEdit16",     "bsSkinDBEdit1",
                               "bsSkinDBMemo21", "bsSkinDBNavigator2", "bsSkinSpeedButton17"};
    QCOMPARE(ReadingOrder(&form, order), order);

    // Keyboard order: the table's, from 姓名 to 建档时间.
    const QStringList tabs = {
        "bsSkinDBEdit2",  "bsSkinDBEdit3",  "bsSkinDBEdit7",  "bsSkinDBEdit8",  "bsSkinDBEdit9",
        "bsSkinDBEdit10", "bsSkinDBEdit15", "bsSkinDBEdit16", "bsSkinDBMemo21", "bsSkinDBEdit1"};
    QStringList seen;
    QWidget* w = form.findChild<QWidget*>("bsSkinDBEdit2");
    // Walks the focus chain from 姓名 for at most 40 steps, recording the first visit of each listed
    // name and skipping any other widget. It stops once all ten are seen. When some never appear,
    // the cap ends the walk and the comparison fails.
    for (int i = 0; i < 40 && seen.size() < tabs.size(); ++i, w = w->nextInFocusChain())
        if (tabs.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen << w->objectName();
    QCOMPARE(seen, tabs);

    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QVERIFY(nav != nullptr);
    QCOMPARE(nav->DataSource()->Name(), QStringLiteral("DataSource7"));
    // Every navigator button except refresh is shown.
    QCOMPARE(nav->VisibleButtons(), nbAll & ~nbRefresh);
    QCOMPARE(nav->toolTip(), QStringLiteral("使用导航条，可浏览、增加、删除、更新记录"));
    QCOMPARE(form.findChild<QPushButton*>("bsSkinSpeedButton17")->text(), QStringLiteral("退出"));
}

// A second guest, 王五, is added, and QU3 is opened on all guests with 张三 first. The queued mrCancel
// answers the delete confirmation, so the record is kept and guest stays at 2.
void TestWindows::recordWindowMovesAndAsksBeforeDelete() {
    Fixture f;
    QVERIFY(f.ok);
    f.db.ADOTable5.Append();
    f.db.ADOTable5.SetValue(QStringLiteral("姓名"), QStringLiteral("王五"));
    f.db.ADOTable5.Post();
    f.db.QU3.SetCommandText(QStringLiteral("SELECT * FROM guest"));
    f.db.QU3.Open();
    ScriptedDialogs dialogs;
    dialogs.answers.push_back(mrCancel);
    TForm7 form;
    form.Bind(f.db, dialogs);
    form.show();
    auto* name = form.findChild<DBEdit*>("bsSkinDBEdit2");
    auto* nav = form.findChild<DBNavigator*>("bsSkinDBNavigator2");
    QCOMPARE(name->text(), QStringLiteral("张三"));
    QTest::mouseClick(nav->Button(nbNext), Qt::LeftButton);
    QCOMPARE(name->text(), QStringLiteral("王五"));
    // After one move forward from the first row, RecNo reads 1 for the second row.
    QCOMPARE(f.db.QU3.RecNo(), 1);

    QTest::mouseClick(nav->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(dialogs.Texts(ShownDialog::MessageDlg), QStringList{"删除此记录吗?"});
    QCOMPARE(f.Count("SELECT COUNT(*) FROM guest"), 2);

    // "退出" closes without posting or cancelling.
    name->end(false);
    QTest::keyClicks(name, "X");
    QTest::mouseClick(form.findChild<QPushButton*>("bsSkinSpeedButton17"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(f.db.QU3.State(), db::DataSetState::Edit);
    QCOMPARE(f.db.QU3.AsString(QStringLiteral("姓名")), QStringLiteral("王五X"));
}

// The user field starts as chief and the password is masked. Neither button is default or
// auto-default. The focus walk from the user field skips widgets without Tab focus, and stops if
// it comes back round to the user field, so the next Tab stop must be the password. Cancel hides
// the dialog with Rejected.
void TestWindows::loginDialogControls() {
    TFormSetup dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    auto* user = dialog.findChild<QLineEdit*>("bsSkinEdit14");
    auto* password = dialog.findChild<QLineEdit*>("bsSkinEdit1");
    QVERIFY(user != nullptr && password != nullptr);
    QCOMPARE(user->text(), QStringLiteral("chief"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.findChild<QLabel*>("bsSkinButtonLabel1")->text(),
             QStringLiteral("欢迎使用电话录音软件"));
    QCOMPARE(dialog.findChild<QLabel*>("bsSkinButtonLabel2")->text(), QStringLiteral("用户"));
    QCOMPARE(dialog.findChild<QLabel*>("bsSkinButtonLabel29")->text(), QStringLiteral("密码"));
    QVERIFY(dialog.findChild<QLabel*>("Image1") != nullptr);
    auto* ok = dialog.findChild<QPushButton*>("bsSkinSpeedButton2");
    auto* cancel = dialog.findChild<QPushButton*>("bsSkinSpeedButton1");
    QCOMPARE(ok->text(), QStringLiteral("确认"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    // No default button: Enter in an edit presses nothing.
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    QVERIFY(!cancel->isDefault() && !cancel->autoDefault());
    QWidget* next = user->nextInFocusChain();
    while (next != user && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, password);

    dialog.show();
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// bsSkinDBEdit1 to bsSkinDBEdit11 take the captions in order, and each must be read-only with a
// buddy label carrying the same caption. The first six bind to DataSource9 and the other five to
// DataSource10. For example, i=6 is bsSkinDBEdit7, 日期, on DataSource10.
void TestWindows::eventPageControlsAndLabels() {
    Fixture f;
    QVERIFY(f.ok);
    EventList events;
    ScriptedDialogs dialogs;
    EventPage page(events, f.db, dialogs);
    const QStringList captions = {"最新来电", "姓名",       "单位",    "备注",
                                  "线路",     "时间",       "日期",    "本日共来电",
                                  "来电未接", "共拨打电话", "本日录音"};
    for (int i = 0; i < captions.size(); ++i) {
        auto* edit = page.findChild<DBEdit*>(QStringLiteral("bsSkinDBEdit%1").arg(i + 1));
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->DataField(), captions[i]);
        QCOMPARE(edit->DataSource(), i < 6 ? &f.db.DataSource9 : &f.db.DataSource10);
        QVERIFY(edit->isReadOnly());
        // Read by its caption: the label beside it is its buddy.
        QLabel* label = LabelOf(&page, edit);
        QVERIFY2(label != nullptr, qPrintable(captions[i]));
        QCOMPARE(label->text(), captions[i]);
    }
    // The latest caller event shows once its table is open on the last row.
    QVERIFY(f.db.ADOTable6.Active());
    // Moving ADOTable6 to its last row, the fixture's only caller event, shows its number in the
    // first edit.
    f.db.ADOTable6.Last();
    QCOMPARE(page.findChild<DBEdit*>("bsSkinDBEdit1")->text(), QStringLiteral("13900001111"));
    QVERIFY(!page.findChild<QListView*>("LBMsg")->accessibleName().isEmpty());
}

// The list shows the event list's own model. Three plain lines, rows 0 to 2, leave no current
// index. The selected line lands on row 3 and becomes the one selected row. After a plain row 4,
// the next selected line moves the selection to row 5, still with a single selected row.
void TestWindows::eventPageSelectsTheLastLine() {
    Database db;
    EventList events;
    ScriptedDialogs dialogs;
    EventPage page(events, db, dialogs);
    auto* list = page.findChild<QListView*>("LBMsg");
    QCOMPARE(list->model(), events.Model());
    // Plain lines select nothing; a line added to be shown is selected.
    for (int i = 1; i <= 3; ++i)
        events.AddEventLine(QStringLiteral("第%1线路 来电").arg(i));
    QVERIFY(!list->currentIndex().isValid());
    events.AddSelectedLine(QStringLiteral("自动数据备份..."));
    QCOMPARE(list->currentIndex().row(), 3);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    events.AddEventLine(QStringLiteral("第4线路 来电"));
    events.AddSelectedLine(QStringLiteral("自动删除数据..."));
    QCOMPARE(list->currentIndex().row(), 5);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
}

void TestWindows::helpPageAbout() {
    RecordingUrlOpener urls;
    HelpPage page(urls);
    auto* memo = page.findChild<QPlainTextEdit*>("bsSkinMemo22");
    QVERIFY(memo != nullptr);
    QVERIFY(!memo->accessibleName().isEmpty());
    page.SetAbout(QStringLiteral("宏达贸易公司"), QStringLiteral("www.example.com"));
    QCOMPARE(page.findChild<QLabel*>("bsSkinButtonLabel33")->text(),
             QStringLiteral("宏达贸易公司"));
    auto* link = page.findChild<LinkLabel*>("bsSkinLinkLabel1");
    QCOMPARE(link->text(), QStringLiteral("www.example.com"));
    QVERIFY(link->Click());
    QCOMPARE(urls.opened, QList<QUrl>({QUrl("http://www.example.com")}));
}

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
