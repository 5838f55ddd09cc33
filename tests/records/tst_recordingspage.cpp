// The recordings page as a user meets it: its controls at start, the rights switch, today's
// dates, the listing through the buttons, a rejected length text and a failing statement,
// deleting one row or every listed one with the grid following, the delete and search buttons
// refusing while a clear runs, a delete that fails,
// playback through the page's buttons and the real follow timer over a virtual sound output,
// and a recording's number added to the phone book from the grid's pop-up.

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "doubles/drawncontrast.h"
#include "doubles/manualclocks.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/gui/dbcontrols.h"
#include "platform/mediaplayer.h"
#include "recordingsfixture.h"
#include "records/recordingspage.h"

using namespace vodrel;
using namespace vodrel::testing;

namespace {

struct PageFixture {
    RecordingsFixture f;
    ScriptedDialogs dialogs;
    ManualLocalClock clock{QDateTime(QDate(2024, 5, 17), QTime(9, 0))};
    // The sound output "plays" as this clock moves.
    ManualProcessClock played;
    VirtualSoundOutput output{played};
    MediaPlayer player{output};
    RecordingsPage page{f.db, dialogs, clock};

    PageFixture() { page.SetPlayer(player); }

    template <typename T>
    T* Find(const char* name) {
        return page.findChild<T*>(QLatin1String(name));
    }
    QString Text(const char* edit) { return Find<QLineEdit>(edit)->text(); }
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Today's calls, each with a tone of the given length (0: a missed call, no file), listed
    // through "查询" (newest first) in the shown page.
    bool ListTones(const QList<int>& milliseconds) {
        if (!f.ok)
            return false;
        for (int i = 0; i < milliseconds.size(); ++i) {
            QString file;
            if (milliseconds[i] > 0) {
                file = f.files.Folder() + QStringLiteral("/tone%1.wav").arg(i);
                if (!WriteWaveMs(file, milliseconds[i]))
                    return false;
            }
            // Row i is listed i-th: the newest first.
            const QString time = QStringLiteral("24-05-17 %1: 0: 0").arg(20 - i, 2);
            if (!f.Add({time, 10, QStringLiteral("8801%1").arg(i), {}, {}, file}))
                return false;
        }
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            return false;
        page.SetDatesToToday();
        Click("bsSkinSpeedButton1");
        return page.Grid()->model()->rowCount() == milliseconds.size();
    }
    // `n` of today's calls with a file each, row i listed i-th (newest first), every row i
    // with `isProtected(i)` protected; listed through "查询" in the shown page with the manage
    // right. Lengths are 10 + i % 7 seconds.
    bool ListCalls(int n, const std::function<bool(int)>& isProtected = {}) {
        if (!f.ok || !Exec(f.db.AC1, QStringLiteral("BEGIN")))
            return false;
        for (int i = 0; i < n; ++i) {
            const int second = 86399 - i;
            Call c(QStringLiteral("24-05-17 %1:%2:%3")
                       .arg(second / 3600, 2)
                       .arg(second / 60 % 60, 2)
                       .arg(second % 60, 2),
                   10 + i % 7, QStringLiteral("88%1").arg(i));
            c.file = f.WaveFile(FileName(i));
            if (isProtected && isProtected(i))
                c.flag = QStringLiteral("保护");
            if (!f.Add(c))
                return false;
        }
        if (!Exec(f.db.AC1, QStringLiteral("COMMIT")))
            return false;
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            return false;
        page.SetEditingAllowed(true);
        page.SetDatesToToday();
        Click("bsSkinSpeedButton1");
        return page.Grid()->model()->rowCount() == n;
    }
    static QString FileName(int i) { return QStringLiteral("call%1.wav").arg(i); }
    QString FilePath(int i) { return f.files.Folder() + QLatin1Char('/') + FileName(i); }
    // Whether call i of ListCalls is still stored.
    bool Stored(int i) { return f.Rows(QStringLiteral("来电号码 = '88%1'").arg(i)) == 1; }
    // The call of ListCalls that the grid highlights, the listing's current row and the row
    // the grid's current index stands on; -1 where there is none.
    QList<int> CurrentCalls() {
        DBGrid* grid = page.Grid();
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        const auto callOf = [](const QString& number) {
            return number.isEmpty() ? -1 : number.mid(2).toInt();
        };
        const int highlighted = selected.size() == 1
                                    ? callOf(selected.first().siblingAtColumn(2).data().toString())
                                    : -1;
        const QModelIndex current = grid->currentIndex();
        return {highlighted, callOf(f.db.QU2.AsString(QStringLiteral("来电号码"))),
                current.isValid() ? callOf(current.siblingAtColumn(2).data().toString()) : -1};
    }
    // Selects a listed row with the mouse, as a user does.
    void Select(int row) {
        DBGrid* grid = page.Grid();
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Moves the sound output's clock, then waits for Timer4's next tick.
    bool PlayFor(int ms) {
        played.Advance(ms);
        QSignalSpy tick(page.Timer4(), &QTimer::timeout);
        return tick.wait(3000);
    }
    QSlider* Bar() const { return page.TrackBar(); }
    QList<int> BarShows() const {
        return {Bar()->isEnabled(), Bar()->minimum(), Bar()->maximum(), Bar()->value()};
    }
    bool Timer4On() const { return page.Timer4()->isActive(); }
    QString Playing() { return QFileInfo(player.FileName()).fileName(); }
};

}  // namespace

class RecordingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsDesigned();
    void everyInputHasAnAccessibleName();
    void editingRightSwitchesTheFourControls();
    void datesShowTodayInTheMaskForm();
    void gridShowsNineColumnsWithItsMenu();
    void searchButtonListsTodaysCalls();
    void rejectedLengthTextKeepsTheListing();
    void failingStatementShowsTheErrorAndLeavesTheGridOff();
    void relistingDropsAnUnpostedChange_data();
    void relistingDropsAnUnpostedChange();
    void protectButtonTogglesTheCurrentRow();
    void deleteAfterTheNavigatorsLastButtonDeletesNothing();
    void deleteMakesTheFollowingRowCurrent_data();
    void deleteMakesTheFollowingRowCurrent();
    void clearDeletesEveryUnprotectedRow_data();
    void clearDeletesEveryUnprotectedRow();
    void failedDeleteKeepsTheRowWithItsFile_data();
    void failedDeleteKeepsTheRowWithItsFile();
    void clearAfterEveryCellWasReadTellsWhatIsLeft();
    void deleteAndSearchWaitForTheClear_data();
    void deleteAndSearchWaitForTheClear();
    void playButtonsDriveTheSelectedRecording();
    void popupPlaysAndStopsLikeTheButtons();
    void continuousPlayRunsThroughTheListing();
    void missedCallSaysTheFileIsMissing();
    void trackBarIsADisplayOnly();
    void stepButtonsStandOutInEverySkin_data();
    void stepButtonsStandOutInEverySkin();
    void addToPhoneBookAddsTheRowsNumber_data();
    void addToPhoneBookAddsTheRowsNumber();
    void addToPhoneBookBeforeAnyListingShowsTheError();
};

