// The database maker: the schema it writes, the first user with a hashed password, the month
// folders, and its refusal to overwrite; the tool itself run as users run it.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/settings.h"
#include "doubles/outsidesql.h"
#include "platform/dataset.h"
#include "platform/inifile.h"
#include "platform/password.h"
#include "core/schema.h"

using namespace vodrel;

namespace {

using Columns = QList<QPair<QString, QString>>;  // name, declared type

Columns TableColumns(const db::Connection& c, const QString& table) {
    Columns columns;
    QSqlQuery query(vodrel::testing::OutsideSql(c));
    query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (query.next()) {
        columns << qMakePair(query.value(1).toString(), query.value(2).toString().toUpper());
    }
    return columns;
}

// Reads the whole file; a file that cannot be opened also gives an empty array, so a missing file
// and an empty one compare the same here.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the tool's path from the PHBOX_TEST_PROGRAM_DIR environment variable; if the variable is
// unset, the value is empty and the path becomes "/vodrel-mkdb".
QString MakerPath() {
    return QProcessEnvironment::systemEnvironment().value(
               QStringLiteral("PHBOX_TEST_PROGRAM_DIR")) +
           QStringLiteral("/vodrel-mkdb");
}

}  // namespace

// Qt Test runs these slots in declaration order, and each slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class TestMkdb : public QObject {
    Q_OBJECT

private slots:
    void makesEveryTableAndColumn();
    void textColumnsKeepTheirText();
    void chiefPasswordIsStoredAsAHash_data();
    void chiefPasswordIsStoredAsAHash();
    void refusesToOverwrite();
    void refusesAMissingFolder();
    void monthFolders();
    void passwordHashes();
    void toolRun();
    void toolRefusesExistingFile();
    void toolReadsPasswordFromStandardInput_data();
    void toolReadsPasswordFromStandardInput();
    void toolRefusesEmptyStandardInput();
    void toolWritesTheSettingsTheProgramUses();
    void toolKeepsAnExistingSettingsFile_data();
    void toolKeepsAnExistingSettingsFile();
    void toolSettingsOnly();
};

