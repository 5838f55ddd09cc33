#pragma once
// The running program for the tests of the login dialog and the settings page: the main window,
// the login dialog bound to it, a database made by the maker, a box with two idle lines.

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
#include "core/schema.h"
#include "doubles/dbfixture.h"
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

using namespace vodrel;

namespace programrig {

const QString kNoFile = QStringLiteral("<no file>");
const QString kWrongInput = QStringLiteral("输入错误，请重新输入！");
const QString kSaveQuestion = QStringLiteral("保存确认?");

// The program as it runs: main window, login dialog bound to it, a database made by the
// maker (user "chief", empty password), a box with two idle lines.
struct Rig : test::DesktopFakes {
    explicit Rig(bool withDatabase = true) {
        MakeProgramFolder(withDatabase);
        box.SetLineCount(2);
        core = std::make_unique<AppCore>(programDir,
                                         AppPlatform{local, process, pauser, dialogs, box});
        instance = std::make_unique<SingleInstance>(LockPath());
        form = std::make_unique<TForm1>(*core, *instance,
                                        ShellPlatform{tray, urls, disk, copier, &folders});
        form->FormCreate();
        form->SetLoginDialog(&setup);
        form->show();
        QCOMPARE(dialogs.shown.empty(), withDatabase);
    }
    ~Rig() { form->Timer1->stop(); }

    // A component of the main window, or with `inDialog` of the login dialog (the two share
    // some names).
    template <typename T>
    T* Find(const char* name, bool inDialog = false) {
        QWidget* window = inDialog ? static_cast<QWidget*>(&setup) : form.get();
        T* w = window->findChild<T*>(QLatin1String(name));
        if (w == nullptr)
            qFatal("no component %s", name);
        return w;
    }
    template <typename T>
    T* InDialog(const char* name) {
        return Find<T>(name, true);
    }
    QString IniPath() const { return programDir + "/vodrel.ini"; }
    QString Ini(const QString& key) const {
        return IniFile(IniPath()).ReadString("basicsave", key, kNoFile);
    }
    void Exec(const QString& sql, const QVariantList& params = {}) {
        QVERIFY(testing::Exec(core->db.AC1, sql, params));
    }
    QStringList Column(const QString& column) {
        QStringList out;
        for (const QVariant& value :
             testing::Run(core->db.AC1, "SELECT \"" + column + "\" FROM username ORDER BY id"))
            out << value.toString();
        return out;
    }
    void AddUser(const QString& name, const QString& password, const QString& manage,
                 const QString& query) {
        Exec("INSERT INTO username (用户, 密码, 管理权, 查询权) VALUES (?, ?, ?, ?)",
             {name, HashPassword(password), manage, query});
    }

    // Runs `act` on the modal window once one is open (inside its own event loop). The wait
    // ends with the rig when no modal window ever opens.
    void WhenModal(std::function<void(QWidget*)> act) {
        auto* poll = new QTimer(form.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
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
        WhenModal([=, this](QWidget* w) {
            if (modal)
                *modal = w;
            if (w != &setup)
                return;
            auto* user = InDialog<QLineEdit>("bsSkinEdit14");
            user->clear();
            QTest::keyClicks(user, name);
            QTest::keyClicks(InDialog<QLineEdit>("bsSkinEdit1"), password);
            QTest::mouseClick(
                InDialog<QPushButton>(cancel ? "bsSkinSpeedButton1" : "bsSkinSpeedButton2"),
                Qt::LeftButton);
        });
    }
    // Logs in through the toolbar's "登录" as a user would.
    void LogIn(const QString& name, const QString& password) {
        AnswerLogin(name, password);
        Find<QToolButton>("bsSkinSpeedButton2")->click();
        QVERIFY(!setup.isVisible());
    }
    // The six numeric fields of the settings page, in the order the save tests them.
    QList<QLineEdit*> NumericFields() {
        QList<QLineEdit*> out;
        for (const char* name : {"bsSkinEdit13", "bsSkinEdit12", "bsSkinEdit7", "bsSkinEdit9",
                                 "bsSkinEdit10", "bsSkinEdit11"})
            out << Find<QLineEdit>(name);
        return out;
    }
    void FillNumericFields(const QString& text) {
        for (QLineEdit* field : NumericFields())
            field->setText(text);
    }
    void ShowSettingsPage() {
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
        dialogs.answers.assign(answers.begin(), answers.end());
        dialogs.shown.clear();
        QTest::mouseClick(Find<QToolButton>("bsSkinSpeedButton15"), Qt::LeftButton);
    }
    QStringList Boxes() { return dialogs.Texts(ShownDialog::MessageDlg); }
    bool TabOpen(const char* sheet) {
        auto* pages = Find<QTabWidget>("bsSkinPageControl1");
        return pages->isTabEnabled(pages->indexOf(Find<QWidget>(sheet)));
    }
    // Pages 2, 3, 4; users grid and navigator shown; 登录, 注销 enabled; status text.
    QVariantList LoginView() {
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
        grid->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(index));
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);  // commits on the next turn of the loop
        QTRY_VERIFY(grid->indexWidget(index) == nullptr);
    }

    test::ScriptedFolderPicker folders;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TForm1> form;
    TFormSetup setup;
};

// The text the users grid paints in a cell.
QString MaskOf(DBGrid* grid, const QModelIndex& cell, const QVariant& value,
               const QLocale& locale) {
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(cell));
    return delegate ? delegate->displayText(value, locale) : QStringLiteral("<no delegate>");
}

// A grid's accessible table as a screen reader finds it when it walks the window now. The
// offscreen platform runs no accessibility bridge, so views never tell the table's cache of
// cells about a model change, as they do while a screen reader runs; a fresh table stands in.
QAccessibleInterface* FreshAccessibleTable(QAbstractItemView* grid) {
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(grid))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    return QAccessible::queryAccessibleInterface(grid);
}

// What a screen reader reads from a grid through its accessible table: the name of each cell,
// row by row.
QStringList AccessibleCells(QAbstractItemView* grid) {
    QAccessibleInterface* table = FreshAccessibleTable(grid);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    if (cells == nullptr)
        return {QStringLiteral("<no accessible table>")};
    QStringList out;
    for (int row = 0; row < cells->rowCount(); ++row) {
        for (int column = 0; column < cells->columnCount(); ++column) {
            QAccessibleInterface* cell = cells->cellAt(row, column);
            out << (cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>"));
        }
    }
    return out;
}

// Every name and value of every child the grid's accessible table offers (cells and headers).
QStringList AccessibleChildTexts(QAbstractItemView* grid) {
    QStringList out;
    QAccessibleInterface* table = FreshAccessibleTable(grid);
    for (int i = 0; table != nullptr && i < table->childCount(); ++i) {
        if (QAccessibleInterface* child = table->child(i))
            out << child->text(QAccessible::Name) << child->text(QAccessible::Value);
    }
    return out;
}

const QVariantList kLoggedOut = {false, false, false, false,
                                 false, true,  false, QStringLiteral("当前用户：")};

}  // namespace programrig

using namespace programrig;