void RecordingsPageTest::startsAsDesigned() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.Find<QCheckBox>("bsSkinCheckRadioBox1")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox2")->isChecked());
    QVERIFY(p.Find<QCheckBox>("bsSkinCheckRadioBox3")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox4")->isChecked());
    QVERIFY(!p.Find<QCheckBox>("bsSkinCheckRadioBox5")->isChecked());
    QCOMPARE(p.Text("bsSkinEdit2"), QStringLiteral("3"));
    QCOMPARE(p.Text("bsSkinEdit4"), QString());
    QCOMPARE(p.Text("bsSkinEdit5"), QString());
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
        QVERIFY2(p.Find<QToolButton>(name) != nullptr, name);
        QCOMPARE(p.Find<QToolButton>(name)->text(), QString::fromUtf8(caption));
    }
    QVERIFY(p.page.BackButton() && p.page.ForwardButton());
    QCOMPARE(p.page.PlayNextBox()->text(), QStringLiteral("连续播放下一条"));
    // Every input has a name a screen reader can say.
    for (const char* name : {"bsSkinEdit1", "bsSkinEdit2", "bsSkinEdit3"}) {
        QVERIFY2(!p.Find<QLineEdit>(name)->accessibleName().isEmpty(), name);
    }
    QCOMPARE(p.Find<QLabel>("bsSkinButtonLabel12")->buddy(), p.Find<QWidget>("bsSkinEdit4"));
    QCOMPARE(p.Find<QLabel>("bsSkinButtonLabel13")->buddy(), p.Find<QWidget>("bsSkinEdit5"));
}

