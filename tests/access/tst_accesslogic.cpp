// Users, rights and the login, and the settings page's keys, without a window.

#include <QDir>
#include <QFile>
#include <QtTest>
#include <optional>

#include "app/login.h"
#include "app/settingsform.h"
#include "db/dbfixture.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/password.h"

using namespace vodrel;
using vodrel::testing::DbFixture;

namespace {

// The default for reads, so a missing key is told apart from one stored empty.
const QString kNoFile = QStringLiteral("<no file>");

// Writes raw bytes, so a test controls the exact file content, including CRLF line ends and
// quotes. It returns true only when every byte was written.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Login receives currentUser_, userRight_ and loginPassed_ by reference, so each test checks what
// a login did to them directly.
class TestAccessLogic : public QObject {
    Q_OBJECT
private slots:
    void init();

    void rightsTable_data();
    void rightsTable();
    void accessOfEachRight_data();
    void accessOfEachRight();

    void loginTakesTheFirstRowWhosePasswordVerifies();
    void loginMatchesTheNameIgnoringLatinCaseOnly_data();
    void loginMatchesTheNameIgnoringLatinCaseOnly();
    void wrongPasswordLeavesTheStateAlone();
    void passwordsAreComparedExactly();
    void theNameIsBoundNotPastedIntoTheStatement();
    void aDatabaseErrorLeavesLoginPassedZero();
    void cancelAndLogOutState();

    void formReadFromNoFile();
    void flagsAreOnOnlyForExactlyOne_data();
    void flagsAreOnOnlyForExactlyOne();
    void numericFields_data();
    void numericFields();
    void saveWritesFifteenKeysVerbatimIntoFileAndMirror();
    void refusedWriteKeepsTheKeysBeforeIt();
    void keyFilter_data();
    void keyFilter();

private:
    // Adds a user row with the hash of `password`.
    void AddUser(const QString& name, const QString& password, const QString& manage,
                 const QString& query);
    // Runs a new Login over the shared state. It returns the right given on success and nullopt on
    // failure.
    std::optional<QString> Confirm(const QString& name, const QString& password);

