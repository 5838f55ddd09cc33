// The settings page, the login dialog, the rights on the main window's widgets and the quit
// guard, on a fixture database, with the login dialog shown modally for real.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/appcore.h"
#include "app/mainform.h"
#include "app/settingspage.h"
#include "app/setup.h"
#include "db/dbfixture.h"
#include "doubles/desktopfakes.h"
#include "doubles/fakediskspace.h"
#include "doubles/faketrayicon.h"
#include "doubles/manualclocks.h"
#include "doubles/recordingurlopener.h"
#include "doubles/scriptedbox.h"
#include "doubles/scripteddialogs.h"
#include "doubles/scriptedfolderpicker.h"
#include "doubles/templatedb.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/linklabel.h"
#include "platform/gui/trayicon.h"
#include "platform/inifile.h"
#include "platform/password.h"
#include "platform/singleinstance.h"
#include "platform/textcodec.h"
#include "records/recordingspage.h"
#include "core/schema.h"

using namespace vodrel;

namespace {

// Default handed to IniFile::ReadString by Ini(), so a test can tell a key the file lacks (checked
// at "interface") from a key saved with an empty value (checked at "savedisk").
const QString kNoFile = QStringLiteral("<no file>");
// The message a save shows right after its confirmation when a numeric field does not hold an
// integer; the refusing tests expect it as the second of two boxes.
const QString kWrongInput = QStringLiteral("输入错误，请重新输入！");
// The confirmation every press of "保存改变" shows first; each save test expects it at the head of
// Boxes(), and it is the only box on a save that succeeds.
const QString kSaveQuestion = QStringLiteral("保存确认?");

// The program as it runs: main window, login dialog bound to it, a database made by the
// maker (user "chief", empty password), a box with two idle lines.
struct Rig : test::DesktopFakes {
    // The order of steps matters: the folder must exist before AppCore reads it, and the lock and
    // the core must exist before TForm1, which takes both by reference. FormCreate runs the
    // start-up; only then is the login dialog bound and the window shown.
    explicit Rig(bool withDatabase = true) {
        MakeProgramFolder(withDatabase);
        box.SetLineCount(2);
        core = std::make_unique<AppCore>(programDir,
                                         AppPlatform{local, process, pauser, dialogs, box});
        instance = std::make_unique<SingleInstance>(LockPath());
        form =
            std::make_unique<TForm1>(*core, *instance, ShellPlatform{tray, urls, disk, copier, &folders});
        form->FormCreate();
        form->SetLoginDialog(&setup);
        form->show();
        // With a database the start-up records no dialog at all; without one it stops at the
        // database and records its error, which failedStartUpIsLoggedOut counts as exactly one
        // Exception.
        QCOMPARE(dialogs.shown.empty(), withDatabase);
    }
    // Stopping the form's Timer1 first means no tick can run while the members below are destroyed
    // in reverse order: setup, then form, instance and core.
    ~Rig() { form->Timer1->stop(); }

    // A component of the main window, or with `inDialog` of the login dialog (the two share
    // some names).
    template <typename T>
    T* Find(const char* name, bool inDialog = false) {
        // The login dialog is a member of the rig, not a child of the main window, so it needs its
        // own search root. Names such as bsSkinEdit14 and bsSkinSpeedButton2 exist in both windows
        // and mean different widgets.
        QWidget* window = inDialog ? static_cast<QWidget*>(&setup) : form.get();
        T* w = window->findChild<T*>(QLatin1String(name));
        // qFatal ends the whole run, not just the current test, so a renamed component stops every
        // test at its first lookup.
        if (w == nullptr)
            qFatal("no component %s", name);
        return w;
    }
    template <typename T>
    T* InDialog(const char* name) {
        return Find<T>(name, true);
    }
    QString IniPath() const { return programDir + "/vodrel.ini"; }
    // A fresh IniFile is built on each call, so the value comes from what is on disk at that
    // moment, in section basicsave; a missing key yields kNoFile.
    QString Ini(const QString& key) const {
        return IniFile(IniPath()).ReadString("basicsave", key, kNoFile);
    }
    void Exec(const QString& sql, const QVariantList& params = {}) {
        // A failing QVERIFY here returns only from this helper; the failure is recorded, but the
        // calling test goes on to its next line.
        QVERIFY(testing::Exec(core->db.AC1, sql, params));
    }
    // The column name is put into the SQL in double quotes, so callers pass only literal column
    // names. ORDER BY id returns the rows in the order they were inserted, which is what lets the
    // tests compare whole lists such as {"chief", "li"}.
    QStringList Column(const QString& column) {
        QStringList out;
        for (const QVariant& value :
             testing::Run(core->db.AC1, "SELECT \"" + column + "\" FROM username ORDER BY id"))
            out << value.toString();
        return out;
    }
    void AddUser(const QString& name, const QString& password, const QString& manage,
                 const QString& query) {
        // The row stores the result of HashPassword, never the plain text, so logging in goes
        // through the same password check as real rows. The two rights are strings, "0" or "1".
        Exec("INSERT INTO username (用户, 密码, 管理权, 查询权) VALUES (?, ?, ?, ?)",
             {name, HashPassword(password), manage, query});
    }