void RecordingsPageTest::everyInputHasAnAccessibleName() {
    PageFixture p;
    QVERIFY(p.f.ok);
    p.page.SetEditingAllowed(true);
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    // What a screen reader says for each control a user can type into, click or move: the
    // buddy label's caption, the control's own caption, or the name set on it.
    QStringList unnamed;
    for (QWidget* w : p.page.findChildren<QWidget*>()) {
        const bool input = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractItemView*>(w);
        // Qt's own parts of a control (a date edit's text, a grid's headers and scroll bars)
        // are left out.
        const bool part = w->objectName().startsWith(QLatin1String("qt_")) ||
                          qobject_cast<QScrollBar*>(w) ||
                          (w->parentWidget() && w->parentWidget()->inherits("QAbstractItemView"));
        if (!input || part || !w->isVisibleTo(&p.page))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName() + QLatin1Char('/') + w->metaObject()->className();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
}

void RecordingsPageTest::editingRightSwitchesTheFourControls() {
    PageFixture p;
    QVERIFY(p.f.ok);
    auto* navigator = p.Find<DBNavigator>("bsSkinDBNavigator1");
    const auto state = [&] {
        return QList<bool>{navigator->isEnabled(), !p.page.Grid()->ReadOnly(),
                           p.Find<QToolButton>("bsSkinSpeedButton6")->isEnabled(),
                           p.Find<QToolButton>("bsSkinSpeedButton7")->isEnabled()};
    };
    QCOMPARE(state(), QList<bool>({false, false, false, false}));
    p.page.SetEditingAllowed(true);
    QCOMPARE(state(), QList<bool>({true, true, true, true}));
    p.page.SetEditingAllowed(false);
    QCOMPARE(state(), QList<bool>({false, false, false, false}));
    // Protecting and the protected listing are open to every user of the page.
    QVERIFY(p.Find<QToolButton>("bsSkinSpeedButton3")->isEnabled());
    QCOMPARE(navigator->VisibleButtons(), nbFirst | nbPrior | nbNext | nbLast | nbEdit | nbPost);
}

void RecordingsPageTest::datesShowTodayInTheMaskForm() {
    PageFixture p;
    QVERIFY(p.f.ok);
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
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("2"));
    QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("17"));
    QCOMPARE(p.page.Grid()->model()->rowCount(), 2);
    QCOMPARE(p.page.Grid()->model()->index(0, 0).data().toString(),
             QStringLiteral("24-05-17 11: 0: 0"));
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
    const QString listed = p.f.db.QU2.CommandText();
    for (const char* typed : {"", "abc", "3;"}) {
        p.Find<QLineEdit>("bsSkinEdit2")->setText(QString::fromUtf8(typed));
        p.Click("bsSkinSpeedButton1");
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
    QCOMPARE(p.dialogs.shown.size(), size_t(3));
}

void RecordingsPageTest::failingStatementShowsTheErrorAndLeavesTheGridOff() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    QVERIFY(Exec(p.f.db.AC1, QStringLiteral("ALTER TABLE TELEPHONE RENAME TO gone")));
    p.Click("bsSkinSpeedButton1");
    QCOMPARE(p.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QVERIFY(p.dialogs.Texts(ShownDialog::Exception).first().contains(QStringLiteral("TELEPHONE")));
    QCOMPARE(p.page.Grid()->model()->rowCount(), 0);
    QVERIFY(!p.f.db.DataSource6.Enabled());
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("1"));
    QCOMPARE(p.Text("bsSkinEdit5"), QStringLiteral("5"));
}

void RecordingsPageTest::relistingDropsAnUnpostedChange_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("查询") << QStringLiteral("bsSkinSpeedButton1");
    QTest::newRow("显示保护记录") << QStringLiteral("bsSkinSpeedButton5");
}

void RecordingsPageTest::relistingDropsAnUnpostedChange() {
    QFETCH(QString, button);
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5, "", "", "", "", "保护"}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    p.page.SetEditingAllowed(true);
    // A note typed into the grid and not posted.
    QAbstractItemModel* model = p.page.Grid()->model();
    QVERIFY(model->setData(model->index(0, 7), QStringLiteral("typed"), Qt::EditRole));
    QCOMPARE(p.f.db.QU2.State(), db::DataSetState::Edit);
    p.Click(button.toLatin1().constData());
    QCOMPARE(p.f.Rows(QStringLiteral("备注 = 'typed'")), 0);
    QCOMPARE(p.f.db.QU2.State(), db::DataSetState::Browse);
    QCOMPARE(model->index(0, 7).data().toString(), QString());
}

