// Page "系统事件": its controls, labels and the event list view.

#include <QtTest>

#include "doubles/windowfixture.h"

class TestEventPage : public QObject {
    Q_OBJECT

private slots:
    void eventPageControlsAndLabels();
    void eventPageSelectsTheLastLine();
};

void TestEventPage::eventPageControlsAndLabels() {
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
    f.db.ADOTable6.Last();
    QCOMPARE(page.findChild<DBEdit*>("bsSkinDBEdit1")->text(), QStringLiteral("13900001111"));
    QVERIFY(!page.findChild<QListView*>("LBMsg")->accessibleName().isEmpty());
}

void TestEventPage::eventPageSelectsTheLastLine() {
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

QTEST_MAIN(TestEventPage)
#include "tst_eventpage.moc"