    // Runs `act` on the modal window once one is open (inside its own event loop). The wait
    // ends with the rig when no modal window ever opens.
    void WhenModal(std::function<void(QWidget*)> act) {
        // Parenting the timer to the form ties its life to the form. If no modal window ever
        // opens, the timer keeps polling every 5 ms and is deleted along with the rig.
        auto* poll = new QTimer(form.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            // The poll is stopped and scheduled for deletion before `act` runs. `act` may press a
            // button that opens a nested event loop; without the stop, this same timer could fire
            // again inside that loop and act on the window a second time.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll->stop();
                poll->deleteLater();
                act(modal);
            }
        });
        poll->start();
    }
    // Types a name and a password into the login dialog once it is open and presses 确认, or
    // 取消 when `cancel`; `modal` receives the window that was open.
    void AnswerLogin(const QString& name, const QString& password, bool cancel = false,
                     QWidget** modal = nullptr) {
        // The capture copies name, password, cancel and modal, because the lambda runs later,
        // inside the dialog's event loop, after AnswerLogin has returned.
        WhenModal([=, this](QWidget* w) {
            if (modal)
                *modal = w;
            // A modal window other than the login dialog is still reported through `modal`, but it
            // gets no input.
            if (w != &setup)
                return;
            auto* user = InDialog<QLineEdit>("bsSkinEdit14");
            // The dialog keeps the name typed last (loginDialogFieldsAndKeys checks this), so the
            // name field is cleared first. The password needs no clearing, because each showing
            // empties it.
            user->clear();
            QTest::keyClicks(user, name);
            QTest::keyClicks(InDialog<QLineEdit>("bsSkinEdit1"), password);
            // Inside the dialog, bsSkinSpeedButton1 is 取消 and bsSkinSpeedButton2 is 确认; the
            // toolbar button with the same name bsSkinSpeedButton2 is 登录.
            QTest::mouseClick(
                InDialog<QPushButton>(cancel ? "bsSkinSpeedButton1" : "bsSkinSpeedButton2"),
                Qt::LeftButton);
        });
    }
    // Logs in through the toolbar's "登录" as a user would.
    void LogIn(const QString& name, const QString& password) {
        AnswerLogin(name, password);
        // click() blocks in the dialog's modal loop, and the answer queued just above runs inside
        // that loop. When click() returns, the dialog has been answered and closed, which the next
        // line checks.
        Find<QToolButton>("bsSkinSpeedButton2")->click();
        QVERIFY(!setup.isVisible());
    }
    // The six numeric fields of the settings page, in the order the save tests them.
    QList<QLineEdit*> NumericFields() {
        // The list holds minvoc (bsSkinEdit13), maxvoc (bsSkinEdit12), bsSkinEdit7, delstart
        // (bsSkinEdit9), savestop (bsSkinEdit10) and savestart (bsSkinEdit11), as the file-loading
        // and refusal tests map them.
        QList<QLineEdit*> out;
        for (const char* name : {"bsSkinEdit13", "bsSkinEdit12", "bsSkinEdit7", "bsSkinEdit9",
                                 "bsSkinEdit10", "bsSkinEdit11"})
            out << Find<QLineEdit>(name);
        return out;
    }
    void FillNumericFields(const QString& text) {
        // setText bypasses the key filter that keyFilterOnRealKeys exercises, and it also fills
        // fields that are disabled; the save still checks the disabled ones.
        for (QLineEdit* field : NumericFields())
            field->setText(text);
    }
    void ShowSettingsPage() {
        // Making the sheet current is what runs the settings page's load: it reads the file into
        // the controls and reopens the users table. Tests call this again to reload the page.
        Find<QTabWidget>("bsSkinPageControl1")->setCurrentWidget(Find<QWidget>("bsSkinTabSheet4"));
    }
    // Logs in as the built-in manager and shows the settings page.
    void OpenSettingsAsManager() {
        LogIn("chief", "");
        ShowSettingsPage();
    }
    void ShowEventPage() {
        Find<QTabWidget>("bsSkinPageControl1")->setCurrentWidget(Find<QWidget>("bsSkinTabSheet1"));
    }
    // Presses "保存改变" with these answers for the confirmation and the messages after it.
    void Save(std::initializer_list<int> answers = {mrOk}) {
        // The scripted dialogs take their answers in order. The default {mrOk} answers only the
        // confirmation; any box after it gets no scripted answer. Clearing `shown` makes Boxes()
        // report only this save.
        dialogs.answers.assign(answers.begin(), answers.end());
        dialogs.shown.clear();
        QTest::mouseClick(Find<QToolButton>("bsSkinSpeedButton15"), Qt::LeftButton);
    }
    // Only message boxes are returned; exception dialogs are kept apart and read with
    // Texts(ShownDialog::Exception).
    QStringList Boxes() { return dialogs.Texts(ShownDialog::MessageDlg); }
    bool TabOpen(const char* sheet) {
        auto* pages = Find<QTabWidget>("bsSkinPageControl1");
        // A page counts as open when its tab is enabled; the tab's index is taken from the sheet's
        // widget, not from a fixed position.
        return pages->isTabEnabled(pages->indexOf(Find<QWidget>(sheet)));
    }
    // Pages 2, 3, 4; users grid and navigator shown; 登录, 注销 enabled; status text.
    QVariantList LoginView() {
        // kLoggedOut follows the same eight-item order: three false pages, a hidden grid and
        // navigator, 登录 enabled, 注销 disabled, and the status text with no name.
        return {TabOpen("bsSkinTabSheet2"),
                TabOpen("bsSkinTabSheet3"),
                TabOpen("bsSkinTabSheet4"),
                !Find<QWidget>("bsSkinDBGrid3")->isHidden(),
                !Find<QWidget>("bsSkinDBNavigator5")->isHidden(),
                Find<QToolButton>("bsSkinSpeedButton2")->isEnabled(),
                Find<QToolButton>("bsSkinSpeedButton4")->isEnabled(),
                Find<QLabel>("bsSkinStatusPanel1")->text()};
    }
    // Types `text` into a cell of the users grid and commits it with Enter.
    void TypeIntoUsersGrid(int row, int column, const QString& text) {
        auto* grid = Find<DBGrid>("bsSkinDBGrid3");
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        // The helper relies on grid->edit opening an editor for the cell; indexWidget then returns
        // that editor, and a non-line-edit editor fails the check below.
        grid->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(index));
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);  // commits on the next turn of the loop
        // The editor disappears only after the commit has run, so waiting for that makes the new
        // value visible in the model before the helper returns.
        QTRY_VERIFY(grid->indexWidget(index) == nullptr);
    }

    test::ScriptedFolderPicker folders;
    // Declared before `form`: the form holds references to core and instance, and members are
    // destroyed in reverse order, so the form is destroyed before either of them.
    std::unique_ptr<AppCore> core;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TForm1> form;
    // The login dialog belongs to the rig; the form only receives its address through
    // SetLoginDialog.
    TFormSetup setup;
};

// The text the users grid paints in a cell.
QString MaskOf(DBGrid* grid, const QModelIndex& cell, const QVariant& value,
               const QLocale& locale) {
    // A delegate that is not a QStyledItemDelegate yields a fixed text that can never equal a
    // mask, so the comparison fails with a readable value.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(cell));
    return delegate ? delegate->displayText(value, locale) : QStringLiteral("<no delegate>");
}

// The view with nobody logged in: pages 2, 3 and 4 closed, users grid and navigator hidden, 登录
// enabled, 注销 disabled, and the status label with no user after "当前用户：".
const QVariantList kLoggedOut = {false, false, false, false,
                                 false, true,  false, QStringLiteral("当前用户：")};

}  // namespace

// QtTest runs the private slots in declaration order, and each slot ending in _data feeds the test
// of the same name with its rows.
class TestAccessWindows : public QObject {
    Q_OBJECT
private slots:
    // Login and rights.
    void startUpIsLoggedOut();
    void failedStartUpIsLoggedOut();
    void loginOpensWhatTheRightGives_data();
    void loginOpensWhatTheRightGives();
    void recordingsControlsFollowTheRight();
    void wrongPasswordKeepsTheDialogOpen();
    void logOutButton();
    void logOutGoesStraightToTheEventPage_data();
    void logOutGoesStraightToTheEventPage();
    void closedPageCannotBeShownByAccessibility_data();
    void closedPageCannotBeShownByAccessibility();
    void emptyPasswordIsRefusedForAUserWithOne_data();
    void emptyPasswordIsRefusedForAUserWithOne();
    void loginDialogFieldsAndKeys();

    // Settings page.
    void pageShownFromNoFile();
    void pageShownFromAFile();
    void keyFilterOnRealKeys();
    void boxesEnableTheirFields();
    void saveCancelledChangesNothing();
    void saveRefusesANonInteger_data();
    void saveRefusesANonInteger();
    void saveWritesFileAndMirrorWithLeadingZeros();
    void saveRefusesTextTheFileCannotHold_data();
    void saveRefusesTextTheFileCannotHold();
    void settingsFileOfTheMakerCanBeSaved();
    void refusedWriteShowsTheErrorAndPostsNoUser();
    void usersGridChangeKeptBySaveLostByPageSwitch();
    void saveStoresACellStillBeingTyped();
    void passwordColumnIsMaskedAndHashed();
    void passwordHashNeverReachesAccessibility();
    void newUserWithQueryRightLogsIn();
    void navigatorDeleteAsksFirst();
    void folderPicker();
    void saveWithNoUserRowPostsAnEmptyRow();
    void usersTableMissing();
    void everyInputHasAnAccessibleName();