void TestMkdb::makesEveryTableAndColumn() {
    QTemporaryDir dir;
    QString error;
    // The error text is passed as the failure message, so a failed creation shows why it failed.
    QVERIFY2(CreateDatabase(dir.path(), QString(), &error), qPrintable(error));
    db::Connection c;
    c.Open(dir.filePath(QStringLiteral("vodrel.mdb")));
    const QString t = QStringLiteral("TEXT");
    const QString n = QStringLiteral("INTEGER");
    // Each table's columns are compared as an ordered list, so a column in the wrong position
    // fails just as a missing one would; types are upper-case because TableColumns upper-cases
    // them.
    const QHash<QString, Columns> expected{
        {"TELEPHONE",
         {{"id", n},
          {"时间", t},
          {"录音长度", n},
          {"来电号码", t},
          {"拨出号码", t},
          {"姓名", t},
          {"线路", n},
          {"方向", t},
          {"文件名", t},
          {"备注", t},
          {"保护标志", t}}},
        {"guest",
         {{"id", n},
          {"电话", t},
          {"姓名", t},
          {"单位", t},
          {"职务", t},
          {"地址", t},
          {"邮编", t},
          {"邮件", t},
          {"网址", t},
          {"建档时间", t},
          {"备注", t}}},
        {"todaycid",
         {{"id", n},
          {"最新来电", t},
          {"姓名", t},
          {"单位", t},
          {"备注", t},
          {"线路", n},
          {"时间", t}}},
        {"todaycount",
         {{"id", n},
          {"日期", t},
          {"本日共来电", n},
          {"来电未接", n},
          {"共拨打电话", n},
          {"本日录音", n}}},
        {"username", {{"id", n}, {"用户", t}, {"密码", t}, {"管理权", t}, {"查询权", t}}},
    };
    // QHash gives the tables in no set order, which does not matter because each table is checked
    // on its own.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QCOMPARE(TableColumns(c, it.key()), it.value());
        QSqlQuery pk(vodrel::testing::OutsideSql(c));
        QVERIFY(pk.exec(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())));
        // The first row of table_info is the column declared first, and field 5 is its primary-key
        // position; 1 here means id comes first and is the key.
        QVERIFY(pk.next());
        QCOMPARE(pk.value(5).toInt(), 1);  // id is the primary key
    }
    QSqlQuery tables(vodrel::testing::OutsideSql(c));
    // Every entry of type 'table' in sqlite_master is counted, so any extra table the maker adds,
    // internal ones included, raises the count above 5.
    QVERIFY(tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")));
    QVERIFY(tables.next());
    QCOMPARE(tables.value(0).toInt(), 5);

    // The searches on 时间 have an index.
    QSqlQuery plan(vodrel::testing::OutsideSql(c));
    // Field 3 of EXPLAIN QUERY PLAN is the detail text; it names an index only when one serves the
    // ORDER BY, and otherwise the plan scans the table and sorts.
    QVERIFY(plan.exec(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM TELEPHONE ORDER BY 时间 DESC")));
    QVERIFY(plan.next());
    QVERIFY2(plan.value(3).toString().contains(QStringLiteral("INDEX")),
             qPrintable(plan.value(3).toString()));
}

// Checks that values are stored with their column types: TEXT columns keep the exact strings, and
// an INTEGER column turns the text "7" into an integer.
void TestMkdb::textColumnsKeepTheirText() {
    QTemporaryDir dir;
    QVERIFY(CreateDatabase(dir.path(), QString(), nullptr));
    db::Connection c;
    c.Open(dir.filePath(QStringLiteral("vodrel.mdb")));
    QSqlQuery query(vodrel::testing::OutsideSql(c));
    QVERIFY(
        query.prepare(QStringLiteral("INSERT INTO todaycount (日期, 本日共来电) VALUES (?, ?)")));
    // "05-01-01" looks like a date but must come back as the same text, not reshaped or turned
    // into a number.
    query.addBindValue(QStringLiteral("05-01-01"));
    query.addBindValue(QStringLiteral("7"));
    QVERIFY(query.exec());
    QVERIFY(query.prepare(
        QStringLiteral("INSERT INTO TELEPHONE (时间, 保护标志, 备注) VALUES (?, '', '')")));
    query.addBindValue(QStringLiteral("05-01-01  9: 5: 0"));
    QVERIFY(query.exec());
    QVERIFY(query.exec(
        QStringLiteral("SELECT 日期, typeof(日期), typeof(本日共来电) FROM todaycount")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("05-01-01"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("text"));
    QCOMPARE(query.value(2).toString(), QStringLiteral("integer"));
    QVERIFY(query.exec(QStringLiteral("SELECT 时间, 保护标志 FROM TELEPHONE")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("05-01-01  9: 5: 0"));
    // An empty protection flag must stay an empty string, not become NULL, so both the value and
    // the null check are needed.
    QCOMPARE(query.value(1).toString(), QString());
    QVERIFY(!query.value(1).isNull());
}

// The second row mixes a space, Chinese characters, a quote and a percent sign, which would break
// SQL or format text that pasted the password in.
void TestMkdb::chiefPasswordIsStoredAsAHash_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("empty by default") << QString();
    QTest::newRow("given") << QStringLiteral("s3cret 口令'%");
}

// The maker must write exactly one user, chief, with both rights set to the text "1" and a salted
// argon2 hash in place of the password, the empty password included.
void TestMkdb::chiefPasswordIsStoredAsAHash() {
    QFETCH(QString, password);
    QTemporaryDir dir;
    QVERIFY(CreateDatabase(dir.path(), password, nullptr));
    db::Connection c;
    c.Open(dir.filePath(QStringLiteral("vodrel.mdb")));
    QSqlQuery query(vodrel::testing::OutsideSql(c));
    QVERIFY(query.exec(QStringLiteral("SELECT 用户, 密码, 管理权, 查询权 FROM username")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("chief"));
    const QString hash = query.value(1).toString();
    QVERIFY(hash != password);
    QVERIFY(hash.startsWith(QStringLiteral("$argon2")));
    QVERIFY(VerifyPassword(hash, password));
    // Adding one character must fail, so the check cannot pass just by accepting any input.
    QVERIFY(!VerifyPassword(hash, password + QStringLiteral("x")));
    QCOMPARE(query.value(2).toString(), QStringLiteral("1"));
    QCOMPARE(query.value(3).toString(), QStringLiteral("1"));
    QVERIFY(!query.next());
}

void TestMkdb::refusesToOverwrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vodrel.mdb"));
    // The loop covers a file with content and an empty file; an empty file still counts as
    // existing and must be refused.
    for (const QByteArray& existing : {QByteArray("not mine"), QByteArray()}) {
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(existing);
        }
        QString error;
        QVERIFY(!CreateDatabase(dir.path(), QStringLiteral("pw"), &error));
        // The error must name the full path of the file that blocked the creation.
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(Content(path), existing);
    }
    // Nothing was left beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"vodrel.mdb"}));
}

// CreateDatabase must not make the folder it was given, and CreateMonthFolders must also fail on
// it; a null list of made folders is accepted.
void TestMkdb::refusesAMissingFolder() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    QString error;
    QVERIFY(!CreateDatabase(folder, QString(), &error));
    QVERIFY2(error.contains(folder), qPrintable(error));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!CreateMonthFolders(folder, nullptr, &error));
}

// wav3 already exists and holds a file, so only the other 11 of wav1 to wav12 are made. The list
// reports only new folders, and the file already there is left alone.
void TestMkdb::monthFolders() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("wav3")));
    {
        QFile keep(dir.filePath(QStringLiteral("wav3/kept.wav")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
    }
    QStringList made;
    QString error;
    QVERIFY2(CreateMonthFolders(dir.path(), &made, &error), qPrintable(error));
    QCOMPARE(made.size(), 11);
    // The list is checked against full paths, the same form dir.filePath gives.
    QVERIFY(!made.contains(dir.filePath(QStringLiteral("wav3"))));
    for (int month = 1; month <= 12; ++month) {
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("wav%1").arg(month))).isDir());
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("wav0"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("wav13"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("wav3/kept.wav"))));
}

