// Page "参数设置" in the running program: the settings keys and the users grid.

#include <QToolTip>
#include <QtTest>

#include "app/programrig.h"

// Each test builds its own local Rig and drives the page through it. Controls are looked up by
// their object names, so renaming a control breaks these lookups.
class TestSettingsPage : public QObject {
    Q_OBJECT
private slots:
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
    void passwordCellsAreMaskedAlikeUnderTheGridsHint_data();
    void passwordCellsAreMaskedAlikeUnderTheGridsHint();
    void usersLeaveThePageWithTheManageRight_data();
    void usersLeaveThePageWithTheManageRight();
    void newUserWithQueryRightLogsIn();
    void navigatorDeleteAsksFirst();
    void navigatorDeleteLeavesTheFollowingUserCurrent();
    void folderPicker();
    void saveWithNoUserRowPostsAnEmptyRow();
    void usersTableMissing();
    void everyInputHasAnAccessibleName();
};

void TestSettingsPage::pageShownFromNoFile() {
    Rig rig;
    // Either removes the settings file or confirms there was none, so the page opens with no file
    // at all.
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
    // These are the fields tied to the deletion and backup boxes. They are disabled because both
    // boxes are off, while minvoc has no box and stays enabled.
    for (const char* field :
         {"bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11", "bsSkinEdit10", "bsSkinDirectoryEdit1"})
        QVERIFY2(!rig.Find<QLineEdit>(field)->isEnabled(), field);
    QVERIFY(rig.Find<QLineEdit>("bsSkinEdit13")->isEnabled());
    // The users grid shows the table afresh.
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 1);
    // With every numeric field empty, Save asks first and then refuses with the wrong-input box.
    // No file is created, so the check comes before any key is written.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion, kWrongInput}));
    QVERIFY(!QFile::exists(rig.IniPath()));
}

void TestSettingsPage::pageShownFromAFile() {
    Rig rig;
    QFile file(rig.IniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is GBK encoded with CRLF line ends. Only runmin=1 and autosave=1 are exactly "1".
    // An empty cidalarm, a quoted "1 " for autodel and "true" for quitpass all read as off, so
    // only the fourth and sixth boxes are expected on.
    file.write(
        ToGbk("[basicsave]\r\ndisconnect=0\r\ncidalarm=\r\nautodel=\"1 \"\r\nrunmin=1\r\n"
              "quitpass=true\r\nautosave=1\r\ndelstart=100\r\nsavestart=0050\r\n"
              "savedisk=E:\\backup\r\nminvoc=3\r\nprgtitle=某某公司\r\n"));
    file.close();
    rig.OpenSettingsAsManager();
    QCOMPARE((QList<bool>{rig.Find<QCheckBox>("bsSkinCheckRadioBox18")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox19")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox8")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox24")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->isChecked(),
                          rig.Find<QCheckBox>("bsSkinCheckRadioBox10")->isChecked()}),
             QList<bool>({false, false, false, true, false, true}));
    // delstart shows "100" but stays disabled because autodel is off. savestart keeps its leading
    // zeros in "0050" and is enabled because autosave is on.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit9")->text(), QStringLiteral("100"));
    QVERIFY(!rig.Find<QLineEdit>("bsSkinEdit9")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit11")->text(), QStringLiteral("0050"));
    QVERIFY(rig.Find<QLineEdit>("bsSkinEdit11")->isEnabled());
    // The backup folder shows as stored and is enabled, since autosave is on.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->text(), QStringLiteral("E:\\backup"));
    QVERIFY(rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("3"));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit12")->text(), QString());  // not "2400"
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit14")->text(), QStringLiteral("某某公司"));
    // The mirror keeps what the start-up read.
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("2400"));
}

