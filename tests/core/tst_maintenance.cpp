#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/maintenance.h"
#include "doubles/dbfixture.h"
#include "doubles/fakediskspace.h"
#include "doubles/otheruser.h"
#include "doubles/shortcopier.h"
#include "platform/privatefiles.h"

using namespace vodrel;
using vodrel::testing::CallTime;
using vodrel::testing::DbFixture;
using vodrel::testing::Exec;
using vodrel::testing::Scalar;

namespace {

const QString kProtect = QStringLiteral("保护");

struct Recording {
    // `file` invalid: a new recording in `monthFolder`, named by the call and the line index.
    Recording(int call, QVariant protect = QString(""), QVariant file = {}, int line = 0,
              QString monthFolder = "wav3")
        : call(call),
          protect(std::move(protect)),
          file(std::move(file)),
          line(line),
          monthFolder(std::move(monthFolder)) {}
    int call;          // time CallTime(call)
    QVariant protect;  // 保护标志 as stored
    QVariant file;     // 文件名
    int line;
    QString monthFolder;
};

// A database, a folder of recordings beside it, a backup folder and a fake disk.
struct Rig {
    DbFixture fixture;
    db::Connection connection;
    db::DataSet qu{QStringLiteral("QU")};
    SettingsMirror settings;
    QString dataDir;
    EventList events;
    FakeDiskSpace disk;
    ShortFileCopier copier;  // copies whole until a test makes it write short
    QTemporaryDir elsewhere;
    QString backupDir;

    bool Make() {
        if (!fixture.Make(&connection) || !elsewhere.isValid())
            return false;
        qu.SetConnection(&connection);
        dataDir = fixture.Folder();
        backupDir = elsewhere.filePath("backup");
        settings.savedisk = backupDir;
        return QDir().mkpath(backupDir);
    }

    // The recording file of a call: twelve digits of the call's number, the line, ".wav".
    QString PathOf(int call, int line = 0, const QString& monthFolder = "wav3") const {
        return QStringLiteral("%1/%2/%3%4.wav")
            .arg(dataDir, monthFolder)
            .arg(call, 12, 10, QLatin1Char('0'))
            .arg(line);
    }
    static QByteArray ContentOf(int call) { return "RIFF recording " + QByteArray::number(call); }

    // Appends the rows in the given order, writing each new recording's file.
    bool Add(const QList<Recording>& recordings) {
        connection.BeginTransaction();
        for (const Recording& r : recordings) {
            QVariant file = r.file;
            if (!file.isValid()) {
                file = PathOf(r.call, r.line, r.monthFolder);
                QDir().mkpath(QFileInfo(file.toString()).path());
                QFile out(file.toString());
                if (!out.open(QIODevice::WriteOnly) || out.write(ContentOf(r.call)) < 0)
                    return false;
            }
            if (!Exec(
                    connection,
                    "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, 方向, "
                    "文件名, 备注, 保护标志) VALUES (?, 1, '', '', '', ?, '来电接听', ?, '', ?)",
                    {CallTime(r.call), r.line + 1, file, r.protect}))
                return false;
        }
        return connection.Commit();
    }
    // Calls 0 .. count-1, appended out of time order so that only 时间 can give the order.
    bool AddCalls(int count, const std::function<QVariant(int)>& protect = {}) {
        QList<Recording> all;
        for (int k = 0; k < count; ++k) {
            const int call = (k * 7) % count;
            all << Recording{call, protect ? protect(call) : QVariant("")};
        }
        return count % 7 != 0 && Add(all);
    }

    std::int64_t Run() {
        return Maintenance(settings, dataDir, connection, qu, events, disk, copier).Run();
    }