// Two hashes of the same text differ because of the salt, yet each one verifies. An empty hash,
// the plain text used as a hash, or a hash with a character added all fail.
void TestMkdb::passwordHashes() {
    const QString first = HashPassword(QStringLiteral("same"));
    const QString second = HashPassword(QStringLiteral("same"));
    QVERIFY(first != second);  // salted
    QVERIFY(VerifyPassword(first, QStringLiteral("same")));
    QVERIFY(VerifyPassword(second, QStringLiteral("same")));
    QVERIFY(!VerifyPassword(first, QString()));
    QVERIFY(!VerifyPassword(QString(), QString()));
    QVERIFY(!VerifyPassword(QStringLiteral("same"), QStringLiteral("same")));  // a clear text
    QVERIFY(!VerifyPassword(first + QStringLiteral("密"), QStringLiteral("same")));
}

// Runs the built tool with the password on the command line. It waits up to 60 s, then expects a
// normal exit with code 0. Standard output must name the database file, and the twelve month
// folders and chief's hash must be in place.
void TestMkdb::toolRun() {
    QTemporaryDir dir;
    QProcess maker;
    maker.start(MakerPath(),
                {QStringLiteral("--chief-password"), QStringLiteral("boss"), dir.path()});
    QVERIFY(maker.waitForFinished(60000));
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(maker.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("vodrel.mdb")), qPrintable(out));
    for (int month = 1; month <= 12; ++month) {
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("wav%1").arg(month))).isDir());
    }
    db::Connection c;
    c.Open(dir.filePath(QStringLiteral("vodrel.mdb")));
    QSqlQuery query(vodrel::testing::OutsideSql(c));
    QVERIFY(query.exec(QStringLiteral("SELECT 密码 FROM username WHERE 用户 = 'chief'")));
    QVERIFY(query.next());
    QVERIFY(VerifyPassword(query.value(0).toString(), QStringLiteral("boss")));
}