// Each numeric field is enabled and cleared first, since some start disabled. The input is "1a
// -+.x", a full-width "２", "3" and a Ctrl+V paste of "99"; only "1" and "3" get through, giving
// "13". Backspace then drops the "3", Left puts the cursor before the "1" and Delete removes it.
// The field ends empty, and Return adds nothing.
void TestSettingsPage::keyFilterOnRealKeys() {
    Rig rig;
    rig.OpenSettingsAsManager();
    for (QLineEdit* field : rig.NumericFields()) {
        field->setEnabled(true);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("1a -+.x"));
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("２"),
                            Qt::NoModifier);
        QTest::keyClicks(field, QStringLiteral("3"));
        QApplication::clipboard()->setText("99");
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("13"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
    }
    // The free texts take anything.
    auto* title = rig.Find<QLineEdit>("bsSkinEdit14");
    // The company name takes blanks, a minus and digits as typed.
    title->clear();
    QTest::keyClicks(title, QStringLiteral("a b-1"));
    QCOMPARE(title->text(), QStringLiteral("a b-1"));
}

void TestSettingsPage::boxesEnableTheirFields() {
    Rig rig;
    rig.OpenSettingsAsManager();
    auto* deletion = rig.Find<QCheckBox>("bsSkinCheckRadioBox8");
    auto* backup = rig.Find<QCheckBox>("bsSkinCheckRadioBox10");
    auto* start = rig.Find<QLineEdit>("bsSkinEdit9");
    auto* folder = rig.Find<QLineEdit>("bsSkinDirectoryEdit1");
    // delstart is given "77" before any box changes, so the last step can show that unchecking
    // keeps the text.
    start->setText("77");
    // Checking the deletion box enables both deletion fields but not the backup folder. Checking
    // the four other boxes changes neither.
    QTest::mouseClick(deletion, Qt::LeftButton, {}, QPoint(5, deletion->height() / 2));
    QVERIFY(start->isEnabled() && rig.Find<QLineEdit>("bsSkinEdit7")->isEnabled());
    QVERIFY(!folder->isEnabled());
    for (const char* other : {"bsSkinCheckRadioBox18", "bsSkinCheckRadioBox19",
                              "bsSkinCheckRadioBox24", "bsSkinCheckRadioBox25"}) {
        auto* box = rig.Find<QCheckBox>(other);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(start->isEnabled() && !folder->isEnabled());
    }
    // Checking the backup box enables the folder and both backup fields together.
    QTest::mouseClick(backup, Qt::LeftButton, {}, QPoint(5, backup->height() / 2));
    QVERIFY(folder->isEnabled() && rig.Find<QLineEdit>("bsSkinEdit11")->isEnabled() &&
            rig.Find<QLineEdit>("bsSkinEdit10")->isEnabled());
    // Unchecking the deletion box disables its field again but does not clear it.
    QTest::mouseClick(deletion, Qt::LeftButton, {}, QPoint(5, deletion->height() / 2));
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("77"));
}

// Two fields and the users grid are edited while no file exists. A cancelled save must leave no
// file, the mirror's minvoc at "1", the user still "chief" and the typed field text in place. The
// question is an Information box with OK and Cancel.
void TestSettingsPage::saveCancelledChangesNothing() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("5");
    rig.Find<QLineEdit>("bsSkinEdit12")->setText("60");
    rig.TypeIntoUsersGrid(0, 0, "boss");
    QVERIFY(!QFile::exists(rig.IniPath()));
    rig.Save({mrCancel});
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.dialogs.shown[0].buttons, int(mbOK | mbCancel));
    QCOMPARE(rig.dialogs.shown[0].type, MsgType::Information);
    QVERIFY(!QFile::exists(rig.IniPath()));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("1"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("5"));
}

// The check covers disabled fields too. Here delstart and savestop are disabled with their boxes
// off, yet an empty delstart or an "abc" savestop still refuses the save. A maxvoc one past
// 2147483647 is refused as well.
void TestSettingsPage::saveRefusesANonInteger_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("minvoc empty") << "bsSkinEdit13"
                                  << "";
    QTest::newRow("maxvoc above the range") << "bsSkinEdit12"
                                            << "2147483648";
    QTest::newRow("delstart empty and disabled") << "bsSkinEdit9"
                                                 << "";
    QTest::newRow("savestop a word, disabled") << "bsSkinEdit10"
                                               << "abc";
}

