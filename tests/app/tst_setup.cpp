// The login dialog in the running program: what each right opens, logging out, the quit guard.

#include <QCheckBox>
#include <QDateEdit>
#include <QtTest>

#include "app/programrig.h"
#include "doubles/drawncontrast.h"
#include "records/phonebookpage.h"

// Qt Test slots, each run with its own Rig or dialog, so none of them depends on another having
// run first. The rig's main-form button bsSkinSpeedButton2 opens the login dialog,
// bsSkinSpeedButton4 logs out and bsSkinSpeedButton17 quits. Inside the dialog, bsSkinSpeedButton2
// is 确认 and bsSkinSpeedButton1 is 取消.
class TestSetup : public QObject {
    Q_OBJECT
private slots:
    // Login and rights.
    void startUpIsLoggedOut();
    void failedStartUpIsLoggedOut();
    // Each *_data slot fills the table that QFETCH reads in the slot of the same name without the
    // suffix, and Qt Test runs that slot once per row.
    void loginOpensWhatTheRightGives_data();
    void loginOpensWhatTheRightGives();
    void recordingsControlsFollowTheRight();
    void wrongPasswordKeepsTheDialogOpen();
    void logOutButton();
    void logOutGoesStraightToTheEventPage_data();
    void logOutGoesStraightToTheEventPage();
    void closedPageCannotBeShownByAccessibility_data();
    void closedPageCannotBeShownByAccessibility();
    void closedPagesHoldNothingForScreenReaders_data();
    void closedPagesHoldNothingForScreenReaders();
    void logOutClearsTheSearchFields_data();
    void logOutClearsTheSearchFields();
    void emptyPasswordIsRefusedForAUserWithOne_data();
    void emptyPasswordIsRefusedForAUserWithOne();
    void loginDialogFieldsAndKeys();
    void loginDialogControls();
    void loginDialogReadableInEverySkin_data();
    void loginDialogReadableInEverySkin();

    // Quit guard.
    void quitGuardOff_data();
    // The quit-guard slots set settings.quitpass, then check whether quitting through
    // bsSkinSpeedButton17 or the frame's close asks for a login first, and whether the form emits
    // Closed.
    void quitGuardOff();
    void quitGuardCancel();
    void quitGuardWrongPasswordThenCancel();
    void quitGuardMatchingLoginEnds();
    void quitGuardFrameCloseCancelsAfterEarlierLogin();
    void quitGuardTakesTheSavedSetting();
};

// UserRight is held as a string, so the logged-out right is the text "0", not the number 0.
void TestSetup::startUpIsLoggedOut() {
    Rig rig;
    QCOMPARE(rig.LoginView(), kLoggedOut);
    QCOMPARE(rig.core->CurrentUser, QString());
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    QCOMPARE(rig.core->LoginPassed, 0);
}

void TestSetup::failedStartUpIsLoggedOut() {
    Rig rig(false);  // the start-up ends at the database, before its logging out
    // Exactly one exception text is recorded, yet the view still equals kLoggedOut although the
    // start-up never reached its own logging out.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestSetup::loginOpensWhatTheRightGives_data() {
    // The stored name, the name typed, the row's manage and query rights, the right given.
    QTest::addColumn<QStringList>("row");
    // The rows trace the name matching. Stored "chief" typed as "CHIEF" gets right "1" with both
    // row rights "0", but "Chief" gets "0". For "li", the query right alone gives "2", both rights
    // give "1", and neither gives "0".
    QTest::newRow("chief, no rights") << QStringList{"chief", "chief", "0", "0", "1"};
    QTest::newRow("CHIEF") << QStringList{"chief", "CHIEF", "0", "0", "1"};
    QTest::newRow("Chief: no right, logged out") << QStringList{"chief", "Chief", "0", "0", "0"};
    QTest::newRow("query only") << QStringList{"li", "li", "0", "1", "2"};
    QTest::newRow("both") << QStringList{"li", "li", "1", "1", "1"};
    QTest::newRow("neither") << QStringList{"li", "li", "0", "0", "0"};
}

