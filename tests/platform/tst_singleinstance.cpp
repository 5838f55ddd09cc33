/*
 * Tests SingleInstance, the lock that keeps a second copy from running, within one process, across
 * processes, and after a holder dies or leaves a stale file. The same executable plays the other
 * copy: when started with --hold-lock and a path, main runs HoldLock instead of the tests.
 * StartHolder launches it and waits for its "held" line before a test goes on. init gives each
 * test a fresh temporary directory, so no lock file carries over between tests.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "platform/singleinstance.h"

using namespace vodrel;

namespace {

// The helper role of this executable: hold the lock until stdin closes, as a running copy
// of the program would.
int HoldLock(const QString& path) {
    SingleInstance instance(path);
    // Exit code 2 tells a refused lock apart from the 0 of a normal end.
    if (!instance.TryAcquire())
        return 2;
    // std::endl flushes, so the parent sees the line while the lock is still held.
    std::cout << "held" << std::endl;
    std::string line;
    // Blocks until the parent closes its write channel. Returning then destroys instance, which
    // ends the hold.
    std::getline(std::cin, line);
    return 0;
}

// Starts the helper and waits until it holds the lock.
bool StartHolder(QProcess& p, const QString& lockPath) {
    // Runs this same test binary, so the holder takes the lock through the same SingleInstance
    // code as the test.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), lockPath});
    if (!p.waitForStarted(10000))
        return false;
    // Keeps waiting while the child runs and has no complete line yet. If the child exits first,
    // for example with code 2, the loop ends and the comparison below fails.
    while (p.state() == QProcess::Running && !p.canReadLine())
        p.waitForReadyRead(10000);
    return p.readLine().trimmed() == "held";
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void secondHolderInProcessIsRefused();
    void copyInAnotherProcessIsRefusedUntilItEnds();
    void oldLockOfRunningCopyIsKept();
    void lockOfCrashedCopyIsTakenOver();
    void lockFileOfDeadProcessIsTakenOver();
    void defaultLockPath();

private:
    // Held through a unique_ptr so init can replace the directory before each test, which removes
    // the previous one with its lock file.
    std::unique_ptr<QTemporaryDir> dir_;
    QString lockPath_;
};

void TestSingleInstance::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    lockPath_ = dir_->filePath(QStringLiteral("RunOnlyOneInstance.lock"));
}

void TestSingleInstance::secondHolderInProcessIsRefused() {
    auto first = std::make_unique<SingleInstance>(lockPath_);
    QVERIFY(!first->Held());
    QVERIFY(first->TryAcquire());
    QVERIFY(first->Held());
    // A repeated TryAcquire by the holder itself still succeeds and does not refuse its own lock.
    QVERIFY(first->TryAcquire());  // asking again keeps it

    SingleInstance second(lockPath_);
    QVERIFY(!second.TryAcquire());
    QVERIFY(!second.Held());

    // Destroying the holder releases the lock, which is what lets second take it next.
    first.reset();  // the holder ends
    QVERIFY(second.TryAcquire());
}

void TestSingleInstance::copyInAnotherProcessIsRefusedUntilItEnds() {
    QProcess holder;
    QVERIFY(StartHolder(holder, lockPath_));
    SingleInstance me(lockPath_);
    QVERIFY(!me.TryAcquire());

    // Closing stdin ends the getline in HoldLock, so the child returns 0 and releases the lock the
    // normal way.
    holder.closeWriteChannel();  // the other copy ends normally
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(me.TryAcquire());
}

void TestSingleInstance::oldLockOfRunningCopyIsKept() {
    // A copy that has run for days still holds its lock: age alone never makes it stale.
    QProcess holder;
    QVERIFY(StartHolder(holder, lockPath_));
    QFile lock(lockPath_);
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // Back-dates the file's modification time by three days while the holder still runs.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3),
                             QFileDevice::FileModificationTime));
    lock.close();

    SingleInstance me(lockPath_);
    QVERIFY(!me.TryAcquire());
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
}

void TestSingleInstance::lockOfCrashedCopyIsTakenOver() {
    QProcess holder;
    QVERIFY(StartHolder(holder, lockPath_));
    SingleInstance me(lockPath_);
    QVERIFY(!me.TryAcquire());

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);  // dies without releasing
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(QFile::exists(lockPath_));  // the lock file is left behind
    QVERIFY(me.TryAcquire());
}

void TestSingleInstance::lockFileOfDeadProcessIsTakenOver() {
    // The id of a process that has ended.
    QProcess gone;
    // Starting a short process and waiting for it to end yields a pid that belongs to no running
    // process.
    gone.start(QStringLiteral("/bin/true"), {});
    QVERIFY(gone.waitForStarted(10000));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(10000));

    QFile f(lockPath_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes a lock file by hand, with the ended pid, the application name and the host name on
    // separate lines, for TryAcquire to take over.
    f.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
            QSysInfo::machineHostName().toUtf8() + '\n');
    f.close();

    SingleInstance me(lockPath_);
    QVERIFY(me.TryAcquire());
    QVERIFY(me.Held());
}

void TestSingleInstance::defaultLockPath() {
    const QString path = SingleInstance::DefaultLockPath();
    QVERIFY(QFileInfo(path).fileName().contains(QStringLiteral("RunOnlyOneInstance")));
    QVERIFY(QFileInfo(QFileInfo(path).absolutePath()).isDir());
    // A second call must give the same path, since every copy has to agree on one lock file.
    QCOMPARE(SingleInstance::DefaultLockPath(), path);  // the same for every copy
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exactly two arguments after the program name select the helper role; any other command line
    // runs the tests.
    if (argc == 3 && QByteArray(argv[1]) == "--hold-lock")
        return HoldLock(QString::fromLocal8Bit(argv[2]));
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