void RecordingsPageTest::protectButtonTogglesTheCurrentRow() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    p.Click("bsSkinSpeedButton3");
    QCOMPARE(p.dialogs.shown.back().text, QStringLiteral("长期保留该记录？"));
    QCOMPARE(p.page.Grid()->model()->index(0, 8).data().toString(), QStringLiteral("保护"));
    // Deleting is for the manage right; with it, the protected row is refused.
    p.page.SetEditingAllowed(true);
    p.Click("bsSkinSpeedButton6");
    QCOMPARE(p.dialogs.shown.back().text, QStringLiteral("该记录被保护！"));
    QCOMPARE(p.f.Rows(), 1);
}

void RecordingsPageTest::deleteAfterTheNavigatorsLastButtonDeletesNothing() {
    PageFixture p;
    QVERIFY(p.ListTones({1000, 1000, 1000}));
    p.page.SetEditingAllowed(true);
    // The navigator's last button leaves the listing at its end: the question is asked and
    // nothing is deleted.
    auto* navigator = p.Find<DBNavigator>("bsSkinDBNavigator1");
    QTest::mouseClick(navigator->Button(nbLast), Qt::LeftButton);
    p.Click("bsSkinSpeedButton6");
    QCOMPARE(p.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所选择的记录？"});
    QCOMPARE(p.f.Rows(), 3);
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("3"));
    // The last row reached by a click from another row is current without the end flag: it
    // goes.
    p.Select(0);
    p.Select(2);
    p.Click("bsSkinSpeedButton6");
    QCOMPARE(p.f.Rows(), 2);
    QCOMPARE(p.Text("bsSkinEdit4"), QStringLiteral("2"));
    QVERIFY(!QFile::exists(p.f.files.Folder() + QStringLiteral("/tone2.wav")));
}

void RecordingsPageTest::deleteMakesTheFollowingRowCurrent_data() {
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("following");
    QTest::newRow("first of six") << 6 << 0 << 1;
    QTest::newRow("second of six") << 6 << 1 << 2;
    QTest::newRow("middle of six") << 6 << 3 << 4;
    QTest::newRow("last of six") << 6 << 5 << 4;
    QTest::newRow("middle of three") << 3 << 1 << 2;
}

// "删除记录" leaves the row that followed the deleted one current, in the grid and in the
// listing alike, and the next "保护记录" and "删除记录" act on that row.
void RecordingsPageTest::deleteMakesTheFollowingRowCurrent() {
    QFETCH(int, calls);
    QFETCH(int, selected);
    QFETCH(int, following);
    PageFixture p;
    QVERIFY(p.ListCalls(calls));
    p.Select(0);
    p.Select(selected);
    QCOMPARE(p.CurrentCalls(), (QList<int>{selected, selected, selected}));

    p.Click("bsSkinSpeedButton6");
    QVERIFY(!p.Stored(selected));
    QVERIFY(!QFile::exists(p.FilePath(selected)));
    QCOMPARE(p.CurrentCalls(), (QList<int>{following, following, following}));
    QCOMPARE(p.Text("bsSkinEdit4"), QString::number(calls - 1));

    p.Click("bsSkinSpeedButton3");
    QCOMPARE(p.f.Rows(QStringLiteral("保护标志 = '保护'")), 1);
    QCOMPARE(p.f.Rows(QStringLiteral("保护标志 = '保护' AND 来电号码 = '88%1'").arg(following)), 1);
    p.Click("bsSkinSpeedButton3");
    QCOMPARE(p.f.Rows(QStringLiteral("保护标志 = '保护'")), 0);

    p.Click("bsSkinSpeedButton6");
    QVERIFY(!p.Stored(following));
    QCOMPARE(p.f.Rows(), calls - 2);
    for (int i = 0; i < calls; ++i)
        QCOMPARE(QFile::exists(p.FilePath(i)), i != selected && i != following);
    QVERIFY(p.dialogs.Texts(ShownDialog::Exception).isEmpty());
}

void RecordingsPageTest::clearDeletesEveryUnprotectedRow_data() {
    QTest::addColumn<int>("calls");
    QTest::newRow("2") << 2;
    QTest::newRow("6") << 6;
    QTest::newRow("40") << 40;
    QTest::newRow("1000") << 1000;
}