void TestSettingsPage::saveRefusesANonInteger() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    Rig rig;
    rig.OpenSettingsAsManager();
    // All six fields start valid and quitpass is checked, so the row's field is the only fault.
    // The mirror's quitpass must therefore stay "0", showing nothing was stored.
    rig.FillNumericFields("1");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->setChecked(true);
    rig.Find<QLineEdit>(qPrintable(field))->setText(text);
    rig.TypeIntoUsersGrid(0, 0, "boss");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion, kWrongInput}));
    // The wrong-input box offers OK only.
    QCOMPARE(rig.dialogs.shown[1].buttons, int(mbOK));
    QVERIFY(!QFile::exists(rig.IniPath()));
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("0"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    QCOMPARE(rig.Find<QLineEdit>(qPrintable(field))->text(), text);
}

// Leading zeros are stored as typed: "007" reaches the file and the mirror unchanged. Disabled
// fields holding "0" are still saved, and autodel is saved as "0" while its box is off. The empty
// backup folder is stored empty, and the interface key, which the page does not write, stays
// absent.
void TestSettingsPage::saveWritesFileAndMirrorWithLeadingZeros() {
    Rig rig;
    rig.OpenSettingsAsManager();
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

// Rows with a label hold text the settings file cannot store, or a line break. The refusal's box
// must name that label. The row with no label expects its text to be stored as typed.
void TestSettingsPage::saveRefusesTextTheFileCannotHold_data() {
    // The field, its label, the text typed; an empty label: the text is stored as it is.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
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
void TestSettingsPage::saveRefusesTextTheFileCannotHold() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("5");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox10")->setChecked(true);
    // A first save, with valid numbers and the backup folder set, creates the file. Its bytes and
    // the mirror become the baseline for the refused save.
    rig.Find<QLineEdit>("bsSkinDirectoryEdit1")->setText("/backup");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
    QFile file(rig.IniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const SettingsMirror mirrorBefore = rig.core->settings;

    // minvoc changes along with the bad text. An unchanged minvoc in the mirror then shows the
    // whole save was refused, not just the bad key.
    rig.Find<QLineEdit>(qPrintable(field))->setText(text);
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("7");
    rig.Save();
    if (label.isEmpty()) {
        QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
        QCOMPARE(rig.Ini("prgtitle"), text);
        QCOMPARE(rig.core->settings.prgtitle, text);
        QCOMPARE(rig.core->settings.minvoc, QStringLiteral("7"));
        return;
    }
    const QStringList boxes = rig.Boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), kSaveQuestion);
    // Only the label is required to appear in the second box's text.
    QVERIFY2(boxes.last().contains(label), qPrintable(boxes.last()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(rig.core->settings.minvoc, mirrorBefore.minvoc);
    QCOMPARE(rig.core->settings.prgtitle, mirrorBefore.prgtitle);
    QCOMPARE(rig.core->settings.savedisk, mirrorBefore.savedisk);
    QCOMPARE(rig.core->settings.website, mirrorBefore.website);
    QCOMPARE(rig.Find<QLineEdit>(qPrintable(field))->text(), text);  // kept for correcting
}

// A program folder whose settings file the maker wrote: the page shows the lengths the program
// uses, and filling nothing but those saves without an error.
void TestSettingsPage::settingsFileOfTheMakerCanBeSaved() {
    Rig rig;
    // The settings file is removed. Then vodrel-mkdb, from the folder named by
    // PHBOX_TEST_PROGRAM_DIR, writes a new one into the program folder with --settings-only. The
    // run gets 60 s, and a nonzero exit fails with its standard error as the message.
    QVERIFY(QFile::remove(rig.IniPath()) || !QFile::exists(rig.IniPath()));
    QProcess maker;
    maker.start(
        QProcessEnvironment::systemEnvironment().value("PHBOX_TEST_PROGRAM_DIR") + "/vodrel-mkdb",
        {"--settings-only", rig.programDir});
    QVERIFY(maker.waitForFinished(60000));
    QVERIFY2(maker.exitCode() == 0, maker.readAllStandardError().constData());
    rig.OpenSettingsAsManager();
    // The page shows the lengths the maker wrote, 1 and 2400. New values then save with nothing
    // but the question box.
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("1"));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit12")->text(), QStringLiteral("2400"));
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("3");
    rig.Find<QLineEdit>("bsSkinEdit12")->setText("600");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList{kSaveQuestion});
    QCOMPARE(rig.Ini("minvoc"), QStringLiteral("3"));
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("600"));
}