    // Quit guard.
    void quitGuardOff_data();
    void quitGuardOff();
    void quitGuardCancel();
    void quitGuardWrongPasswordThenCancel();
    void quitGuardMatchingLoginEnds();
    void quitGuardFrameCloseCancelsAfterEarlierLogin();
    void quitGuardTakesTheSavedSetting();
};

// Start-up leaves no user, the right "0" and LoginPassed 0, the same state that logging out
// produces, except that logging out keeps LoginPassed (see logOutButton).
void TestAccessWindows::startUpIsLoggedOut() {
    Rig rig;
    QCOMPARE(rig.LoginView(), kLoggedOut);
    QCOMPARE(rig.core->CurrentUser, QString());
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    QCOMPARE(rig.core->LoginPassed, 0);
}

void TestAccessWindows::failedStartUpIsLoggedOut() {
    Rig rig(false);  // the start-up ends at the database, before its logging out
    // Exactly one exception dialog: the database failure, and nothing after it.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestAccessWindows::loginOpensWhatTheRightGives_data() {
    // The stored name, the name typed, the row's manage and query rights, the right given.
    QTest::addColumn<QStringList>("row");
    // The row for "chief" holds the rights 0 and 0, yet "chief" and "CHIEF" get the manager right
    // "1" while "Chief" gets "0". The manager right for that name therefore ignores the row's
    // columns and depends on the exact spelling typed.
    QTest::newRow("chief, no rights") << QStringList{"chief", "chief", "0", "0", "1"};
    QTest::newRow("CHIEF") << QStringList{"chief", "CHIEF", "0", "0", "1"};
    QTest::newRow("Chief: no right, logged out") << QStringList{"chief", "Chief", "0", "0", "0"};
    // For other names the right follows the row: query alone gives "2", both rights give "1", and
    // neither gives "0".
    QTest::newRow("query only") << QStringList{"li", "li", "0", "1", "2"};
    QTest::newRow("both") << QStringList{"li", "li", "1", "1", "1"};
    QTest::newRow("neither") << QStringList{"li", "li", "0", "0", "0"};
}

void TestAccessWindows::loginOpensWhatTheRightGives() {
    QFETCH(QStringList, row);
    const QString name = row[0], typed = row[1], manage = row[2], query = row[3], right = row[4];
    Rig rig;
    rig.Exec("DELETE FROM username");
    rig.AddUser(name, "pw", manage, query);
    rig.LogIn(typed, "pw");
    // LoginPassed becomes 1 on every row, even the ones whose right is "0": it records that the
    // name and password matched, not that anything opened.
    QCOMPARE(rig.core->LoginPassed, 1);
    QCOMPARE(rig.core->UserRight, right);
    const bool manager = right == "1";
    const bool in = right != "0";
    // CurrentUser keeps the spelling typed, for example "CHIEF", not the stored "chief"; with the
    // right "0" it stays empty.
    QCOMPARE(rig.core->CurrentUser, in ? typed : QString());
    // Worked case, query only ("2"): pages 2 and 3 open, page 4, the grid and the navigator stay
    // closed, 登录 is disabled, 注销 is enabled, and the status reads "用户：li".
    QCOMPARE(rig.LoginView(),
             (QVariantList{in, in, manager, manager, manager, !in, in,
                           in ? QString("用户：" + typed) : QStringLiteral("当前用户：")}));
    // A successful login shows no message box at all.
    QVERIFY(rig.Boxes().isEmpty());
}

void TestAccessWindows::recordingsControlsFollowTheRight() {
    Rig rig;
    auto* page = rig.form->recordingsPage;
    auto* navigator = page->findChild<QWidget*>("bsSkinDBNavigator1");
    auto* grid = page->findChild<DBGrid*>("bsSkinDBGrid1");
    auto* remove = page->findChild<QWidget*>("bsSkinSpeedButton6");
    auto* clear = page->findChild<QWidget*>("bsSkinSpeedButton7");
    // The check is skipped, not failed, when the recordings page was built without these four
    // children.
    if (!navigator || !grid || !remove || !clear)
        QSKIP("the recordings page's grid, navigator and delete buttons are not built here");
    auto editable = [&]() -> QList<bool> {
        return {navigator->isEnabled(), !grid->ReadOnly(), remove->isEnabled(), clear->isEnabled()};
    };
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
    rig.AddUser("li", "pw", "0", "1");
    rig.LogIn("li", "pw");
    // The query right alone leaves every recordings control locked, the same as being logged out;
    // only the manager login below unlocks them.
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
    // 注销 (bsSkinSpeedButton4) comes before the next login, so the manager's rights start from a
    // logged-out state.
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.LogIn("chief", "");
    QCOMPARE(editable(), QList<bool>({true, true, true, true}));
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(editable(), QList<bool>({false, false, false, false}));
}

void TestAccessWindows::wrongPasswordKeepsTheDialogOpen() {
    Rig rig;
    // The stored password is "boss" and the typed one is "Boss", so a refusal here shows that the
    // password check treats case as significant.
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
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QVERIFY(stillOpen);
    QCOMPARE(nameKept, QStringLiteral("chief"));
    QCOMPARE(passwordKept, QStringLiteral("Boss"));
    // The only dialog is the refusal: information type with an OK button alone, and nothing after
    // 取消.
    QCOMPARE(rig.dialogs.shown.size(), size_t(1));
    QCOMPARE(rig.dialogs.shown[0].text, QStringLiteral("密码错误"));
    QCOMPARE(rig.dialogs.shown[0].type, MsgType::Information);
    QCOMPARE(rig.dialogs.shown[0].buttons, int(mbOK));
    // A refused password followed by 取消 leaves LoginPassed at 0 and the view fully logged out.
    QCOMPARE(rig.core->LoginPassed, 0);
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestAccessWindows::logOutButton() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(rig.LoginView(), kLoggedOut);
    QCOMPARE(rig.core->CurrentUser, QString());
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    QCOMPARE(rig.core->LoginPassed, 1);  // logging out leaves it
    // The settings page cannot stay the current page.
    QVERIFY(rig.Find<QTabWidget>("bsSkinPageControl1")->currentWidget() !=
            rig.Find<QWidget>("bsSkinTabSheet4"));
}

void TestAccessWindows::logOutGoesStraightToTheEventPage_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("after");
    // Each closed page (2, 3, 4) jumps to sheet 1; the help page (sheet 5) has no right attached
    // and stays current.
    QTest::newRow("录音查询") << "bsSkinTabSheet2"
                              << "bsSkinTabSheet1";
    QTest::newRow("电话资料") << "bsSkinTabSheet3"
                              << "bsSkinTabSheet1";
    QTest::newRow("参数设置") << "bsSkinTabSheet4"
                              << "bsSkinTabSheet1";
    QTest::newRow("帮助 stays") << "bsSkinTabSheet5"
                                << "bsSkinTabSheet5";
}

