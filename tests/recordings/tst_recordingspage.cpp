// The recordings page as a user meets it: its controls at start, the rights switch, today's
// dates, the listing through the buttons, a rejected length text and a failing statement.

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "doubles/scripteddialogs.h"
#include "doubles/manualclocks.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "recordingsfixture.h"
#include "records/recordingspage.h"

using namespace vodrel;
using namespace vodrel::testing;

namespace {

// The members are built in declaration order, so the database fixture, the scripted dialogs and
// the clock all exist before the page that takes them. The clock stands at 09:00 on 17 May 2024,
// the day every "24-05-17" row in these tests falls on.
struct PageFixture {
    RecordingsFixture f;
    ScriptedDialogs dialogs;
    ManualLocalClock clock{QDateTime(QDate(2024, 5, 17), QTime(9, 0))};
    RecordingsPage page{f.db, dialogs, clock};

    template <typename T>
    T* Find(const char* name) {
        // findChild gives nullptr when no child of that type and object name exists; the caption
        // loop checks for that before reading a button's text.
        return page.findChild<T*>(QLatin1String(name));
    }
    // Text and Click use the found widget without a check, so they need a name the page holds with
    // that widget type.
    QString Text(const char* edit) { return Find<QLineEdit>(edit)->text(); }
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
};

}  // namespace

class RecordingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsDesigned();
    void editingRightSwitchesTheFourControls();
    void datesShowTodayInTheMaskForm();
    void gridShowsNineColumnsWithItsMenu();
    void searchButtonListsTodaysCalls();
    void rejectedLengthTextKeepsTheListing();
    void failingStatementShowsTheErrorAndLeavesTheGridOff();
    void protectButtonTogglesTheCurrentRow();
};

void RecordingsPageTest::startsAsDesigned() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.Find<QCheckBox>("bsSkinCheckRadioBox1")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox2")->isChecked());
    QVERIFY(p.Find<QCheckBox>("bsSkinCheckRadioBox3")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox4")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox5")->isChecked());
    // The length text starts at "3". The count and total texts start empty and are filled only by
    // a listing.
    QCOMPARE(p.Text("bsSkinEdit2"), QStringLiteral("3"));
    QCOMPARE(p.Text("bsSkinEdit4"), QString());
    QCOMPARE(p.Text("bsSkinEdit5"), QString());
    // The track bar is reached through the page's own accessor. The test also checks that its
    // object name matches the one the rest of the page uses.
    const QSlider* track = p.page.TrackBar();
    QCOMPARE(track->objectName(), QStringLiteral("bsSkinTrackBar1"));
    QCOMPARE(track->value(), 50);
    QCOMPARE(track->maximum(), 100);
    QVERIFY(track->isEnabled());
    const QList<QPair<const char*, const char*>> captions = {
        {"bsSkinSpeedButton1", "查询"},         {"bsSkinSpeedButton3", "保护记录"},
        {"bsSkinSpeedButton5", "显示保护记录"}, {"bsSkinSpeedButton6", "删除记录"},
        {"bsSkinSpeedButton7", "清空列出记录"}, {"bsSkinSpeedButton8", "放音"},
        {"bsSkinSpeedButton9", "暂停"},         {"bsSkinSpeedButton10", "停止"}};
    for (const auto& [name, caption] : captions) {
        // The widget is checked before its text is read, so a missing button fails with its name
        // instead of crashing.
        QVERIFY2(p.Find<QToolButton>(name) != nullptr, name);
        QCOMPARE(p.Find<QToolButton>(name)->text(), QString::fromUtf8(caption));
    }
    QVERIFY(p.page.BackButton() && p.page.ForwardButton());
    QCOMPARE(p.page.PlayNextBox()->text(), QStringLiteral("连续播放下一条"));
    // Every input has a name a screen reader can say.
    for (const char* name : {"bsSkinEdit1", "bsSkinEdit2", "bsSkinEdit3"}) {
        QVERIFY2(!p.Find<QLineEdit>(name)->accessibleName().isEmpty(), name);
    }
    // Each of the two labels is the buddy of the text it names: label 12 for the count text, label
    // 13 for the total text.
    QCOMPARE(p.Find<QLabel>("bsSkinButtonLabel12")->buddy(), p.Find<QWidget>("bsSkinEdit4"));
    QCOMPARE(p.Find<QLabel>("bsSkinButtonLabel13")->buddy(), p.Find<QWidget>("bsSkinEdit5"));
}