void TestSettingsPage::refusedWriteShowsTheErrorAndPostsNoUser() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("9");
    rig.TypeIntoUsersGrid(0, 0, "boss");
    // A folder under the settings file's name makes the write fail, and the error box must carry
    // that exact path.
    QVERIFY(QDir().mkdir(rig.IniPath()));  // the file's name is taken by a folder
    rig.Save();
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception),
             QStringList({"Unable to write to " + rig.programDir + "/vodrel.ini"}));
    // The mirror keeps its start-up runmin "0" and minvoc "1". The typed user is not posted, and
    // the users dataset is left in Edit.
    QCOMPARE(rig.core->settings.runmin, QStringLiteral("0"));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("1"));
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    QCOMPARE(rig.core->db.ADOTable4.State(), db::DataSetState::Edit);
}

void TestSettingsPage::usersGridChangeKeptBySaveLostByPageSwitch() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    // After this save, a change to the query right that is not saved is lost once the page is
    // shown again, in both the table and the grid. Only a save after retyping stores "0".
    rig.Save();  // stores the page, file and all
    rig.TypeIntoUsersGrid(0, 3, "0");
    rig.ShowEventPage();
    rig.ShowSettingsPage();
    QCOMPARE(rig.Column("查询权"), QStringList({"1"}));
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->index(0, 3).data().toString(),
             QStringLiteral("1"));
    rig.TypeIntoUsersGrid(0, 3, "0");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Column("查询权"), QStringList({"0"}));
}

void TestSettingsPage::saveStoresACellStillBeingTyped() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.FillNumericFields("1");
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    const QModelIndex name = grid->model()->index(0, 0);
    grid->setCurrentIndex(name);
    grid->setFocus();
    // Typing into a grid cell opens its editor. "oss" goes into the editor with no Enter, so the
    // cell is still being edited when Save runs.
    QTest::keyClicks(grid, "b");  // typing opens the cell's editor
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(name));
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, "oss");  // no Enter
    QCOMPARE(editor->text(), QStringLiteral("boss"));
    // Cancel keeps the cell as it is being typed.
    rig.Save({mrCancel});
    // After Cancel the same editor is still open and the table still holds "chief".
    QCOMPARE(grid->indexWidget(name), editor);
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
    // An accepted save commits the editor's "boss" and leaves the users dataset in Browse.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Column("用户"), QStringList({"boss"}));
    QCOMPARE(rig.core->db.ADOTable4.State(), db::DataSetState::Browse);
}