// "注销" shows "系统事件" at once: no page on the way becomes current, so no page's load runs
// (the settings page would read the file and reopen the users table).
void TestAccessWindows::logOutGoesStraightToTheEventPage() {
    QFETCH(QString, from);
    QFETCH(QString, after);
    Rig rig;
    rig.LogIn("chief", "");
    auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
    pages->setCurrentWidget(rig.Find<QWidget>(qPrintable(from)));
    QCOMPARE(pages->currentWidget()->objectName(), from);
    // The users table is closed by hand, so the check at the end can tell whether the settings
    // page's load ran again and reopened it.
    rig.core->db.ADOTable4.Close();
    // The spy records every current-page change, so a page passed through on the way would appear
    // in the list as an extra entry.
    QSignalSpy changes(pages, &QTabWidget::currentChanged);
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    QCOMPARE(pages->currentWidget()->objectName(), after);
    QStringList passed;
    for (const QList<QVariant>& change : changes)
        passed << pages->widget(change.at(0).toInt())->objectName();
    // Moving to sheet 1 gives exactly one change; staying on sheet 5 gives none.
    QCOMPARE(passed, after == from ? QStringList() : QStringList{after});
    QVERIFY(!rig.core->db.ADOTable4.Active());
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestAccessWindows::closedPageCannotBeShownByAccessibility_data() {
    // Who is logged in ("" nobody, "li" the query right only), the tab pressed, whether it
    // opens.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("opens");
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
void TestAccessWindows::closedPageCannotBeShownByAccessibility() {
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
    // Each child of the tab bar's accessible interface stands for one tab, at the same index as in
    // the tab widget.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(pages->tabBar());
    QVERIFY(bar != nullptr);
    QAccessibleInterface* tab = bar->child(pages->indexOf(target));
    QVERIFY(tab != nullptr);
    // Checking the name first makes sure the press goes to the intended tab.
    QCOMPARE(tab->text(QAccessible::Name), pages->tabText(pages->indexOf(target)));
    QVERIFY(tab->actionInterface() != nullptr);
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // processEvents lets any switch queued by the press take place before the current page is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(pages->currentWidget(), opens ? target : before);
    QCOMPARE(target->isVisible(), opens);
    // On every row the settings page's load must not have run; in the rows where page 4 is
    // pressed, this is what shows the closed page stayed closed.
    QVERIFY(!rig.core->db.ADOTable4.Active());  // the settings page never loaded
}

void TestAccessWindows::emptyPasswordIsRefusedForAUserWithOne_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("in");
    QTest::newRow("password set, none typed") << "boss"
                                              << "" << false;
    // A single blank is not an empty password: a user who has a stored password is refused unless
    // the exact password is typed.
    QTest::newRow("password set, a blank typed") << "boss"
                                                 << " " << false;
    QTest::newRow("password set and typed") << "boss"
                                            << "boss" << true;
    QTest::newRow("empty password, none typed") << ""
                                                << "" << true;
}

void TestAccessWindows::emptyPasswordIsRefusedForAUserWithOne() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, in);
    Rig rig;
    rig.Exec("DELETE FROM username");
    // The row has both rights, so a login that succeeds gets the right "1".
    rig.AddUser("li", stored, "1", "1");
    rig.AnswerLogin("li", typed);
    // On refusal the dialog stays open, so a second answer must press 取消. On success the first
    // answer closes it, and no second answer is queued.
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
    QVERIFY(!rig.setup.isVisible());
    // A refusal shows the password message exactly once; a success shows nothing.
    QCOMPARE(rig.Boxes(), in ? QStringList() : QStringList{"密码错误"});
    QCOMPARE(rig.core->LoginPassed, in ? 1 : 0);
    QCOMPARE(rig.core->UserRight, in ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(rig.core->CurrentUser, in ? QStringLiteral("li") : QString());
}

void TestAccessWindows::loginDialogFieldsAndKeys() {
    Rig rig;
    auto* user = rig.InDialog<QLineEdit>("bsSkinEdit14");
    auto* password = rig.InDialog<QLineEdit>("bsSkinEdit1");
    // Before the first showing, the name field already holds "chief".
    QCOMPARE(user->text(), QStringLiteral("chief"));
    // Enter and Esc in the edits press nothing; the frame's close keeps LoginPassed.
    rig.core->LoginPassed = 1;
    QString shownPassword = "<not shown>";
    rig.WhenModal([&](QWidget*) {
        shownPassword = password->text();
        user->setText("wang");
        // Return in the password field and Escape in the name field must neither confirm nor
        // cancel; the dialog is still visible afterwards, and it is closed only through its frame.
        QTest::keyClicks(password, "x");
        QTest::keyClick(password, Qt::Key_Return);
        QTest::keyClick(user, Qt::Key_Escape);
        QVERIFY(rig.setup.isVisible());
        rig.setup.close();
    });
    // This text is set before the dialog opens, so the empty password read inside the modal loop
    // shows that each showing clears it.
    password->setText("left over");
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QCOMPARE(shownPassword, QString());
    QVERIFY(!rig.setup.isVisible());
    QCOMPARE(rig.core->LoginPassed, 1);
    QVERIFY(rig.dialogs.shown.empty());
    QCOMPARE(rig.LoginView(), kLoggedOut);
    // The next showing keeps the name typed last and empties the password.
    QString nameShown;
    rig.WhenModal([&](QWidget*) {
        nameShown = user->text();
        shownPassword = password->text();
        QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
    });
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QCOMPARE(nameShown, QStringLiteral("wang"));
    QCOMPARE(shownPassword, QString());
    // 取消 sets LoginPassed back to 0, unlike the frame's close above.
    QCOMPARE(rig.core->LoginPassed, 0);  // 取消
}

void TestAccessWindows::pageShownFromNoFile() {
    Rig rig;
    // Succeeds whether the file existed and was removed or never existed.
    QVERIFY(QFile::remove(rig.IniPath()) || !QFile::exists(rig.IniPath()));
    rig.OpenSettingsAsManager();
    for (const char* box :
         {"bsSkinCheckRadioBox18", "bsSkinCheckRadioBox19", "bsSkinCheckRadioBox8",
          "bsSkinCheckRadioBox24", "bsSkinCheckRadioBox25", "bsSkinCheckRadioBox10"})
        QVERIFY2(!rig.Find<QCheckBox>(box)->isChecked(), box);
    for (const char* field :
         {"bsSkinEdit13", "bsSkinEdit12", "bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11",
          "bsSkinEdit10", "bsSkinDirectoryEdit1", "bsSkinEdit14", "bsSkinEdit15"})
        QVERIFY2(rig.Find<QLineEdit>(field)->text().isEmpty(), field);
    // The fields governed by the deletion and backup boxes start disabled because those boxes are
    // unchecked, while minvoc (bsSkinEdit13) stays editable.
    for (const char* field :
         {"bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11", "bsSkinEdit10", "bsSkinDirectoryEdit1"})
        QVERIFY2(!rig.Find<QLineEdit>(field)->isEnabled(), field);
    QVERIFY(rig.Find<QLineEdit>("bsSkinEdit13")->isEnabled());
    // The users grid shows the table afresh.
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 1);
    rig.Save();
    // Saving the empty page passes the confirmation, then stops at the first numeric check, so no
    // file is created.
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion, kWrongInput}));
    QVERIFY(!QFile::exists(rig.IniPath()));
}