// "清空列出记录" with the grid shown: every unprotected listed row goes with its file, the
// protected ones stay with theirs, and the two edits show what is left.
void RecordingsPageTest::clearDeletesEveryUnprotectedRow() {
    QFETCH(int, calls);
    PageFixture p;
    // Protected: call 1 and every fifth after it, so runs of deleted rows of every length
    // stand between them; the oldest call is never protected.
    const auto isProtected = [calls](int i) { return i % 5 == 1 && i != calls - 1; };
    QVERIFY(p.ListCalls(calls, isProtected));
    p.Select(calls / 2);

    p.Click("bsSkinSpeedButton7");
    QCOMPARE(p.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所列出的所有记录？"});
    int kept = 0;
    int keptSeconds = 0;
    for (int i = 0; i < calls; ++i) {
        QCOMPARE(p.Stored(i), isProtected(i));
        QCOMPARE(QFile::exists(p.FilePath(i)), isProtected(i));
        if (isProtected(i)) {
            ++kept;
            keptSeconds += 10 + i % 7;
        }
    }
    QCOMPARE(p.f.Rows(), kept);
    QCOMPARE(p.Text("bsSkinEdit4"), QString::number(kept));
    QCOMPARE(p.Text("bsSkinEdit5"), QString::number(keptSeconds));
    // The grid took in every run of deleted rows where it stood: it shows the protected calls,
    // newest first.
    QStringList shown;
    QStringList expected;
    for (int row = 0; row < p.page.Grid()->model()->rowCount(); ++row)
        shown << p.page.Grid()->model()->index(row, 2).data().toString();
    for (int i = 0; i < calls; ++i)
        if (isProtected(i))
            expected << QStringLiteral("88%1").arg(i);
    QCOMPARE(shown, expected);
    QCOMPARE(p.f.db.QU2.RecordCount(), kept);
    QVERIFY(p.dialogs.Texts(ShownDialog::Exception).isEmpty());
}

void RecordingsPageTest::failedDeleteKeepsTheRowWithItsFile_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("countAfter");
    QTest::newRow("count edit holding abc") << "abc" << false << "abc";
    QTest::newRow("row the database refuses") << "3" << true << "2";
}

// A "删除记录" that fails before its row is deleted keeps the row and its file together, and
// the error box shows why.
void RecordingsPageTest::failedDeleteKeepsTheRowWithItsFile() {
    QFETCH(QString, count);
    QFETCH(bool, refused);
    QFETCH(QString, countAfter);
    PageFixture p;
    QVERIFY(p.ListCalls(3));
    if (refused)
        QVERIFY(Exec(p.f.db.AC1,
                     test::RefuseTriggerSql(QStringLiteral("TELEPHONE"), QStringLiteral("DELETE"),
                                            QStringLiteral("kept by the archive"))));
    p.Select(1);
    auto* countEdit = p.Find<QLineEdit>("bsSkinEdit4");
    countEdit->selectAll();
    QTest::keyClicks(countEdit, count);

    p.Click("bsSkinSpeedButton6");
    QVERIFY(p.Stored(1));
    QVERIFY(QFile::exists(p.FilePath(1)));
    QCOMPARE(p.f.Rows(), 3);
    QCOMPARE(p.Text("bsSkinEdit4"), countAfter);
    const QStringList errors = p.dialogs.Texts(ShownDialog::Exception);
    QCOMPARE(errors.size(), 1);
    if (refused)
        QVERIFY2(errors.first().contains(QStringLiteral("kept by the archive")),
                 qPrintable(errors.first()));
    else
        QVERIFY2(errors.first().contains(QStringLiteral("abc")), qPrintable(errors.first()));
    QCOMPARE(p.page.Grid()->model()->rowCount(), 3);
}

