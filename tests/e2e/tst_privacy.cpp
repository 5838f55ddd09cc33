// Who may read what the system makes. The real vodrel-mkdb and the real program, started as
// an office starts them (usual file-creation mask 022), on the box simulator: every file and
// folder they make is the owner's only, and another local user reads none of it. And what
// the README tells an office that wants a group to hear the recordings does give it them.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "doubles/otheruser.h"
#include "platform/filecopier.h"
#include "platform/inifile.h"
#include "platform/privatefiles.h"

using namespace vodrel;

namespace {

// "path 600" for each path: a failure names the path and shows the modes in octal.
QStringList Modes(const QStringList& paths) {
    QStringList modes;
    for (const QString& path : paths)
        modes << path + " " + QString::number(test::ModeOf(path), 8);
    return modes;
}
QStringList WithMode(const QStringList& paths, const QString& mode) {
    QStringList modes;
    for (const QString& path : paths)
        modes << path + " " + mode;
    return modes;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A POSIX ACL in the kernel's extended-attribute form: owner rwx, the owning group nothing,
// `group` r-x, others nothing (as "setfacl -m g:GROUP:rX" on a private folder gives).
QByteArray GroupMayRead(gid_t group) {
    struct Entry {
        quint16 tag, perm;
        quint32 id;
    };
    constexpr quint32 kNoId = 0xffffffffu;
    const Entry entries[] = {
        {0x01, 7, kNoId}, {0x04, 0, kNoId}, {0x08, 5, group}, {0x10, 5, kNoId}, {0x20, 0, kNoId}};
    QByteArray acl(4, '\0');
    acl[0] = 2;  // version
    for (const Entry& e : entries) {
        char raw[8];
        std::memcpy(raw, &e, sizeof raw);  // the attribute is little-endian, as is this machine
        acl.append(raw, sizeof raw);
    }
    return acl;
}

bool SetAcl(const QString& folder, const char* which, const QByteArray& acl) {
    return ::setxattr(QFile::encodeName(folder).constData(), which, acl.constData(),
                      size_t(acl.size()), 0) == 0;
}

}  // namespace

class TestPrivacy : public QObject {
    Q_OBJECT
    QString programDir_;
    mode_t savedMask_ = 0;

private slots:
    void initTestCase() {
        programDir_ = qEnvironmentVariable("PHBOX_TEST_PROGRAM_DIR");
        QVERIFY(QFile::exists(programDir_ + "/vodrel"));
        QVERIFY(QFile::exists(programDir_ + "/libphbox.so"));
        // The usual mask of a desktop session: left alone, new files would be 0644.
        savedMask_ = ::umask(022);
    }
    void cleanupTestCase() { ::umask(savedMask_); }

    void theMakerAndTheProgramKeepEverythingToTheOwner() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // Open folders around ours: only the modes of what the system makes keep others out.
        QVERIFY(QFile::setPermissions(tmp.path(), QFile::Permissions(0x7755)));
        const QString program = tmp.path() + "/program";
        QVERIFY(QDir().mkpath(program));
        for (const char* name : {"vodrel", "vodrel-mkdb", "libphbox.so"})
            QVERIFY(QFile::copy(programDir_ + "/" + QLatin1String(name),
                                program + "/" + QLatin1String(name)));

        // The installation: vodrel-mkdb under the session's mask.
        QProcess maker;
        maker.start(program + "/vodrel-mkdb", {program});
        QVERIFY(maker.waitForFinished(30000));
        QCOMPARE(maker.exitCode(), 0);
        QStringList madeFiles{program + "/vodrel.mdb"};
        if (QFile::exists(program + "/vodrel.ini"))
            madeFiles << program + "/vodrel.ini";
        QStringList madeFolders;
        for (int month = 1; month <= 12; ++month)
            madeFolders << program + "/wav" + QString::number(month);
        QCOMPARE(Modes(madeFiles + madeFolders),
                 WithMode(madeFiles, "600") + WithMode(madeFolders, "700"));
        // The program makes the month folder of its recording itself.
        for (const QString& folder : std::as_const(madeFolders))
            QVERIFY(QDir(folder).removeRecursively());

        // An old recording every user could read, due for the backup at start-up.
        const QString old = program + "/250101120000" + "0.wav";
        QVERIFY(Write(old, "RIFF an old recording"));
        QVERIFY(QFile::setPermissions(old, QFile::Permissions(0x6644)));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "privacy");
            db.setDatabaseName(program + "/vodrel.mdb");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(
                q.prepare("INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, "
                          "线路, 方向, 文件名, 备注, 保护标志) VALUES ('25-01-01 12:00:00', 1, "
                          "'', '', '', 1, '来电接听', ?, '', '')"));
            q.addBindValue(old);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase("privacy");
        const QString backup = tmp.path() + "/backup";  // the office's own folder
        QVERIFY(QDir().mkpath(backup));
        IniFile ini(program + "/vodrel.ini");
        ini.WriteString("basicsave", "savestart", "2000000000");
        ini.WriteString("basicsave", "autosave", "1");
        ini.WriteString("basicsave", "savedisk", backup);
        ini.WriteString("basicsave", "minvoc", "1");