void TestAccessWindows::pageShownFromAFile() {
    Rig rig;
    QFile file(rig.IniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        ToGbk("[basicsave]\r\ndisconnect=0\r\ncidalarm=\r\nautodel=\"1 \"\r\nrunmin=1\r\n"
              "quitpass=true\r\nautosave=1\r\ndelstart=100\r\nsavestart=0050\r\n"
              "savedisk=E:\\backup\r\nminvoc=3\r\nprgtitle=某某公司\r\n"));
    file.close();
    rig.OpenSettingsAsManager();
    // The deletion box (8) and the quit-guard box (25) stay unchecked for "1 " and "true", so a
    // box is checked only when its key holds exactly "1"; the backup box (10) is checked by
    // autosave=1.
    QCOMPARE((QList<bool>{rig.Find<QCheckBox>("bsSkinCheckRadioBox18")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox19")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox8")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox24")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox10")->isChecked()}),
             QList<bool>({false, false, false, true, false, true}));
    // delstart is shown although its field is disabled, because the deletion box is unchecked.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit9")->text(), QStringLiteral("100"));
    QVERIFY(!rig.Find<QLineEdit>("bsSkinEdit9")->isEnabled());
    // savestart keeps its leading zeros: the field shows the file's text, not a parsed number.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit11")->text(), QStringLiteral("0050"));
    QVERIFY(rig.Find<QLineEdit>("bsSkinEdit11")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->text(), QStringLiteral("E:\\backup"));
    QVERIFY(rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("3"));
    // The file has no maxvoc, so the field is empty even though the start-up mirror still holds
    // 2400.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit12")->text(), QString());  // not "2400"
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit14")->text(), QStringLiteral("某某公司"));
    // The mirror keeps what the start-up read.
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("2400"));
}

// Each numeric field is enabled and cleared first, because from a fixture file some of them start
// disabled.
void TestAccessWindows::keyFilterOnRealKeys() {
    Rig rig;
    rig.OpenSettingsAsManager();
    for (QLineEdit* field : rig.NumericFields()) {
        field->setEnabled(true);
        field->clear();
        // Only ASCII digits pass. From "1a -+.x" only "1" is kept; the full-width digit sent with
        // Key_unknown is dropped; "3" then gives "13".
        QTest::keyClicks(field, QStringLiteral("1a -+.x"));
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("２"),
                            Qt::NoModifier);
        QTest::keyClicks(field, QStringLiteral("3"));
        QApplication::clipboard()->setText("99");
        // Pasting "99" with Ctrl+V is refused as well, so the text stays "13".
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("13"));
        // Editing keys get through the filter: Backspace leaves "1", Left moves in front of it,
        // Delete removes it, and Return leaves the field empty.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
    }
    // The free texts take anything.
    auto* title = rig.Find<QLineEdit>("bsSkinEdit14");
    title->clear();
    QTest::keyClicks(title, QStringLiteral("a b-1"));
    QCOMPARE(title->text(), QStringLiteral("a b-1"));
}

void TestAccessWindows::boxesEnableTheirFields() {
    Rig rig;
    rig.OpenSettingsAsManager();
    auto* deletion = rig.Find<QCheckBox>("bsSkinCheckRadioBox8");
    auto* backup = rig.Find<QCheckBox>("bsSkinCheckRadioBox10");
    auto* start = rig.Find<QLineEdit>("bsSkinEdit9");
    auto* folder = rig.Find<QLineEdit>("bsSkinDirectoryEdit1");
    start->setText("77");
    // The click lands 5 pixels from the left edge, where the check indicator is drawn, so it
    // toggles the box the way a user's click does instead of calling setChecked.
    QTest::mouseClick(deletion, Qt::LeftButton, {}, QPoint(5, deletion->height() / 2));
    // The deletion box enables its two fields (bsSkinEdit9 and bsSkinEdit7) and leaves the backup
    // folder disabled.
    QVERIFY(start->isEnabled() && rig.Find<QLineEdit>("bsSkinEdit7")->isEnabled());
    QVERIFY(!folder->isEnabled());
    // Checking each of the other four boxes changes neither group's fields.
    for (const char* other : {"bsSkinCheckRadioBox18", "bsSkinCheckRadioBox19",
                              "bsSkinCheckRadioBox24", "bsSkinCheckRadioBox25"}) {
        auto* box = rig.Find<QCheckBox>(other);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(start->isEnabled() && !folder->isEnabled());
    }
    // The backup box enables the folder and its two number fields, bsSkinEdit11 and bsSkinEdit10.
    QTest::mouseClick(backup, Qt::LeftButton, {}, QPoint(5, backup->height() / 2));
    QVERIFY(folder->isEnabled() && rig.Find<QLineEdit>("bsSkinEdit11")->isEnabled() &&
            rig.Find<QLineEdit>("bsSkinEdit10")->isEnabled());
    QTest::mouseClick(deletion, Qt::LeftButton, {}, QPoint(5, deletion->height() / 2));
    // Unchecking disables the field again but keeps its text, "77".
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("77"));
}

void TestAccessWindows::saveCancelledChangesNothing() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("5");
    rig.Find<QLineEdit>("bsSkinEdit12")->setText("60");
    // The grid change is committed into the model but not posted, so the table check below shows
    // what a cancelled save leaves in place.
    rig.TypeIntoUsersGrid(0, 0, "boss");
    QVERIFY(!QFile::exists(rig.IniPath()));
    // With 取消 only the question appears, with OK and Cancel buttons. The file, the mirror's minvoc
    // ("1"), the users table and the typed field all stay as they were.
    rig.Save({mrCancel});
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.dialogs.shown[0].buttons, int(mbOK | mbCancel));
    QCOMPARE(rig.dialogs.shown[0].type, MsgType::Information);
    QVERIFY(!QFile::exists(rig.IniPath()));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("1"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("5"));
}

void TestAccessWindows::saveRefusesANonInteger_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("minvoc empty") << "bsSkinEdit13"
                                  << "";
    // 2147483648 is one more than the largest 32-bit int, so a value that only fits a wider
    // integer is refused too.
    QTest::newRow("maxvoc above the range") << "bsSkinEdit12"
                                            << "2147483648";
    // The last two rows use fields that stay disabled when their boxes are unchecked, which shows
    // the save checks disabled fields as well.
    QTest::newRow("delstart empty and disabled") << "bsSkinEdit9"
                                                 << "";
    QTest::newRow("savestop a word, disabled") << "bsSkinEdit10"
                                               << "abc";
}

void TestAccessWindows::saveRefusesANonInteger() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    // The quit-guard box is checked, so the mirror's quitpass remaining "0" shows the refused save
    // wrote nothing into the mirror.
    rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->setChecked(true);
    rig.Find<QLineEdit>(qPrintable(field))->setText(text);
    rig.TypeIntoUsersGrid(0, 0, "boss");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion, kWrongInput}));
    // The refusal box has OK alone, and the field keeps its bad text so it can be corrected.
    QCOMPARE(rig.dialogs.shown[1].buttons, int(mbOK));
    QVERIFY(!QFile::exists(rig.IniPath()));
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("0"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    QCOMPARE(rig.Find<QLineEdit>(qPrintable(field))->text(), text);
}

void TestAccessWindows::saveWritesFileAndMirrorWithLeadingZeros() {
    Rig rig;
    rig.OpenSettingsAsManager();
    // "007" is stored as typed, zeros included, in both the file and the mirror, and the four
    // dependent fields get "0".
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("007");
    rig.Find<QLineEdit>("bsSkinEdit12")->setText("2400");
    for (const char* name : {"bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11", "bsSkinEdit10"})
        rig.Find<QLineEdit>(name)->setText("0");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox18")->setChecked(true);
    rig.Find<QLineEdit>("bsSkinEdit14")->setText("某某 公司");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Ini("minvoc"), QStringLiteral("007"));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("007"));
    QCOMPARE(rig.Ini("disconnect"), QStringLiteral("1"));
    QCOMPARE(rig.core->settings.disconnect, QStringLiteral("1"));
    // The deletion box is unchecked, so autodel is saved as "0"; the empty folder field saves
    // savedisk as an empty value, which differs from kNoFile.
    QCOMPARE(rig.Ini("autodel"), QStringLiteral("0"));
    QCOMPARE(rig.Ini("savedisk"), QString());
    QCOMPARE(rig.Ini("prgtitle"), QStringLiteral("某某 公司"));
    QCOMPARE(rig.core->settings.prgtitle, QStringLiteral("某某 公司"));
    QCOMPARE(rig.Ini("interface"), kNoFile);  // not the page's key
    // Shown again: what was saved.
    rig.ShowEventPage();
    rig.ShowSettingsPage();
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("007"));
    QVERIFY(rig.Find<QCheckBox>("bsSkinCheckRadioBox18")->isChecked());
}

