// The main window: its start-up, skins and skin menu, help page, clock, notification-area
// icon, About link and toolbar, on a fixture database and a fake box.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

#include "app/appcore.h"
#include "app/mainform.h"
#include "app/setup.h"
#include "doubles/desktopfakes.h"
#include "doubles/fakediskspace.h"
#include "doubles/faketrayicon.h"
#include "doubles/manualclocks.h"
#include "doubles/recordingurlopener.h"
#include "doubles/scriptedbox.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "line/popcid.h"
#include "platform/dataset.h"
#include "platform/gui/calculator.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/linklabel.h"
#include "platform/gui/qtdialogs.h"
#include "platform/gui/skin.h"
#include "platform/inifile.h"
#include "platform/singleinstance.h"
#include "records/phonebookpage.h"
#include "records/trlephone.h"
#include "core/schema.h"

using namespace vodrel;

namespace {

// Folder of skin files given at build time by VODREL_SKINS_DIR; each rig copies four of them into
// its own program folder.
const QString kSkinsSource = QStringLiteral(VODREL_SKINS_DIR);
// The window title before start-up sets one; tests that expect start-up to stop early compare the
// title against it.
const QString kDesignCaption = QStringLiteral("电话录音盒");
// The text expected in the single message box that a second running copy shows.
const QString kSecondCopy = QStringLiteral("已经有一个同样的程序在运行！");

// A box with two idle lines on which no recording starts.
test::ScriptedBox TwoIdleLines() {
    test::ScriptedBox box;
    box.SetLineCount(2);
    box.Set(test::Op::StartRecord, 0, -1);
    box.Set(test::Op::StartRecord, 1, -1);
    return box;
}

// Builds one complete program on disk and in memory: a program folder (with or without its
// database), four skin folders, then AppCore, the single-instance lock and the main window, in
// that order because each is built from the ones before. Destruction runs in reverse of the member
// order, so the window goes before the lock and the core it refers to.
struct Rig : test::DesktopFakes {
    // With `realDialogs` the running system shows real Qt boxes instead of the scripted ones.
    explicit Rig(bool withDatabase = true, bool trayAvailable = true,
                 Dialogs* realDialogs = nullptr)
        : DesktopFakes(trayAvailable) {
        // The box is replaced before AppCore is made, because AppPlatform is handed the box
        // itself.
        box = TwoIdleLines();
        MakeProgramFolder(withDatabase);
        // These folder names are the ones that the skin numbers 1 to 4 select in the skin tests.
        for (const char* skin : {"bluemorph", "exos", "lagoon", "circuit"}) {
            QVERIFY(QDir().mkpath(programDir + "/" + QString(skin)));
            QVERIFY(QFile::copy(kSkinsSource + "/" + skin + "/skin.ini",
                                programDir + "/" + skin + "/skin.ini"));
        }
        // Without `realDialogs` the core reports through the scripted dialogs, whose `shown` list
        // the tests read.
        core = std::make_unique<AppCore>(
            programDir,
            AppPlatform{local, process, pauser,
                        realDialogs ? *realDialogs : static_cast<Dialogs&>(dialogs), box});
        instance = std::make_unique<SingleInstance>(LockPath());
        form = std::make_unique<TForm1>(*core, *instance, ShellPlatform{tray, urls, disk, copier});
    }
    // Writes a key into the [basicsave] section of vodrel.ini; FormCreate reads that file, so this
    // has to come before FormCreate to have any effect.
    void Set(const QString& key, const QString& value) {
        IniFile(programDir + "/vodrel.ini").WriteString("basicsave", key, value);
    }
    // qFatal stops the whole test run when a name is missing, so a renamed component fails loudly
    // instead of giving a null pointer.
    template <typename T>
    T* Find(const char* name) {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no component %s", name);
        return w;
    }
    // The style sheet a skin folder should produce, worked out from its skin.ini in the same way.
    // When the file cannot be read, the text "<no skin>" is returned.
    QString SheetOf(const QString& folder) {
        const std::optional<Skin> skin = ReadSkinFile(programDir + "/" + folder + "/skin.ini");
        return skin ? StyleSheetOf(*skin) : QStringLiteral("<no skin>");
    }