    DbFixture fixture_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::DataSet> query_;
    QString currentUser_;
    QString userRight_;
    int loginPassed_ = 0;
};

// Runs before every test with a fresh database. The values "before", "9" and 7 show whether a
// login touched the state.
void TestAccessLogic::init() {
    connection_ = std::make_unique<db::Connection>();
    QVERIFY(fixture_.Make(connection_.get()));
    // The made database holds "chief" with an empty password; these tests add their own users.
    QVERIFY(testing::Exec(*connection_, QStringLiteral("DELETE FROM username")));
    query_ = std::make_unique<db::DataSet>(QStringLiteral("ADODataSet1"), connection_.get());
    currentUser_ = QStringLiteral("before");
    userRight_ = QStringLiteral("9");
    loginPassed_ = 7;
}

void TestAccessLogic::AddUser(const QString& name, const QString& password, const QString& manage,
                              const QString& query) {
    // The name is bound as a parameter along with the password hash and the two rights, in that
    // column order.
    QVERIFY(testing::Exec(*connection_,
                          QStringLiteral("INSERT INTO username (用户, 密码, 管理权, 查询权) "
                                         "VALUES (?, ?, ?, ?)"),
                          {name, HashPassword(password), manage, query}));
}

std::optional<QString> TestAccessLogic::Confirm(const QString& name, const QString& password) {
    Login login(*query_, currentUser_, userRight_, loginPassed_);
    if (!login.Confirm(name, password))
        return std::nullopt;
    return userRight_;
}

// RightOf gives "1" for manage, "2" for query only and "0" otherwise. Manage wins over query.
// "chief" in lower or upper case gets "1" whatever its row holds, but "Chief" and "chief " do not.
// Rights must be exactly "1".
void TestAccessLogic::rightsTable_data() {
    // The login name, the row's manage and query rights, the right given.
    QTest::addColumn<QStringList>("row");
    QTest::newRow("chief, no rights") << QStringList{"chief", "0", "0", "1"};
    QTest::newRow("CHIEF, no rights") << QStringList{"CHIEF", "0", "0", "1"};
    QTest::newRow("Chief is not the manager name") << QStringList{"Chief", "0", "0", "0"};
    QTest::newRow("chief with a blank") << QStringList{"chief ", "0", "0", "0"};
    QTest::newRow("query only") << QStringList{"li", "0", "1", "2"};
    QTest::newRow("manage only") << QStringList{"li", "1", "0", "1"};
    QTest::newRow("both") << QStringList{"li", "1", "1", "1"};
    QTest::newRow("neither") << QStringList{"li", "0", "0", "0"};
    QTest::newRow("rights are exact texts") << QStringList{"li", "1 ", "true", "0"};
    QTest::newRow("empty rights") << QStringList{"li", "", "", "0"};
}

void TestAccessLogic::rightsTable() {
    QFETCH(QStringList, row);
    QCOMPARE(RightOf(row[0], row[1], row[2]), row[3]);
}

// Only "1" and "2" open anything; "3" and every other text open nothing.
void TestAccessLogic::accessOfEachRight_data() {
    QTest::addColumn<QString>("right");
    QTest::addColumn<QList<bool>>("expected");  // recordings, phone book, settings, edit, users
    QTest::newRow("manage") << "1" << QList<bool>{true, true, true, true, true};
    QTest::newRow("query") << "2" << QList<bool>{true, true, false, false, false};
    QTest::newRow("none") << "0" << QList<bool>{false, false, false, false, false};
    QTest::newRow("unknown") << "3" << QList<bool>{false, false, false, false, false};
}

void TestAccessLogic::accessOfEachRight() {
    QFETCH(QString, right);
    QFETCH(QList<bool>, expected);
    const Access a = AccessOf(right);
    QCOMPARE((QList<bool>{a.recordingsPage, a.phoneBookPage, a.settingsPage, a.editRecordings,
                          a.usersGrid}),
             expected);
}

// Rows are tried in order; the one whose password fails verification is skipped, and the first
// that verifies sets the right, the user and loginPassed_.
void TestAccessLogic::loginTakesTheFirstRowWhosePasswordVerifies() {
    AddUser("wang", "other", "1", "1");  // same name, another password: skipped
    AddUser("wang", "pw", "0", "1");     // the first that verifies decides
    AddUser("wang", "pw", "1", "1");
    QCOMPARE(Confirm("wang", "pw"), std::optional<QString>("2"));
    QCOMPARE(loginPassed_, 1);
    QCOMPARE(currentUser_, QStringLiteral("wang"));
    // The first row, with "other" and manage "1", now matches.
    QCOMPARE(Confirm("wang", "other"), std::optional<QString>("1"));
}

// The lookup ignores case only for ASCII letters. The right comes from the typed name: "Chief"
// logs in but gets "0", while "CHIEF" gets "1". Full-width letters and a trailing blank find no
// row.
void TestAccessLogic::loginMatchesTheNameIgnoringLatinCaseOnly_data() {
    // The stored name, the name typed, the right given (empty: no match).
    QTest::addColumn<QStringList>("row");
    QTest::newRow("chief typed Chief: matches, no right") << QStringList{"chief", "Chief", "0"};
    QTest::newRow("chief typed CHIEF: manager") << QStringList{"chief", "CHIEF", "1"};
    QTest::newRow("chief typed chief: manager") << QStringList{"chief", "chief", "1"};
    QTest::newRow("Latin letters in a Chinese name") << QStringList{"王Li", "王LI", "2"};
    QTest::newRow("full-width letters keep their case") << QStringList{"ＡＢ", "ａｂ", ""};
    QTest::newRow("a trailing blank is part of the name") << QStringList{"li", "li ", ""};
}

void TestAccessLogic::loginMatchesTheNameIgnoringLatinCaseOnly() {
    QFETCH(QStringList, row);
    const QString stored = row[0], typed = row[1], right = row[2];
    // Only names starting with 王 get the query right, so the chief rows show the name rule alone.
    AddUser(stored, "pw", "0", stored.startsWith(u'王') ? "1" : "0");
    const std::optional<QString> got = Confirm(typed, "pw");
    QCOMPARE(got.value_or(QString()), right);
    QCOMPARE(loginPassed_, right.isEmpty() ? 0 : 1);
    // On success the current user is the name as typed, not the stored spelling.
    QCOMPARE(currentUser_, right.isEmpty() ? QStringLiteral("before") : typed);
}

// A failed login sets loginPassed_ to 0 but leaves the user and the right alone, both for a wrong
// password and for an unknown name.
void TestAccessLogic::wrongPasswordLeavesTheStateAlone() {
    AddUser("chief", "boss", "1", "1");
    QVERIFY(!Confirm("chief", "bos"));
    QCOMPARE(loginPassed_, 0);
    QCOMPARE(currentUser_, QStringLiteral("before"));
    QCOMPARE(userRight_, QStringLiteral("9"));
    QVERIFY(!Confirm("nobody", "boss"));
    QCOMPARE(loginPassed_, 0);
}

void TestAccessLogic::passwordsAreComparedExactly() {
    AddUser("li", "Secret", "0", "1");
    QVERIFY(!Confirm("li", "secret"));
    QVERIFY(!Confirm("li", "Secret "));
    QCOMPARE(Confirm("li", "Secret"), std::optional<QString>("2"));
}

// The apostrophe would break a statement built by pasting text. The injection text finds no row,
// and the command text never holds the name, which shows it is bound.
void TestAccessLogic::theNameIsBoundNotPastedIntoTheStatement() {
    AddUser("o'neil", "pw", "0", "1");
    AddUser("li", "pw", "1", "1");
    QCOMPARE(Confirm("o'neil", "pw"), std::optional<QString>("2"));
    QVERIFY(!Confirm("x' OR '1'='1", "pw"));
    QVERIFY(!query_->CommandText().contains(QStringLiteral("neil")));
}

// With the table gone, Confirm throws, yet loginPassed_ is already 0 and the user is unchanged.
void TestAccessLogic::aDatabaseErrorLeavesLoginPassedZero() {
    QVERIFY(testing::Exec(*connection_, QStringLiteral("DROP TABLE username")));
    Login login(*query_, currentUser_, userRight_, loginPassed_);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, login.Confirm("chief", ""));
    QCOMPARE(loginPassed_, 0);
    QCOMPARE(currentUser_, QStringLiteral("before"));
}