void TestSettingsPage::passwordColumnIsMaskedAndHashed() {
    Rig rig;
    // The stored password is the hash of "old", so logging in with "old" works.
    rig.Exec("UPDATE username SET 密码 = ? WHERE 用户 = 'chief'", {HashPassword("old")});
    rig.LogIn("chief", "old");
    rig.ShowSettingsPage();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    const QModelIndex cell = grid->model()->index(0, 1);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("密码"));
    QCOMPARE(grid->columnWidth(0), 58);
    // MaskOf must give six asterisks for the password cell, however long the stored hash is.
    const QString shown = MaskOf(grid, cell, cell.data(), QLocale());
    QCOMPARE(shown, QStringLiteral("******"));
    // Opening the editor shows neither hash nor password; closing it untouched keeps the hash.
    const QString hashBefore = rig.Column("密码").value(0);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    QVERIFY(editor != nullptr);
    // The editor opens empty in password echo mode, so neither the hash nor the password appears.
    // Enter without typing closes it.
    QCOMPARE(editor->text(), QString());
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(grid->indexWidget(cell) == nullptr);
    // Edit then Post with nothing typed must keep the stored hash exactly as it was.
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbEdit), Qt::LeftButton);
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbPost), Qt::LeftButton);
    QCOMPARE(rig.Column("密码"), QStringList({hashBefore}));

    // A new password typed and posted with the navigator is stored as its hash.
    rig.TypeIntoUsersGrid(0, 1, "new pw");
    // While "new pw" is typed but not yet posted, the dataset field does not hold the plain text.
    QVERIFY(!rig.core->db.ADOTable4.AsString("密码").contains("new pw"));
    QTest::mouseClick(rig.Find<DBNavigator>("bsSkinDBNavigator5")->Button(nbPost), Qt::LeftButton);
    const QString stored = rig.Column("密码").value(0);
    // The posted value is an argon2 hash that verifies against "new pw", and the cell still shows
    // the mask.
    QVERIFY(stored.startsWith("$argon2"));
    QVERIFY(VerifyPassword(stored, "new pw"));
    QCOMPARE(MaskOf(grid, cell, cell.data(), QLocale()), QStringLiteral("******"));

    // Logs out, then tries to log in again with the old password.
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.AnswerLogin("chief", "old");
    // Queued with zero delay, so it runs only when an event loop next turns after the login click
    // below, inside whatever window that click opens. The shown boxes are cleared first, so the
    // wait sees only the login's own box.
    QTimer::singleShot(0, [&] {
        rig.WhenModal([&](QWidget*) {
            QTRY_VERIFY(!rig.dialogs.shown.empty());
            QTest::mouseClick(rig.InDialog<QPushButton>("bsSkinSpeedButton1"), Qt::LeftButton);
        });
    });
    rig.dialogs.shown.clear();
    rig.Find<QToolButton>("bsSkinSpeedButton2")->click();
    // The old password now fails with "密码错误" and leaves the right at "0"; the new one gives "1".
    QCOMPARE(rig.Boxes(), QStringList({"密码错误"}));
    QCOMPARE(rig.core->UserRight, QStringLiteral("0"));
    rig.LogIn("chief", "new pw");
    QCOMPARE(rig.core->UserRight, QStringLiteral("1"));
}

// The users grid gives screen readers, tool tips and every other reader of its cells the
// mask, never the stored hash; the name beside it reads as it is.
void TestSettingsPage::passwordHashNeverReachesAccessibility() {
    Rig rig;
    rig.Exec("UPDATE username SET 密码 = ? WHERE 用户 = 'chief'", {HashPassword("old")});
    rig.LogIn("chief", "old");
    rig.ShowSettingsPage();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    QVERIFY(rig.Column("密码").value(0).startsWith("$argon2"));
    const QModelIndex cell = grid->model()->index(0, 1);
    // Every role up to Qt::UserRole + 1 is read as text, and none may contain "argon", the start
    // of the stored hash. The display and edit roles both give the mask.
    for (int role = 0; role <= Qt::UserRole + 1; ++role) {
        const QString value = cell.data(role).toString();
        QVERIFY2(!value.contains("argon"), qPrintable(QString::number(role)));
    }
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("******"));
    QCOMPARE(cell.data(Qt::EditRole).toString(), QStringLiteral("******"));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table != nullptr && table->tableInterface() != nullptr);
    // Through the accessible table, the name cell reads "chief" and the password cell reads the
    // mask.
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
        // Value and text interfaces are checked as well, where a cell offers them.
        if (QAccessibleValueInterface* value = child->valueInterface())
            QVERIFY(!value->currentValue().toString().contains("argon"));
        if (QAccessibleTextInterface* text = child->textInterface())
            QVERIFY(!text->text(0, text->characterCount()).contains("argon"));
    }
}

void TestSettingsPage::passwordCellsAreMaskedAlikeUnderTheGridsHint_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("no password") << "zhao";
    QTest::newRow("a password") << "li";
}