    std::unique_ptr<AppCore> core;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TForm1> form;
};

// A marker look that a start-up must leave alone when it loads nothing.
const QString kMarkerSheet = QStringLiteral("QToolTip { border: 1px solid black; }");

// Runs one statement on the database of a program folder through a connection of its own.
bool ExecOn(const QString& programDir, const QString& sql) {
    // Stays false when the database fails to open, so callers can QVERIFY the result.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(programDir + "/vodrel.mdb");
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                qWarning() << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    return ok;
}

// Drops the phone book from a program folder's database, so that every caller lookup fails.
void DropGuest(const QString& programDir) {
    // Used to make every caller lookup throw a database error on the next poll.
    QVERIFY(ExecOn(programDir, "DROP TABLE guest"));
}

}  // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: the style sheet and default locale are application-wide, and tests
    // change both.
    void init() {
        qApp->setStyleSheet(QString());
        QLocale::setDefault(QLocale(QLocale::C));
    }

    // --- start-up ---------------------------------------------------------------------------

    void aGoodStartBringsEverythingUp() {
        Rig rig;
        rig.Set("prgtitle", "宏达贸易公司");
        rig.Set("website", "www.example.com");
        auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
        // The last page is selected first, so the check below shows that start-up switches back to
        // the first page.
        pages->setCurrentIndex(4);
        rig.form->FormCreate();

        // On failure the message lists the texts of any exception boxes.
        QVERIFY2(rig.dialogs.shown.empty(),
                 qPrintable(rig.dialogs.Texts(ShownDialog::Exception).join('|')));
        QVERIFY(!rig.form->EndedAtSingleInstance());
        QCOMPARE(rig.form->windowTitle(), QString("宏达贸易公司"));
        QCOMPARE(rig.Find<QLabel>("bsSkinButtonLabel33")->text(), QString("宏达贸易公司"));
        QCOMPARE(rig.Find<LinkLabel>("bsSkinLinkLabel1")->text(), QString("www.example.com"));
        QCOMPARE(pages->currentWidget(), rig.Find<QWidget>("bsSkinTabSheet1"));
        QVERIFY(rig.form->Timer1->isActive());
        // A successful start runs line polling every 600 ms and starts the clock and day timers.
        QCOMPARE(rig.form->Timer1->interval(), 600);
        QVERIFY(rig.form->Timer3->isActive());
        QVERIFY(rig.form->Timer5->isActive());
        QCOMPARE(rig.Find<QLabel>("bsSkinStatusPanel1")->text(), QString("当前用户："));
        // Nobody is logged in after start-up, so the right is "0".
        QCOMPARE(rig.core->UserRight, QString("0"));
        QVERIFY(rig.core->db.AC1.Connected());
        QCOMPARE(rig.box.Count("Open"), 1);

        // Today's counter row was added and the today box shows it.
        QCOMPARE(rig.Find<DBEdit>("bsSkinDBEdit7")->text(), DayTextOf(QDate(2026, 12, 14)));
        QCOMPARE(rig.Find<DBEdit>("bsSkinDBEdit8")->text(), QString("0"));
        QCOMPARE(rig.Find<DBEdit>("bsSkinDBEdit11")->text(), QString("0"));

        // Without runmin the window shows normally, and the notification icon stays hidden until
        // the window is minimised.
        rig.form->ShowAtStart();
        QVERIFY(rig.form->isVisible());
        QVERIFY(!rig.form->isMinimized());
        QVERIFY(!rig.tray.Visible());
    }

    // Checks how the event page is wired after start-up: the list shows the core's event model and
    // is read-only, the six caller edits read DataSource9, and the five day edits read
    // DataSource10.
    void theEventPageShowsTheEventListAndTheTwoBoxes() {
        Rig rig;
        rig.form->FormCreate();
        auto* list = rig.Find<QListView>("LBMsg");
        QCOMPARE(list->model(), rig.core->events.Model());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        rig.core->events.AddEventLine("第1线路 来电");
        QCOMPARE(list->model()->rowCount(), 1);

        const char* callerEdits[] = {"bsSkinDBEdit1", "bsSkinDBEdit2", "bsSkinDBEdit3",
                                     "bsSkinDBEdit4", "bsSkinDBEdit5", "bsSkinDBEdit6"};
        const char* callerFields[] = {"最新来电", "姓名", "单位", "备注", "线路", "时间"};
        for (int i = 0; i < 6; ++i) {
            auto* edit = rig.Find<DBEdit>(callerEdits[i]);
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->DataSource(), &rig.core->db.DataSource9);
            QCOMPARE(edit->DataField(), QString::fromUtf8(callerFields[i]));
        }
        const char* todayEdits[] = {"bsSkinDBEdit7", "bsSkinDBEdit8", "bsSkinDBEdit9",
                                    "bsSkinDBEdit10", "bsSkinDBEdit11"};
        const char* todayFields[] = {"日期", "本日共来电", "来电未接", "共拨打电话", "本日录音"};
        for (int i = 0; i < 5; ++i) {
            auto* edit = rig.Find<DBEdit>(todayEdits[i]);
            QVERIFY(edit->isReadOnly());
            QCOMPARE(edit->DataSource(), &rig.core->db.DataSource10);
            QCOMPARE(edit->DataField(), QString::fromUtf8(todayFields[i]));
        }
        // The bits of the four navigation buttons, OR-ed together, are compared with what each
        // navigator shows.
        const int fourButtons = nbFirst | nbPrior | nbNext | nbLast;
        QCOMPARE(rig.Find<DBNavigator>("bsSkinDBNavigator2")->VisibleButtons(), fourButtons);
        QCOMPARE(rig.Find<DBNavigator>("bsSkinDBNavigator2")->DataSource(),
                 &rig.core->db.DataSource9);
        QCOMPARE(rig.Find<DBNavigator>("bsSkinDBNavigator3")->VisibleButtons(), fourButtons);
        QCOMPARE(rig.Find<DBNavigator>("bsSkinDBNavigator3")->DataSource(),
                 &rig.core->db.DataSource10);
    }

    // Each row breaks start-up at a different step; the message column is a piece of the one error
    // box expected, or empty when no box should appear at all.
    void aFailedStartShowsTheErrorAndSkipsTheRest_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");  // a part of the error box's text; empty: none
        QTest::newRow("missing database") << "missing"
                                          << "vodrel.mdb";
        QTest::newRow("not an SQLite file") << "access"
                                            << "vodrel.mdb";
        QTest::newRow("caller-event table missing") << "no todaycid"
                                                    << "todaycid";
        // The day row's post error ends in the silent abort, which nobody catches there.
        QTest::newRow("day row refused") << "day row refused"
                                         << "";
    }
    void aFailedStartShowsTheErrorAndSkipsTheRest() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // The missing and non-SQLite rows start from a folder without a database; the others start
        // from a good database and break it afterwards.
        auto rig = std::make_unique<Rig>(fault != "missing" && fault != "access");
        if (fault == "access") {
            // Replaces the database with 2048 bytes (20 + 2028) that, per the row's name, are not
            // an SQLite file.
            QFile file(rig->programDir + "/vodrel.mdb");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) +
                       QByteArray(2028, '\0'));
        } else if (fault == "no todaycid") {
            QVERIFY(ExecOn(rig->programDir, "DROP TABLE todaycid"));
        } else if (fault == "day row refused") {
            // Adds the statement from RefuseTriggerSql for INSERT on todaycount, so adding today's
            // counter row fails.
            QVERIFY(ExecOn(rig->programDir, test::RefuseTriggerSql("todaycount", "INSERT")));
        }
        // Settings a full start would act on (title, skin 2, start minimised), so the checks below
        // can show that none of them was applied.
        rig->Set("prgtitle", "宏达贸易公司");
        rig->Set("interface", "2");
        rig->Set("runmin", "1");
        auto* pages = rig->Find<QTabWidget>("bsSkinPageControl1");
        pages->setCurrentIndex(4);
        rig->form->FormCreate();

        // One error box with the expected text, except for the refused day row, which shows
        // nothing at all.
        const QStringList errors = rig->dialogs.Texts(ShownDialog::Exception);
        if (message.isEmpty()) {
            QVERIFY2(rig->dialogs.shown.empty(), qPrintable(errors.join('|')));
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(message), qPrintable(errors[0]));
            QCOMPARE(int(rig->dialogs.shown.size()), 1);
        }
        // Every later step was skipped.
        QCOMPARE(rig->box.Count("Open"), 0);
        QVERIFY(!rig->form->Timer1->isActive());
        QCOMPARE(rig->form->windowTitle(), kDesignCaption);
        QCOMPARE(rig->Find<QLabel>("bsSkinButtonLabel33")->text(), QString());
        QCOMPARE(pages->currentIndex(), 4);
        QCOMPARE(qApp->styleSheet(), QString());
        QVERIFY(!rig->form->isMinimized());

        // The window is still usable: it shows, pages switch, the clock runs, and the day
        // roll-over adds no box of its own for a fault the start-up showed already.
        const int shown = int(rig->dialogs.shown.size());
        rig->form->ShowAtStart();
        QVERIFY(rig->form->isVisible());
        pages->setCurrentIndex(0);
        QCOMPARE(pages->currentIndex(), 0);
        // The clock and day handlers are called directly rather than waited for.
        rig->form->Timer3Timer();
        QVERIFY(rig->Find<QLabel>("bsSkinStatusPanel3")->text().startsWith(" 时间："));
        rig->form->Timer5Timer();
        QCOMPARE(int(rig->dialogs.shown.size()), shown);

        // The destroy handler still closes the box.
        test::ScriptedBox* box = &rig->box;
        rig->form.reset();
        // Destroying the window closes the driver library exactly once, even though the start-up
        // failed.
        QCOMPARE(box->Count("Close"), 1);
    }

    // With no vodrel.ini, every key reads its default: empty title, empty About texts, skin left
    // unchanged, no start minimised, and data kept in the program folder.
    void withoutSettingsFileEveryKeyTakesItsDefault() {
        Rig rig;
        QVERIFY(!QFile::exists(rig.programDir + "/vodrel.ini"));
        // A marker sheet set before start-up shows whether any skin was loaded.
        qApp->setStyleSheet(kMarkerSheet);
        rig.form->FormCreate();
        QVERIFY(rig.dialogs.shown.empty());
        // An empty prgtitle replaces the design caption by an empty one. The window system
        // shows the application's name for an empty title, so the title handed to it is blank
        // but not empty.
        QCOMPARE(rig.form->windowTitle().trimmed(), QString());
        rig.form->ShowAtStart();
        QVERIFY(rig.form->windowHandle() != nullptr);
        const QString shown = rig.form->windowHandle()->title();
        QVERIFY2(!shown.isEmpty(), "an empty title shows the application's name");
        QCOMPARE(shown.trimmed(), QString());
        QCOMPARE(rig.Find<QLabel>("bsSkinButtonLabel33")->text(), QString());
        QCOMPARE(rig.Find<LinkLabel>("bsSkinLinkLabel1")->text(), QString());
        QCOMPARE(qApp->styleSheet(), kMarkerSheet);  // no skin loaded
        QVERIFY(!rig.form->isMinimized());
        // The data folder is the program folder with a trailing slash.
        QCOMPARE(rig.core->DataDir, rig.programDir + "/");
        // Canonical paths are compared because the two paths may be written differently for the
        // same file.
        QCOMPARE(QFileInfo(rig.core->db.AC1.FileName()).canonicalFilePath(),
                 QFileInfo(rig.programDir + "/vodrel.mdb").canonicalFilePath());
    }

    void aSecondCopyShowsTheMessageOnceAndTouchesNothing() {
        Rig rig;
        rig.Set("prgtitle", "宏达贸易公司");
        rig.Set("interface", "2");
        // Another holder takes the lock on the same path first, so the window's own lock cannot be
        // acquired.
        SingleInstance first(rig.LockPath());
        QVERIFY(first.TryAcquire());
        qApp->setStyleSheet(kMarkerSheet);

        rig.form->FormCreate();

        // Exactly one box, a plain message with kSecondCopy, and nothing else: no timers, no
        // database, no settings, no box opened, no look changed, window hidden.
        QCOMPARE(int(rig.dialogs.shown.size()), 1);
        QCOMPARE(rig.dialogs.shown[0].kind, ShownDialog::Message);
        QCOMPARE(rig.dialogs.shown[0].text, kSecondCopy);
        QVERIFY(rig.form->EndedAtSingleInstance());
        QVERIFY(!rig.form->Timer1->isActive());
        QVERIFY(!rig.form->Timer2->isActive());
        QVERIFY(!rig.form->Timer3->isActive());
        QVERIFY(!rig.form->Timer5->isActive());
        QVERIFY(!rig.core->db.AC1.Connected());
        // An empty IniFileName shows that the settings file was never read.
        QCOMPARE(rig.core->IniFileName, QString());  // settings never read
        QCOMPARE(rig.box.Count("Open"), 0);
        QCOMPARE(rig.form->windowTitle(), kDesignCaption);
        QCOMPARE(qApp->styleSheet(), kMarkerSheet);
        QVERIFY(!rig.form->isVisible());
        QVERIFY(!rig.tray.Visible());
        // The copy that stopped leaves the first holder's lock in place.
        QVERIFY(first.Held());  // the running copy keeps its lock
        // Its destroy handler still closes the driver library, which it never opened.
        rig.form.reset();
        QCOMPARE(rig.box.Count("Open"), 0);
        QCOMPARE(rig.box.Count("Close"), 1);
    }

    // --- skins ------------------------------------------------------------------------------

    void theStoredSkinIsLoadedAtStart_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("removeFolder");
        QTest::addColumn<QString>("expected");  // a folder, "plain", or "unchanged"
        QTest::newRow("0") << "0"
                           << ""
                           << "plain";
        QTest::newRow("1") << "1"
                           << ""
                           << "bluemorph";
        QTest::newRow("2") << "2"
                           << ""
                           << "exos";
        QTest::newRow("3") << "3"
                           << ""
                           << "lagoon";
        QTest::newRow("4") << "4"
                           << ""
                           << "circuit";
        QTest::newRow("5") << "5"
                           << ""
                           << "unchanged";
        QTest::newRow("empty") << ""
                               << ""
                               << "unchanged";
        QTest::newRow("missing folder") << "3"
                                        << "lagoon"
                                        << "plain";
    }
    void theStoredSkinIsLoadedAtStart() {
        QFETCH(QString, interface);
        QFETCH(QString, removeFolder);
        QFETCH(QString, expected);
        Rig rig;
        rig.Set("interface", interface);
        // The wanted sheet is worked out before any folder is removed, because SheetOf reads that
        // folder's skin.ini.
        const QString wanted = expected == "plain"       ? QString()
                               : expected == "unchanged" ? kMarkerSheet
                                                         : rig.SheetOf(expected);
        if (!removeFolder.isEmpty())
            QVERIFY(QDir(rig.programDir + "/" + removeFolder).removeRecursively());
        // The marker is set after the wanted sheet is known, so "unchanged" means start-up left it
        // in place.
        qApp->setStyleSheet(kMarkerSheet);
        rig.form->FormCreate();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(qApp->styleSheet(), wanted);
        // The stored number stays as read, even when it selects nothing, until the menu replaces
        // it.
        QCOMPARE(rig.core->settings.interface, interface);  // kept until the menu replaces it
    }

    // Each row names a menu action by its object name, the number that choosing it stores, and the
    // skin folder it loads.
    void theSkinMenuAppliesAndStoresTheChoice_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("folderMissing");
        QTest::newRow("传统") << "N1"
                              << "0"
                              << "" << false;
        QTest::newRow("蓝色") << "N2"
                              << "1"
                              << "bluemorph" << false;
        QTest::newRow("ExOS") << "ExOS1"
                              << "2"
                              << "exos" << false;
        QTest::newRow("Lagoon") << "Lagoon1"
                                << "3"
                                << "lagoon" << false;
        QTest::newRow("Circuit") << "Circuit1"
                                 << "4"
                                 << "circuit" << false;
        QTest::newRow("Circuit without its folder") << "Circuit1"
                                                    << "4"
                                                    << "circuit" << true;
    }
    // Starts with skin 2 loaded, then triggers one menu item and checks the look, the number in
    // memory and the number written to vodrel.ini.
    void theSkinMenuAppliesAndStoresTheChoice() {
        QFETCH(QString, item);
        QFETCH(QString, number);
        QFETCH(QString, folder);
        QFETCH(bool, folderMissing);
        Rig rig;
        rig.Set("interface", "2");
        rig.form->FormCreate();
        QCOMPARE(qApp->styleSheet(), rig.SheetOf("exos"));
        // A missing folder gives the plain look, but the item's number is still stored.
        const QString wanted = folder.isEmpty() || folderMissing ? QString() : rig.SheetOf(folder);
        if (folderMissing)
            QVERIFY(QDir(rig.programDir + "/" + folder).removeRecursively());

        // qPrintable turns the object name into the const char* that Find takes.
        QAction* action = rig.Find<QAction>(qPrintable(item));
        // The action has to belong to the skin menu itself, not just exist somewhere in the
        // window.
        QVERIFY(rig.form->bsSkinPopupMenu1->actions().contains(action));
        action->trigger();

        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(qApp->styleSheet(), wanted);
        QCOMPARE(rig.core->settings.interface, number);
        QCOMPARE(IniFile(rig.programDir + "/vodrel.ini").ReadString("basicsave", "interface", "?"),
                 number);
    }

    // The skin menu lists its five looks in number order, and the toolbar button opens it on a
    // plain click.
    void theSkinMenuItemsAreInOrder() {
        Rig rig;
        QStringList captions;
        for (QAction* a : rig.form->bsSkinPopupMenu1->actions())
            captions << a->text();
        QCOMPARE(captions, QStringList({"传统", "蓝色", "ExOS", "Lagoon", "Circuit"}));
        QCOMPARE(rig.Find<QToolButton>("bsSkinMenuSpeedButton2")->menu(),
                 rig.form->bsSkinPopupMenu1);
        // A plain click opens the menu.
        QCOMPARE(rig.Find<QToolButton>("bsSkinMenuSpeedButton2")->popupMode(),
                 QToolButton::InstantPopup);
    }

    void aRefusedWriteShowsTheErrorAndKeepsTheNewLook() {
        Rig rig;
        rig.Set("interface", "1");
        rig.form->FormCreate();
        QCOMPARE(qApp->styleSheet(), rig.SheetOf("bluemorph"));
        // A folder in place of the settings file: no write can replace it.
        const QString ini = rig.programDir + "/vodrel.ini";
        QVERIFY(QFile::remove(ini));
        QVERIFY(QDir().mkdir(ini));

        // Choosing ExOS while the write fails: one error box naming the file, yet the new look and
        // the number "2" in memory stay.
        rig.form->ExOS1Click();

        const QStringList errors = rig.dialogs.Texts(ShownDialog::Exception);
        // The writers name the file as the program folder followed by "vodrel.ini".
        QCOMPARE(errors, QStringList({"Unable to write to " + rig.programDir + "/vodrel.ini"}));
        QCOMPARE(qApp->styleSheet(), rig.SheetOf("exos"));
        QCOMPARE(rig.core->settings.interface, QString("2"));
    }

    // --- help page --------------------------------------------------------------------------

    void theHelpMemoHoldsTheInstructions() {
        // Each pair is a count of leading blanks and the text after them; together they give the
        // memo's lines in order.
        const QList<QPair<int, QString>> expected{
            {0, "电话录音软件使用说明"},
            {0, "---------------------------------------"},
            {0, "1。登录"},
            {5, "默认用户chief,无密码"},
            {0, "2。各功能选项"},
            {3, "系统事件：显示电话信息、来电数据、本日电话统计"},
            {3, "录音查询：查询选定日期内的电话录音，通过声卡播放"},
            {13, "可设定不同的查询条件，对查询的记录可做保护标记，以防止被"},
            {13, "自动删除，也可对语音做备注或使用鼠标右键，弹出菜单，将电"},
            {13, "话加入号码表中"},
            {0, ""},
            {3, "电话资料：可建立用户的电话薄信息，在来电时自动弹出来电信息"},
            {13, "使用鼠标右键可查询该电话的通信日志"},
            {13, "双击记录将弹出电话信息编辑窗口，可使用上下左右按钮"},
            {13, "来移动记录，使用+、-按钮来增加、删除记录"},
            {0, ""},
            {3, "参数设置：分配用户及权限，另外可对来电弹屏、电话断线检测、线路录音"},
            {13, "允许、程序信息等参数进行修改，保存，重新启动后生效"},
            {3, "其他功能：注销系统  - 防止它人未授权使用"},
            {13, "界面效果  - 变换程序皮肤"},
            {13, "计算器    - 实用小工具"},
            {0, "3。技巧"},
            {3, "导航条：    实现数据的查找、修改、保存"},
            {3, "程序最小化：缩小为一个托盘程序在屏幕右下角，单击电话图标可恢复"},
            {0, ""},
            {1, ""},
            {0, ""},
            {0, ""},
            {1, ""},
        };
        QStringList wanted;
        for (const auto& [blanks, text] : expected)
            wanted << QString(blanks, ' ') + text;
        // No database and no FormCreate: the help memo is filled when the window is built.
        Rig rig(false);
        auto* memo = rig.Find<QPlainTextEdit>("bsSkinMemo22");
        const QStringList shown = memo->toPlainText().split('\n');
        // The line count is checked first, then each line on its own, so a mismatch names the
        // first differing line.
        QCOMPARE(shown.size(), wanted.size());
        for (int i = 0; i < wanted.size(); ++i)
            QCOMPARE(shown[i], wanted[i]);
        // The rule under the title is 39 hyphens and nothing else.
        QCOMPARE(shown[1], QString(39, '-'));
        // The memo is left editable, with both scroll bars always shown.
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The About panel's fixed caption and picture are present as soon as the window is built.
    void theAboutPanel() {
        Rig rig(false);

        QCOMPARE(rig.Find<QLabel>("bsSkinButtonLabel32")->text(), QString("电话录音盒"));
        QVERIFY(!rig.Find<QLabel>("Image2")->pixmap().isNull());
    }

    // --- clock ------------------------------------------------------------------------------

    void theClockFollowsTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_US morning") << "en_US" << QTime(9, 5, 3) << " 时间：9:05:03 AM";
        QTest::newRow("en_US evening") << "en_US" << QTime(21, 5, 3) << " 时间：9:05:03 PM";
        QTest::newRow("de_DE") << "de_DE" << QTime(9, 5, 3) << " 时间：09:05:03";
        QTest::newRow("zh_CN") << "zh_CN" << QTime(21, 5, 3) << " 时间：21:05:03";
        QTest::newRow("ja_JP") << "ja_JP" << QTime(9, 5, 3) << " 时间：9時05分03秒";
        QTest::newRow("fa_IR digits") << "fa_IR" << QTime(9, 5, 3) << " 时间：۹:۰۵:۰۳";
        QTest::newRow("midnight") << "de_DE" << QTime(0, 0, 0) << " 时间：00:00:00";
    }
    void theClockFollowsTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        Rig rig(false);
        rig.local.Set(QDateTime(QDate(2026, 12, 14), time));
        // The locale is changed after the window is built; each tick reads the default locale
        // again.
        QLocale::setDefault(QLocale(locale));
        rig.form->Timer3Timer();
        QCOMPARE(rig.Find<QLabel>("bsSkinStatusPanel3")->text(), expected);
        // Changing the locale shows at the next tick.
        QLocale::setDefault(QLocale(QLocale::C));
        rig.form->Timer3Timer();
        QCOMPARE(rig.Find<QLabel>("bsSkinStatusPanel3")->text(),
                 QString(" 时间：") + QLocale::c().toString(time, "HH:mm:ss"));
    }

    // The zone letter t is removed together with the separator or brackets around it; a quoted 't'
    // is literal text and stays. For example "H:mm:ss (t)" gives "H:mm:ss".
    void theZoneIsDroppedFromTheTimeFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zone last") << "h:mm:ss AP t"
                                   << "h:mm:ss AP";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        QTest::newRow("zone in brackets") << "H:mm:ss (t)"
                                          << "H:mm:ss";
        QTest::newRow("zone in square brackets") << "Bh:mm:ss [t]"
                                                 << "Bh:mm:ss";
        QTest::newRow("quoted t kept") << "HH'h'mm't'"
                                       << "HH'h'mm't'";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
    }
    void theZoneIsDroppedFromTheTimeFormat() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(TimeFormatWithoutZone(format), expected);
    }

    // The storage timer runs from the window's creation every 600000 ms, ten minutes. FormCreate
    // also runs one check at once, asking about the data folder only, and 1234 MB free raises no
    // event line.
    void theStorageMaintenanceRunsAtStartAndOnItsTimer() {
        Rig rig;
        QVERIFY(rig.form->Timer2->isActive());  // from the window's creation
        QCOMPARE(rig.form->Timer2->interval(), 600000);
        auto* panel = rig.Find<QLabel>("bsSkinStatusPanel2");
        rig.disk.SetFreeMegabytes(1234);
        rig.form->FormCreate();
        QCOMPARE(panel->text(), QString("录音空间：1234兆"));
        QCOMPARE(rig.disk.asked, QStringList{rig.core->DataDir});
        QVERIFY(rig.core->events.Lines().isEmpty());

        // The timer's own run: at 0 MB free with the default thresholds the user is told.
        rig.disk.SetFreeMegabytes(0);
        // A 10 ms interval makes the timer's own run happen within the QTRY wait.
        rig.form->Timer2->setInterval(10);
        QTRY_COMPARE(panel->text(), QString("录音空间：0兆"));
        // Stopped so that later runs do not keep adding event lines while the lines are checked.
        rig.form->Timer2->stop();
        QVERIFY(!rig.core->events.Lines().isEmpty());
        QCOMPARE(rig.core->events.Lines().first(), QString("磁盘空间底于设定值，请删除旧文件！"));
    }

    void theClockTicksFromTheWindowsCreation() {
        Rig rig(false);
        auto* clock = rig.Find<QLabel>("bsSkinStatusPanel3");
        // The clock panel stays empty until the first tick, which comes 1000 ms after the window
        // is built.
        QCOMPARE(clock->text(), QString());  // first written by the first tick
        QCOMPARE(rig.form->Timer3->interval(), 1000);
        // Expects the rig clock's time, 09:05:03, within three one-second ticks.
        QTRY_COMPARE_WITH_TIMEOUT(clock->text(), QString(" 时间：09:05:03"), 3000);
    }

    // --- notification-area icon -------------------------------------------------------------

    void minimisingGoesToTheNotificationArea_data() {
        QTest::addColumn<bool>("available");
        QTest::newRow("with a notification area") << true;
        QTest::newRow("without one") << false;
    }
    // Minimising with a notification area hides the window and shows the icon, and a click on the
    // icon restores the window. Without one, the window stays minimised in the task bar and the
    // icon is never shown.
    void minimisingGoesToTheNotificationArea() {
        QFETCH(bool, available);
        Rig rig(true, available);
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        QVERIFY(rig.form->isVisible());
        QCOMPARE(rig.tray.hint, QString("电话录音盒"));
        QVERIFY(!rig.tray.Visible());

        rig.form->setWindowState(rig.form->windowState() | Qt::WindowMinimized);
        if (available) {
            QTRY_VERIFY(!rig.form->isVisible());
            QVERIFY(rig.tray.Visible());
            rig.tray.Click();
            QVERIFY(rig.form->isVisible());
            QVERIFY(!rig.form->isMinimized());
        } else {
            QTest::qWait(50);
            QVERIFY(rig.form->isVisible());  // stays minimised in the task bar
            QVERIFY(rig.form->isMinimized());
            QCOMPARE(rig.tray.shows, 0);
        }
        // A click while the window is shown leaves it shown.
        rig.form->showNormal();
        rig.tray.Click();
        QTest::qWait(20);
        QVERIFY(rig.form->isVisible());
        QVERIFY(!rig.form->isMinimized());
    }

    // A window that was maximised before minimising comes back from the icon in the normal state,
    // not maximised.
    void theIconBringsAMaximisedWindowBackNormal() {
        Rig rig;
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        rig.form->setWindowState(Qt::WindowMaximized);
        rig.form->setWindowState(rig.form->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(rig.tray.Visible());
        QVERIFY(!rig.form->isVisible());
        rig.tray.Click();
        QVERIFY(rig.form->isVisible());
        QCOMPARE(rig.form->windowState(), Qt::WindowNoState);
    }

    // Only the exact text "1" starts minimised; "0", empty and "true" do not. FormCreate sets the
    // minimised state, and ShowAtStart then goes to the icon when a notification area is
    // available.
    void runminStartsMinimised_data() {
        QTest::addColumn<QString>("runmin");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("1, notification area") << "1" << true << true;
        QTest::newRow("1, none") << "1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("true") << "true" << true << false;
    }
    void runminStartsMinimised() {
        QFETCH(QString, runmin);
        QFETCH(bool, available);
        QFETCH(bool, minimised);
        Rig rig(true, available);
        rig.Set("runmin", runmin);
        rig.form->FormCreate();
        QCOMPARE(rig.form->isMinimized(), minimised);
        rig.form->ShowAtStart();
        if (!minimised) {
            QVERIFY(rig.form->isVisible());
            QVERIFY(!rig.tray.Visible());
        } else if (available) {
            QVERIFY(!rig.form->isVisible());
            QVERIFY(rig.tray.Visible());
            rig.tray.Click();
            QVERIFY(rig.form->isVisible());
            QVERIFY(!rig.form->isMinimized());
        } else {
            QVERIFY(rig.form->isVisible());
            QVERIFY(rig.form->isMinimized());
            QVERIFY(!rig.tray.Visible());
        }
    }

    // --- About link -------------------------------------------------------------------------

    void theLinkOpensWebAddressesOnly_data() {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("opened");  // empty: shown, not opened
        QTest::newRow("http") << "http://www.example.com"
                              << "http://www.example.com";
        QTest::newRow("https with query") << "https://example.com/a?b=1"
                                          << "https://example.com/a?b=1";
        // The scheme and host come out in lower case while the path keeps its case.
        QTest::newRow("upper-case scheme") << "HTTP://Example.com/"
                                           << "http://example.com/";
        QTest::newRow("bare host") << "www.example.com"
                                   << "http://www.example.com";
        QTest::newRow("bare host with port") << "example.com:8080/x"
                                             << "http://example.com:8080/x";
        QTest::newRow("IPv6 host") << "http://[::1]:8080/"
                                   << "http://[::1]:8080/";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("mailto") << "mailto:sales@example.com"
                                << "";
        QTest::newRow("ftp") << "ftp://example.com"
                             << "";
        QTest::newRow("smb") << "smb://server/share"
                             << "";
        QTest::newRow("local path") << "/usr/bin/xterm"
                                    << "";
        QTest::newRow("relative path") << "../bin/tool"
                                       << "";
        QTest::newRow("home path") << "~/tool"
                                   << "";
        QTest::newRow("drive path") << "C:\\Windows\\system32\\cmd.exe"
                                    << "";
        QTest::newRow("drive path, slashes") << "c:/windows/cmd.exe"
                                             << "";
        QTest::newRow("command") << "rm -rf /"
                                 << "";
        // A scheme without a host opens nothing.
        QTest::newRow("no host") << "http:///etc/passwd"
                                 << "";
        QTest::newRow("scheme only") << "http://"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void theLinkOpensWebAddressesOnly() {
        QFETCH(QString, website);
        QFETCH(QString, opened);
        // The address rule is checked directly first, then through the link on a started window.
        const std::optional<QUrl> url = WebAddressOf(website);
        QCOMPARE(url.has_value(), !opened.isEmpty());
        if (url)
            QCOMPARE(url->toString(), opened);

        Rig rig;
        rig.Set("website", website);
        rig.form->FormCreate();
        auto* link = rig.Find<LinkLabel>("bsSkinLinkLabel1");
        // The link shows the setting as written, even when clicking it opens nothing.
        QCOMPARE(link->text(), website);  // shown as written, whatever it is
        QCOMPARE(link->Click(), !opened.isEmpty());
        QCOMPARE(rig.urls.opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(rig.urls.opened[0].toString(), opened);
    }

    // A real mouse click on the About page, where the link is visible, goes through normal event
    // delivery and opens the address.
    void aMouseClickOnTheLinkOpensIt() {
        Rig rig;
        rig.Set("website", "www.example.com");
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        rig.Find<QTabWidget>("bsSkinPageControl1")->setCurrentIndex(4);
        auto* link = rig.Find<LinkLabel>("bsSkinLinkLabel1");
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(rig.urls.opened, QList<QUrl>({QUrl("http://www.example.com")}));
    }

    // --- timers -----------------------------------------------------------------------------

    void theErrorGateOpensOneBoxAtATimeWithoutWaiting() {
        ScriptedDialogs dialogs;
        TimerErrorGate gate;
        int runs = 0;
        // Returns work that counts its runs and then throws a database error with the given text.
        auto failing = [&runs](const char* message) {
            return [&runs, message] {
                ++runs;
                throw EDatabaseError(message);
            };
        };
        gate.Run(dialogs, failing("first"));
        QVERIFY(gate.Open());  // Run returned while its box is still open
        QCOMPARE(int(dialogs.openBoxes.size()), 1);
        gate.Run(dialogs, failing("again"));  // a run while the box is open does its work
        QCOMPARE(runs, 2);
        QCOMPARE(dialogs.Texts(ShownDialog::Exception), QStringList{"first"});
        QCOMPARE(int(dialogs.openBoxes.size()), 1);

        dialogs.CloseOpenBoxes();
        QVERIFY(!gate.Open());
        gate.Run(dialogs, [] { Abort(); });  // the silent abort opens nothing
        QVERIFY(!gate.Open());
        gate.Run(dialogs, failing("later"));  // the box closed: shown
        QCOMPARE(dialogs.Texts(ShownDialog::Exception), QStringList({"first", "later"}));
        dialogs.CloseOpenBoxes();

        // A box that outlives its gate closes without harm.
        {
            // The gate is destroyed while its box is still open; closing the box afterwards must
            // not touch it.
            TimerErrorGate gone;
            gone.Run(dialogs, failing("gone"));
        }
        dialogs.CloseOpenBoxes();
        QVERIFY(dialogs.openBoxes.empty());
    }

    void aLastingDatabaseErrorShowsOneBoxAtATime() {
        Rig rig;
        rig.form->FormCreate();
        QVERIFY(rig.dialogs.shown.empty());
        // The timer is stopped so each tick happens exactly when the test calls it.
        rig.form->Timer1->stop();  // the test ticks by hand
        DropGuest(rig.programDir);
        rig.box.SetCallerId(0, "13800138000");

        const int polls = rig.box.Count("GetLineCount");
        rig.form->Timer1Timer();
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
        rig.form->Timer1Timer();  // ticks while the box is open poll and show nothing more
        rig.form->Timer1Timer();
        // The test expects exactly one line-count poll per tick, three in all, including the ticks
        // made while the box was open.
        QCOMPARE(rig.box.Count("GetLineCount"), polls + 3);
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
        rig.dialogs.CloseOpenBoxes();
        rig.form->Timer1Timer();  // the next tick after the box closed shows the error again
        // After the box closes, the lasting fault opens a new box on the next tick.
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 2);
    }

    // The real line-polling timer and a real modal error box: polling goes on while the box
    // is open, because the box does not hold the tick that opened it.
    void pollingGoesOnWhileTheErrorBoxIsOpen() {
        // Real modal Qt boxes replace the scripted ones here.
        QtDialogs real;
        Rig rig(true, true, &real);
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        QVERIFY(rig.form->Timer1->isActive());
        DropGuest(rig.programDir);

        // A box that held its tick would hang the test: any modal box still open after 5 s is
        // closed and polling stops, and the test fails.
        bool closedByNet = false;
        QTimer net;
        net.setInterval(5000);
        // Only closes a modal widget that is still open when the 5 s timer fires, and records that
        // it had to.
        connect(&net, &QTimer::timeout, [&closedByNet, &rig] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                closedByNet = true;
                rig.form->Timer1->stop();
                modal->close();
            }
        });
        net.start();

        rig.box.SetCallerId(0, "13800138000");  // every lookup of the caller now fails
        auto openBox = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
        // The first failing poll opens a critical box that names the guest table.
        QTRY_VERIFY_WITH_TIMEOUT(openBox() != nullptr, 4000);
        QPointer<QMessageBox> box = openBox();
        QVERIFY2(box->text().contains("guest"), qPrintable(box->text()));
        QCOMPARE(box->icon(), QMessageBox::Critical);

        const int polls = rig.box.Count("GetLineCount");
        // Three more polls while the box is open show that polling did not stop.
        QTRY_VERIFY_WITH_TIMEOUT(rig.box.Count("GetLineCount") >= polls + 3, 4000);
        QVERIFY(!closedByNet);
        QCOMPARE(openBox(), box.data());  // one box at a time
        int boxes = 0;
        // Counts the visible message boxes among the top-level windows, so a second box would show
        // up here.
        for (QWidget* w : QApplication::topLevelWidgets())
            boxes += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
        QCOMPARE(boxes, 1);

        box->button(QMessageBox::Ok)->click();
        // The QPointer turns null once the closed box is deleted.
        QTRY_VERIFY(box.isNull());  // the closed box is gone
        // The fault lasts: a later tick opens a new box.
        QTRY_VERIFY_WITH_TIMEOUT(openBox() != nullptr, 4000);
        QVERIFY(!closedByNet);
        // Polling is stopped before the last box is closed, so no new box opens after the test
        // ends.
        rig.form->Timer1->stop();
        openBox()->button(QMessageBox::Ok)->click();
    }

    // --- toolbar, pages and closing ---------------------------------------------------------

    void theToolbarAndPagesInOrder() {
        Rig rig(false);
        QStringList buttons;
        for (const char* name :
             {"bsSkinSpeedButton2", "bsSkinSpeedButton4", "bsSkinMenuSpeedButton2",
              "bsSkinSpeedButton13", "bsSkinSpeedButton17"}) {
            auto* b = rig.Find<QToolButton>(name);
            buttons << b->text();
        }
        QCOMPARE(buttons, QStringList({"登录", "注销", "界面效果", "计算器", "退出"}));
        auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i) {
            titles << pages->tabText(i);
            QCOMPARE(pages->widget(i)->objectName(), QString("bsSkinTabSheet%1").arg(i + 1));
        }
        QCOMPARE(titles, QStringList({"系统事件", "录音查询", "电话资料", "参数设置", "帮助"}));
    }

    void theLoginAndCalculatorButtonsOpenTheirDialogsModally() {
        Rig rig;
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        QDialog login;
        // The window's login button then opens this dialog instead of its own.
        rig.form->SetLoginDialog(&login);

        QWidget* modal = nullptr;
        auto closeModal = [&modal] {
            modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        };
        // Fires inside the modal loop that the click starts: it records the modal widget and
        // rejects it, so the click returns.
        QTimer::singleShot(50, closeModal);
        rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
        QCOMPARE(modal, &login);

        modal = nullptr;
        QTimer::singleShot(50, closeModal);
        rig.Find<QToolButton>("bsSkinSpeedButton13")->click();
        // The calculator button opens the window's own calculator modally and shows no box.
        QCOMPARE(modal, static_cast<QWidget*>(rig.form->bsSkinCalculator1));
        QVERIFY(rig.dialogs.shown.empty());
    }

    void callerPopupStaysUsableWhileAModalWindowIsOpen_data() {
        QTest::addColumn<QString>("modal");
        QTest::newRow("record window") << "record";
        QTest::newRow("login dialog") << "login";
        QTest::newRow("calculator") << "calculator";
        QTest::newRow("message box") << "box";
        QTest::newRow("timer's error box") << "timer";
    }

    // A call rings while a modal window is open over the main window: the pop-up that comes
    // up takes a name, saves the new contact and closes, all by real input events, while the
    // main window stays blocked.
    void callerPopupStaysUsableWhileAModalWindowIsOpen() {
        // For each kind of modal window, a call rings while it is open; the pop-up must take typed
        // input, post a new contact and close, while the main window stays blocked.
        QFETCH(QString, modal);
        QtDialogs real;
        Rig rig(true, true, &real);
        // Real boxes get the main window as their owner, so they block it like the other modal
        // windows.
        real.SetOwner(rig.form.get());
        rig.Set("cidalarm", "1");
        rig.form->FormCreate();
        // The windows as the program's entry makes them.
        TFormSetup login(rig.form.get());
        TForm2 popup;
        TForm7 record(rig.form.get());
        popup.Bind(rig.core->db, real);
        record.Bind(rig.core->db, real);
        rig.form->phoneBookPage->SetRecordWindow(&record);
        rig.core->SetCallerPopup(&popup);
        rig.form->SetLoginDialog(&login);
        rig.form->ShowAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);

        // Clicks and keys as the window system delivers them, so a blocked window drops them.
        const auto click = [](QWidget* target) {
            QWidget* window = target->window();
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              target->mapTo(window, target->rect().center()));
        };
        QWidget* opened = nullptr;
        bool openedBox = false;  // the message box is gone when its loop returns
        QString boxText;
        QString typed;
        int saved = -1;
        bool popupClosed = false;
        QTimer poll;
        poll.setInterval(20);
        // Checks every 20 ms for a modal window; the first one found stops this timer and runs the
        // call scenario inside that window's own event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* open = QApplication::activeModalWidget();
            if (open == nullptr)
                return;
            poll.stop();
            opened = open;
            openedBox = qobject_cast<QMessageBox*>(open) != nullptr;
            if (openedBox)
                boxText = static_cast<QMessageBox*>(open)->text();
            // What fails inside ends this part only: the modal window is closed below.
            [&] {
                rig.box.PendCallerId(0, "13800001111");
                rig.box.Set(test::Op::IsRinging, 0, 1);
                QTRY_VERIFY_WITH_TIMEOUT(popup.isVisible(), 5000);
                QVERIFY(QTest::qWaitForWindowExposed(&popup));
                // The main window is still blocked: its "退出" does nothing.
                click(rig.Find<QToolButton>("bsSkinSpeedButton17"));
                // The pop-up is not.
                auto* name = popup.findChild<DBEdit*>("bsSkinDBEdit2");
                click(name);
                for (char c : {'L', 'i'})
                    QTest::keyClick(popup.windowHandle(), c);
                // The typed name is read from the pop-up's dataset before posting.
                typed = rig.core->db.ADODataSet3.AsString(QStringLiteral("姓名"));
                click(popup.findChild<DBNavigator*>("bsSkinDBNavigator2")->Button(nbPost));
                // A separate dataset counts the saved rows named Li, so the post is confirmed in
                // the table itself.
                db::DataSet check(QStringLiteral("check"), &rig.core->db.AC1);
                check.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 姓名 = ?"),
                                     {QStringLiteral("Li")});
                check.Open();
                saved = check.RecordCount();
                click(popup.findChild<QPushButton*>("bsSkinSpeedButton17"));
                popupClosed = !popup.isVisible();
            }();
            if (auto* dialog = qobject_cast<QDialog*>(open))
                dialog->reject();
        });
        poll.start();
        if (modal == "record")
            rig.form->phoneBookPage->bsSkinDBGrid2DblClick();
        else if (modal == "login")
            rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
        else if (modal == "calculator")
            rig.Find<QToolButton>("bsSkinSpeedButton13")->click();
        else if (modal == "box")
            rig.form->phoneBookPage->bsSkinPopupMenu3->actions().first()->trigger();
        else {
            // The day counters' table is gone and its dataset closed (a refused post of the
            // day row would end silently): the day roll-over's next tick fails to open it and
            // opens its error box without waiting; the test waits for the box here.
            rig.core->db.ADOTable7.Close();
            QVERIFY(ExecOn(rig.programDir, "DROP TABLE todaycount"));
            QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 3 * rig.form->Timer5->interval());
        }
        // Timers are stopped and the pop-up unset once the modal window has returned, so nothing
        // later rings into the destroyed pop-up.
        rig.form->Timer1->stop();
        rig.form->Timer5->stop();
        rig.core->SetCallerPopup(nullptr);

        // The two box cases have no window to compare with, so `opened` stands for itself and
        // `openedBox` tells whether a box was the modal one.
        QWidget* expected = modal == "record"       ? static_cast<QWidget*>(&record)
                            : modal == "login"      ? static_cast<QWidget*>(&login)
                            : modal == "calculator" ? rig.form->bsSkinCalculator1
                                                    : opened;
        QVERIFY(opened != nullptr);
        QCOMPARE(opened, expected);
        QCOMPARE(openedBox, modal == "box" || modal == "timer");
        if (modal == "timer")
            QVERIFY2(boxText.contains("todaycount"), qPrintable(boxText));
        QCOMPARE(typed, QStringLiteral("Li"));
        QCOMPARE(saved, 1);
        QVERIFY(popupClosed);
        // No Closed signal: the exit click on the blocked main window was dropped.
        QCOMPARE(closed.count(), 0);
        QVERIFY(rig.form->isVisible());
    }

    // Exit, after coming back from the icon, emits Closed once, hides both the window and the
    // icon, and shows no box.
    void exitClosesTheWindow() {
        Rig rig;
        rig.form->FormCreate();
        rig.form->ShowAtStart();
        rig.form->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(rig.tray.Visible());
        rig.tray.Click();
        QSignalSpy closed(rig.form.get(), &TForm1::Closed);
        rig.Find<QToolButton>("bsSkinSpeedButton17")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!rig.form->isVisible());
        QVERIFY(!rig.tray.Visible());
        QVERIFY(rig.dialogs.shown.empty());
    }

    // --- look -------------------------------------------------------------------------------

    void everyLookFitsItsTextsAndLooksDifferent() {
        // With VODREL_SCREENSHOT_DIR set, the pictures are saved there for a person to look at.
        const QString shots = qEnvironmentVariable("VODREL_SCREENSHOT_DIR");
        Rig rig;
        rig.Set("prgtitle", "宏达贸易有限公司");
        rig.Set("website", "www.example.com");
        rig.form->FormCreate();
        for (int i = 1; i <= 12; ++i)
            rig.core->events.AddEventLine(
                QString("第%1线路 来电号码：0755-8321%2 时间：26-12-14 09:%3:00")
                    .arg(i % 4 + 1)
                    .arg(1000 + i)
                    .arg(10 + i));
        // A fixed size keeps the pictures of the five looks the same size, so they can be
        // compared.
        rig.form->resize(960, 640);
        rig.form->ShowAtStart();
        rig.form->Timer3Timer();
        auto* pages = rig.Find<QTabWidget>("bsSkinPageControl1");

        QList<QImage> looks;
        const QStringList names{"plain", "bluemorph", "exos", "lagoon", "circuit"};
        for (int n = 0; n <= 4; ++n) {
            // Applies looks 0 to 4 in turn; only the first-page picture of each is kept for
            // comparison, while the help page is only saved.
            ApplySkin(rig.form->bsSkinData1, rig.programDir, QString::number(n));
            for (int page : {0, 4}) {
                pages->setCurrentIndex(page);
                QApplication::processEvents();
                const QImage image = rig.form->grab().toImage();
                if (page == 0)
                    looks << image;
                if (!shots.isEmpty())
                    image.save(QString("%1/%2-page%3.png").arg(shots, names[n]).arg(page + 1));
            }
            if (!shots.isEmpty()) {
                rig.form->bsSkinCalculator1->adjustSize();
                rig.form->bsSkinCalculator1->grab().save(
                    QString("%1/%2-calculator.png").arg(shots, names[n]));
                rig.form->bsSkinPopupMenu1->adjustSize();
                rig.form->bsSkinPopupMenu1->grab().save(
                    QString("%1/%2-menu.png").arg(shots, names[n]));
            }
            // No caption is cut: tabs, toolbar buttons and the labels of both boxes get the
            // room their text needs.
            QTabBar* bar = pages->tabBar();
            // Each tab is at least as wide as its caption's text.
            for (int t = 0; t < bar->count(); ++t)
                QVERIFY2(bar->tabRect(t).width() >=
                             bar->fontMetrics().horizontalAdvance(bar->tabText(t)),
                         qPrintable(names[n] + ": tab " + bar->tabText(t)));
            pages->setCurrentIndex(0);
            QApplication::processEvents();
            // Each toolbar button, day-box label and status panel is at least its size hint, so no
            // text is cut.
            for (QToolButton* b : rig.Find<QWidget>("bsSkinPanel1")->findChildren<QToolButton*>())
                QVERIFY2(b->width() >= b->sizeHint().width(),
                         qPrintable(names[n] + ": " + b->text()));
            for (QLabel* l : rig.Find<QWidget>("bsSkinPanel14")->findChildren<QLabel*>())
                QVERIFY2(
                    l->width() >= l->sizeHint().width() && l->height() >= l->sizeHint().height(),
                    qPrintable(names[n] + ": " + l->text()));
            for (const char* name : {"bsSkinStatusPanel1", "bsSkinStatusPanel3"}) {
                auto* l = rig.Find<QLabel>(name);
                QVERIFY2(l->width() >= l->sizeHint().width(),
                         qPrintable(names[n] + ": " + l->text()));
            }
        }
        // The five first-page pictures are compared pairwise, ten pairs, and no two may be equal.
        for (int a = 0; a < looks.size(); ++a)
            for (int b = a + 1; b < looks.size(); ++b)
                QVERIFY2(looks[a] != looks[b], qPrintable(names[a] + " looks like " + names[b]));
    }
};

// QTEST_MAIN creates a QApplication, which the widgets here need.
QTEST_MAIN(TestShell)
#include "tst_mainform.moc"