void TestSetup::loginOpensWhatTheRightGives() {
    QFETCH(QStringList, row);
    const QString name = row[0], typed = row[1], manage = row[2], query = row[3], right = row[4];
    Rig rig;
    // The table is emptied so that the added row is the only user the typed name can match.
    rig.Exec("DELETE FROM username");
    rig.AddUser(name, "pw", manage, query);
    rig.LogIn(typed, "pw");
    // LoginPassed is 1 in every row, including those ending with right "0": a matching password
    // counts as passed even when the right then leaves the view logged out.
    QCOMPARE(rig.core->LoginPassed, 1);
    QCOMPARE(rig.core->UserRight, right);
    // Only right "1" enables the three manager entries of the view, and any right other than "0"
    // counts as logged in.
    const bool manager = right == "1";
    const bool in = right != "0";
    QCOMPARE(rig.core->CurrentUser, in ? typed : QString());
    // Expected view entries follow from the two flags. For example, row "query only" (right "2")
    // gives {true, true, false, false, false, false, true, "用户：li"}, and the label shows the name
    // as typed, e.g. "用户：CHIEF".
    QCOMPARE(rig.LoginView(),
             (QVariantList{in, in, manager, manager, manager, !in, in,
                           in ? QString("用户：" + typed) : QStringLiteral("当前用户：")}));
    // No message box appears in any row, not even when the right turns out to be "0".
    QVERIFY(rig.Boxes().isEmpty());
}

void TestSetup::recordingsControlsFollowTheRight() {
    Rig rig;
    auto* page = rig.form->recordingsPage;
    auto* navigator = page->findChild<QWidget*>("bsSkinDBNavigator1");
    auto* grid = page->findChild<DBGrid*>("bsSkinDBGrid1");
    auto* remove = page->findChild<QWidget*>("bsSkinSpeedButton6");
    auto* clear = page->findChild<QWidget*>("bsSkinSpeedButton7");
    // The slot is skipped rather than failed when any of the four widgets is absent from the page.
    if (!navigator || !grid || !remove || !clear)
        QSKIP("the recordings page's grid, navigator and delete buttons are not built here");
    // Grid editability is the inverse of ReadOnly(), so all four entries read true only when the
    // recordings can be changed.
    auto editable = [&]() -> QList<bool> {
        return {navigator->isEnabled(), !grid->ReadOnly(), remove->isEnabled(), clear->isEnabled()};
    };
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
    // li holds the query right only, so the recordings stay read-only even though the page is open
    // to li.
    rig.AddUser("li", "pw", "0", "1");
    rig.LogIn("li", "pw");
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
    // Logging li out first means chief's login starts from the logged-out state.
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    // In a fresh rig, chief logs in with an empty password and receives the manager right, which
    // enables all four controls.
    rig.LogIn("chief", "");
    QCOMPARE(editable(), QList<bool>({true, true, true, true}));
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
}