// An empty password and a set one read the same in every text of the cell; the pointer
// resting on any cell of the users grid, the password column's included, shows the grid's
// hint.
void TestSettingsPage::passwordCellsAreMaskedAlikeUnderTheGridsHint() {
    QFETCH(QString, user);
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    // "zhao" is inserted with an empty password, and "li" through AddUser with one. Both must read
    // as the mask in every text, so an empty password cannot be told apart from a set one.
    rig.Exec("INSERT INTO username (用户, 密码, 管理权, 查询权) VALUES ('zhao', '', '0', '1')");
    rig.OpenSettingsAsManager();
    // Once the window is exposed, visualRect and tool tips work on real on-screen geometry.
    QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    const int row = int(rig.Column("用户").indexOf(user));
    QVERIFY(row >= 0);
    QCOMPARE(grid->model()->index(row, 0).data().toString(), user);
    QCOMPARE(rig.Column("密码").value(row).isEmpty(), user == "zhao");

    const QModelIndex password = grid->model()->index(row, 1);
    QCOMPARE(password.data(Qt::DisplayRole).toString(), QStringLiteral("******"));
    QCOMPARE(password.data(Qt::EditRole).toString(), QStringLiteral("******"));
    QCOMPARE(MaskOf(grid, password, password.data(), QLocale()), QStringLiteral("******"));
    QAccessibleInterface* table = FreshAccessibleTable(grid);
    QVERIFY(table != nullptr && table->tableInterface() != nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 1);
    QVERIFY(cell != nullptr);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("******"));

    // For each column the previous tip is hidden and its disappearance awaited, so the check sees
    // the tip this event raises. A tool-tip help event at the cell's centre must show the grid's
    // hint, the password column included.
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        QVERIFY2(QToolTip::isVisible(), qPrintable(QString::number(column)));
        QCOMPARE(QToolTip::text(), QStringLiteral("权限输入1或0"));
    }
    QToolTip::hideText();
}

void TestSettingsPage::usersLeaveThePageWithTheManageRight_data() {
    // Who is logged in after the manager logged out: nobody, a user with the query right
    // only, a user with neither right (who ends logged out at once).
    QTest::addColumn<QString>("next");
    QTest::newRow("nobody") << "";
    QTest::newRow("query right") << "li";
    QTest::newRow("no right") << "wu";
}

// Once the manager has shown the page and logged out, a screen reader finds no user in the
// hidden users grid and no setting on the page, until a manager opens it again.
void TestSettingsPage::usersLeaveThePageWithTheManageRight() {
    QFETCH(QString, next);
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    rig.AddUser("wu", "pw", "0", "0");
    IniFile(rig.IniPath()).WriteString("basicsave", "prgtitle", "宏达贸易公司");
    rig.OpenSettingsAsManager();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    auto* company = rig.Find<QLineEdit>("bsSkinEdit14");
    const QStringList users = AccessibleCells(grid);
    // Twelve cells: three users times four columns, with each password shown as the mask.
    QCOMPARE(users.size(), 12);
    QCOMPARE(users.mid(0, 2), QStringList({"chief", "******"}));
    QCOMPARE(users.mid(4, 4), QStringList({"li", "******", "0", "1"}));
    QCOMPARE(users.mid(8, 4), QStringList({"wu", "******", "0", "0"}));
    QCOMPARE(company->text(), QStringLiteral("宏达贸易公司"));

    // Logs the manager out. "li" then logs in with the query right only and gets "2", while "wu"
    // or nobody leaves the right at "0".
    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    if (!next.isEmpty())
        rig.LogIn(next, "pw");
    QCOMPARE(rig.core->UserRight, next == "li" ? QStringLiteral("2") : QStringLiteral("0"));
    // The grid is hidden and emptied, so no user name or mask is left in any accessible text. The
    // company field is cleared in both its text and its accessible value.
    QVERIFY(grid->isHidden());
    QCOMPARE(AccessibleCells(grid), QStringList());
    QCOMPARE(grid->model()->rowCount(), 0);
    for (const QString& text : AccessibleChildTexts(grid)) {
        for (const char* name : {"chief", "li", "wu", "******"})
            QVERIFY2(!text.contains(QLatin1String(name)), qPrintable(text));
    }
    QCOMPARE(company->text(), QString());
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(company);
    QVERIFY(field != nullptr);
    QCOMPARE(field->text(QAccessible::Value), QString());

    // A manager opens the page again: the users and the settings are back.
    if (rig.core->UserRight != "0")
        rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    // Before this, a user still logged in is logged out so the manager can log in. The accessible
    // cells come back exactly as before, and the navigator's insert button is enabled.
    rig.OpenSettingsAsManager();
    QCOMPARE(AccessibleCells(grid), users);
    QCOMPARE(company->text(), QStringLiteral("宏达贸易公司"));
    QVERIFY(navigator->Button(nbInsert)->isEnabled());
}