void RecordingsPageTest::editingRightSwitchesTheFourControls() {
    PageFixture p;
    QVERIFY(p.f.ok);
    auto* navigator = p.Find<DBNavigator>("bsSkinDBNavigator1");
    // The four controls are read in a fixed order. The grid entry is negated so that true always
    // means "usable", which lets one list of all true or all false describe the whole switch.
    const auto state = [&] {
        return QList<bool>{navigator->isEnabled(), !p.page.Grid()->ReadOnly(),
                           p.Find<QToolButton>("bsSkinSpeedButton6")->isEnabled(),
                           p.Find<QToolButton>("bsSkinSpeedButton7")->isEnabled()};
    };
    // Before any call to SetEditingAllowed all four are off. Turning editing on and then off again
    // returns every one of them to off.
    QCOMPARE(state(), QList<bool>({false, false, false, false}));
    p.page.SetEditingAllowed(true);
    QCOMPARE(state(), QList<bool>({true, true, true, true}));
    p.page.SetEditingAllowed(false);
    QCOMPARE(state(), QList<bool>({false, false, false, false}));
    // Protecting and the protected listing are open to every user of the page.
    QVERIFY(p.Find<QToolButton>("bsSkinSpeedButton3")->isEnabled());
    // The navigator shows only moving, edit and post buttons; it has no insert or delete button.
    QCOMPARE(navigator->VisibleButtons(), nbFirst | nbPrior | nbNext | nbLast | nbEdit | nbPost);
}

void RecordingsPageTest::datesShowTodayInTheMaskForm() {
    PageFixture p;
    QVERIFY(p.f.ok);
    // SetDatesToToday reads the fixture's clock, so both edits show 2024/05/17, year first with
    // slashes.
    p.page.SetDatesToToday();
    auto* from = p.Find<QDateEdit>("bsSkinDateEdit1");
    auto* to = p.Find<QDateEdit>("bsSkinDateEdit2");
    QCOMPARE(from->text(), QStringLiteral("2024/05/17"));
    QCOMPARE(to->text(), QStringLiteral("2024/05/17"));
    QCOMPARE(p.Find<QLabel>("bsSkinButtonLabel1")->buddy(), static_cast<QWidget*>(to));
    QVERIFY(!from->accessibleName().isEmpty());
}

void RecordingsPageTest::gridShowsNineColumnsWithItsMenu() {
    PageFixture p;
    QVERIFY(p.f.ok);
    // A row is needed so that the search gives the grid a model to read header titles from. The
    // nine titles leave out 文件名, the file column the fixture writes, which makes column 8 the
    // protect flag.
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.Click("bsSkinSpeedButton1");
    QAbstractItemModel* model = p.page.Grid()->model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c) {
        titles << model->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, QStringList({"时间", "录音长度", "来电号码", "拨出号码", "姓名", "线路",
                                  "方向", "备注", "保护标志"}));
    QCOMPARE(p.page.Grid()->toolTip(), QStringLiteral("点右键将该电话加入号码表中"));
    QMenu* menu = p.page.bsSkinPopupMenu2();
    QCOMPARE(menu->objectName(), QStringLiteral("bsSkinPopupMenu2"));
    QCOMPARE(menu->actions(), QList<QAction*>({p.page.N3(), p.page.N4(), p.page.N5()}));
    QCOMPARE(p.page.N3()->text(), QStringLiteral("加入号码表"));
    QCOMPARE(p.page.N4()->text(), QStringLiteral("放音"));
    QCOMPARE(p.page.N5()->text(), QStringLiteral("停止"));
}