void TestAccessWindows::saveRefusesTextTheFileCannotHold_data() {
    // The field, its label, the text typed; an empty label: the text is stored as it is.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    // Each row names the label its refusal message must contain; a row with an empty label holds
    // text that is stored without complaint.
    QTest::newRow("emoji in the company name") << "bsSkinEdit14"
                                               << "公司名称" << QStringLiteral("某某公司😀");
    QTest::newRow("Hangul in the web address") << "bsSkinEdit15"
                                               << "网址" << QStringLiteral("http://한국.kr");
    QTest::newRow("ß in the backup folder") << "bsSkinDirectoryEdit1"
                                            << "备份目录" << QStringLiteral("/backup/Straße");
    QTest::newRow("zero-width space in the backup folder")
        << "bsSkinDirectoryEdit1"
        << "备份目录" << QStringLiteral("/back\u200Bup");
    QTest::newRow("line break in the company name") << "bsSkinEdit14"
                                                    << "公司名称" << QStringLiteral("某某\n公司");
    QTest::newRow("GBK text is stored") << "bsSkinEdit14"
                                        << "" << QStringLiteral("某某公司€·ü");
}

// A value the settings file cannot hold is refused with a message naming its field; nothing
// is written, neither into the file nor into the mirror.
void TestAccessWindows::saveRefusesTextTheFileCannotHold() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Rig rig;
    rig.OpenSettingsAsManager();
    // A first save with valid numbers and a backup folder writes a baseline file, and its bytes
    // are kept to compare against after the second save.
    rig.FillNumericFields("5");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox10")->setChecked(true);
    rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->setText("/backup");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
    QFile file(rig.IniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // A copy of the mirror taken before the second save, for the fields that save would change.
    const SettingsMirror mirrorBefore = rig.core->settings;

    rig.Find<QLineEdit>(qPrintable(field))->setText(text);
    // minvoc is changed along with the bad field, so an unchanged minvoc in the mirror shows the
    // refusal stopped the whole save, not just that one key.
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("7");
    rig.Save();
    if (label.isEmpty()) {
        // Text the file can hold is saved in full: file, mirror, and minvoc "7".
        QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
        QCOMPARE(rig.Ini("prgtitle"), text);
        QCOMPARE(rig.core->settings.prgtitle, text);
        QCOMPARE(rig.core->settings.minvoc, QStringLiteral("7"));
        return;
    }
    const QStringList boxes = rig.Boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), kSaveQuestion);
    // The second box must name the field's label; its text is printed if it does not.
    QVERIFY2(boxes.last().contains(label), qPrintable(boxes.last()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is byte-for-byte what the first save wrote.
    QCOMPARE(file.readAll(), before);
    QCOMPARE(rig.core->settings.minvoc, mirrorBefore.minvoc);
    QCOMPARE(rig.core->settings.prgtitle, mirrorBefore.prgtitle);
    QCOMPARE(rig.core->settings.savedisk, mirrorBefore.savedisk);
    QCOMPARE(rig.core->settings.website, mirrorBefore.website);
    QCOMPARE(rig.Find<QLineEdit>(qPrintable(field))->text(), text);  // kept for correcting
}

// A program folder whose settings file the maker wrote: the page shows the lengths the program
// uses, and filling nothing but those saves without an error.
void TestAccessWindows::settingsFileOfTheMakerCanBeSaved() {
    Rig rig;
    QVERIFY(QFile::remove(rig.IniPath()) || !QFile::exists(rig.IniPath()));
    QProcess maker;
    // The maker program is found through a directory given in the environment and asked to write
    // only the settings file into this program folder.
    maker.start(
        QProcessEnvironment::systemEnvironment().value("PHBOX_TEST_PROGRAM_DIR") + "/vodrel-mkdb",
        {"--settings-only", rig.programDir});
    // The maker is given up to 60 seconds; a non-zero exit fails the test with the maker's error
    // output.
    QVERIFY(maker.waitForFinished(60000));
    QVERIFY2(maker.exitCode() == 0, maker.readAllStandardError().constData());
    rig.OpenSettingsAsManager();
    // The page shows the maker's minvoc 1 and maxvoc 2400.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("1"));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit12")->text(), QStringLiteral("2400"));
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("3");
    rig.Find<QLineEdit>("bsSkinEdit12")->setText("600");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
    QCOMPARE(rig.Ini("minvoc"), QStringLiteral("3"));
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("600"));
}

void TestAccessWindows::refusedWriteShowsTheErrorAndPostsNoUser() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("9");
    rig.TypeIntoUsersGrid(0, 0, "boss");
    // A folder with the file's name makes the write fail.
    QVERIFY(QDir().mkdir(rig.IniPath()));  // the file's name is taken by a folder
    rig.Save();
    // The write error is shown as an exception, with the full path in its text.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception),
             QStringList({"Unable to write to " + rig.programDir + "/vodrel.ini"}));
    // The mirror keeps its values ("0" for runmin, "1" for minvoc), although every numeric field
    // holds "9".
    QCOMPARE(rig.core->settings.runmin, QStringLiteral("0"));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("1"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    // The typed user name is not posted; the users table is left in the Edit state.
    QCOMPARE(rig.core->db.ADOTable4.State(), db::DataSetState::Edit);
}

void TestAccessWindows::usersGridChangeKeptBySaveLostByPageSwitch() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    // This first save writes a complete file, so later reloads of the page find valid numbers.
    rig.Save();  // stores the page, file and all
    // Column 3 is 查询权; it is changed in the grid but not saved.
    rig.TypeIntoUsersGrid(0, 3, "0");
    // Switching pages drops the unsaved grid change: both the table and the grid read "1" again.
    rig.ShowEventPage();
    rig.ShowSettingsPage();
    QCOMPARE(rig.Column("查询权"), QStringList({"1"}));
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->index(0, 3).data().toString(),
             QStringLiteral("1"));
    // Retyped and saved this time, the change reaches the table.
    rig.TypeIntoUsersGrid(0, 3, "0");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Column("查询权"), QStringList({"0"}));
}

void TestAccessWindows::saveStoresACellStillBeingTyped() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    const QModelIndex name = grid->model()->index(0, 0);
    grid->setCurrentIndex(name);
    grid->setFocus();
    // Typing a letter into the focused grid opens the cell's editor with that letter in it.
    QTest::keyClicks(grid, "b");  // typing opens the cell's editor
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(name));
    QVERIFY(editor != nullptr);
    // No Enter is pressed, so the editor stays open and nothing has been committed.
    QTest::keyClicks(editor, "oss");  // no Enter
    QCOMPARE(editor->text(), QStringLiteral("boss"));
    // Cancel keeps the cell as it is being typed.
    rig.Save({mrCancel});
    // The same editor is still open after the cancelled save.
    QCOMPARE(grid->indexWidget(name), editor);
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    // The save commits and posts the text still in the open editor, and it leaves the table in the
    // Browse state.
    QCOMPARE(rig.Column("用户"), QStringList({"boss"}));
    QCOMPARE(rig.core->db.ADOTable4.State(), db::DataSetState::Browse);
}