void TestSetup::wrongPasswordKeepsTheDialogOpen() {
    Rig rig;
    // The stored hash is for "boss" and the typed password is "Boss", so the two differ only in
    // case and the login must fail.
    rig.Exec("UPDATE username SET 密码 = ? WHERE 用户 = 'chief'", {HashPassword("boss")});
    bool stillOpen = false;
    QString nameKept;
    QString passwordKept;
    rig.AnswerLogin("chief", "Boss");
    // After "密码错误" the dialog is still open with both texts; then 取消.
    QTimer::singleShot(0, [&] {
        rig.WhenModal([&](QWidget*) {
            QTRY_VERIFY(!rig.dialogs.shown.empty());
            stillOpen = rig.setup.isVisible();
            nameKept = rig.InDialog<QLineEdit>("bsSkinEdit14")->text();
            passwordKept = rig.InDialog<QLineEdit>("bsSkinEdit1")->text();
            QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
        });
    });
    // This is the main form's login button, not the dialog's 确认 of the same object name.
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QVERIFY(stillOpen);
    QCOMPARE(nameKept, QStringLiteral("chief"));
    QCOMPARE(passwordKept, QStringLiteral("Boss"));
    // Exactly one message is expected: an Information box with only an OK button. After 取消,
    // LoginPassed stays 0.
    QCOMPARE(rig.dialogs.shown.size(), size_t(1));
    QCOMPARE(rig.dialogs.shown[0].text, QStringLiteral("密码错误"));
    QCOMPARE(rig.dialogs.shown[0].type, MsgType::Information);
    QCOMPARE(rig.dialogs.shown[0].buttons, int(mbOK));
    QCOMPARE(rig.core->LoginPassed, 0);
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestSetup::logOutButton() {
    Rig rig;
    // Starting on the settings page makes the tab check below meaningful.
    rig.OpenSettingsAsManager();
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(rig.LoginView(), kLoggedOut);
    QCOMPARE(rig.core->CurrentUser, QString());
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    // The check that the settings page is no longer current relies on bsSkinTabSheet4 being that
    // page.
    QCOMPARE(rig.core->LoginPassed, 1);  // logging out leaves it
    // The settings page cannot stay the current page.
    QVERIFY(rig.Find<QTabWidget>("bsSkinPageControl1")->currentWidget() !=
            rig.Find<QWidget>("bsSkinTabSheet4"));
}

void TestSetup::logOutGoesStraightToTheEventPage_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("after");
    QTest::newRow("录音查询") << "bsSkinTabSheet2"
                              << "bsSkinTabSheet1";
    QTest::newRow("电话资料") << "bsSkinTabSheet3"
                              << "bsSkinTabSheet1";
    QTest::newRow("参数设置") << "bsSkinTabSheet4"
                              << "bsSkinTabSheet1";
    // The help sheet stays open to a logged-out user, so logging out leaves it current and no
    // currentChanged signal fires.
    QTest::newRow("帮助 stays") << "bsSkinTabSheet5"
                                << "bsSkinTabSheet5";
}

