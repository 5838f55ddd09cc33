/*
 * Checks IniFile on real files, each test in a fresh temporary folder. ReadString finds a key by
 * section and key name in any case, trims blanks and one pair of matching quotes, decodes GBK and
 * cuts the value to 2047 characters. WriteString stores GBK and changes only the key's own line,
 * or adds the key to its section, or adds the section. It keeps every other byte and the file's
 * line ending, and throws EIniFileException with "Unable to write to " and the path when it cannot
 * write. init sets dir_ and path_ before each test; the helpers handle raw bytes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"

using namespace vodrel;

namespace {

// QVERIFY and QCOMPARE inside this helper return only from the helper. A failure is still recorded
// against the test, but the calling test goes on running.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A marker is returned instead of an empty array, so a missing file never equals empty expected
// content. refusedWriteWithoutPermission compares against this marker when no file was there.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void missingFileGivesDefault();
    void read_data();
    void read();
    void longValueIsCutTo2047();
    void gbkRoundTrip();
    void readsGbkWrittenElsewhere();
    void writeCreatesFile();
    void writeReplacesKeyInPlaceAndKeepsOtherLines();
    void writeAddsKeyToItsSection();
    void writeAddsMissingSection();
    void writeKeepsLineFeedOnlyFiles();
    void writeKeepsBytesOfOtherLines();
    void lineBreakInValueCannotAddLines();
    void refusedWrite_data();
    void refusedWrite();
    void refusedWriteWithoutPermission_data();
    void refusedWriteWithoutPermission();

private:
    // Held by pointer so that init can replace the folder before every test; resetting it destroys
    // the previous QTemporaryDir, which removes that folder.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// QtTest calls init before each test function and each data row, so no test sees a file left by
// another.
void TestIniFile::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("vodrel.ini"));
}

void TestIniFile::missingFileGivesDefault() {
    IniFile ini(path_);
    QCOMPARE(ini.ReadString("basicsave", "minvoc", "1"), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("basicsave", "prgtitle", ""), QString());
    // Asking for a key of a missing file returns the default and must not create the file.
    QVERIFY(!QFile::exists(path_));  // reading creates nothing
}

void TestIniFile::read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // default is "DEF"

    // The base file has a comment line and CRLF line ends, as the rows built on it expect.
    const QByteArray base = "; comment\r\n[basicsave]\r\nminvoc=5\r\nmaxvoc=300\r\n";
    QTest::newRow("plain") << base << "basicsave"
                           << "maxvoc"
                           << "300";
    QTest::newRow("missing key") << base << "basicsave"
                                 << "runmin"
                                 << "DEF";
    QTest::newRow("missing section") << base << "other"
                                     << "minvoc"
                                     << "DEF";
    QTest::newRow("section name any case") << base << "BasicSave"
                                           << "minvoc"
                                           << "5";
    QTest::newRow("key name any case") << base << "basicsave"
                                       << "MINVOC"
                                       << "5";
    // Spaces and tabs around the key and the value are trimmed, while the blank inside the value
    // is kept: "  7 8 \t" gives "7 8".
    QTest::newRow("blanks around key and value")
        << QByteArray("[basicsave]\r\n  minvoc \t=  7 8 \t\r\n") << "basicsave"
        << "minvoc"
        << "7 8";
    QTest::newRow("blanks around section name")
        << QByteArray("[ basicsave ]\r\nminvoc=9\r\n") << "basicsave"
        << "minvoc"
        << "9";
    // A key that is present with nothing after "=" gives the empty string, not the default.
    QTest::newRow("empty value is not the default")
        << QByteArray("[basicsave]\r\nprgtitle=\r\n") << "basicsave"
        << "prgtitle"
        << "";
    // Exactly one pair of matching outer quotes is removed, and the blanks inside them survive.
    // The rows after it show that mismatched, opening-only, lone or inner quotes are all kept as
    // written.
    QTest::newRow("double quotes removed") << QByteArray("[s]\r\nk=\" a b \"\r\n") << "s"
                                           << "k"
                                           << " a b ";
    QTest::newRow("single quotes removed") << QByteArray("[s]\r\nk='x'\r\n") << "s"
                                           << "k"
                                           << "x";
    QTest::newRow("empty quotes") << QByteArray("[s]\r\nk=\"\"\r\n") << "s"
                                  << "k"
                                  << "";
    QTest::newRow("unmatched quotes kept") << QByteArray("[s]\r\nk=\"x'\r\n") << "s"
                                           << "k"
                                           << "\"x'";
    QTest::newRow("opening quote only kept") << QByteArray("[s]\r\nk=\"x\r\n") << "s"
                                             << "k"
                                             << "\"x";
    QTest::newRow("lone quote kept") << QByteArray("[s]\r\nk=\"\r\n") << "s"
                                     << "k"
                                     << "\"";
    QTest::newRow("inner quotes kept") << QByteArray("[s]\r\nk=a\"b\"\r\n") << "s"
                                       << "k"
                                       << "a\"b\"";
    // The line is split at its first "=", so later equals signs belong to the value.
    QTest::newRow("value holds an equals sign") << QByteArray("[s]\r\nk=a=b\r\n") << "s"
                                                << "k"
                                                << "a=b";
    QTest::newRow("key of another section")
        << QByteArray("[other]\r\nminvoc=3\r\n[basicsave]\r\nmaxvoc=4\r\n") << "basicsave"
        << "minvoc"
        << "DEF";
    QTest::newRow("key before any section")
        << QByteArray("minvoc=3\r\n[basicsave]\r\n") << "basicsave"
        << "minvoc"
        << "DEF";
    // "[t" has no closing bracket, so it does not start a section, and k=1 still belongs to [s].
    QTest::newRow("unclosed bracket is no section") << QByteArray("[s]\r\n[t\r\nk=1\r\n") << "s"
                                                    << "k"
                                                    << "1";
    QTest::newRow("comment is no key") << QByteArray("[s]\r\n;k=1\r\n") << "s"
                                       << "k"
                                       << "DEF";
    QTest::newRow("line without equals is no key") << QByteArray("[s]\r\nk\r\n") << "s"
                                                   << "k"
                                                   << "DEF";
    QTest::newRow("line feeds only") << QByteArray("[s]\nk=lf\n") << "s"
                                     << "k"
                                     << "lf";
    QTest::newRow("last line without terminator") << QByteArray("[s]\r\nk=end") << "s"
                                                  << "k"
                                                  << "end";
    // When a key appears twice in one section, the first occurrence is the one read.
    QTest::newRow("first key of the name wins") << QByteArray("[s]\r\nk=1\r\nk=2\r\n") << "s"
                                                << "k"
                                                << "1";
    // GBK bytes A1 A1 decode to U+3000, as the expected value shows. The trimming that drops
    // spaces and tabs leaves this character in place.
    QTest::newRow("wide blank of chinese text is kept")
        << QByteArray("[s]\r\nk=\xa1\xa1x\r\n") << "s"
        << "k" << QStringLiteral("\u3000x");
}

void TestIniFile::read() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    WriteBytes(path_, file);
    // Each row writes its raw bytes and then reads them through a fresh IniFile.
    QCOMPARE(IniFile(path_).ReadString(section, key, "DEF"), expected);
}

void TestIniFile::longValueIsCutTo2047() {
    // The cut counts characters after decoding, not bytes. The 2100 Chinese characters take 4200
    // bytes in GBK and still come back as 2047 characters, where a byte limit would leave 1023.
    // The 3000 "a" are cut to 2047, which also drops the trailing "Z"; exactly 2047 "b" pass
    // unchanged.
    const QString longText = QString(3000, u'a') + u'Z';
    const QString exact = QString(2047, u'b');
    const QString chinese(2100, QChar(0x4E2D));  // 中, two bytes each on disk
    WriteBytes(path_, "[s]\r\nlong=" + longText.toLatin1() + "\r\nexact=" + exact.toLatin1() +
                          "\r\nzh=" + ToGbk(chinese) + "\r\n");
    IniFile ini(path_);
    QCOMPARE(ini.ReadString("s", "long", ""), QString(2047, u'a'));
    QCOMPARE(ini.ReadString("s", "exact", ""), exact);
    QCOMPARE(ini.ReadString("s", "zh", ""), QString(2047, QChar(0x4E2D)));
}

void TestIniFile::gbkRoundTrip() {
    IniFile ini(path_);
    const QString title = QStringLiteral("北京录音科技公司");
    // Writing into a missing file creates it with the section header, then the key, each line
    // ending in CRLF.
    ini.WriteString("basicsave", "prgtitle", title);
    const QByteArray bytes = ReadBytes(path_);
    QCOMPARE(bytes, QByteArray("[basicsave]\r\nprgtitle=") + ToGbk(title) + "\r\n");
    // The form on disk is GBK, not UTF-8.
    QVERIFY(bytes.contains("\xb1\xb1\xbe\xa9"));  // 北京
    // Checks that the title is stored in its GBK form and nowhere in UTF-8.
    QVERIFY(!bytes.contains(title.toUtf8()));
    QCOMPARE(ini.ReadString("basicsave", "prgtitle", ""), title);
}

void TestIniFile::readsGbkWrittenElsewhere() {
    // A Chinese value and a Chinese key name, as an editor set to code page 936 saves them.
    WriteBytes(path_, "[basicsave]\r\nsavedisk=D:\\\xb1\xb8\xb7\xdd\r\n\xc3\xfb=\xd6\xb5\r\n");
    IniFile ini(path_);
    QCOMPARE(ini.ReadString("basicsave", "savedisk", ""), QStringLiteral("D:\\备份"));
    QCOMPARE(ini.ReadString("basicsave", QStringLiteral("名"), ""), QStringLiteral("值"));
}

void TestIniFile::writeCreatesFile() {
    IniFile ini(path_);
    // A second key written to the same section follows the first, in the order of the calls.
    ini.WriteString("basicsave", "minvoc", "3");
    ini.WriteString("basicsave", "maxvoc", "60");
    QCOMPARE(ReadBytes(path_), QByteArray("[basicsave]\r\nminvoc=3\r\nmaxvoc=60\r\n"));
    // Nothing else is left in the folder (no temporary file).
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vodrel.ini"});
}

void TestIniFile::writeReplacesKeyInPlaceAndKeepsOtherLines() {
    const QByteArray before =
        "; settings of the recorder\r\n"
        "[other]\r\n"
        "minvoc=99\r\n"
        "\r\n"
        "[BasicSave]\r\n"
        "prgtitle=Old\r\n"
        "  MinVoc = 1 \r\n"
        "; keep me\r\n"
        "maxvoc=2400\r\n"
        "\r\n"
        "[tail]\r\n"
        "x=y\r\n";
    WriteBytes(path_, before);
    IniFile ini(path_);
    ini.WriteString("basicsave", "minvoc", "5");
    // Only the matched line is rewritten. It keeps the key name as spelled in the file ("MinVoc"),
    // loses its blanks and takes the new value. The comment, the blank lines and minvoc in [other]
    // stay byte for byte.
    const QByteArray after = QByteArray(before).replace("  MinVoc = 1 \r\n", "MinVoc=5\r\n");
    QCOMPARE(ReadBytes(path_), after);
    QCOMPARE(ini.ReadString("basicsave", "minvoc", ""), QStringLiteral("5"));
    QCOMPARE(ini.ReadString("other", "minvoc", ""), QStringLiteral("99"));
}

void TestIniFile::writeAddsKeyToItsSection() {
    WriteBytes(path_, "[basicsave]\r\nminvoc=1\r\n; note\r\n\r\n[tail]\r\nx=y\r\n");
    // The new key goes right after the section's last non-blank line ("; note"), ahead of the
    // blank line that comes before [tail].
    IniFile(path_).WriteString("basicsave", "runmin", "1");
    QCOMPARE(ReadBytes(path_),
             QByteArray("[basicsave]\r\nminvoc=1\r\n; note\r\nrunmin=1\r\n\r\n[tail]\r\nx=y\r\n"));
}

void TestIniFile::writeAddsMissingSection() {
    // The unterminated last line gets CRLF first, then a blank line and the new section are
    // appended.
    WriteBytes(path_, "[tail]\r\nx=y");  // last line without a terminator
    IniFile(path_).WriteString("basicsave", "interface", "2");
    QCOMPARE(ReadBytes(path_), QByteArray("[tail]\r\nx=y\r\n\r\n[basicsave]\r\ninterface=2\r\n"));
}

void TestIniFile::writeKeepsLineFeedOnlyFiles() {
    // A file that uses only line feeds keeps them for the rewritten line too.
    WriteBytes(path_, "[basicsave]\nminvoc=1\n");
    IniFile(path_).WriteString("basicsave", "minvoc", "2");
    QCOMPARE(ReadBytes(path_), QByteArray("[basicsave]\nminvoc=2\n"));
}

void TestIniFile::writeKeepsBytesOfOtherLines() {
    // A line that is not valid GBK is still kept byte for byte.
    const QByteArray odd = "junk=\xff\xfe\x81\r\n";
    WriteBytes(path_, "[basicsave]\r\n" + odd + "minvoc=1\r\n");
    IniFile(path_).WriteString("basicsave", "minvoc", "2");
    QCOMPARE(ReadBytes(path_), "[basicsave]\r\n" + odd + "minvoc=2\r\n");
}

void TestIniFile::lineBreakInValueCannotAddLines() {
    IniFile ini(path_);
    // Only "Firm", the text before the first line break, is stored. The injected section and
    // crmdatabase key never reach the file, as the reads and the raw bytes show.
    ini.WriteString("basicsave", "prgtitle", "Firm\r\n[basicsave]\r\ncrmdatabase=/tmp/x");
    QCOMPARE(ini.ReadString("basicsave", "prgtitle", ""), QStringLiteral("Firm"));
    QCOMPARE(ini.ReadString("basicsave", "crmdatabase", "none"), QStringLiteral("none"));
    QCOMPARE(ReadBytes(path_), QByteArray("[basicsave]\r\nprgtitle=Firm\r\n"));
}

void TestIniFile::refusedWrite_data() {
    QTest::addColumn<QString>("relative");
    // Two paths that cannot be written: one that names a folder and one inside a folder that does
    // not exist.
    QTest::newRow("path is a folder") << "afolder";
    QTest::newRow("folder missing") << "missing/vodrel.ini";
}

void TestIniFile::refusedWrite() {
    QFETCH(QString, relative);
    // "afolder" is made in both rows. The entry check afterwards requires that no file, temporary
    // file or missing folder was created.
    QVERIFY(QDir(dir_->path()).mkdir("afolder"));
    const QString path = dir_->filePath(relative);
    IniFile ini(path);
    try {
        ini.WriteString("basicsave", "minvoc", "1");
        QFAIL("write was not refused");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + path);
    }
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"afolder"});
}

void TestIniFile::refusedWriteWithoutPermission_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only file") << true << false;
    QTest::newRow("read-only folder, new file") << false << true;
    QTest::newRow("read-only folder, file there") << true << true;
}

void TestIniFile::refusedWriteWithoutPermission() {
    // The superuser ignores permission bits, so no write would be refused.
    if (::geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    QFETCH(bool, fileExists);
    QFETCH(bool, folderReadOnly);
    const QByteArray before = "[basicsave]\r\nminvoc=1\r\n";
    if (fileExists) {
        WriteBytes(path_, before);
        // In the third row the file itself stays writable and only its folder is read-only. The
        // write must still be refused there, and the content must stay as it was.
        if (!folderReadOnly)
            QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner));
    }
    // Full owner rights, used to make the folder writable again at the end.
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (folderReadOnly)
        QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));

    IniFile ini(path_);
    QString message;
    // The exception is caught rather than checked with QVERIFY_THROWS_EXCEPTION, so that the
    // permissions are restored before any QCOMPARE can return early and leave a read-only folder
    // behind for QTemporaryDir.
    try {
        ini.WriteString("basicsave", "minvoc", "2");
    } catch (const EIniFileException& e) {
        message = e.Message();
    }
    QVERIFY(QFile::setPermissions(dir_->path(), rw));
    // The result is not checked, because in the "new file" row there is no file to change.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(message, QStringLiteral("Unable to write to ") + path_);
    QCOMPARE(ReadBytes(path_), fileExists ? before : QByteArray("<unreadable>"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