// "chief" with an empty password and no rights still gets "1". Logging out empties the user and
// sets the right to "0" but keeps loginPassed_; only Cancel clears it.
void TestAccessLogic::cancelAndLogOutState() {
    AddUser("chief", "", "0", "0");
    QCOMPARE(Confirm("chief", ""), std::optional<QString>("1"));
    LogOutState(currentUser_, userRight_);
    QCOMPARE(currentUser_, QString());
    QCOMPARE(userRight_, QStringLiteral("0"));
    QCOMPARE(loginPassed_, 1);  // logging out leaves it
    Login(*query_, currentUser_, userRight_, loginPassed_).Cancel();
    QCOMPARE(loginPassed_, 0);
}

// A missing file leaves every flag off and every text empty.
void TestAccessLogic::formReadFromNoFile() {
    QTemporaryDir dir;
    const SettingsForm form = ReadSettingsForm(IniFile(dir.filePath("vodrel.ini")));
    QVERIFY(!form.disconnect && !form.cidalarm && !form.autodel && !form.runmin && !form.quitpass &&
            !form.autosave);
    for (const QString* f :
         {&form.delstart, &form.delstop, &form.savestart, &form.savestop, &form.savedisk,
          &form.minvoc, &form.maxvoc, &form.prgtitle, &form.website})
        QCOMPARE(*f, QString());  // not the start-up defaults ("1", "2400")
}

// Only the exact text "1" turns a flag on. A quoted "1 ", "true" and "01" all leave it off.
void TestAccessLogic::flagsAreOnOnlyForExactlyOne_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("1 and a blank, quoted") << QByteArray("\"1 \"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("01") << QByteArray("01") << false;
}

void TestAccessLogic::flagsAreOnOnlyForExactlyOne() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, on);
    QTemporaryDir dir;
    const QString path = dir.filePath("vodrel.ini");
    // Uses CRLF line ends in the basicsave section.
    QByteArray text = "[basicsave]\r\n";
    for (const char* key : {"disconnect", "cidalarm", "autodel", "runmin", "quitpass", "autosave"})
        text += QByteArray(key) + "=" + stored + "\r\n";
    QVERIFY(WriteBytes(path, text));
    const SettingsForm form = ReadSettingsForm(IniFile(path));
    for (bool box :
         {form.disconnect, form.cidalarm, form.autodel, form.runmin, form.quitpass, form.autosave})
        QCOMPARE(box, on);
}