// The tool must refuse a folder that already has a database file: it exits with a non-zero code,
// names the path on standard error and leaves the file's bytes unchanged.
void TestMkdb::toolRefusesExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vodrel.mdb"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QProcess maker;
    maker.start(MakerPath(), {dir.path()});
    QVERIFY(maker.waitForFinished(60000));
    QVERIFY(maker.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(maker.readAllStandardError());
    QVERIFY2(err.contains(path), qPrintable(err));
    QCOMPARE(Content(path), QByteArray("keep me"));

    // The same QProcess is started again, now with no arguments, which must also give a non-zero
    // exit code.
    maker.start(MakerPath(), {});
    QVERIFY(maker.waitForFinished(60000));
    QVERIFY(maker.exitCode() != 0);
}

// Only the first line is read, with an LF or CR LF ending removed. A blank line gives an empty
// password, and a dash read from input is kept as a real password.
void TestMkdb::toolReadsPasswordFromStandardInput_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    QTest::newRow("one line") << QByteArray("boss 口令'%\n") << QStringLiteral("boss 口令'%");
    QTest::newRow("CR LF") << QByteArray("boss\r\n") << QStringLiteral("boss");
    QTest::newRow("no line end") << QByteArray("boss") << QStringLiteral("boss");
    QTest::newRow("first line only") << QByteArray("boss\nnext\n") << QStringLiteral("boss");
    QTest::newRow("empty line") << QByteArray("\n") << QString();
    QTest::newRow("a lone dash") << QByteArray("-\n") << QStringLiteral("-");
}

// `--chief-password -` keeps the password out of the arguments: it comes on standard input.
void TestMkdb::toolReadsPasswordFromStandardInput() {
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QStringList args{QStringLiteral("--chief-password"), QStringLiteral("-"), dir.path()};
    QProcess maker;
    maker.start(MakerPath(), args);
    // Writing may only start once the process is running. Closing the write channel then gives the
    // tool end of input, so a tool that reads to the end does not wait forever.
    QVERIFY(maker.waitForStarted(60000));
    maker.write(input);
    maker.closeWriteChannel();
    QVERIFY(maker.waitForFinished(60000));
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    // On failure, the tool's standard error is shown as the message.
    QVERIFY2(maker.exitCode() == 0, maker.readAllStandardError().constData());

    db::Connection c;
    c.Open(dir.filePath(QStringLiteral("vodrel.mdb")));
    QSqlQuery query(testing::OutsideSql(c));
    QVERIFY(query.exec(QStringLiteral("SELECT 密码 FROM username WHERE 用户 = 'chief'")));
    QVERIFY(query.next());
    const QString hash = query.value(0).toString();
    QVERIFY(hash.startsWith(QStringLiteral("$argon2")));
    QVERIFY(VerifyPassword(hash, password));
    // Unless the input really was "-", the dash must not verify; this shows it was taken as the
    // sign to read standard input, not as the password.
    QVERIFY(!VerifyPassword(hash, QStringLiteral("-")) || password == QStringLiteral("-"));
    // The raw input with its line end must not verify. The only exception is the row with no line
    // end, where input and password are the same text "boss".
    QVERIFY(!VerifyPassword(hash, QString::fromUtf8(input)) || password == input);
}

// Input that ends before any line is a mistake, not an empty password: nothing is made.
void TestMkdb::toolRefusesEmptyStandardInput() {
    QTemporaryDir dir;
    QProcess maker;
    maker.start(MakerPath(), {QStringLiteral("--chief-password"), QStringLiteral("-"), dir.path()});
    QVERIFY(maker.waitForStarted(60000));
    maker.closeWriteChannel();
    QVERIFY(maker.waitForFinished(60000));
    QVERIFY(maker.exitCode() != 0);
    QVERIFY(!maker.readAllStandardError().isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("vodrel.mdb"))));
}