void RecordingsPageTest::searchButtonListsTodaysCalls() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    QVERIFY(p.f.Add({"24-05-17 10: 0: 0", 3}));
    QVERIFY(p.f.Add({"24-05-16 10: 0: 0", 9}));
    QVERIFY(p.f.Add({"24-05-17 11: 0: 0", 12, "", "", "", "", "保护"}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    // Worked example: today's rows are 9:00 (length 5), 10:00 (length 3) and 11:00 (length 12,
    // protected). The 16 May row is out by date, and the length-3 row is out under the default
    // length text "3". That leaves a count of 2 and a total of 5 + 12 = 17.
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("2"));
    QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("17"));
    QCOMPARE(p.page.Grid()->model()->rowCount(), 2);
    // The newest of today's calls is listed first.
    QCOMPARE(p.page.Grid()->model()->index(0, 0).data().toString(),
             QStringLiteral("24-05-17 11: 0: 0"));
    // The protected listing holds only the 11:00 row, giving count 1 and total 12. Neither listing
    // shows a dialog.
    p.Click("bsSkinSpeedButton5");
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("1"));
    QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("12"));
    QVERIFY(p.dialogs.shown.empty());
}

void RecordingsPageTest::rejectedLengthTextKeepsTheListing() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    // The statement text of the good listing is kept so each rejected text can be shown not to
    // replace it.
    const QString listed = p.f.db.QU2.CommandText();
    // The three texts are empty, not digits, and a digit followed by a semicolon; every one of
    // them is refused.
    for (const char* typed : {"", "abc", "3;"}) {
        p.Find<QLineEdit>("bsSkinEdit2")->setText(QString::fromUtf8(typed));
        p.Click("bsSkinSpeedButton1");
        // Each refusal shows one information box with OK only. The open query, its enabled data
        // source, its statement, its one row and the texts 1 and 5 all stay as they were.
        QCOMPARE(p.dialogs.shown.back().text, QStringLiteral("输入错误，请重新输入！"));
        QCOMPARE(p.dialogs.shown.back().type, MsgType::Information);
        QCOMPARE(p.dialogs.shown.back().buttons, int(mbOK));
        QVERIFY(p.f.db.QU2.Active());
        QVERIFY(p.f.db.DataSource6.Enabled());
        QCOMPARE(p.f.db.QU2.CommandText(), listed);
        QCOMPARE(p.page.Grid()->model()->rowCount(), 1);
        QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("1"));
        QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("5"));
    }
    // Exactly one box per rejected text, and no other dialog.
    QCOMPARE(p.dialogs.shown.size(), size_t(3));
}

void RecordingsPageTest::failingStatementShowsTheErrorAndLeavesTheGridOff() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    // Renaming the table under the open listing makes the next search's statement fail.
    QVERIFY(Exec(p.f.db.AC1, QStringLiteral("ALTER TABLE TELEPHONE RENAME TO gone")));
    p.Click("bsSkinSpeedButton1");
    // There is one exception box, and it names the missing table. Unlike a rejected length text,
    // this empties the grid and disables the data source, while the count and total texts keep the
    // last listing's 1 and 5.
    QCOMPARE(p.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QVERIFY(p.dialogs.Texts(ShownDialog::Exception).first().contains(QStringLiteral("TELEPHONE")));
    QCOMPARE(p.page.Grid()->model()->rowCount(), 0);
    QVERIFY(!p.f.db.DataSource6.Enabled());
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("1"));
    QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("5"));
}

void RecordingsPageTest::protectButtonTogglesTheCurrentRow() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    // After the confirmation text, column 8 (the protect flag) of the listed row reads 保护.
    p.Click("bsSkinSpeedButton3");
    QCOMPARE(p.dialogs.shown.back().text, QStringLiteral("长期保留该记录？"));
    QCOMPARE(p.page.Grid()->model()->index(0, 8).data().toString(), QStringLiteral("保护"));
    // Deleting is for the manage right; with it, the protected row is refused.
    p.page.SetEditingAllowed(true);
    // With editing on, the delete button refuses the protected row with its own message, and the
    // table still holds its one row.
    p.Click("bsSkinSpeedButton6");
    QCOMPARE(p.dialogs.shown.back().text, QStringLiteral("该记录被保护！"));
    QCOMPARE(p.f.Rows(), 1);
}

QTEST_MAIN(RecordingsPageTest)
#include "tst_recordingspage.moc"