// Every one of the six fields fails when empty or holding a word. The later rows pin the number
// rules: leading zeros, leading blanks, a minus sign and "0x" hex pass. A trailing blank,
// full-width digits and values past 2147483647 fail, including nine hex digits.
void TestAccessLogic::numericFields_data() {
    QTest::addColumn<int>("field");  // 0 minvoc, 1 maxvoc, 2 delstop, 3 delstart, 4 savestop,
                                     // 5 savestart
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    for (int f = 0; f < 6; ++f) {
        QTest::addRow("field %d empty", f) << f << "" << false;
        QTest::addRow("field %d word", f) << f << "ten" << false;
    }
    QTest::newRow("leading zeros") << 0 << "0007" << true;
    QTest::newRow("largest") << 1 << "2147483647" << true;
    QTest::newRow("one past the largest") << 1 << "2147483648" << false;
    QTest::newRow("leading blanks") << 2 << "  12" << true;
    QTest::newRow("trailing blank") << 2 << "12 " << false;
    QTest::newRow("blanks only") << 3 << "   " << false;
    QTest::newRow("negative") << 3 << "-5" << true;
    QTest::newRow("hex") << 4 << "0x1F" << true;
    QTest::newRow("nine hex digits") << 4 << "$123456789" << false;
    QTest::newRow("full-width digits") << 5 << "１２" << false;
}

void TestAccessLogic::numericFields() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    SettingsForm form;
    // All six fields start valid, so only the field under test can fail.
    for (QString* f : {&form.minvoc, &form.maxvoc, &form.delstop, &form.delstart, &form.savestop,
                       &form.savestart})
        *f = QStringLiteral("1");
    QString* fields[] = {&form.minvoc,   &form.maxvoc,   &form.delstop,
                         &form.delstart, &form.savestop, &form.savestart};
    *fields[field] = text;
    QCOMPARE(NumericFieldsValid(form), valid);
    // The three free texts are never tested.
    form.prgtitle = form.website = form.savedisk = QStringLiteral("x y");
    QCOMPARE(NumericFieldsValid(form), valid);
}

// The save writes fifteen keys through the callback in a fixed order. The mirror receives each
// text exactly as written, while reading the file back drops the surrounding blanks.
void TestAccessLogic::saveWritesFifteenKeysVerbatimIntoFileAndMirror() {
    QTemporaryDir dir;
    IniFile file(dir.filePath("vodrel.ini"));
    // These keys are not the page's, so they must survive the save.
    file.WriteString("basicsave", "crmdatabase", "D:\\data");
    file.WriteString("basicsave", "interface", "3");
    SettingsForm form;
    form.runmin = true;
    form.cidalarm = true;
    form.minvoc = "0010";
    form.maxvoc = "2400";
    form.delstart = "100";
    form.delstop = "200";
    form.savestart = "50";
    form.savestop = "80";
    form.savedisk = " E:\\backup\\ ";
    form.prgtitle = "北京 公司 ";
    form.website = "www.example.cn";
    SettingsMirror mirror;
    mirror.interface = "3";
    mirror.devicetype = "1";
    QStringList order;
    // The callback records the order and writes each key to kSettingsSection; the reads below use
    // "basicsave", so the keys land in that section.
    WriteSettingsForm(form, mirror, [&](const QString& key, const QString& text) {
        order << key;
        file.WriteString(kSettingsSection, key, text);
    });
    QCOMPARE(order, QStringList({"runmin", "quitpass", "disconnect", "cidalarm", "autodel",
                                 "autosave", "prgtitle", "website", "delstart", "delstop",
                                 "savestart", "savestop", "savedisk", "minvoc", "maxvoc"}));
    // Flags are written as "1" or "0", and texts are kept verbatim, including blanks and leading
    // zeros.
    const QStringList expected = {"1",
                                  "0",
                                  "0",
                                  "1",
                                  "0",
                                  "0",
                                  "北京 公司 ",
                                  "www.example.cn",
                                  "100",
                                  "200",
                                  "50",
                                  "80",
                                  " E:\\backup\\ ",
                                  "0010",
                                  "2400"};
    // Pointers to members in write order, so index i pairs a mirror field, its expected text and
    // its key.
    const QString SettingsMirror::*members[] = {
        &SettingsMirror::runmin,   &SettingsMirror::quitpass,  &SettingsMirror::disconnect,
        &SettingsMirror::cidalarm, &SettingsMirror::autodel,   &SettingsMirror::autosave,
        &SettingsMirror::prgtitle, &SettingsMirror::website,   &SettingsMirror::delstart,
        &SettingsMirror::delstop,  &SettingsMirror::savestart, &SettingsMirror::savestop,
        &SettingsMirror::savedisk, &SettingsMirror::minvoc,    &SettingsMirror::maxvoc};
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(mirror.*members[i], expected[i]);
        // Reading drops the blanks around a value, as the profile format does; the mirror
        // holds the text exactly as saved.
        const QString read = file.ReadString("basicsave", order[i], kNoFile);
        QCOMPARE(read, expected[i].trimmed());
    }
    // The keys the page does not own stay as they were.
    QCOMPARE(file.ReadString("basicsave", "crmdatabase", kNoFile), QStringLiteral("D:\\data"));
    QCOMPARE(file.ReadString("basicsave", "interface", kNoFile), QStringLiteral("3"));
    QCOMPARE(mirror.interface, QStringLiteral("3"));
    QCOMPARE(mirror.devicetype, QStringLiteral("1"));
}

