// One storage maintenance run in a process of its own, as the program makes it: the real disk,
// the real copier, the real slices between the event loop's turns, a backup of every recording
// (the threshold is met on any disk).
//   maintenancerun DATABASE DATADIR BACKUPFOLDER
// Exit code 0 after a run that wrote only the backup's own line, 1 after any other run, 2 on
// bad arguments.
//
// For a test that kills the run in the middle of a copy: with VODREL_STALL_FOLDER set, the
// writes of this program's own code into files in that folder stop for good once
// VODREL_STALL_AFTER bytes went in, as on a disk that hangs; the process then waits for its
// kill. The program is linked with --wrap for write and the calls that flush, rename and
// remove files, so only the calls of the statically linked code (the copier and the
// maintenance among them) come through here.
//
// For a test of the order in which a backup reaches the disk: with VODREL_CALL_LOG set, every
// flush (fsync, fdatasync, syncfs, sync), rename, link and unlink of that code and every
// commit of the database is appended to that file as it happens, one line each:
// "fsync PATH", "rename FROM TO", "unlink PATH", "syncfs PATH", "commit", ...

#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "core/maintenance.h"
#include "platform/clock.h"

extern "C" {
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_syncfs(int fd);
void __real_sync(void);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int __real_link(const char* from, const char* to);
int __real_unlink(const char* path);
}

namespace {

QByteArray g_stallFolder;  // canonical, with a slash at the end; empty: no stall
qint64 g_stallAfter = 0;
qint64 g_written = 0;
int g_log = -1;  // the call log, unbuffered: a kill loses nothing written before it

QByteArray PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path);
    return n > 0 ? QByteArray(path, int(n)) : QByteArray();
}

bool IntoStallFolder(int fd) {
    return PathOf(fd).startsWith(g_stallFolder);
}

void Log(const QByteArray& call, const QByteArray& first = {}, const QByteArray& second = {}) {
    if (g_log < 0)
        return;
    QByteArray line = call;
    for (const QByteArray& path : {first, second})
        if (!path.isEmpty())
            line += ' ' + path;
    line += '\n';
    __real_write(g_log, line.constData(), size_t(line.size()));
}

int LogCommit(void*) {
    Log("commit");
    return 0;  // the commit goes on
}

}  // namespace

extern "C" {

ssize_t __wrap_write(int fd, const void* data, size_t size) {
    if (!g_stallFolder.isEmpty() && IntoStallFolder(fd)) {
        while (g_written >= g_stallAfter) {
            ::pause();
        }
        g_written += qint64(size);
    }
    return __real_write(fd, data, size);
}

int __wrap_fsync(int fd) {
    const int result = __real_fsync(fd);
    Log("fsync", PathOf(fd));
    return result;
}
int __wrap_fdatasync(int fd) {
    const int result = __real_fdatasync(fd);
    Log("fdatasync", PathOf(fd));
    return result;
}
int __wrap_syncfs(int fd) {
    Log("syncfs", PathOf(fd));
    return __real_syncfs(fd);
}
void __wrap_sync(void) {
    Log("sync");
    __real_sync();
}
int __wrap_rename(const char* from, const char* to) {
    Log("rename", from, to);
    return __real_rename(from, to);
}
int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    Log("rename", from, to);
    return __real_renameat2(fromDir, from, toDir, to, flags);
}
int __wrap_link(const char* from, const char* to) {
    Log("link", from, to);
    return __real_link(from, to);
}
int __wrap_unlink(const char* path) {
    Log("unlink", path);
    return __real_unlink(path);
}

}  // extern "C"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        return 2;
    }
    const QString stallFolder = qEnvironmentVariable("VODREL_STALL_FOLDER");
    if (!stallFolder.isEmpty()) {
        g_stallFolder = QFile::encodeName(QFileInfo(stallFolder).canonicalFilePath()) + '/';
        g_stallAfter = qEnvironmentVariable("VODREL_STALL_AFTER").toLongLong();
    }
    const QString callLog = qEnvironmentVariable("VODREL_CALL_LOG");
    if (!callLog.isEmpty()) {
        g_log = ::open(QFile::encodeName(callLog).constData(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    using namespace vodrel;
    db::Connection connection;
    connection.Open(args[1]);
    sqlite3_commit_hook(connection.Handle(), LogCommit, nullptr);
    db::DataSet qu{QStringLiteral("QU")};
    qu.SetConnection(&connection);
    SettingsMirror settings;
    settings.savestart = QStringLiteral("2000000000");
    settings.autosave = QStringLiteral("1");
    settings.savedisk = args[3];
    settings.delstart = QStringLiteral("-1");
    EventList events;
    SystemDiskSpace disk;
    SystemFileCopier copier;
    SystemProcessClock clock;
    Maintenance maintenance(settings, args[2], connection, qu, events, disk, copier, clock);
    QObject::connect(&maintenance, &Maintenance::Finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    maintenance.Start();
    app.exec();
    return events.Lines() == QStringList{kBackupLine} ? 0 : 1;
}