    // The calls still in the table, oldest first.
    QList<int> CallsLeft() const {
        QList<int> calls;
        const QVariantList times =
            testing::Run(connection, QStringLiteral("SELECT 时间 FROM TELEPHONE ORDER BY 时间"));
        for (const QVariant& time : times) {
            for (int i = 0;; ++i) {
                if (CallTime(i) == time.toString()) {
                    calls << i;
                    break;
                }
            }
        }
        return calls;
    }
    QStringList BackedUp() const { return QDir(backupDir).entryList(QDir::Files, QDir::Name); }
    void Rules(const QString& savestart, const QString& autosave, const QString& delstart,
               const QString& autodel) {
        settings.savestart = savestart;
        settings.autosave = autosave;
        settings.delstart = delstart;
        settings.autodel = autodel;
    }
};

QList<int> Range(int from, int to) {
    QList<int> calls;
    for (int i = from; i < to; ++i)
        calls << i;
    return calls;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The process's file-creation mask for one test, restored afterwards.
class MaskFor {
public:
    explicit MaskFor(mode_t mask) : saved_(::umask(mask)) {}
    ~MaskFor() { ::umask(saved_); }
    MaskFor(const MaskFor&) = delete;
    MaskFor& operator=(const MaskFor&) = delete;

private:
    mode_t saved_;
};

}  // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void theThresholdsDecide_data() {
        QTest::addColumn<qint64>("freeMb");
        QTest::addColumn<QString>("savestart");
        QTest::addColumn<QString>("autosave");
        QTest::addColumn<QString>("delstart");
        QTest::addColumn<QString>("autodel");
        QTest::addColumn<QStringList>("lines");
        const QStringList none;
        const QStringList both{kBackupLine, kDeleteLine};
        QTest::newRow("defaults at 1 MB") << qint64(1) << ""
                                          << ""
                                          << ""
                                          << "" << none;
        QTest::newRow("defaults at 0 MB") << qint64(0) << ""
                                          << ""
                                          << ""
                                          << "" << QStringList{kDiskLowLine};
        QTest::newRow("equal meets") << qint64(100) << "100"
                                     << "1"
                                     << "100"
                                     << "1" << both;
        QTest::newRow("one above") << qint64(101) << "100"
                                   << "1"
                                   << "100"
                                   << "1" << none;
        QTest::newRow("100.9 is 100, met") << qint64(100) << "100.9"
                                           << "1"
                                           << "100.9"
                                           << "1" << both;
        QTest::newRow("100.9 is 100, not met") << qint64(101) << "100.9"
                                               << "1"
                                               << "100.9"
                                               << "1" << none;
        QTest::newRow("negative never meets") << qint64(0) << "-1"
                                              << "1"
                                              << "-100.9"
                                              << "1" << none;
        QTest::newRow("non-numbers are 0, met") << qint64(0) << "abc"
                                                << "1"
                                                << "12MB"
                                                << "1" << both;
        QTest::newRow("non-numbers are 0, not met") << qint64(1) << "abc"
                                                    << "1"
                                                    << "x"
                                                    << "1" << none;
        QTest::newRow("flags are exactly 1") << qint64(5) << "10"
                                             << "true"
                                             << "10"
                                             << "01" << QStringList{kDiskLowLine};
        // The figure is 64-bit: a disk beyond 2^31 MB is not read as a small one.
        QTest::newRow("free figure beyond 32 bits") << qint64(3'000'000'000) << "2147483647"
                                                    << "1"
                                                    << ""
                                                    << "" << none;
    }
    void theThresholdsDecide() {
        QFETCH(qint64, freeMb);
        QFETCH(QString, savestart);
        QFETCH(QString, autosave);
        QFETCH(QString, delstart);
        QFETCH(QString, autodel);
        QFETCH(QStringList, lines);
        Rig rig;
        QVERIFY(rig.Make());
        rig.disk.SetFreeMegabytes(quint64(freeMb));
        rig.Rules(savestart, autosave, delstart, autodel);

        QCOMPARE(rig.Run(), freeMb);
        QCOMPARE(rig.events.Lines(), lines);
        QCOMPARE(rig.disk.asked, QStringList{rig.dataDir});  // the recordings' disk, once
        // A run with nothing to do opens no query.
        QCOMPARE(rig.qu.Active(), !lines.isEmpty() && lines != QStringList{kDiskLowLine});
    }

    void theFreeSpaceIsShownInWholeMegabytes() {
        QCOMPARE(FreeSpaceText(1234), QStringLiteral("录音空间：1234兆"));
        Rig rig;
        QVERIFY(rig.Make());
        rig.disk.free = 3 * FakeDiskSpace::kMegabyte - 1;  // the remainder is dropped
        QCOMPARE(rig.Run(), 2);
    }