namespace {

// Runs the maker with `args`; its exit code (-1 when it did not end).
int RunMaker(const QStringList& args) {
    // Returns -1 when the tool does not finish within 60 s or does not exit normally; otherwise it
    // returns the tool's exit code.
    QProcess maker;
    maker.start(MakerPath(), args);
    if (!maker.waitForFinished(60000) || maker.exitStatus() != QProcess::NormalExit)
        return -1;
    return maker.exitCode();
}

// The mirror as the start-up reads it, member by member.
QStringList MirrorTexts(const StartupSettings& s) {
    const SettingsMirror& m = s.mirror;
    return {s.CrmDatabaseDir, m.autodel,  m.delstart,   m.delstop,    m.autosave, m.savestart,
            m.savestop,       m.savedisk, m.minvoc,     m.maxvoc,     m.prgtitle, m.website,
            m.runmin,         m.quitpass, m.devicetype, m.disconnect, m.cidalarm, m.interface};
}

}  // namespace

// The settings file of a new folder holds what the program takes for a missing file; only the
// four disk-space figures read "0" where a missing key reads empty (both are 0 MB), so that the
// settings page can be saved.
void TestMkdb::toolWritesTheSettingsTheProgramUses() {
    QTemporaryDir dir;
    // A folder with no settings file gives the values the program uses when the file is missing,
    // which is what the new file is compared with.
    QTemporaryDir empty;
    QCOMPARE(RunMaker({dir.path()}), 0);
    const QString ini = dir.filePath(QStringLiteral("vodrel.ini"));
    QVERIFY(QFileInfo(ini).isFile());
    QStringList expected = MirrorTexts(ReadStartupSettings(SettingsPath(empty.path())));
    // These four read empty from a missing file, so the test first confirms each is empty and then
    // expects "0" in the written file.
    for (int i : {2, 3, 5, 6}) {  // delstart, delstop, savestart, savestop
        QCOMPARE(expected[i], QString());
        expected[i] = QStringLiteral("0");
    }
    QCOMPARE(MirrorTexts(ReadStartupSettings(SettingsPath(dir.path()))), expected);
    // Every key the settings page shows is in the file; crmdatabase, which moves the
    // database, is not.
    const IniFile file(ini);
    for (const char* key : {"runmin", "quitpass", "disconnect", "cidalarm", "autodel", "autosave",
                            "prgtitle", "website", "delstart", "delstop", "savestart", "savestop",
                            "savedisk", "minvoc", "maxvoc"})
        QVERIFY2(file.ReadString(kSettingsSection, QLatin1String(key), "<none>") != "<none>", key);
    QCOMPARE(file.ReadString(kSettingsSection, "crmdatabase", "<none>"), QStringLiteral("<none>"));
}

// Rows with and without --settings-only both have to leave an existing settings file alone.
void TestMkdb::toolKeepsAnExistingSettingsFile_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("new database") << QStringList();
    QTest::newRow("settings only") << QStringList{"--settings-only"};
}

void TestMkdb::toolKeepsAnExistingSettingsFile() {
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("vodrel.ini"));
    const QByteArray mine("[basicsave]\r\nminvoc=9\r\n");
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mine);
    }
    // The folder is added to the end of the fetched options, so it comes after --settings-only
    // when that option is given.
    QCOMPARE(RunMaker(options << dir.path()), 0);
    QCOMPARE(Content(ini), mine);
}

// For a folder that has its database: the settings file alone.
void TestMkdb::toolSettingsOnly() {
    QTemporaryDir dir;
    QCOMPARE(RunMaker({QStringLiteral("--settings-only"), dir.path()}), 0);
    QCOMPARE(ReadStartupSettings(SettingsPath(dir.path())).mirror.maxvoc, QStringLiteral("2400"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("vodrel.ini"))).isFile());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("vodrel.mdb"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("wav1"))));
}

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The included moc file is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