// "注销" shows "系统事件" at once: no page on the way becomes current, so no page's load runs
// (the settings page would read the file and reopen the users table).
void TestSetup::logOutGoesStraightToTheEventPage() {
    QFETCH(QString, from);
    QFETCH(QString, after);
    Rig rig;
    rig.LogIn("chief", "");
    auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
    pages->setCurrentWidget(rig.Find<QWidget>(qPrintable(from)));
    QCOMPARE(pages->currentWidget()->objectName(), from);
    // ADOTable4 is closed by hand so that its Active() after the log-out reveals whether any page
    // load reopened it.
    rig.core->db.ADOTable4.Close();
    // The spy records the index of every page that becomes current during the log-out.
    QSignalSpy changes(pages, &QTabWidget::currentChanged);
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(pages->currentWidget()->objectName(), after);
    QStringList passed;
    for (const QList<QVariant>& change : changes)
        passed << pages->widget(change.at(0).toInt())->objectName();
    // The expected result is exactly one change straight to the event page, or no change at all
    // when the page in view stays allowed.
    QCOMPARE(passed, after == from ? QStringList() : QStringList{after});
    QVERIFY(!rig.core->db.ADOTable4.Active());
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestSetup::closedPageCannotBeShownByAccessibility_data() {
    // Who is logged in ("" nobody, "li" the query right only), the tab pressed, whether it
    // opens.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("opens");
    // With li's query right, the contacts sheet opens but settings does not. With nobody logged
    // in, only help opens.
    QTest::newRow("query right, 参数设置") << "li"
                                           << "bsSkinTabSheet4" << false;
    QTest::newRow("query right, 电话资料") << "li"
                                           << "bsSkinTabSheet3" << true;
    QTest::newRow("nobody, 录音查询") << ""
                                      << "bsSkinTabSheet2" << false;
    QTest::newRow("nobody, 电话资料") << ""
                                      << "bsSkinTabSheet3" << false;
    QTest::newRow("nobody, 参数设置") << ""
                                      << "bsSkinTabSheet4" << false;
    QTest::newRow("nobody, 帮助") << ""
                                  << "bsSkinTabSheet5" << true;
}

// A screen reader's "press" on a tab: the page a right keeps closed stays unseen, and its
// load does not run; the page shown before stays current.
void TestSetup::closedPageCannotBeShownByAccessibility() {
    QFETCH(QString, user);
    QFETCH(QString, sheet);
    QFETCH(bool, opens);
    Rig rig;
    if (!user.isEmpty()) {
        rig.AddUser(user, "pw", "0", "1");
        rig.LogIn(user, "pw");
    }
    auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
    QWidget* before = pages->currentWidget();
    QWidget* target = rig.Find<QWidget>(qPrintable(sheet));
    // The tab bar's accessible interface has one child per tab, indexed like the QTabWidget's
    // pages, so indexOf(target) selects the tab being pressed.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(pages->tabBar());
    QVERIFY(bar != nullptr);
    QAccessibleInterface* tab = bar->child(pages->indexOf(target));
    QVERIFY(tab != nullptr);
    // The name check confirms that the child reached is the intended tab before it is pressed.
    QCOMPARE(tab->text(QAccessible::Name), pages->tabText(pages->indexOf(target)));
    QVERIFY(tab->actionInterface() != nullptr);
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Events are processed so that any page switch posted by the press has run before the checks.
    QCoreApplication::processEvents();
    // A refused press must leave the page that was current before, not merely hide the target.
    QCOMPARE(pages->currentWidget(), opens ? target : before);
    QCOMPARE(target->isVisible(), opens);
    QVERIFY(!rig.core->db.ADOTable4.Active());  // the settings page never loaded
}

void TestSetup::closedPagesHoldNothingForScreenReaders_data() {
    // Who is logged in after the manager logged out: nobody, or a user with neither right
    // (who ends logged out at once).
    QTest::addColumn<QString>("next");
    QTest::newRow("nobody") << "";
    QTest::newRow("no right") << "wu";
}

// The manager lists recordings, contacts and a contact's calls and logs out: the closed pages'
// grids offer a screen reader no row, and the count and total are empty, until a user whose
// right opens the pages logs in; the listings are then there as they were.
void TestSetup::closedPagesHoldNothingForScreenReaders() {
    QFETCH(QString, next);
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    rig.AddUser("wu", "pw", "0", "0");
    // One contact and one protected call of length 10 on the same number make the expected count
    // "1" and total "10" once listed.
    rig.Exec("INSERT INTO guest (姓名, 电话) VALUES ('张三', '13900001111')");
    rig.Exec(
        "INSERT INTO telephone (时间, 录音长度, 来电号码, 姓名, 保护标志) "
        "VALUES ('26-12-14  9: 0: 0', 10, '13900001111', '张三', '保护')");
    auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
    auto* recordings = rig.Find<DBGrid>("bsSkinDBGrid1");
    auto* contacts = rig.Find<DBGrid>("bsSkinDBGrid2");
    auto* calls = rig.Find<DBGrid>("bsSkinDBGrid4");
    auto* count = rig.Find<QLineEdit>("bsSkinEdit4");
    auto* total = rig.Find<QLineEdit>("bsSkinEdit5");

    rig.LogIn("chief", "");
    pages->setCurrentWidget(rig.Find<QWidget>("bsSkinTabSheet2"));
    rig.Find<QToolButton>("bsSkinSpeedButton5")->click();  // "显示保护记录"
    pages->setCurrentWidget(rig.Find<QWidget>("bsSkinTabSheet3"));
    rig.Find<QPushButton>("bsSkinSpeedButton14")->click();  // the contacts
    // The handler is called directly to list the calls of the selected contact.
    rig.form->phoneBookPage->MenuItem1Click();              // the contact's calls
    const QStringList listed = AccessibleCells(recordings);
    QVERIFY2(listed.contains("13900001111"), qPrintable(listed.join('|')));
    QVERIFY(AccessibleCells(contacts).contains("张三"));
    QVERIFY(AccessibleCells(calls).contains("13900001111"));
    QCOMPARE(count->text(), QStringLiteral("1"));
    QCOMPARE(total->text(), QStringLiteral("10"));
    // Snapshots of the contacts and calls cells are taken here so that the re-login can be
    // compared against them.
    const QStringList contactCells = AccessibleCells(contacts);
    const QStringList callCells = AccessibleCells(calls);

    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    if (!next.isEmpty())
        rig.LogIn(next, "pw");
    // Both rows end with right "0": no one logs in, or wu logs in with neither right.
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    for (DBGrid* grid : {recordings, contacts, calls}) {
        QCOMPARE(AccessibleCells(grid), QStringList());
        // AccessibleChildTexts covers every accessible child of the grid, not only the cells, and
        // the number prefix or the name must not appear in any of them.
        for (const QString& text : AccessibleChildTexts(grid))
            QVERIFY2(!text.contains("1390000") && !text.contains("张三"), qPrintable(text));
    }
    for (QLineEdit* edit : {count, total}) {
        QCOMPARE(edit->text(), QString());
        // The accessible value is checked alongside text(), so a screen reader reads nothing
        // either.
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Value), QString());
    }

    // The query right opens both pages again, with what they held.
    rig.LogIn("li", "pw");
    // The listings must match the snapshots taken before the log-out exactly.
    QCOMPARE(AccessibleCells(recordings), listed);
    QCOMPARE(AccessibleCells(contacts), contactCells);
    QCOMPARE(AccessibleCells(calls), callCells);
    QCOMPARE(count->text(), QStringLiteral("1"));
    QCOMPARE(total->text(), QStringLiteral("10"));
}

