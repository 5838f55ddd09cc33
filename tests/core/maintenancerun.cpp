// One storage maintenance run in a process of its own, as the program makes it: the real disk,
// the real copier, a backup of every recording (the threshold is met on any disk).
//   maintenancerun DATABASE DATADIR BACKUPFOLDER
// Exit code 0 after a run that wrote only the backup's own line, 1 after any other run, 2 on
// bad arguments.
//
// For a test that kills the run in the middle of a copy: with VODREL_STALL_FOLDER set, the
// writes of this program's own code into files in that folder stop for good once
// VODREL_STALL_AFTER bytes went in, as on a disk that hangs; the process then waits for its
// kill. The program is linked with --wrap=write, so only the calls of the statically linked
// code (the copier among them) come through here.

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "core/maintenance.h"

extern "C" ssize_t __real_write(int fd, const void* data, size_t size);

namespace {

QByteArray g_stallFolder;  // canonical, with a slash at the end; empty: no stall
qint64 g_stallAfter = 0;
qint64 g_written = 0;

bool IntoStallFolder(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path);
    return n > 0 && QByteArray(path, int(n)).startsWith(g_stallFolder);
}

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
    if (!g_stallFolder.isEmpty() && IntoStallFolder(fd)) {
        while (g_written >= g_stallAfter) {
            ::pause();
        }
        g_written += qint64(size);
    }
    return __real_write(fd, data, size);
}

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
    using namespace vodrel;
    db::Connection connection;
    connection.Open(args[1]);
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
    Maintenance(settings, args[2], connection, qu, events, disk, copier).Run();
    return events.Lines() == QStringList{kBackupLine} ? 0 : 1;
}