        const QString socket = tmp.path() + "/sim.sock";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PHBOX_SIM_SOCKET", socket);
        env.insert("PHBOX_SIM_LINES", "1");
        env.remove("PHBOX_SIM_DEMO");
        const QString runtime = tmp.path() + "/run";
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::Permissions(0x7700)));
        env.insert("XDG_RUNTIME_DIR", runtime);
        QProcess vodrel;
        vodrel.setProcessEnvironment(env);
        vodrel.setWorkingDirectory(program);
        vodrel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vodrel.start(program + "/vodrel");
        QVERIFY(vodrel.waitForStarted());
        const auto ctl = [&](const QString& command) {
            QProcess p;
            p.start(programDir_ + "/phboxctl",
                    QStringList{"--socket", socket} + command.split(' '));
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };

        const QString copy = backup + "/2501011200000.wav";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy) && !QFile::exists(old), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ctl("status"), 10000);
        QVERIFY(ctl("offhook 0"));
        QTest::qWait(2500);
        QVERIFY(ctl("onhook 0"));
        QTest::qWait(1500);  // a few polling ticks: the call row is written

        QStringList recordings;
        QStringList monthFolders;
        for (const QString& name : QDir(program).entryList({"wav*"}, QDir::Dirs)) {
            monthFolders << program + "/" + name;
            for (const QString& wav : QDir(program + "/" + name).entryList(QDir::Files))
                recordings << program + "/" + name + "/" + wav;
        }
        QCOMPARE(monthFolders.size(), 1);
        QCOMPARE(recordings.size(), 1);
        // While the program runs the database has its write-ahead log and shared index.
        const QStringList files = QStringList{program + "/vodrel.mdb", program + "/vodrel.mdb-wal",
                                              program + "/vodrel.mdb-shm", copy} +
                                  recordings;
        QCOMPARE(Modes(files + monthFolders),
                 WithMode(files, "600") + WithMode(monthFolders, "700"));
        QCOMPARE(test::ReadableByNobody(files + monthFolders), QStringList());

        vodrel.kill();
        vodrel.waitForFinished(10000);
    }

    // What the README tells an office: the program's mask keeps new files private, and a
    // default ACL on a folder gives a group what is made in it all the same.
    void aDefaultAclGivesAGroupWhatIsMadeInItsFolder_data() {
        QTest::addColumn<bool>("acl");
        QTest::newRow("no ACL: the owner's only") << false;
        QTest::newRow("default ACL for nobody's group") << true;
    }
    void aDefaultAclGivesAGroupWhatIsMadeInItsFolder() {
        QFETCH(bool, acl);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QFile::setPermissions(tmp.path(), QFile::Permissions(0x7755)));
        const mode_t before = ::umask(022);
        KeepNewFilesPrivate();  // as the program's start does
        const QString folder = tmp.path() + "/backup";
        QVERIFY(QDir().mkpath(folder));
        if (acl) {
            const passwd* nobody = getpwnam("nobody");
            QVERIFY(nobody != nullptr);
            QVERIFY(SetAcl(folder, "system.posix_acl_access", GroupMayRead(nobody->pw_gid)));
            QVERIFY(SetAcl(folder, "system.posix_acl_default", GroupMayRead(nobody->pw_gid)));
        }
        const QString source = tmp.path() + "/recording.wav";
        QVERIFY(Write(source, "RIFF a recording"));
        const QString copy = folder + "/recording.wav";
        QVERIFY(SystemFileCopier().Copy(source, copy));
        const QString month = folder + "/wav12";  // as the line engine makes a month folder
        QVERIFY(QDir().mkpath(month));
        const QString settings = folder + "/vodrel.ini";  // as the settings page writes it
        IniFile(settings).WriteString("basicsave", "runmin", "1");
        ::umask(before);

        const QStringList made{copy, month, settings};
        if (acl) {
            QCOMPARE(test::ReadableByNobody(made), made);
        } else {
            QCOMPARE(Modes(made), (QStringList{copy + " 600", month + " 700", settings + " 600"}));
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
            QCOMPARE(test::ReadableByNobody(made), QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivacy)
#include "tst_privacy.moc"