void TestSetup::logOutClearsTheSearchFields_data() {
    // Who logs in after the manager logged out: nobody, a user with the query right only,
    // a user with neither right (who ends logged out at once).
    QTest::addColumn<QString>("next");
    QTest::newRow("nobody") << "";
    QTest::newRow("query right") << "li";
    QTest::newRow("no right") << "wu";
}

// What the manager typed and ticked in the search fields of "录音查询" and "电话资料" is gone
// after "注销", on screen and for a screen reader: each field is as the program starts, the
// dates on the day of the log-out. The next user finds the same.
void TestSetup::logOutClearsTheSearchFields() {
    QFETCH(QString, next);
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    rig.AddUser("wu", "pw", "0", "0");
    auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
    rig.LogIn("chief", "");

    // Every search input of both pages changed by hand, as a user would.
    const auto type = [&](const char* name, const QString& text) {
        auto* edit = rig.Find<QLineEdit>(name);
        // Selecting all text first makes the typed text replace the field's content rather than
        // add to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
    };
    const auto toggle = [&](const char* name) {
        auto* box = rig.Find<QCheckBox>(name);
        const bool was = box->isChecked();
        // The click lands near the left edge at mid-height, where the check box's indicator lies.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(box->isChecked(), !was);
    };
    const auto pickDate = [&](const char* name) {
        auto* edit = rig.Find<QDateEdit>(name);
        QTest::keyClick(edit, Qt::Key_Down);  // a step back in its first section
        // The check fails if the step left the date at today, since the later reset would then
        // prove nothing.
        QVERIFY(edit->date() != rig.local.Now().date());
    };
    pages->setCurrentWidget(rig.Find<QWidget>("bsSkinTabSheet2"));
    type("bsSkinEdit1", "5551234999");
    type("bsSkinEdit3", "wang");
    type("bsSkinEdit2", "60");
    for (const char* box : {"bsSkinCheckRadioBox1", "bsSkinCheckRadioBox2", "bsSkinCheckRadioBox4",
                            "bsSkinCheckRadioBox3"})
        toggle(box);
    pickDate("bsSkinDateEdit1");
    pickDate("bsSkinDateEdit2");
    pages->setCurrentWidget(rig.Find<QWidget>("bsSkinTabSheet3"));
    type("bsSkinEdit6", "13912345678");
    type("bsSkinEdit8", "zhang");
    type("bsSkinEdit16", "vip");
    for (const char* box : {"bsSkinCheckRadioBox7", "bsSkinCheckRadioBox9", "bsSkinCheckRadioBox6",
                            "bsSkinCheckRadioBox11"})
        toggle(box);
    pickDate("bsSkinDateEdit3");
    pickDate("bsSkinDateEdit4");

    // The log-out comes a day later.
    rig.local.AddSeconds(24 * 3600);
    // Today is read after the clock has moved a day, so the dates must follow the log-out time and
    // not the login time.
    const QDate today = rig.local.Now().date();
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    if (!next.isEmpty())
        rig.LogIn(next, "pw");

    // Every text is reset to empty except bsSkinEdit2, whose starting value is "3".
    const QList<QPair<const char*, QString>> edits = {{"bsSkinEdit1", ""},  {"bsSkinEdit3", ""},
                                                      {"bsSkinEdit2", "3"}, {"bsSkinEdit6", ""},
                                                      {"bsSkinEdit8", ""},  {"bsSkinEdit16", ""}};
    for (const auto& [name, text] : edits) {
        auto* edit = rig.Find<QLineEdit>(name);
        QCOMPARE(edit->text(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Value), text);
    }
    // Boxes 1 and 3 start checked and the other six start unchecked, whatever the toggles changed.
    const QList<QPair<const char*, bool>> boxes = {
        {"bsSkinCheckRadioBox1", true},  {"bsSkinCheckRadioBox2", false},
        {"bsSkinCheckRadioBox4", false}, {"bsSkinCheckRadioBox3", true},
        {"bsSkinCheckRadioBox7", false}, {"bsSkinCheckRadioBox9", false},
        {"bsSkinCheckRadioBox6", false}, {"bsSkinCheckRadioBox11", false}};
    for (const auto& [name, checked] : boxes) {
        auto* box = rig.Find<QCheckBox>(name);
        QVERIFY2(box->isChecked() == checked, name);
        QVERIFY2(QAccessible::queryAccessibleInterface(box)->state().checked == checked, name);
    }
    for (const char* name :
         {"bsSkinDateEdit1", "bsSkinDateEdit2", "bsSkinDateEdit3", "bsSkinDateEdit4"}) {
        auto* edit = rig.Find<QDateEdit>(name);
        QCOMPARE(edit->date(), today);
        // The accessible value is the date written in the edit's own display format.
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Value),
                 today.toString(edit->displayFormat()));
    }
}

