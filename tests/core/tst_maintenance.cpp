#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "core/maintenance.h"
#include "doubles/dbfixture.h"
#include "doubles/fakediskspace.h"
#include "doubles/otheruser.h"
#include "doubles/shortcopier.h"
#include "doubles/slowcopier.h"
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
    SystemProcessClock clock;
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
    static QString NameOf(int call, int line = 0) {
        return QStringLiteral("%1%2.wav").arg(call, 12, 10, QLatin1Char('0')).arg(line);
    }
    QString PathOf(int call, int line = 0, const QString& monthFolder = "wav3") const {
        return dataDir + "/" + monthFolder + "/" + NameOf(call, line);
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

    // One run to its end, its slices driven by the event loop.
    std::int64_t Run() {
        Maintenance maintenance(settings, dataDir, connection, qu, events, disk, copier, clock);
        QSignalSpy finished(&maintenance, &Maintenance::Finished);
        const std::int64_t free = maintenance.Start();
        if (finished.isEmpty() && !finished.wait(60000))
            qWarning("the run did not finish");
        return free;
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
    // Everything in the backup folder, hidden names included.
    QStringList BackedUp() const {
        return QDir(backupDir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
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

// Whether `path` names a file a backup copy's name: the recording's own name, or with "_N".
bool IsCopyName(const QString& path) {
    static const QRegularExpression copyName(QStringLiteral("^\\d{13}(_\\d+)?\\.wav$"));
    return copyName.match(QFileInfo(path).fileName()).hasMatch();
}

// `size` bytes of a recording of `call`, different for every call from its first bytes on.
QByteArray Audio(int call, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + call * 7) % 251);
    return bytes;
}

// The bytes of everything in `folder`, hidden files included.
qint64 BytesIn(const QString& folder) {
    qint64 bytes = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files)
        bytes += file.size();
    return bytes;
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

// Calls `each` at every turn of the event loop from now until `maintenance` says its run is
// over (at most a minute).
void EveryTurnUntilFinished(Maintenance& maintenance, const std::function<void()>& each) {
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, each);
    QSignalSpy finished(&maintenance, &Maintenance::Finished);
    turn.start();
    if (finished.isEmpty())
        finished.wait(60000);
}

// What a backup of `calls` may leave at any moment: a row stays with its whole recording, or
// it is gone and the recording's copy is whole under the recording's own name; a recording is
// never gone while its row is there. Empty when that holds, else what does not.
QString EveryRowKeptOrMoved(const Rig& rig, const QList<int>& calls,
                            const std::function<QByteArray(int)>& content) {
    const QList<int> left = rig.CallsLeft();
    for (int call : calls) {
        const QString copy = rig.backupDir + "/" + Rig::NameOf(call);
        if (left.contains(call)) {
            if (ReadAll(rig.PathOf(call)) != content(call))
                return QStringLiteral("call %1: the row is there, its recording is not whole")
                    .arg(call);
        } else if (ReadAll(copy) != content(call)) {
            return QStringLiteral("call %1: the row is gone without a whole copy").arg(call);
        }
        if (QFileInfo::exists(copy) && ReadAll(copy) != content(call))
            return QStringLiteral("call %1: a copy that is not whole").arg(call);
    }
    return {};
}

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
        // As an older program killed while copying left it: kept, the copy goes beside it.
        QTest::newRow("the recording's first bytes")
            << QByteArray("<") << none << QStringList{"%1_1.wav"};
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
        // "=": the recording's bytes; "~": as many bytes, the last one changed; "<": the first
        // half of the recording's bytes.
        const auto bytesFor = [](const QByteArray& spec, int call) {
            const QByteArray recording = Rig::ContentOf(call);
            QByteArray bytes = spec == "=" || spec == "~" ? recording : spec;
            if (spec == "~")
                bytes.back() = 'X';
            if (spec == "<")
                bytes = recording.left(recording.size() / 2);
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
        // Not even for a moment did a short copy have a name a copy is restored from.
        for (const QString& path : std::as_const(rig.copier.asked))
            QVERIFY2(!IsCopyName(path), qPrintable(path));
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 1}));
        for (int call : {0, 1})
            QCOMPARE(ReadAll(rig.PathOf(call)), Rig::ContentOf(call));
        QCOMPARE(rig.BackedUp(), QStringList());  // the short copies went again
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine, "自动数据备份：2个录音文件未能备份到" + rig.backupDir}));
    }

    // A run killed while copying leaves a cut copy under its temporary name; the next backup
    // removes it, and only the maintenance's own: a file that merely looks like one stays.
    void cutCopiesOfAKilledRunGo_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");  // "file", "folder", "link" or "nobody's file"
        QTest::addColumn<bool>("removed");
        const QString temporary = BackupTemporaryName(Rig::NameOf(0));
        // Of a copy this run does not make, so that its own copy's name is free.
        const QString another = BackupTemporaryName(Rig::NameOf(5) + "_1.wav");
        QTest::newRow("the cut copy of this recording") << temporary << "file" << true;
        QTest::newRow("the cut copy of a recording gone since") << another << "file" << true;
        QTest::newRow("without the first character") << temporary.mid(1) << "file" << false;
        QTest::newRow("without the last character") << temporary.chopped(1) << "file" << false;
        QTest::newRow("in capitals") << temporary.toUpper() << "file" << false;
        QTest::newRow("more after the end") << temporary + ".keep"
                                            << "file" << false;
        QTest::newRow("nothing in the middle") << BackupTemporaryName("") << "file" << false;
        QTest::newRow("a folder") << another << "folder" << false;
        QTest::newRow("a link") << another << "link" << false;
        QTest::newRow("another account's") << another << "nobody's file" << false;
    }
    void cutCopiesOfAKilledRunGo() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}}));
        const QString path = rig.backupDir + "/" + name;
        const QByteArray cut = Rig::ContentOf(0).left(5);
        const QString linkTarget = rig.elsewhere.filePath("a user's file");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else if (kind == "link") {
            QVERIFY(Write(linkTarget, cut));
            QVERIFY(QFile::link(linkTarget, path));
        } else {
            QVERIFY(Write(path, cut));
        }
        if (kind == "nobody's file") {
            const passwd* nobody = getpwnam("nobody");
            QVERIFY(nobody != nullptr);
            if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                QSKIP("only root can give a file to another account");
        }
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();

        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(ReadAll(rig.backupDir + "/" + Rig::NameOf(0)), Rig::ContentOf(0));
        QStringList expected{Rig::NameOf(0)};
        if (!removed)
            expected << name;
        expected.sort();
        QCOMPARE(rig.BackedUp(), expected);
        if (kind == "folder") {
            QVERIFY(QFileInfo(path + "/inside").isDir());
        } else if (kind == "link") {
            QCOMPARE(QFileInfo(path).symLinkTarget(), linkTarget);
            QCOMPARE(ReadAll(linkTarget), cut);
        } else if (!removed) {
            QCOMPARE(ReadAll(path), cut);
        }
    }

    // The backup takes the newest row first and removes the recordings after the rows: the
    // second row of one recording finds the copy the first made.
    void twoRowsOfOneRecordingGiveOneCopy() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.Add({{0}, {1, "", rig.PathOf(0)}}));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(rig.copier.asked.size(), 1);
        QCOMPARE(rig.BackedUp(), QStringList{Rig::NameOf(0)});
        QCOMPARE(ReadAll(rig.backupDir + "/" + Rig::NameOf(0)), Rig::ContentOf(0));
        QVERIFY(!QFile::exists(rig.PathOf(0)));
        QCOMPARE(rig.events.Lines(), QStringList{kBackupLine});
    }

    // Its copy would have a temporary's name, which the next backup removes as a cut copy.
    void aRecordingNamedLikeATemporaryIsNotBackedUp() {
        Rig rig;
        QVERIFY(rig.Make());
        const QString odd = rig.dataDir + "/" + BackupTemporaryName(Rig::NameOf(0));
        QVERIFY(Write(odd, Rig::ContentOf(0)));
        QVERIFY(rig.Add({{0, "", odd}, {1}}));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>{0});
        QCOMPARE(ReadAll(odd), Rig::ContentOf(0));
        QCOMPARE(rig.BackedUp(), QStringList{Rig::NameOf(1)});
        QCOMPARE(rig.events.Lines(),
                 (QStringList{kBackupLine, "自动数据备份：1个录音文件未能备份到" + rig.backupDir}));
    }

    // The real copier in a process of its own, killed (SIGKILL) while it copies the second of
    // three 3 MB recordings (its writes into the backup folder hang 1 MB into that copy), then
    // a second run: every recording's copy is whole under the recording's own name, at every
    // moment, and nothing else is left. The backup folder beside the recordings' disk, or on
    // another file system.
    void aKillWhileCopyingLeavesNoCutCopy_data() {
        QTest::addColumn<QString>("backupParent");  // empty: beside the recordings
        QTest::newRow("the recordings' file system") << QString();
        QTest::newRow("another file system") << QStringLiteral("/dev/shm");
    }
    void aKillWhileCopyingLeavesNoCutCopy() {
        QFETCH(QString, backupParent);
        Rig rig;
        QVERIFY(rig.Make());
        std::optional<QTemporaryDir> other;
        if (!backupParent.isEmpty()) {
            other.emplace(backupParent + "/vodrel-backup-XXXXXX");
            struct stat recordings {};
            struct stat backup {};
            if (!other->isValid() ||
                ::stat(QFile::encodeName(rig.dataDir).constData(), &recordings) != 0 ||
                ::stat(QFile::encodeName(other->path()).constData(), &backup) != 0 ||
                recordings.st_dev == backup.st_dev)
                QSKIP("no other file system to put the backup folder on");
            rig.backupDir = rig.settings.savedisk = other->path();
        }
        constexpr qint64 kSize = 3'000'004;
        QList<Recording> rows;
        for (int call : {0, 1, 2}) {
            QVERIFY(QDir().mkpath(QFileInfo(rig.PathOf(call)).path()));
            QVERIFY(Write(rig.PathOf(call), Audio(call, kSize)));
            rows << Recording{call, "", rig.PathOf(call)};
        }
        QVERIFY(rig.Add(rows));
        // Newest first: call 2 is copied whole, call 1 is cut 1 MB in, call 0 is not begun.
        const qint64 hangAfter = kSize + 1024 * 1024;
        const QStringList arguments{rig.fixture.Path(), rig.dataDir, rig.backupDir};
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VODREL_STALL_FOLDER", rig.backupDir);
        env.insert("VODREL_STALL_AFTER", QString::number(hangAfter));
        killed.setProcessEnvironment(env);
        killed.start(MAINTENANCE_RUN_PROGRAM, arguments);
        QVERIFY(killed.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(BytesIn(rig.backupDir), hangAfter, 30000);
        QCOMPARE(killed.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(10000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

        // Right after the kill the cut copy is there, under no name a copy is restored from.
        QCOMPARE(BytesIn(rig.backupDir), hangAfter);
        const auto copiesAreWhole = [&rig] {
            for (const QString& name : rig.BackedUp()) {
                if (!IsCopyName(name))
                    continue;
                const int call = name.left(12).toInt();
                if (ReadAll(rig.backupDir + "/" + name) != Audio(call, kSize))
                    return name + " is not whole";
            }
            return QString();
        };
        QCOMPARE(copiesAreWhole(), QString());
        QCOMPARE(rig.CallsLeft(), (QList<int>{0, 1, 2}));

        QProcess next;
        next.start(MAINTENANCE_RUN_PROGRAM, arguments);
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);

        QCOMPARE(rig.BackedUp(), (QStringList{Rig::NameOf(0), Rig::NameOf(1), Rig::NameOf(2)}));
        QCOMPARE(copiesAreWhole(), QString());
        QCOMPARE(rig.CallsLeft(), QList<int>());
        for (int call : {0, 1, 2})
            QVERIFY(!QFile::exists(rig.PathOf(call)));
    }

    // The backup copies in slices of the process clock's budget and leaves the event loop
    // between two: with copies of 30 ms, three fit in a slice of 100 ms and a fourth does not.
    // At every turn between two slices the rows and files are as a crash would leave them.
    void theBackupCopiesInSlicesBetweenTheEventLoopsTurns() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(20));
        ManualProcessClock clock;
        SlowFileCopier slow(clock, 30);
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        Maintenance maintenance(rig.settings, rig.dataDir, rig.connection, rig.qu, rig.events,
                                rig.disk, slow, clock);
        QCOMPARE(maintenance.Start(), 0);
        QVERIFY(maintenance.Running());
        QCOMPARE(slow.asked.size(), 0);  // nothing copied before the event loop turns

        QList<int> copiesAtTurn{0};
        QString broken;
        EveryTurnUntilFinished(maintenance, [&] {
            copiesAtTurn << int(slow.asked.size());
            if (broken.isEmpty())
                broken = EveryRowKeptOrMoved(rig, Range(0, 20), &Rig::ContentOf);
        });
        QVERIFY(!maintenance.Running());
        QCOMPARE(broken, QString());
        copiesAtTurn << int(slow.asked.size());  // the last slice ends the run
        QList<int> steps;
        for (int i = 1; i < copiesAtTurn.size(); ++i)
            if (copiesAtTurn[i] != copiesAtTurn[i - 1])
                steps << copiesAtTurn[i] - copiesAtTurn[i - 1];
        QCOMPARE(steps, (QList<int>{3, 3, 3, 3, 3, 3, 2}));
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(rig.BackedUp().size(), 20);
        QCOMPARE(rig.events.Lines(), QStringList{kBackupLine});
    }

    // The rows are chosen when the run starts: a call stored meanwhile stays as it was stored,
    // and a chosen row deleted meanwhile on the recordings page (with its recording) is no
    // failure. The deletion rule comes after the backup, on the figure measured at the start.
    void rowsStoredOrDeletedDuringTheBackup() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(20));
        ManualProcessClock clock;
        SlowFileCopier slow(clock, 60);
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "0", "");
        Maintenance maintenance(rig.settings, rig.dataDir, rig.connection, rig.qu, rig.events,
                                rig.disk, slow, clock);
        maintenance.Start();
        bool done = false;
        bool lowLineBeforeTheEnd = false;
        EveryTurnUntilFinished(maintenance, [&] {
            if (maintenance.Running() && rig.events.Lines().contains(kDiskLowLine))
                lowLineBeforeTheEnd = true;
            if (done || slow.asked.isEmpty())
                return;
            done = true;
            // The disk has room again: the run's rules still go by its first figure.
            rig.disk.SetFreeMegabytes(1000);
            QVERIFY(rig.Add({{100}}));
            QVERIFY(Exec(rig.connection, "DELETE FROM TELEPHONE WHERE 时间=?", {CallTime(3)}));
            QVERIFY(QFile::remove(rig.PathOf(3)));
        });
        QVERIFY(done);
        QVERIFY(!lowLineBeforeTheEnd);
        QCOMPARE(rig.CallsLeft(), QList<int>{100});
        QCOMPARE(ReadAll(rig.PathOf(100)), Rig::ContentOf(100));
        QStringList copies;
        for (int call : Range(0, 20))
            if (call != 3)
                copies << Rig::NameOf(call);
        QCOMPARE(rig.BackedUp(), copies);
        QCOMPARE(rig.events.Lines(), (QStringList{kBackupLine, kDiskLowLine}));
        QCOMPARE(rig.disk.asked.size(), 1);
    }

    // Stopped (the program ends) between two slices: every copy made is whole with its row
    // gone, the rest is as it was, nothing more happens and no line is written; the next run
    // moves the rest.
    void aStoppedBackupEndsBetweenTwoFiles() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(20));
        ManualProcessClock clock;
        SlowFileCopier slow(clock, 30);
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "0", "1");
        Maintenance maintenance(rig.settings, rig.dataDir, rig.connection, rig.qu, rig.events,
                                rig.disk, slow, clock);
        QSignalSpy finished(&maintenance, &Maintenance::Finished);
        maintenance.Start();
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, [&] {
            if (slow.asked.size() >= 6) {
                maintenance.Stop();
                turn.stop();
            }
        });
        turn.start();
        QTRY_VERIFY(!maintenance.Running());
        QTest::qWait(300);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(slow.asked.size(), 6);
        QCOMPARE(rig.CallsLeft(), Range(0, 14));  // the six newest moved, nothing deleted
        QCOMPARE(EveryRowKeptOrMoved(rig, Range(0, 20), &Rig::ContentOf), QString());
        QCOMPARE(rig.BackedUp().size(), 6);
        QCOMPARE(rig.events.Lines(), QStringList());

        rig.Rules("0", "1", "-1", "");
        rig.Run();
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(rig.BackedUp().size(), 20);
        QCOMPARE(EveryRowKeptOrMoved(rig, Range(0, 20), &Rig::ContentOf), QString());
    }

    // A run still going is not started a second time beside it.
    void aRunGoingOnIsNotStartedAgain() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(5));
        rig.disk.SetFreeMegabytes(3);
        rig.Rules("10", "1", "-1", "");
        Maintenance maintenance(rig.settings, rig.dataDir, rig.connection, rig.qu, rig.events,
                                rig.disk, rig.copier, rig.clock);
        QSignalSpy finished(&maintenance, &Maintenance::Finished);
        QCOMPARE(maintenance.Start(), 3);
        rig.disk.SetFreeMegabytes(1);
        QCOMPARE(maintenance.Start(), 3);
        QVERIFY(finished.wait(30000));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(rig.disk.asked.size(), 1);
        QCOMPARE(rig.copier.asked.size(), 5);
        QCOMPARE(rig.events.Lines(), QStringList{kBackupLine});
    }

    // Another program's write lock keeps the slices out without holding the event loop: each
    // waits only briefly, copies nothing, and the backup goes on once the lock ends.
    void anotherProgramsLockHoldsNoTurn() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(5));
        rig.disk.SetFreeMegabytes(0);
        rig.Rules("0", "1", "-1", "");
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other program");
        other.setDatabaseName(rig.fixture.Path());
        QVERIFY(other.open());
        {
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            Maintenance maintenance(rig.settings, rig.dataDir, rig.connection, rig.qu, rig.events,
                                    rig.disk, rig.copier, rig.clock);
            maintenance.Start();
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0;
            qint64 longestGap = 0;
            bool released = false;
            EveryTurnUntilFinished(maintenance, [&] {
                longestGap = std::max(longestGap, clock.elapsed() - last);
                last = clock.elapsed();
                if (!released && clock.elapsed() > 1500) {
                    QCOMPARE(rig.copier.asked.size(), 0);
                    QCOMPARE(rig.CallsLeft().size(), 5);
                    QVERIFY(lock.exec("COMMIT"));
                    released = true;
                }
            });
            QVERIFY(released);
            QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));
            QCOMPARE(rig.CallsLeft(), QList<int>());
            QCOMPARE(rig.BackedUp().size(), 5);
            QCOMPARE(rig.events.Lines(), QStringList{kBackupLine});
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other program");
    }

    // The order in which a backup reaches the disk, watched in the real maintenance process:
    // each copy is flushed before it takes its name, the backup folder (and never the whole
    // file system) is flushed before the rows go, and a recording is removed only after the
    // commit that removed its row.
    void aCopyIsOnTheDiskBeforeItsNameAndItsNameBeforeItsRowGoes() {
        Rig rig;
        QVERIFY(rig.Make());
        QVERIFY(rig.AddCalls(12));
        const QString log = rig.elsewhere.filePath("calls.log");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VODREL_CALL_LOG", log);
        run.setProcessEnvironment(env);
        run.start(MAINTENANCE_RUN_PROGRAM, {rig.fixture.Path(), rig.dataDir, rig.backupDir});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(rig.CallsLeft(), QList<int>());

        const QStringList calls = QString::fromUtf8(ReadAll(log)).split('\n', Qt::SkipEmptyParts);
        const QString folder = QFileInfo(rig.backupDir).canonicalFilePath();
        const QString data = QFileInfo(rig.dataDir).canonicalFilePath();
        const auto find = [&calls](const QString& line, qsizetype from = 0) {
            return calls.indexOf(line, from);
        };
        for (const QString& call : calls)
            QVERIFY2(!call.startsWith("syncfs") && !call.startsWith("sync "), qPrintable(call));
        for (int call : Range(0, 12)) {
            const QString name = Rig::NameOf(call);
            const QString temporary = folder + "/" + BackupTemporaryName(name);
            const qsizetype flushed = find("fsync " + temporary);
            const qsizetype named = find("rename " + temporary + " " + folder + "/" + name);
            QVERIFY2(flushed >= 0 && named > flushed, qPrintable(name + ": " + calls.join('|')));
            const qsizetype folderFlushed = find("fsync " + folder, named);
            QVERIFY2(folderFlushed > named, qPrintable(name));
            const qsizetype committed = find("commit", folderFlushed);
            QVERIFY2(committed > folderFlushed, qPrintable(name));
            // The recording goes after that commit, and after no commit before its name.
            const qsizetype removed = find("unlink " + data + "/wav3/" + name);
            QVERIFY2(removed > committed, qPrintable(name));
        }
    }

    // The real maintenance process killed (SIGKILL) again and again during its sliced backup of
    // 40 recordings of 2 MB, each time at another moment after it made a copy, and started
    // again after each kill: after every kill each row is kept with its whole recording or gone
    // with its whole copy made, and each copy under a recording's name is whole. The last
    // start finishes the backup.
    void killsDuringTheSlicedBackupLeaveEveryRowKeptOrMoved() {
        Rig rig;
        QVERIFY(rig.Make());
        constexpr qint64 kSize = 2'000'003;
        const auto content = [](int call) { return Audio(call, kSize); };
        QList<Recording> rows;
        for (int call : Range(0, 40)) {
            QVERIFY(QDir().mkpath(QFileInfo(rig.PathOf(call)).path()));
            QVERIFY(Write(rig.PathOf(call), content(call)));
            rows << Recording{call, "", rig.PathOf(call)};
        }
        QVERIFY(rig.Add(rows));
        const QStringList arguments{rig.fixture.Path(), rig.dataDir, rig.backupDir};
        const auto copies = [&rig] {
            return rig.BackedUp()
                .filter(QRegularExpression(QStringLiteral("^\\d{13}\\.wav$")))
                .size();
        };
        int kills = 0;
        bool finished = false;
        for (int attempt = 0; attempt < 40 && !finished; ++attempt) {
            const qsizetype before = copies();
            QProcess run;
            run.start(MAINTENANCE_RUN_PROGRAM, arguments);
            QVERIFY(run.waitForStarted());
            // Once this start made a copy, a little later each time (0 to 25 ms).
            QElapsedTimer waited;
            waited.start();
            while (copies() == before && run.state() != QProcess::NotRunning &&
                   waited.elapsed() < 30000)
                QTest::qWait(2);
            QTest::qWait((attempt * 5) % 30);
            if (run.state() == QProcess::Running) {
                QCOMPARE(::kill(pid_t(run.processId()), SIGKILL), 0);
                QVERIFY(run.waitForFinished(10000));
                if (run.exitStatus() == QProcess::CrashExit)
                    ++kills;
            } else if (run.state() != QProcess::NotRunning) {
                QVERIFY(run.waitForFinished(10000));
            }
            finished = run.exitStatus() == QProcess::NormalExit;
            QVERIFY2(!finished || run.exitCode() == 0, qPrintable(QString::number(attempt)));
            QCOMPARE(EveryRowKeptOrMoved(rig, Range(0, 40), content), QString());
        }
        qInfo("%d kills", kills);
        QVERIFY(kills >= 3);
        if (!finished) {
            QProcess last;
            last.start(MAINTENANCE_RUN_PROGRAM, arguments);
            QVERIFY(last.waitForFinished(60000));
            QCOMPARE(last.exitCode(), 0);
        }
        QCOMPARE(rig.CallsLeft(), QList<int>());
        QCOMPARE(EveryRowKeptOrMoved(rig, Range(0, 40), content), QString());
        QStringList names;
        for (int call : Range(0, 40))
            names << Rig::NameOf(call);
        QCOMPARE(rig.BackedUp(), names);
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