// A screen reader that has read every cell of the listing, then the clear: what it reads
// afterwards is what the grid shows, the protected calls, and the current cell is the
// listing's current row.
void RecordingsPageTest::clearAfterEveryCellWasReadTellsWhatIsLeft() {
    const int calls = 5000;
    PageFixture p;
    const auto isProtected = [](int i) { return i % 7 == 3; };
    QVERIFY(p.ListCalls(calls, isProtected));
    DBGrid* grid = p.page.Grid();
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(grid)->tableInterface();
    const int columns = table->columnCount();
    for (int row = 0; row < calls; ++row)
        for (int column = 0; column < columns; ++column)
            QVERIFY(table->cellAt(row, column) != nullptr);

    p.Click("bsSkinSpeedButton7");
    QStringList expected;
    for (int i = 0; i < calls; ++i)
        if (isProtected(i))
            expected << QStringLiteral("88%1").arg(i);
    QCOMPARE(p.f.Rows(), int(expected.size()));
    QCOMPARE(table->rowCount(), int(expected.size()));
    QStringList told;
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface* cell = table->cellAt(row, 2);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
        QCOMPARE(table->cellAt(row, 0)->text(QAccessible::Name),
                 grid->model()->index(row, 0).data().toString());
        told << cell->text(QAccessible::Name);
    }
    QCOMPARE(told, expected);
    // The last listed row is current, in the listing, the grid and the cell a reader is on.
    const int last = int(expected.size()) - 1;
    QCOMPARE(p.f.db.QU2.RecNo(), last);
    QCOMPARE(grid->currentIndex().row(), last);
    QVERIFY(table->cellAt(last, 2)->tableCellInterface()->isSelected());
    QCOMPARE(p.CurrentCalls().first(), expected.last().mid(2).toInt());
}

void RecordingsPageTest::deleteAndSearchWaitForTheClear_data() {
    QTest::addColumn<bool>("accessibility");
    QTest::newRow("pressed through accessibility") << true;
    QTest::newRow("clicked from a timer") << false;
}

// Timers and painting run between the clear's groups, and so do a screen reader's presses
// and clicks a timer makes: "删除记录" and "查询" reaching the page then do nothing, and
// work again once the clear has ended.
void RecordingsPageTest::deleteAndSearchWaitForTheClear() {
    QFETCH(bool, accessibility);
    const int calls = 12000;
    PageFixture p;
    const auto isProtected = [](int i) { return i % 100 == 50; };
    QVERIFY(p.ListCalls(calls, isProtected));
    auto* deleteButton = p.Find<QToolButton>("bsSkinSpeedButton6");
    auto* searchButton = p.Find<QToolButton>("bsSkinSpeedButton1");
    const auto press = [accessibility](QToolButton* button) {
        if (accessibility) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            button->click();
        }
    };
    // Which button's click reached the page, and whether the clear was running then.
    bool clearing = false;
    QList<QPair<QToolButton*, bool>> clicks;
    for (QToolButton* button : {deleteButton, searchButton})
        connect(button, &QToolButton::clicked, this, [&clicks, &clearing, button] {
            clicks.append({button, clearing});
        });
    QSignalSpy relisted(&p.f.db.QU2, &db::DataSet::ActiveChanged);
    // The first turn the clear gives away.
    QTimer::singleShot(0, &p.page, [&] {
        press(deleteButton);
        press(searchButton);
    });

    clearing = true;
    p.Click("bsSkinSpeedButton7");
    clearing = false;
    // Both clicks arrived while the clear ran (and the clear outlived the pressed look of a
    // button pressed through accessibility).
    const QList<QPair<QToolButton*, bool>> during = {{deleteButton, true}, {searchButton, true}};
    QCOMPARE(clicks, during);
    QTest::qWait(300);
    QCOMPARE(clicks, during);
    // Nothing asked, nothing listed anew: only the clear's rows are gone.
    QCOMPARE(p.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所列出的所有记录？"});
    QCOMPARE(relisted.count(), 0);
    const int kept = calls / 100;
    QCOMPARE(p.f.Rows(), kept);
    QCOMPARE(p.f.Rows(QStringLiteral("保护标志 = '保护'")), kept);
    QCOMPARE(p.Text("bsSkinEdit4"), QString::number(kept));
    QCOMPARE(p.page.Grid()->model()->rowCount(), kept);

    // Afterwards both act: the current row is protected, so "删除记录" says so; "查询" lists.
    press(deleteButton);
    QTRY_COMPARE(clicks.size(), 3);
    QCOMPARE(p.dialogs.Texts(ShownDialog::MessageDlg),
             (QStringList{"确认删除所列出的所有记录？", "该记录被保护！"}));
    press(searchButton);
    QTRY_COMPARE(clicks.size(), 4);
    QVERIFY(relisted.count() > 0);
    QCOMPARE(p.page.Grid()->model()->rowCount(), kept);
    QCOMPARE(p.f.Rows(), kept);
    QVERIFY(p.dialogs.Texts(ShownDialog::Exception).isEmpty());
}