void TestSetup::emptyPasswordIsRefusedForAUserWithOne_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("in");
    QTest::newRow("password set, none typed") << "boss"
                                              << "" << false;
    // A single blank does not count as an empty password; it is compared and refused.
    QTest::newRow("password set, a blank typed") << "boss"
                                                 << " " << false;
    QTest::newRow("password set and typed") << "boss"
                                            << "boss" << true;
    // A user stored with an empty password gets in with nothing typed.
    QTest::newRow("empty password, none typed") << ""
                                                << "" << true;
}

void TestSetup::emptyPasswordIsRefusedForAUserWithOne() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, in);
    Rig rig;
    rig.Exec("DELETE FROM username");
    // li holds both rights, so a successful login yields right "1".
    rig.AddUser("li", stored, "1", "1");
    rig.AnswerLogin("li", typed);
    // Only failing rows install the 取消 hook; a successful login closes the dialog by itself.
    if (!in) {
        // "密码错误", then 取消.
        QTimer::singleShot(0, [&] {
            rig.WhenModal([&](QWidget*) {
                QTRY_VERIFY(!rig.dialogs.shown.empty());
                QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
            });
        });
    }
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    // The dialog is closed at the end of every row, whether the login passed or was cancelled.
    QVERIFY(!rig.setup.isVisible());
    QCOMPARE(rig.Boxes(), in ? QStringList() : QStringList{"密码错误"});
    QCOMPARE(rig.core->LoginPassed, in ? 1 : 0);
    QCOMPARE(rig.core->UserRight, in ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(rig.core->CurrentUser, in ? QStringLiteral("li") : QString());
}