    void bothRulesMoveTheNewestAndDeleteTheOldest() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(250));
        rig.disk.SetFreeMegabytes(5);
        rig.Rules("10", "1", "10", "1");
        QSignalSpy selected(&rig.events, &EventList::LineSelected);

        QCOMPARE(rig.Run(), 5);

        QCOMPARE(rig.CallsLeft(), Range(100, 150));
        QStringList expected;
        for (int call = 150; call < 250; ++call)
            expected << QFileInfo(rig.PathOf(call)).fileName();
        QCOMPARE(rig.BackedUp(), expected);
        for (int call = 0; call < 250; ++call) {
            const bool stays = call >= 100 && call < 150;
            QVERIFY2(QFile::exists(rig.PathOf(call)) == stays, qPrintable(QString::number(call)));
        }
        QCOMPARE(ReadAll(rig.backupDir + "/" + expected.first()), Rig::ContentOf(150));
        QCOMPARE(rig.events.Lines(), (QStringList{kBackupLine, kDeleteLine}));
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.last().at(0).toInt(), 1);
    }

    void protectedRowsAreSkippedByTheDeletionAndTakenByTheBackup() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(150, [](int call) {
            return (call < 30 || call >= 140) ? QVariant(kProtect) : QVariant("");
        }));
        rig.disk.SetFreeMegabytes(5);
        rig.Rules("", "", "10", "1");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), Range(0, 30) + Range(130, 150));
        QVERIFY(QFile::exists(rig.PathOf(0)));
        QVERIFY(!QFile::exists(rig.PathOf(30)));

        rig.Rules("10", "1", "", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(rig.BackedUp().size(), 50);
        QCOMPARE(ReadAll(rig.backupDir + "/" + QFileInfo(rig.PathOf(0)).fileName()),
                 Rig::ContentOf(0));
    }

    void anEmptyProtectionIsUnprotected_data() {
        QTest::addColumn<QVariant>("empty");
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("null") << QVariant();
    }
    void anEmptyProtectionIsUnprotected() {
        QFETCH(QVariant, empty);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0, kProtect}, {1, empty}, {2, kProtect}}));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("", "", "0", "1");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 2}));
        QVERIFY(!QFile::exists(rig.PathOf(1)));
    }

    void missedCallRowsAreRemoved_data() {
        QTest::addColumn<bool>("backup");
        QTest::newRow("by the backup") << true;
        QTest::newRow("by the deletion") << false;
    }
    void missedCallRowsAreRemoved() {
        QFETCH(bool, backup);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(
            rig.Add({{0, "", QString("")}, {1}, {2, "", QVariant(QMetaType(QMetaType::QString))}}));
        rig.disk.SetFreeMegabytes(0);
        if (backup)
            rig.Rules("0", "1", "-1", "");
        else
            rig.Rules("-1", "", "0", "1");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(rig.BackedUp(),
                 backup ? QStringList{QFileInfo(rig.PathOf(1)).fileName()} : QStringList());
        QVERIFY(!QFile::exists(rig.PathOf(1)));
    }

    void aFailedCopyKeepsRowAndFile() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1, "", QString("")}, {2}, {3}}));
        rig.settings.savedisk = rig.elsewhere.filePath("no such folder");
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        QSignalSpy selected(&rig.events, &EventList::LineSelected);
        rig.Run();

        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 2, 3}));  // only the missed call went
        for (int call : {0, 2, 3})
            QCOMPARE(ReadAll(rig.PathOf(call)), Rig::ContentOf(call));
        QVERIFY(!QFileInfo::exists(rig.settings.savedisk));
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine,
                              "自动数据备份：3个录音文件未能备份到" + rig.settings.savedisk}));
        QCOMPARE(selected.last().at(0).toInt(), 1);
    }

    void aFailedCopyIsSteppedOver() {
        Rig rig;
        QVERIFY(rig.Make());
        // The middle recording's path names a folder: it cannot be copied.
        const QString folder = rig.PathOf(2);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(rig.Add({{0}, {1}, {2, "", folder}, {3}, {4}}));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>{2});
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(rig.BackedUp().size(), 4);
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine, "自动数据备份：1个录音文件未能备份到" + rig.backupDir}));
    }

    void anEmptyBackupFolderWritesNothing() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1}}));
        rig.settings.savedisk.clear();
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 1}));
        for (int call : {0, 1}) {
            QCOMPARE(ReadAll(rig.PathOf(call)), Rig::ContentOf(call));
            const QString name = QFileInfo(rig.PathOf(call)).fileName();
            QVERIFY(!QFile::exists("/" + name));
            QVERIFY(!QFile::exists(QDir::current().filePath(name)));
        }
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine, "自动数据备份：未设定备份目录，2个录音文件未能备份"}));
    }

    void recordingsOfOneNameArriveAsSeparateFiles() {
        Rig rig;
        QVERIFY(rig.Make());
        const QString name = QFileInfo(rig.PathOf(7)).fileName();
        {
            QFile there(rig.backupDir + "/" + name);
            QVERIFY(there.open(QIODevice::WriteOnly));
            there.write("already there");
        }
        // Calls 1 and 2 in other month folders, written under call 7's name; call 3 on line 10.
        const QString second = rig.PathOf(7, 0, "wav4");
        const QString third = rig.PathOf(7, 0, "wav5");
        QVERIFY(rig.Add({{1, "", QVariant(), 0, "wav4"},
                         {2, "", QVariant(), 0, "wav5"},
                         {3, "", QVariant(), 10}}));
        QVERIFY(QFile::rename(rig.PathOf(1, 0, "wav4"), second));
        QVERIFY(QFile::rename(rig.PathOf(2, 0, "wav5"), third));
        QVERIFY(Exec(rig.connection, "UPDATE TELEPHONE SET 文件名=? WHERE 时间=?",
                     {second, CallTime(1)}));
        QVERIFY(Exec(rig.connection, "UPDATE TELEPHONE SET 文件名=? WHERE 时间=?",
                     {third, CallTime(2)}));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();

        QCOMPARE(rig.CallsLeft(), QList<int>());
        const QString stem = name.chopped(4);
        const QString line10 = QFileInfo(rig.PathOf(3, 10)).fileName();
        QCOMPARE(line10.size(), 18);
        QCOMPARE(rig.BackedUp(), (QStringList{line10, name, stem + "_1.wav", stem + "_2.wav"}));
        QCOMPARE(ReadAll(rig.backupDir + "/" + name), QByteArray("already there"));
        // Newest first: call 2 reaches the folder before call 1.
        QCOMPARE(ReadAll(rig.backupDir + "/" + stem + "_1.wav"), Rig::ContentOf(2));
        QCOMPARE(ReadAll(rig.backupDir + "/" + stem + "_2.wav"), Rig::ContentOf(1));
        QCOMPARE(ReadAll(rig.backupDir + "/" + line10), Rig::ContentOf(3));
    }

    // A run stopped (kill -9) after its copies but before its rows went leaves the copies in
    // the backup folder; the next run counts a copy with the recording's bytes as made.
    void aCopyLeftByAStoppedRunCountsAsMade_data() {
        QTest::addColumn<QByteArray>("atName");   // what the folder holds under the name
        QTest::addColumn<QByteArray>("atName1");  // ... and under the name with "_1"
        QTest::addColumn<QStringList>("copiesMade");
        const QByteArray none;
        QTest::newRow("the same bytes") << QByteArray("=") << none << QStringList();
        QTest::newRow("same size, other bytes")
            << QByteArray("~") << none << QStringList{"%1_1.wav"};
        QTest::newRow("another size")
            << QByteArray("another file") << none << QStringList{"%1_1.wav"};
        // The earlier run itself had to step over a different file of the name.
        QTest::newRow("the same bytes under _1")
            << QByteArray("another file") << QByteArray("=") << QStringList();
        QTest::newRow("other bytes under _1 too")
            << QByteArray("~") << QByteArray("~") << QStringList{"%1_2.wav"};
    }
    void aCopyLeftByAStoppedRunCountsAsMade() {
        QFETCH(QByteArray, atName);
        QFETCH(QByteArray, atName1);
        QFETCH(QStringList, copiesMade);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1}}));
        // "=": the recording's bytes; "~": as many bytes, the last one changed.
        const auto bytesFor = [](const QByteArray& spec, int call) {
            QByteArray bytes = spec == "=" || spec == "~" ? Rig::ContentOf(call) : spec;
            if (spec == "~")
                bytes.back() = 'X';
            return bytes;
        };
        QStringList expected;
        QMap<QString, QByteArray> before;
        for (int call : {0, 1}) {
            const QString stem = QFileInfo(rig.PathOf(call)).completeBaseName();
            before.insert(stem + ".wav", bytesFor(atName, call));
            if (!atName1.isEmpty())
                before.insert(stem + "_1.wav", bytesFor(atName1, call));
            for (const QString& made : copiesMade)
                expected << made.arg(stem);
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(Write(rig.backupDir + "/" + it.key(), it.value()));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();

        QCOMPARE(rig.CallsLeft(), QList<int>());
        for (int call : {0, 1})
            QVERIFY(!QFile::exists(rig.PathOf(call)));
        expected.sort();
        QCOMPARE(rig.copier.asked.size(), expected.size());
        QStringList after = rig.BackedUp();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QCOMPARE(ReadAll(rig.backupDir + "/" + it.key()), it.value());
            after.removeOne(it.key());
        }
        QCOMPARE(after, expected);
        for (const QString& name : std::as_const(expected)) {
            const int call = name.startsWith(QFileInfo(rig.PathOf(0)).completeBaseName()) ? 0 : 1;
            QCOMPARE(ReadAll(rig.backupDir + "/" + name), Rig::ContentOf(call));
        }
    }

    // A copy that ends up shorter than its recording is not a backup: row and recording stay.
    void aShortCopyDoesNotCount_data() {
        QTest::addColumn<qint64>("missing");
        QTest::newRow("one byte short") << qint64(1);
        QTest::newRow("empty") << qint64(1 << 20);
    }
    void aShortCopyDoesNotCount() {
        QFETCH(qint64, missing);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1}}));
        rig.copier.missing = missing;
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();

        QCOMPARE(rig.copier.asked.size(), 2);
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 1}));
        for (int call : {0, 1})
            QCOMPARE(ReadAll(rig.PathOf(call)), Rig::ContentOf(call));
        QCOMPARE(rig.BackedUp(), QStringList());  // the short copies went again
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine, "自动数据备份：2个录音文件未能备份到" + rig.backupDir}));
    }

    // The copy's mode comes from the process, not from the recording: an old recording that
    // every local user could read still gives a copy for the owner only.
    void aBackupCopyIsPrivateWhateverItsRecording() {
        const MaskFor usual(022);
        KeepNewFilesPrivate();
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}}));
        QVERIFY(::chmod(QFile::encodeName(rig.PathOf(0)).constData(), 0644) == 0);
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();
        const QString copy = rig.backupDir + "/" + QFileInfo(rig.PathOf(0)).fileName();
        QCOMPARE(ReadAll(copy), Rig::ContentOf(0));
        QCOMPARE(QString::number(test::ModeOf(copy), 8), QStringLiteral("600"));
    }

    void aFailedMeasurementTriggersNothing() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1}}));
        rig.disk.Fail();
        rig.Rules("100", "1", "100", "1");
        QSignalSpy selected(&rig.events, &EventList::LineSelected);
        QCOMPARE(rig.Run(), 0);
        QCOMPARE(rig.events.Lines(), QStringList{kDriveNotReadyLine});
        QCOMPARE(selected.size(), 1);
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 1}));
        QVERIFY(QFile::exists(rig.PathOf(0)));
        QVERIFY(rig.BackedUp().isEmpty());
        QVERIFY(!rig.qu.Active());
    }

    void theLinesFollowThe400LineRuleAndAreSelected_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("row");
        QTest::newRow("empty list") << 0 << 1 << 0;
        QTest::newRow("399 lines") << 399 << 400 << 399;
        QTest::newRow("400 lines") << 400 << 1 << 0;
    }
    void theLinesFollowThe400LineRuleAndAreSelected() {
        QFETCH(int, before);
        QFETCH(int, count);
        QFETCH(int, row);
        Rig rig;
        QVERIFY(rig.Make());
        for (int i = 0; i < before; ++i)
            rig.events.AddEventLine(QString::number(i));
        QSignalSpy selected(&rig.events, &EventList::LineSelected);
        rig.disk.SetFreeMegabytes(0);
        rig.Run();
        QCOMPARE(rig.events.Count(), count);
        QCOMPARE(rig.events.Line(count - 1), kDiskLowLine);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), row);
    }

    void aDatabaseErrorEndsTheRunSilently_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no call table") << "DROP TABLE TELEPHONE";
        QTest::newRow("no file-name column") << "ALTER TABLE TELEPHONE RENAME COLUMN 文件名 TO x";
    }
    void aDatabaseErrorEndsTheRunSilently() {
        QFETCH(QString, damage);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1}}));
        QVERIFY(Exec(rig.connection, damage));
        rig.disk.SetFreeMegabytes(7);
        rig.Rules("10", "1", "10", "1");
        QCOMPARE(rig.Run(), 7);                       // the status still shows the figure
        QCOMPARE(rig.events.Lines(), QStringList());  // neither rule's line, no message
        QVERIFY(QFile::exists(rig.PathOf(0)));
        QVERIFY(QFile::exists(rig.PathOf(1)));
        QVERIFY(rig.BackedUp().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