// Keys written before the refused one reach both the file and the mirror. The refused key and
// every later one reach neither, and the mirror keeps their old values.
void TestAccessLogic::refusedWriteKeepsTheKeysBeforeIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath("vodrel.ini");
    const QString aside = dir.filePath("saved.ini");
    IniFile file(path);
    SettingsMirror mirror;
    mirror.prgtitle = "old title";
    mirror.website = "old site";
    mirror.minvoc = "1";
    SettingsForm form;
    form.quitpass = true;
    form.prgtitle = "new title";
    form.website = "new site";
    form.minvoc = "5";
    // Before the eighth key the file's name turns into a folder: the layer refuses that write.
    int written = 0;
    QString message;
    try {
        WriteSettingsForm(form, mirror, [&](const QString& key, const QString& text) {
            // In write order the eighth key is website: prgtitle, the seventh, is saved, while
            // website and the later minvoc are not.
            if (++written == 8) {
                // The file is moved aside first so the keys already written can be read back from
                // `aside`.
                QVERIFY(QFile::rename(path, aside));
                QVERIFY(QDir().mkdir(path));
            }
            file.WriteString(kSettingsSection, key, text);
        });
    } catch (const EIniFileException& e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("Unable to write to ") + path);
    const IniFile saved(aside);
    QCOMPARE(saved.ReadString("basicsave", "quitpass", kNoFile), QStringLiteral("1"));
    QCOMPARE(saved.ReadString("basicsave", "prgtitle", kNoFile), QStringLiteral("new title"));
    QCOMPARE(saved.ReadString("basicsave", "website", kNoFile), kNoFile);
    QCOMPARE(saved.ReadString("basicsave", "minvoc", kNoFile), kNoFile);
    QCOMPARE(mirror.quitpass, QStringLiteral("1"));
    QCOMPARE(mirror.prgtitle, QStringLiteral("new title"));
    QCOMPARE(mirror.website, QStringLiteral("old site"));
    QCOMPARE(mirror.minvoc, QStringLiteral("1"));
}

// Only the ten digits, Backspace (8) and Enter (13) pass. Other control keys, signs, letters,
// full-width digits and Chinese characters are blocked.
void TestAccessLogic::keyFilter_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("passes");
    for (char d = '0'; d <= '9'; ++d)
        QTest::addRow("digit %c", d) << QChar(d) << true;
    QTest::newRow("Backspace") << QChar(8) << true;
    QTest::newRow("Enter") << QChar(13) << true;
    QTest::newRow("blank") << QChar(' ') << false;
    QTest::newRow("minus") << QChar('-') << false;
    QTest::newRow("plus") << QChar('+') << false;
    QTest::newRow("letter") << QChar('a') << false;
    QTest::newRow("x") << QChar('x') << false;
    QTest::newRow("dot") << QChar('.') << false;
    QTest::newRow("line feed") << QChar(10) << false;
    QTest::newRow("tab") << QChar(9) << false;
    QTest::newRow("Ctrl+V") << QChar(22) << false;
    QTest::newRow("Esc") << QChar(27) << false;
    QTest::newRow("full-width digit") << QChar(0xFF11) << false;
    QTest::newRow("Chinese") << QChar(0x79D2) << false;
}

void TestAccessLogic::keyFilter() {
    QFETCH(QChar, c);
    QFETCH(bool, passes);
    QCOMPARE(NumericKeyPasses(c), passes);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestAccessLogic)
#include "tst_accesslogic.moc"