void TestSetup::loginDialogFieldsAndKeys() {
    Rig rig;
    auto* user = rig.InDialog<QLineEdit>("bsSkinEdit14");
    auto* password = rig.InDialog<QLineEdit>("bsSkinEdit1");
    QCOMPARE(user->text(), QStringLiteral("chief"));
    // Enter and Esc in the edits press nothing; the frame's close keeps LoginPassed.
    rig.core->LoginPassed = 1;
    QString shownPassword = "<not shown>";
    rig.WhenModal([&](QWidget*) {
        // The password is read before anything is typed, to show that the text set before opening
        // was cleared.
        shownPassword = password->text();
        user->setText("wang");
        QTest::keyClicks(password, "x");
        QTest::keyClick(password, Qt::Key_Return);
        QTest::keyClick(user, Qt::Key_Escape);
        QVERIFY(rig.setup.isVisible());
        rig.setup.close();
    });
    // This leftover text is set before the dialog is opened and must not survive into it.
    password->setText("left over");
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QCOMPARE(shownPassword, QString());
    QVERIFY(!rig.setup.isVisible());
    QCOMPARE(rig.core->LoginPassed, 1);
    // Return and Escape produced no message and no login.
    QVERIFY(rig.dialogs.shown.empty());
    QCOMPARE(rig.LoginView(), kLoggedOut);
    // The next showing keeps the name typed last and empties the password.
    QString nameShown;
    rig.WhenModal([&](QWidget*) {
        nameShown = user->text();
        shownPassword = password->text();
        // Pressing 取消 sets LoginPassed to 0, unlike the frame close above, which kept it at 1.
        QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
    });
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QCOMPARE(nameShown, QStringLiteral("wang"));
    QCOMPARE(shownPassword, QString());
    QCOMPARE(rig.core->LoginPassed, 0);  // 取消
}

void TestSetup::quitGuardOff_data() {
    QTest::addColumn<QString>("quitpass");
    QTest::newRow("0") << "0";
    QTest::newRow("empty") << "";
    // The rows show that "1 " with a trailing blank leaves the guard off, just as "0" and the
    // empty string do.
    QTest::newRow("1 and a blank") << "1 ";
}

void TestSetup::quitGuardOff() {
    QFETCH(QString, quitpass);
    Rig rig;
    rig.core->settings.quitpass = quitpass;
    QWidget* modal = nullptr;
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    // bsSkinSpeedButton17 is the quit button on the main form.
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!rig.form->isVisible());
    QTest::qWait(50);
    // The short wait gives any dialog time to appear; modal must stay null, so none was shown.
    QCOMPARE(modal, nullptr);
}

void TestSetup::quitGuardCancel() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    QWidget* modal = nullptr;
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    // The guard opens the login dialog itself, and the form stays open after it.
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
    QVERIFY(rig.form->isVisible());
    QVERIFY(rig.dialogs.shown.empty());
    // The guard's dialog does not change the logged-out view.
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestSetup::quitGuardWrongPasswordThenCancel() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    rig.AnswerLogin("chief", "nope");
    QTimer::singleShot(0, [&] {
        rig.WhenModal([&](QWidget*) {
            QTRY_VERIFY(!rig.dialogs.shown.empty());
            QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
        });
    });
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.form->close();  // as the frame's close button does
    QCOMPARE(closed.count(), 0);
    QVERIFY(rig.form->isVisible());
    // The error message is recorded once, and the refused quit keeps the form visible.
    QCOMPARE(rig.Boxes(), QStringList({"密码错误"}));
}