void TestSettingsPage::newUserWithQueryRightLogsIn() {
    Rig rig;
    rig.OpenSettingsAsManager();
    rig.Find<QLineEdit>("bsSkinEdit13")->setText("3");
    for (const char* name :
         {"bsSkinEdit12", "bsSkinEdit9", "bsSkinEdit7", "bsSkinEdit11", "bsSkinEdit10"})
        rig.Find<QLineEdit>(name)->setText("100");
    rig.Find<QCheckBox>("bsSkinCheckRadioBox25")->setChecked(true);
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    // A second row is added with the navigator's insert and filled for "li": password "pw", manage
    // right "0", query right "1". One save then stores both the settings and the new row.
    QTest::mouseClick(navigator->Button(nbInsert), Qt::LeftButton);
    rig.TypeIntoUsersGrid(1, 0, "li");
    rig.TypeIntoUsersGrid(1, 1, "pw");
    rig.TypeIntoUsersGrid(1, 2, "0");
    rig.TypeIntoUsersGrid(1, 3, "1");
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "li"}));
    QCOMPARE(rig.core->settings.minvoc, QStringLiteral("3"));
    QCOMPARE(rig.core->settings.quitpass, QStringLiteral("1"));

    rig.Find<QToolButton>("bsSkinSpeedButton4")->click();
    rig.LogIn("li", "pw");
    // After the manager logs out and "li" logs in, LoginView's values are compared as a whole,
    // ending with the status text that names the user.
    QCOMPARE(rig.LoginView(), (QVariantList{true, true, false, false, false, false, true,
                                            QStringLiteral("用户：li")}));
}

void TestSettingsPage::navigatorDeleteAsksFirst() {
    Rig rig;
    rig.AddUser("li", "pw", "0", "1");
    rig.OpenSettingsAsManager();
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    const int visible = navigator->VisibleButtons();
    // The navigator shows exactly these eight buttons.
    QCOMPARE(visible, nbFirst | nbPrior | nbNext | nbLast | nbInsert | nbDelete | nbEdit | nbPost);
    // The last row, "li", is made current. Delete asks first with OK and Cancel; Cancel keeps both
    // users and OK removes "li".
    QTest::mouseClick(navigator->Button(nbLast), Qt::LeftButton);
    rig.dialogs.answers = {mrCancel};
    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(rig.Boxes(), QStringList({"删除此记录吗?"}));
    QCOMPARE(rig.dialogs.shown.back().buttons, int(mbOK | mbCancel));
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "li"}));
    rig.dialogs.answers = {mrOk};
    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(rig.Column("用户"), QStringList({"chief"}));
}

// After "−" the user that followed the deleted one is current in the users grid and in its
// dataset, and the next "−" deletes that user.
void TestSettingsPage::navigatorDeleteLeavesTheFollowingUserCurrent() {
    Rig rig;
    for (const char* name : {"a", "b", "c"})
        rig.AddUser(name, "pw", "0", "1");
    rig.OpenSettingsAsManager();
    auto* grid = rig.Find<DBGrid>("bsSkinDBGrid3");
    auto* navigator = rig.Find<DBNavigator>("bsSkinDBNavigator5");
    // The rows list as chief, a, b, c, so clicking row 1 makes "a" current in the dataset too.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(rig.core->db.ADOTable4.AsString("用户"), QString("a"));

    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    // After the delete, "b" has moved up to row 1 and is current in both the grid and the dataset.
    // The next delete removes "b" and leaves "c" current at the same row.
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "b", "c"}));
    QCOMPARE(rig.core->db.ADOTable4.AsString("用户"), QString("b"));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().siblingAtColumn(0).data().toString(), QString("b"));

    QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
    QCOMPARE(rig.Column("用户"), QStringList({"chief", "c"}));
    QCOMPARE(rig.core->db.ADOTable4.AsString("用户"), QString("c"));
    QCOMPARE(grid->currentIndex().row(), 1);
}