void RecordingsPageTest::playButtonsDriveTheSelectedRecording() {
    PageFixture p;
    QVERIFY(p.ListTones({3000, 65432}));
    QVERIFY(!p.Timer4On());
    p.Select(1);
    p.Click(p.page.PlayButton());
    QCOMPARE(p.Playing(), QStringLiteral("tone1.wav"));
    QCOMPARE(p.player.Mode(), PlayerMode::Playing);
    // 65432 ms in steps of 100 ms, the remainder dropped.
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 654, 0}));
    QVERIFY(p.Timer4On());
    QCOMPARE(p.page.Timer4()->objectName(), QStringLiteral("Timer4"));
    QCOMPARE(p.page.Timer4()->interval(), 1000);
    QVERIFY(p.PlayFor(12345));
    QCOMPARE(p.Bar()->value(), 123);

    // "暂停" holds the bar while the ticks go on; pressed again it plays on from there.
    p.Click(p.page.PauseButton());
    QCOMPARE(p.player.Mode(), PlayerMode::Paused);
    QVERIFY(p.PlayFor(5000));
    QCOMPARE(p.Bar()->value(), 123);
    p.Click(p.page.PauseButton());
    QVERIFY(p.PlayFor(1000));
    QCOMPARE(p.Bar()->value(), 133);

    // The steps: a second back, two forward, each playing on.
    p.Click(p.page.BackButton());
    QCOMPARE(p.player.Position(), 12345);
    p.Click(p.page.PauseButton());
    p.Click(p.page.ForwardButton());
    QCOMPARE(p.player.Mode(), PlayerMode::Playing);
    p.Click(p.page.ForwardButton());
    QVERIFY(p.PlayFor(0));
    QCOMPARE(p.Bar()->value(), 143);

    p.Click(p.page.StopButton());
    QCOMPARE(p.player.Mode(), PlayerMode::Closed);
    QVERIFY(!p.Timer4On());
    QCOMPARE(p.BarShows(), QList<int>({false, 0, 654, 0}));
    // Pausing or stepping with nothing open changes nothing and says nothing.
    for (QToolButton* b : {p.page.PauseButton(), p.page.BackButton(), p.page.ForwardButton()})
        p.Click(b);
    QCOMPARE(p.player.Mode(), PlayerMode::Closed);
    QCOMPARE(p.BarShows(), QList<int>({false, 0, 654, 0}));
    QVERIFY(p.dialogs.shown.empty());
}

void RecordingsPageTest::popupPlaysAndStopsLikeTheButtons() {
    PageFixture p;
    QVERIFY(p.ListTones({4000, 2000}));
    p.Select(1);
    p.page.N4()->trigger();
    QCOMPARE(p.Playing(), QStringLiteral("tone1.wav"));
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 20, 0}));
    QVERIFY(p.Timer4On());
    QVERIFY(p.PlayFor(700));
    QCOMPARE(p.Bar()->value(), 7);
    p.page.N5()->trigger();
    QCOMPARE(p.player.Mode(), PlayerMode::Closed);
    QVERIFY(!p.Timer4On());
    QCOMPARE(p.BarShows(), QList<int>({false, 0, 20, 0}));
}

void RecordingsPageTest::continuousPlayRunsThroughTheListing() {
    PageFixture p;
    QVERIFY(p.ListTones({1500, 2500, 1200}));
    p.Select(1);
    p.Click(p.page.PlayButton());
    QCOMPARE(p.Playing(), QStringLiteral("tone1.wav"));
    // At the end with the box unchecked nothing moves on; the bar stays full.
    QVERIFY(p.PlayFor(2500));
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 25, 25}));
    QVERIFY(p.PlayFor(0));
    QCOMPARE(p.Playing(), QStringLiteral("tone1.wav"));
    QVERIFY(p.Timer4On());
    // Checked later, the next row follows at the next tick, and the grid shows it.
    QCheckBox* box = p.page.PlayNextBox();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    QVERIFY(box->isChecked());
    QVERIFY(p.PlayFor(0));
    QCOMPARE(p.Playing(), QStringLiteral("tone2.wav"));
    QCOMPARE(p.page.Grid()->currentIndex().row(), 2);
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 12, 0}));
    // After the last row the timer stops with the bar full and enabled.
    QVERIFY(p.PlayFor(1200));
    QVERIFY(!p.Timer4On());
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 12, 12}));
    QCOMPARE(p.player.Position(), 1200);
    QCOMPARE(p.player.Mode(), PlayerMode::Stopped);
    QVERIFY(p.dialogs.shown.empty());
}