void TestSetup::quitGuardMatchingLoginEnds() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    rig.AddUser("li", "pw", "0", "1");
    // "LI" matches li's row, so the guard accepts it and the program ends.
    rig.AnswerLogin("LI", "pw");
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(closed.count(), 1);
    // The login did what it does elsewhere before the program ends: "LI" is no manager name,
    // and the row gives the query right.
    QCOMPARE(rig.core->UserRight, QStringLiteral("2"));
    // The status panel shows the name as typed, not as stored.
    QCOMPARE(rig.Find<QLabel>("bsSkinStatusPanel1")->text(), QStringLiteral("用户：LI"));
}

void TestSetup::quitGuardFrameCloseCancelsAfterEarlierLogin() {
    Rig rig;
    rig.LogIn("chief", "");
    QCOMPARE(rig.core->LoginPassed, 1);
    // The log-out leaves LoginPassed at 1, as logOutButton checks, before the guard is turned on.
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.core->settings.quitpass = "1";
    QWidget* modal = nullptr;
    rig.WhenModal([&](QWidget* w) {
        modal = w;
        rig.setup.close();  // the dialog's frame, neither button
    });
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.form->close();
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
    QVERIFY(rig.form->isVisible());
    // The earlier login's 1 does not let the quit through. Unlike the plain login, where a frame
    // close keeps LoginPassed, the guard path ends with 0 here.
    QCOMPARE(rig.core->LoginPassed, 0);
}

void TestSetup::quitGuardTakesTheSavedSetting() {
    Rig rig;
    rig.OpenSettingsAsManager();
    // Every numeric field is filled with "1" before saving.
    rig.FillNumericFields("1");
    QTest::mouseClick(rig.Find<QCheckBox>("bsSkinCheckRadioBox25"), Qt::LeftButton, {},
                      QPoint(5, rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->height() / 2));
    rig.Save();
    // The box click is what turned quitpass into "1" once saved.
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("1"));
    QWidget* modal = nullptr;
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    // With the saved setting, the quit button shows the login dialog instead of closing the form.
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
}

void TestSetup::loginDialogReadableInEverySkin_data() {
    // SkinRows supplies the rows, including the "number" column that the test slot fetches.
    testing::SkinRows();
}

void TestSetup::loginDialogReadableInEverySkin() {
    QFETCH(QString, number);
    // The applied skin object lives until the end of the slot, for as long as the dialog is drawn.
    testing::AppliedSkin skin(number);
    TFormSetup dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>("bsSkinEdit1"), "pw");  // drawn as dots
    // Any text reported as unreadable fails the row, and the failure message joins all such texts.
    const QStringList unreadable = testing::UnreadableTexts(&dialog);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
}

void TestSetup::loginDialogControls() {
    TFormSetup dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    auto* user = dialog.findChild<QLineEdit*>("bsSkinEdit14");
    auto* password = dialog.findChild<QLineEdit*>("bsSkinEdit1");
    QVERIFY(user != nullptr && password != nullptr);
    // A freshly built dialog already holds "chief" as the user name.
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
    // The walk skips widgets that take no Tab focus and stops if it wraps back to the user field.
    // The first Tab stop after the user field must be the password.
    QWidget* next = user->nextInFocusChain();
    while (next != user && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, password);

    // The dialog is shown before the click so that 取消 must hide a visible dialog.
    dialog.show();
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // 取消 rejects the dialog rather than just hiding it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// QTEST_MAIN creates the application object and runs the slots in declaration order, once per data
// row where a *_data slot exists.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