void TestSettingsPage::folderPicker() {
    Rig rig;
    rig.OpenSettingsAsManager();
    auto* folder = rig.Find<QLineEdit>("bsSkinDirectoryEdit1");
    folder->setText("D:\\old");
    // The browse action is found as a child of the folder field by its object name.
    auto* browse = folder->findChild<QAction*>("bsSkinDirectoryEdit1Button");
    QVERIFY(browse != nullptr);
    // An empty answer leaves the field's text as it was, and a folder answer replaces it. Both
    // openings start at "D:\old", since the first one changed nothing.
    rig.folders.answer = QString();  // cancelled
    browse->trigger();
    QCOMPARE(folder->text(), QStringLiteral("D:\\old"));
    rig.folders.answer = "/srv/backup";
    browse->trigger();
    QCOMPARE(folder->text(), QStringLiteral("/srv/backup"));
    QCOMPARE(rig.folders.openedAt, QStringList({"D:\\old", "D:\\old"}));
}

void TestSettingsPage::saveWithNoUserRowPostsAnEmptyRow() {
    Rig rig;
    rig.OpenSettingsAsManager();
    // Every user row is deleted. Showing another page and then this one again leaves the grid with
    // no rows.
    rig.Exec("DELETE FROM username");
    rig.ShowEventPage();
    rig.ShowSettingsPage();
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    rig.FillNumericFields("1");
    // The save raises no error and leaves exactly one row in username, with every column null or
    // empty, while minvoc reaches the file.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception), QStringList());
    QCOMPARE(testing::Scalar(rig.core->db.AC1, "SELECT COUNT(*) FROM username").toInt(), 1);
    QCOMPARE(testing::Scalar(rig.core->db.AC1,
                             "SELECT COUNT(*) FROM username WHERE COALESCE(\"用户\", '') = '' AND "
                             "COALESCE(\"密码\", '') = '' AND COALESCE(\"管理权\", '') = '' AND "
                             "COALESCE(\"查询权\", '') = ''")
                 .toInt(),
             1);
    QCOMPARE(rig.Ini("minvoc"), QStringLiteral("1"));
}

void TestSettingsPage::usersTableMissing() {
    Rig rig;
    // The users table is dropped after login, and minvoc is set to "4" in the file before the page
    // is shown.
    rig.LogIn("chief", "");
    rig.Exec("DROP TABLE username");
    IniFile(rig.IniPath()).WriteString("basicsave", "minvoc", "4");
    rig.ShowSettingsPage();
    // The error box, and the page with its controls filled and the grid empty.
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    // Despite the error, the settings page is current, its fields are filled from the file and the
    // grid is empty.
    QCOMPARE(rig.Find<QTabWidget>("bsSkinPageControl1")->currentWidget(),
             rig.Find<QWidget>("bsSkinTabSheet4"));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit13")->text(), QStringLiteral("4"));
    QCOMPARE(rig.Find<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    // A save stores the fifteen keys, then fails at the closed users table.
    rig.FillNumericFields("7");
    // The save still writes maxvoc "7" to both the file and the mirror.
    rig.Save();
    QCOMPARE(rig.Boxes(), QStringList({kSaveQuestion}));
    QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QCOMPARE(rig.Ini("maxvoc"), QStringLiteral("7"));
    QCOMPARE(rig.core->settings.maxvoc, QStringLiteral("7"));
}

void TestSettingsPage::everyInputHasAnAccessibleName() {
    Rig rig;
    rig.OpenSettingsAsManager();
    QList<QWidget*> inputs;
    // Widgets are collected from the settings page and from rig.setup. Children of an item view
    // are skipped; line edits, buttons and item views count as inputs.
    for (QWidget* window :
         {static_cast<QWidget*>(rig.form->settingsPage), static_cast<QWidget*>(&rig.setup)}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A grid's headers and corner button are parts of the grid, not inputs.
            if (qobject_cast<QAbstractItemView*>(w->parentWidget()))
                continue;
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QAbstractItemView*>(w))
                inputs << w;
        }
    }
    // Requiring more than 20 inputs fails the test if the search finds almost nothing.
    QVERIFY(inputs.size() > 20);
    for (QWidget* w : inputs) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a != nullptr);
        // Every input needs a non-blank accessible name. A failure names the widget, its class and
        // its parent.
        QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(w->objectName() + " " + w->metaObject()->className() + " in " +
                            w->parent()->objectName()));
    }
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
