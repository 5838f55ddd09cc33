/*
 * Checks how start-up settings are read from the program's ini file and how the settings, data and
 * database paths are built from the program folder. Each reading test writes raw bytes at
 * SettingsPath, calls ReadStartupSettings and inspects the mirror's string members and
 * CrmDatabaseDir. Every setting stays the text stored in the file, and IsOn decides what counts as
 * a flag that is on. The path tests call the four path functions directly, and the last test
 * follows the file key through DecideDataDir to a real database file.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/settings.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"

using namespace vodrel;

namespace {

// Writes the bytes unchanged, with no encoding or line-end translation, so a test controls the
// exact CRLF endings and GBK text the reader sees. WriteOnly truncates any earlier file, and the
// QFile closes when it leaves scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each slot ending in _data fills a table. QTest then runs the slot of the same name without the
// suffix once for each row.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void defaultsForMissingKeys();
    void everyKeyReachesItsMember();
    void flags_data();
    void flags();
    void paths_data();
    void paths();
    void crmDatabaseFromFile_data();
    void crmDatabaseFromFile();
};

void TestSettings::defaultsWithoutFile() {
    QTemporaryDir dir;
    const StartupSettings s = ReadStartupSettings(SettingsPath(dir.path()));
    const SettingsMirror& m = s.mirror;
    QCOMPARE(m.minvoc, QStringLiteral("1"));
    QCOMPARE(m.maxvoc, QStringLiteral("2400"));
    QCOMPARE(m.runmin, QStringLiteral("0"));
    QCOMPARE(m.quitpass, QStringLiteral("0"));
    QCOMPARE(m.devicetype, QStringLiteral("1"));
    for (const QString* empty :
         {&m.autodel, &m.delstart, &m.delstop, &m.autosave, &m.savestart, &m.savestop, &m.savedisk,
          &m.prgtitle, &m.website, &m.disconnect, &m.cidalarm, &m.interface, &s.CrmDatabaseDir})
        QVERIFY(empty->isEmpty());
    for (const QString* flag :
         {&m.autodel, &m.autosave, &m.runmin, &m.quitpass, &m.disconnect, &m.cidalarm})
        QVERIFY(!IsOn(*flag));
    // With no crmdatabase value, the data folder falls back to the program folder with a separator
    // appended.
    QCOMPARE(DecideDataDir(dir.path(), s.CrmDatabaseDir), dir.path() + "/");
}

void TestSettings::defaultsForMissingKeys() {
    QTemporaryDir dir;
    // Only two keys are written, one of them with no value, so the reader's two cases can be told
    // apart.
    WriteFile(SettingsPath(dir.path()), "[basicsave]\r\nprgtitle=X\r\nmaxvoc=\r\n");
    const StartupSettings s = ReadStartupSettings(SettingsPath(dir.path()));
    QCOMPARE(s.mirror.prgtitle, QStringLiteral("X"));
    QCOMPARE(s.mirror.minvoc, QStringLiteral("1"));  // missing: the start-up default
    QCOMPARE(s.mirror.maxvoc, QString());            // present but empty: empty
    QCOMPARE(s.mirror.devicetype, QStringLiteral("1"));
}

void TestSettings::everyKeyReachesItsMember() {
    QTemporaryDir dir;
    const QString title = QStringLiteral("录音系统");
    // Each key gets a value that differs from its default, so a key read into the wrong member or
    // left at its default fails a comparison. The title goes through ToGbk, so matching it against
    // the original text shows that the reader decodes the file as GBK.
    WriteFile(SettingsPath(dir.path()),
              "[basicsave]\r\n"
              "crmdatabase=/srv/crm\r\nprgtitle=" +
                  ToGbk(title) +
                  "\r\ninterface=3\r\ndisconnect=1\r\ncidalarm=1\r\n"
                  "website=http://example.com\r\nautodel=1\r\ndelstart=500\r\ndelstop=900\r\n"
                  "autosave=1\r\nsavestart=600\r\nsavestop=800\r\nsavedisk=/mnt/backup\r\n"
                  "minvoc=5\r\nmaxvoc=60\r\nrunmin=1\r\nquitpass=1\r\ndevicetype=7\r\n");
    const StartupSettings s = ReadStartupSettings(SettingsPath(dir.path()));
    const SettingsMirror& m = s.mirror;
    QCOMPARE(s.CrmDatabaseDir, QStringLiteral("/srv/crm"));
    QCOMPARE(m.prgtitle, title);
    QCOMPARE(m.interface, QStringLiteral("3"));
    QCOMPARE(m.disconnect, QStringLiteral("1"));
    QCOMPARE(m.cidalarm, QStringLiteral("1"));
    QCOMPARE(m.website, QStringLiteral("http://example.com"));
    QCOMPARE(m.autodel, QStringLiteral("1"));
    QCOMPARE(m.delstart, QStringLiteral("500"));
    QCOMPARE(m.delstop, QStringLiteral("900"));
    QCOMPARE(m.autosave, QStringLiteral("1"));
    QCOMPARE(m.savestart, QStringLiteral("600"));
    QCOMPARE(m.savestop, QStringLiteral("800"));
    QCOMPARE(m.savedisk, QStringLiteral("/mnt/backup"));
    QCOMPARE(m.minvoc, QStringLiteral("5"));
    QCOMPARE(m.maxvoc, QStringLiteral("60"));
    QCOMPARE(m.runmin, QStringLiteral("1"));
    QCOMPARE(m.quitpass, QStringLiteral("1"));
    QCOMPARE(m.devicetype, QStringLiteral("7"));
}

void TestSettings::flags_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("on");
    // IsOn is true only for the exact text 1. Other numbers, a leading zero, the word true and an
    // empty value are all off.
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("2") << QByteArray("2") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("01") << QByteArray("01") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void TestSettings::flags() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, on);
    QTemporaryDir dir;
    // The same stored value goes into three flag keys, so each flag member is checked against one
    // expectation.
    WriteFile(SettingsPath(dir.path()), "[basicsave]\r\ncidalarm=" + stored + "\r\nrunmin=" +
                                            stored + "\r\nquitpass=" + stored + "\r\n");
    const StartupSettings s = ReadStartupSettings(SettingsPath(dir.path()));
    QCOMPARE(IsOn(s.mirror.cidalarm), on);
    QCOMPARE(IsOn(s.mirror.runmin), on);
    QCOMPARE(IsOn(s.mirror.quitpass), on);
}

void TestSettings::paths_data() {
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("crm");
    QTest::addColumn<QString>("settingsPath");
    QTest::addColumn<QString>("writePath");
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QString>("databasePath");
    // Traced for /opt/vodrel with no crm: the settings path has a doubled separator and the write
    // path a single one. The data folder ends in a separator, and DatabasePath adds another,
    // giving /opt/vodrel//vodrel.mdb.
    QTest::newRow("program folder") << "/opt/vodrel"
                                    << ""
                                    << "/opt/vodrel//vodrel.ini"
                                    << "/opt/vodrel/vodrel.ini"
                                    << "/opt/vodrel/"
                                    << "/opt/vodrel//vodrel.mdb";
    QTest::newRow("program folder with separator") << "/opt/vodrel/"
                                                   << ""
                                                   << "/opt/vodrel//vodrel.ini"
                                                   << "/opt/vodrel/vodrel.ini"
                                                   << "/opt/vodrel/"
                                                   << "/opt/vodrel//vodrel.mdb";
    // A non-empty crm value becomes the data folder exactly as given. DatabasePath adds a
    // separator before the file name whatever the folder ends with.
    QTest::newRow("crmdatabase without final separator") << "/opt/vodrel"
                                                         << "/srv/crm"
                                                         << "/opt/vodrel//vodrel.ini"
                                                         << "/opt/vodrel/vodrel.ini"
                                                         << "/srv/crm"
                                                         << "/srv/crm/vodrel.mdb";
    QTest::newRow("crmdatabase with final separator") << "/opt/vodrel"
                                                      << "/srv/crm/"
                                                      << "/opt/vodrel//vodrel.ini"
                                                      << "/opt/vodrel/vodrel.ini"
                                                      << "/srv/crm/"
                                                      << "/srv/crm//vodrel.mdb";
    // Spaces inside and at the end of the crm value are kept, so the database path carries them
    // too.
    QTest::newRow("crmdatabase is used untrimmed") << "/opt/vodrel"
                                                   << "/srv/my crm "
                                                   << "/opt/vodrel//vodrel.ini"
                                                   << "/opt/vodrel/vodrel.ini"
                                                   << "/srv/my crm "
                                                   << "/srv/my crm /vodrel.mdb";
}

void TestSettings::paths() {
    QFETCH(QString, programDir);
    QFETCH(QString, crm);
    QFETCH(QString, settingsPath);
    QFETCH(QString, writePath);
    QFETCH(QString, dataDir);
    QFETCH(QString, databasePath);
    QCOMPARE(SettingsPath(programDir), settingsPath);
    QCOMPARE(SettingsWritePath(programDir), writePath);
    QCOMPARE(DecideDataDir(programDir, crm), dataDir);
    QCOMPARE(DatabasePath(DecideDataDir(programDir, crm)), databasePath);
}

void TestSettings::crmDatabaseFromFile_data() {
    QTest::addColumn<QString>("suffix");
    // The suffix decides whether the stored crmdatabase value ends in a separator, which doubles
    // the separator in the database path.
    QTest::newRow("without final separator") << "";
    QTest::newRow("with final separator") << "/";
}

void TestSettings::crmDatabaseFromFile() {
    // The whole road: the key in the file, DataDir, and a database path that names a real
    // file in that folder, with or without the doubled separator.
    QFETCH(QString, suffix);
    QTemporaryDir programDir;
    QTemporaryDir dataDir;
    const QString crm = dataDir.path() + suffix;
    // Written through IniFile under kSettingsSection rather than as raw bytes, so the value makes
    // a round trip from IniFile's writer to ReadStartupSettings.
    IniFile(SettingsPath(programDir.path())).WriteString(kSettingsSection, "crmdatabase", crm);
    // The file gets known contents, so reading them back proves the database path reached this
    // file and not another.
    WriteFile(dataDir.filePath(kDatabaseFileName), "db");

    const StartupSettings s = ReadStartupSettings(SettingsPath(programDir.path()));
    QCOMPARE(s.CrmDatabaseDir, crm);
    const QString dir = DecideDataDir(programDir.path(), s.CrmDatabaseDir);
    QCOMPARE(dir, crm);
    QFile db(DatabasePath(dir));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray("db"));
}

// Builds main around a QCoreApplication, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