void RecordingsPageTest::missedCallSaysTheFileIsMissing() {
    PageFixture p;
    QVERIFY(p.ListTones({3000, 0}));
    p.Click(p.page.PlayButton());
    QVERIFY(p.PlayFor(1000));
    p.Select(1);
    p.Click(p.page.PlayButton());
    QCOMPARE(p.dialogs.Texts(ShownDialog::MessageDlg),
             QStringList{QStringLiteral("声音文件不存在!")});
    // The recording that played goes on, followed by the bar.
    QCOMPARE(p.Playing(), QStringLiteral("tone0.wav"));
    QVERIFY(p.PlayFor(1000));
    QCOMPARE(p.BarShows(), QList<int>({true, 0, 30, 20}));
}

void RecordingsPageTest::trackBarIsADisplayOnly() {
    PageFixture p;
    QVERIFY(p.ListTones({5000}));
    p.Click(p.page.PlayButton());
    QVERIFY(p.PlayFor(1000));
    p.Click(p.page.PauseButton());
    QVERIFY(p.Bar()->focusPolicy() == Qt::NoFocus);
    // Dragged by hand: nothing seeks, and the next tick puts the bar back.
    p.Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(p.Bar()->value(), 50);
    QCOMPARE(p.player.Position(), 1000);
    QVERIFY(p.PlayFor(0));
    QCOMPARE(p.Bar()->value(), 10);
}

void RecordingsPageTest::stepButtonsStandOutInEverySkin_data() {
    testing::SkinRows();
}

// "后退一秒" and "前进一秒" carry no caption, only their arrows: in the page's own pixels the
// arrows keep at least 3:1 against their button in every shipped skin and the plain look, as
// at rest and as pressed.
void RecordingsPageTest::stepButtonsStandOutInEverySkin() {
    QFETCH(QString, number);
    testing::AppliedSkin skin(number);
    PageFixture p;
    QVERIFY(p.f.ok);
    p.page.resize(900, 600);
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    for (QToolButton* button : {p.page.BackButton(), p.page.ForwardButton()}) {
        for (const bool down : {false, true}) {
            button->setDown(down);
            const QImage image = p.page.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal scale = image.devicePixelRatio();
            const QRect inside = button->rect().adjusted(4, 4, -4, -4);
            const testing::DrawnText arrow = testing::MeasureDrawn(
                image,
                QRect(button->mapTo(&p.page, inside.topLeft()) * scale, inside.size() * scale));
            QVERIFY2(arrow.ratio >= 3.0,
                     qPrintable(QStringLiteral("%1%2: %3")
                                    .arg(button->accessibleName(), down ? " pressed" : "")
                                    .arg(arrow.Describe())));
            button->setDown(false);
        }
    }
}

void RecordingsPageTest::addToPhoneBookAddsTheRowsNumber_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("stored");
    QTest::newRow("outgoing") << ""
                              << "075512345678"
                              << "075512345678";
    QTest::newRow("missed") << "13800001111"
                            << ""
                            << "13800001111";
    QTest::newRow("answered with digits") << "13800001111"
                                          << "123"
                                          << "13800001111123";
}

void RecordingsPageTest::addToPhoneBookAddsTheRowsNumber() {
    QFETCH(QString, caller);
    QFETCH(QString, dialled);
    QFETCH(QString, stored);
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5, caller, dialled}));
    p.page.SetDatesToToday();
    p.Click("bsSkinSpeedButton1");
    p.page.N3()->trigger();
    p.page.N3()->trigger();
    // Twice on the same row: two contacts, no check for the number.
    const QVariantList added =
        Run(p.f.db.AC1, QStringLiteral("SELECT 电话 || '/' || 姓名 || '/' || "
                                       "coalesce(建档时间, '') FROM guest"));
    QCOMPARE(added, QVariantList(2, stored + QStringLiteral("/unknow/")));
    QVERIFY(p.dialogs.shown.empty());
}

void RecordingsPageTest::addToPhoneBookBeforeAnyListingShowsTheError() {
    PageFixture p;
    QVERIFY(p.f.ok);
    QVERIFY(p.f.Add({"24-05-17  9: 0: 0", 5, "13800001111"}));
    p.page.N3()->trigger();
    QCOMPARE(p.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QCOMPARE(p.f.Rows(), 1);
    QCOMPARE(Scalar(p.f.db.AC1, QStringLiteral("SELECT count(*) FROM guest")).toInt(), 0);
}

QTEST_MAIN(RecordingsPageTest)
#include "tst_recordingspage.moc"
