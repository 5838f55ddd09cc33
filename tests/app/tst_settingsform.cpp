// The settings page's keys without a window: reading, the integer test, writing.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/settingsform.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/inifile.h"

using namespace vodrel;

namespace {

// Default passed to ReadString, so a key missing from the file reads as this text and can be told
// apart from a key stored with an empty value.
const QString kNoFile = QStringLiteral("<no file>");

// Writes the given bytes as the whole file, so a test controls its exact text: CRLF line ends,
// quotes and blanks. Returns false when the file cannot be opened or fewer bytes are written than
// given.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// Calls ReadSettingsForm, NumericFieldsValid, WriteSettingsForm and NumericKeyPasses directly on
// plain values, with no widgets, which is why the file ends with QTEST_GUILESS_MAIN.
class TestSettingsForm : public QObject {
    Q_OBJECT
private slots:
    void formReadFromNoFile();
    void flagsAreOnOnlyForExactlyOne_data();
    void flagsAreOnOnlyForExactlyOne();
    void numericFields_data();
    void numericFields();
    void saveWritesFifteenKeysVerbatimIntoFileAndMirror();
    void refusedWriteKeepsTheKeysBeforeIt();
    void keyFilter_data();
    void keyFilter();
};

void TestSettingsForm::formReadFromNoFile() {
    QTemporaryDir dir;
    // The temporary directory is empty, so the path names a file that does not exist. The read
    // must still produce a form, with every flag off.
    const SettingsForm form = ReadSettingsForm(IniFile(dir.filePath("vodrel.ini")));
    QVERIFY(!form.disconnect && !form.cidalarm && !form.autodel && !form.runmin && !form.quitpass &&
            !form.autosave);
    for (const QString* f :
         {&form.delstart, &form.delstop, &form.savestart, &form.savestop, &form.savedisk,
          &form.minvoc, &form.maxvoc, &form.prgtitle, &form.website})
        QCOMPARE(*f, QString());  // not the start-up defaults ("1", "2400")
}

// Each row stores one text under all six flag keys. Only the bare text "1" turns a flag on, so an
// empty value, a quoted "1 " with a blank, "true" and "01" all read as off.
void TestSettingsForm::flagsAreOnOnlyForExactlyOne_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("1 and a blank, quoted") << QByteArray("\"1 \"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("01") << QByteArray("01") << false;
}

void TestSettingsForm::flagsAreOnOnlyForExactlyOne() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, on);
    QTemporaryDir dir;
    const QString path = dir.filePath("vodrel.ini");
    // The file is built by hand: a basicsave header, then one line per flag key, each holding the
    // row's text and ending in CRLF.
    QByteArray text = "[basicsave]\r\n";
    for (const char* key : {"disconnect", "cidalarm", "autodel", "runmin", "quitpass", "autosave"})
        text += QByteArray(key) + "=" + stored + "\r\n";
    QVERIFY(WriteBytes(path, text));
    const SettingsForm form = ReadSettingsForm(IniFile(path));
    for (bool box :
         {form.disconnect, form.cidalarm, form.autodel, form.runmin, form.quitpass, form.autosave})
        QCOMPARE(box, on);
}

void TestSettingsForm::numericFields_data() {
    // The field index picks from the six pointers that numericFields lists, in this same order.
    QTest::addColumn<int>("field");  // 0 minvoc, 1 maxvoc, 2 delstop, 3 delstart, 4 savestop,
                                     // 5 savestart
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Every field gets an empty row and a word row. The rows after that each test one field
    // against a range or form rule: 2147483647 is accepted and one past it is refused; leading
    // blanks pass but a trailing blank does not; a minus sign and "0x" hex are accepted; a "$"
    // with nine hex digits, more than 32 bits, is refused, and so are full-width digits.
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

void TestSettingsForm::numericFields() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    SettingsForm form;
    // All six fields start at the valid "1", so NumericFieldsValid can only fail on the one field
    // the row overwrites.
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

// Two keys the page does not own are written first, to show that the save leaves them alone. The
// callback records each key in the order it arrives and writes it to the file. There are 15 keys:
// six flags written as "1" or "0", then the texts.
void TestSettingsForm::saveWritesFifteenKeysVerbatimIntoFileAndMirror() {
    QTemporaryDir dir;
    IniFile file(dir.filePath("vodrel.ini"));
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
    WriteSettingsForm(form, mirror, [&](const QString& key, const QString& text) {
        order << key;
        file.WriteString(kSettingsSection, key, text);
    });
    QCOMPARE(order, QStringList({"runmin", "quitpass", "disconnect", "cidalarm", "autodel",
                                 "autosave", "prgtitle", "website", "delstart", "delstop",
                                 "savestart", "savestop", "savedisk", "minvoc", "maxvoc"}));
    // Flags come out as "1" for runmin and cidalarm and as "0" for the four left false. Texts keep
    // their surrounding blanks and leading zeros, as "0010" shows.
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
    // Pointers to the mirror's members, in the same order as `order`, so members[i], expected[i]
    // and order[i] all describe the same key.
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

// Before the eighth key, which is website in the order checked above, the callback swaps the file
// for a folder, so that write throws EIniFileException. The seven keys written before it stay in
// the moved-aside file and in the mirror. Website and minvoc reach neither, and the mirror keeps
// their old texts.
void TestSettingsForm::refusedWriteKeepsTheKeysBeforeIt() {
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
            if (++written == 8) {
                // The file is renamed before the folder is made, so the seven keys already written
                // can still be read at `aside` once the folder holds the path.
                QVERIFY(QFile::rename(path, aside));
                QVERIFY(QDir().mkdir(path));
            }
            file.WriteString(kSettingsSection, key, text);
        });
    } catch (const EIniFileException& e) {
        message = e.Message();
    }
    // The exception message names the path that could no longer be written.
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

// Digits 0 to 9, Backspace (8) and Enter (13) pass. A blank, signs, letters, the dot, line feed,
// tab, Ctrl+V (22), Esc and non-ASCII digits or characters are refused.
void TestSettingsForm::keyFilter_data() {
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

void TestSettingsForm::keyFilter() {
    QFETCH(QChar, c);
    QFETCH(bool, passes);
    QCOMPARE(NumericKeyPasses(c), passes);
}

QTEST_GUILESS_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