void TestAccessWindows::passwordColumnIsMaskedAndHashed() {
    Rig rig;
    rig.Exec("UPDATE username SET 密码 = ? WHERE 用户 = 'chief'", {HashPassword("old")});
    rig.LogIn("chief", "old");
    rig.ShowSettingsPage();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    const QModelIndex cell = grid->model()->index(0, 1);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("密码"));
    // Column 0 has a width of 58.
    QCOMPARE(grid->columnWidth(0), 58);
    const QString shown = MaskOf(grid, cell, cell.data(), QLocale());
    // The cell shows "******" in place of the stored hash.
    QCOMPARE(shown, QStringLiteral("******"));
    // Opening the editor shows neither hash nor password; closing it untouched keeps the hash.
    const QString hashBefore = rig.Column("密码").value(0);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    QVERIFY(editor != nullptr);
    // The editor opens empty, with password echo, so neither the hash nor any password is shown in
    // it.
    QCOMPARE(editor->text(), QString());
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    // Return on the empty editor, followed by the navigator's edit and post, leaves the stored
    // hash exactly as it was.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(grid->indexWidget(cell) == nullptr);
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbEdit), Qt::LeftButton);
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbPost), Qt::LeftButton);
    QCOMPARE(rig.Column("密码"), QStringList({hashBefore}));

    // A new password typed and posted with the navigator is stored as its hash.
    rig.TypeIntoUsersGrid(0, 1, "new pw");
    // Already before posting, the value held for 密码 is not the plain text typed.
    QVERIFY(!rig.core->db.ADOTable4.AsString("密码").contains("new pw"));
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbPost), Qt::LeftButton);
    const QString stored = rig.Column("密码").value(0);
    // The posted value is an argon2 hash that verifies against "new pw", and the cell still shows
    // the mask.
    QVERIFY(stored.startsWith("$argon2"));
    QVERIFY(VerifyPassword(stored, "new pw"));
    QCOMPARE(MaskOf(grid, cell, cell.data(), QLocale()), QStringLiteral("******"));

    // After logging out, the old password must be refused.
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.AnswerLogin("chief", "old");
    QTimer::singleShot(0, [&] {
        rig.WhenModal([&](QWidget*) {
            QTRY_VERIFY(!rig.dialogs.shown.empty());
            QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
        });
    });
    // The list is cleared only after the answers have been queued, so Boxes() reports nothing but
    // this attempt.
    rig.dialogs.shown.clear();
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    QCOMPARE(rig.Boxes(), QStringList({"密码错误"}));
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    // The new password logs in and restores the manager right.
    rig.LogIn("chief", "new pw");
    QCOMPARE(rig.core->UserRight, QStringLiteral("1"));
}

// The users grid gives screen readers, tool tips and every other reader of its cells the
// mask, never the stored hash; the name beside it reads as it is.
void TestAccessWindows::passwordHashNeverReachesAccessibility() {
    Rig rig;
    rig.Exec("UPDATE username SET 密码 = ? WHERE 用户 = 'chief'", {HashPassword("old")});
    rig.LogIn("chief", "old");
    rig.ShowSettingsPage();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    QVERIFY(rig.Column("密码").value(0).startsWith("$argon2"));
    const QModelIndex cell = grid->model()->index(0, 1);
    // Every role from 0 through UserRole + 1 is read; none of them may carry the hash.
    for (int role = 0; role <= Qt::UserRole + 1; ++role) {
        const QString value = cell.data(role).toString();
        QVERIFY2(!value.contains("argon"), qPrintable(QString::number(role)));
    }
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("******"));
    // The edit role returns the mask as well, not the stored value.
    QCOMPARE(cell.data(Qt::EditRole).toString(), QStringLiteral("******"));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table != nullptr && table->tableInterface() != nullptr);
    QAccessibleInterface* name = table->tableInterface()->cellAt(0, 0);
    QAccessibleInterface* password = table->tableInterface()->cellAt(0, 1);
    QVERIFY(name != nullptr && password != nullptr);
    QCOMPARE(name->text(QAccessible::Name), QStringLiteral("chief"));
    QCOMPARE(password->text(QAccessible::Name), QStringLiteral("******"));
    // Every text of every cell and header the table offers.
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QVERIFY2(!child->text(t).contains("argon"), qPrintable(child->text(t)));
        if (QAccessibleValueInterface* value = child->valueInterface())
            QVERIFY(!value->currentValue().toString().contains("argon"));
        if (QAccessibleTextInterface* text = child->textInterface())
            QVERIFY(!text->text(0, text->characterCount()).contains("argon"));
    }
}

void TestAccessWindows::newUserWithQueryRightLogsIn() {
    Rig rig;
    rig.OpenSettingsAsManager();
    // Valid values go in every numeric field, and the quit-guard box is checked, so the save gets
    // past all its checks.
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("3");
    for (const char* name :
         {"bsSkinEdit12", "bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11", "bsSkinEdit10"})
        rig.Find<QLineEdit>(name)->setText("100");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->setChecked(true);
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    // The navigator's insert adds the row that the grid edits below address as row 1.
    QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
    rig.TypeIntoUsersGrid(1, 0, "li");
    rig.TypeIntoUsersGrid(1, 1, "pw");
    // The new row gets the manage right "0" and the query right "1", so it should log in with the
    // right "2".
    rig.TypeIntoUsersGrid(1, 2, "0");
    rig.TypeIntoUsersGrid(1, 3, "1");
    // One save posts the new row and also writes the file and the mirror.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "li"}));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("3"));
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("1"));

    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.LogIn("li", "pw");
    // Logged in as li: pages 2 and 3 open, page 4, the grid and the navigator closed, 登录 disabled,
    // 注销 enabled.
    QCOMPARE(rig.LoginView(), (QVariantList{true, true, false, false, false, false, true,
                                            QStringLiteral("用户：li")}));
}

void TestAccessWindows::navigatorDeleteAsksFirst() {
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    rig.OpenSettingsAsManager();
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    const int visible = navigator->VisibleButtons();
    // The navigator shows exactly these eight buttons.
    QCOMPARE(visible, nbFirst | nbPrior | nbNext | nbLast | nbInsert | nbDelete | nbEdit | nbPost);
    // Moving to the last row selects li.
    QTest::mouseClick(navigator->Button(nbLast), Qt::LeftButton);
    // 取消 on the delete question keeps both rows; 确定 then deletes li.
    rig.dialogs.answers = {mrCancel};
    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(rig.Boxes(), QStringList({"删除此记录吗?"}));
    QCOMPARE(rig.dialogs.shown.back().buttons, int(mbOK | mbCancel));
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "li"}));
    rig.dialogs.answers = {mrOk};
    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
}

void TestAccessWindows::folderPicker() {
    Rig rig;
    rig.OpenSettingsAsManager();
    auto* folder = rig.Find<QLineEdit>("bsSkinDirectoryEdit1");
    folder->setText("D:\\old");
    // The browse action is a child of the folder's line edit, named after it.
    auto* browse = folder->findChild<QAction*>("bsSkinDirectoryEdit1Button");
    QVERIFY(browse != nullptr);
    // An empty answer stands for a cancelled picker and keeps the text already in the field.
    rig.folders.answer = QString();  // cancelled
    browse->trigger();
    QCOMPARE(folder->text(), QStringLiteral("D:\\old"));
    rig.folders.answer = "/srv/backup";
    browse->trigger();
    QCOMPARE(folder->text(), QStringLiteral("/srv/backup"));
    // The picker is opened at the field's current text both times; the second time that is still
    // "D:\old", because the first pick was cancelled.
    QCOMPARE(rig.folders.openedAt, QStringList({"D:\\old", "D:\\old"}));
}

void TestAccessWindows::saveWithNoUserRowPostsAnEmptyRow() {
    Rig rig;
    rig.OpenSettingsAsManager();
    // The rows are deleted after the page has loaded, so the page is shown again to reload an
    // empty grid.
    rig.Exec("DELETE FROM username");
    rig.ShowEventPage();
    rig.ShowSettingsPage();
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    rig.FillNumericFields("1");
    // A save with no user row posts one row whose four columns are all empty or null, and it
    // raises no exception.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception), QStringList());
    QCOMPARE(testing::Scalar(rig.core->db.AC1, "SELECT COUNT(*) FROM username").toInt(), 1);
    // COALESCE treats a null column and an empty string alike.
    QCOMPARE(testing::Scalar(rig.core->db.AC1,
                             "SELECT COUNT(*) FROM username WHERE COALESCE(\"用户\", '') = '' AND "
                             "COALESCE(\"密码\", '') = '' AND COALESCE(\"管理权\", '') = '' AND "
                             "COALESCE(\"查询权\", '') = ''")
                 .toInt(),
             1);
    QCOMPARE(rig.Ini("minvoc"), QStringLiteral("1"));
}

void TestAccessWindows::usersTableMissing() {
    Rig rig;
    rig.LogIn("chief", "");
    // The table is dropped after the login, and the file gets minvoc 4, so showing the page hits a
    // missing table while the file still loads.
    rig.Exec("DROP TABLE username");
    IniFile(rig.IniPath()).WriteString("basicsave", "minvoc", "4");
    // The page still becomes current with its controls filled, but the grid is empty and one
    // exception is shown.
    rig.ShowSettingsPage();
    // The error box, and the page with its controls filled and the grid empty.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QCOMPARE(rig.Find<QTabWidget>("bsSkinPageControl1")->currentWidget(),
             rig.Find<QWidget>("bsSkinTabSheet4"));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("4"));
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    // A save stores the fifteen keys, then fails at the closed users table.
    rig.FillNumericFields("7");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    // Save cleared the earlier records, so this single exception belongs to the save itself.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    // The file and the mirror hold the new value, although the save then failed at the users
    // table.
    QCOMPARE(rig.Ini("maxvoc"), QStringLiteral("7"));
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("7"));
}

void TestAccessWindows::everyInputHasAnAccessibleName() {
    Rig rig;
    rig.OpenSettingsAsManager();
    QList<QWidget*> inputs;
    for (QWidget* window :
         {static_cast<QWidget*>(rig.form->settingsPage), static_cast<QWidget*>(&rig.setup)}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A grid's headers and corner button are parts of the grid, not inputs.
            if (qobject_cast<QAbstractItemView*>(w->parentWidget()))
                continue;
            // Line edits, every kind of button including check boxes, and item views count as
            // inputs.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QAbstractItemView*>(w))
                inputs << w;
        }
    }
    // More than 20 inputs are required, so a search that finds almost nothing cannot pass
    // unnoticed.
    QVERIFY(inputs.size() > 20);
    for (QWidget* w : inputs) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a != nullptr);
        // The failure names the widget, its class and its parent.
        QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(w->objectName() + " " + w->metaObject()->className() + " in " +
                            w->parent()->objectName()));
    }
}

void TestAccessWindows::quitGuardOff_data() {
    QTest::addColumn<QString>("quitpass");
    QTest::newRow("0") << "0";
    QTest::newRow("empty") << "";
    // "0", an empty value and "1 " with a trailing blank all leave the guard off.
    QTest::newRow("1 and a blank") << "1 ";
}

void TestAccessWindows::quitGuardOff() {
    QFETCH(QString, quitpass);
    Rig rig;
    // The mirror is set directly, without saving, because the guard reads the mirror.
    rig.core->settings.quitpass = quitpass;
    QWidget* modal = nullptr;
    // The answer would press 取消, and `modal` would record any window that opened.
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    // bsSkinSpeedButton17 is the toolbar's quit button.
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!rig.form->isVisible());
    // The short wait lets the poll run; `modal` stays null, so no window opened. The unused timer
    // goes away with the form.
    QTest::qWait(50);
    QCOMPARE(modal, nullptr);
}

void TestAccessWindows::quitGuardCancel() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    QWidget* modal = nullptr;
    // With the guard on, quitting opens the login dialog, and 取消 keeps the window open without any
    // message.
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
    QVERIFY(rig.form->isVisible());
    QVERIFY(rig.dialogs.shown.empty());
    QCOMPARE(rig.LoginView(), kLoggedOut);
}

void TestAccessWindows::quitGuardWrongPasswordThenCancel() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    // A wrong password followed by 取消 keeps the program running; the only box is the refusal.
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
    QCOMPARE(rig.Boxes(), QStringList({"密码错误"}));
}

void TestAccessWindows::quitGuardMatchingLoginEnds() {
    Rig rig;
    rig.core->settings.quitpass = "1";
    rig.AddUser("li", "pw", "0", "1");
    // "LI" matches the row li, whose rights give "2", and the program then ends.
    rig.AnswerLogin("LI", "pw");
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(closed.count(), 1);
    // The login did what it does elsewhere before the program ends: "LI" is no manager name,
    // and the row gives the query right.
    QCOMPARE(rig.core->UserRight, QStringLiteral("2"));
    // The status shows the name as typed, "LI".
    QCOMPARE(rig.Find<QLabel>("bsSkinStatusPanel1")->text(), QStringLiteral("用户：LI"));
}

void TestAccessWindows::quitGuardFrameCloseCancelsAfterEarlierLogin() {
    Rig rig;
    // After this login and logout LoginPassed is still 1, as logOutButton shows. A guard that
    // stops on the frame's close anyway does not reuse that earlier value.
    rig.LogIn("chief", "");
    QCOMPARE(rig.core->LoginPassed, 1);
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.core->settings.quitpass = "1";
    QWidget* modal = nullptr;
    rig.WhenModal([&](QWidget* w) {
        modal = w;
        // Closing the dialog by its frame sets LoginPassed to 0, and the window stays open.
        rig.setup.close();  // the dialog's frame, neither button
    });
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.form->close();
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
    QVERIFY(rig.form->isVisible());
    QCOMPARE(rig.core->LoginPassed, 0);
}

void TestAccessWindows::quitGuardTakesTheSavedSetting() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    // A real click on the quit-guard box, followed by a save, makes the mirror's quitpass "1"
    // through the page's own path, so the quit button then asks for a login.
    QTest::mouseClick(rig.Find<QCheckBox>("bsSkinCheckRadioBox25"), Qt::LeftButton, {},
                      QPoint(5, rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->height() / 2));
    rig.Save();
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("1"));
    QWidget* modal = nullptr;
    rig.AnswerLogin("chief", "", true, &modal);
    QSignalSpy closed(rig.form.get(), &TForm1::Closed);
    rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
    QCOMPARE(modal, &rig.setup);
    QCOMPARE(closed.count(), 0);
}

// QTEST_MAIN creates the application object and runs every private slot of the class in order.
QTEST_MAIN(TestAccessWindows)
#include "tst_accesswindows.moc"
