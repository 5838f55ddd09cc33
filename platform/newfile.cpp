#include "platform/newfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vodrel {

namespace {

// The size of a wave file's header: what a recording writes before its first sample.
constexpr size_t kFirstBlock = 44;

}  // namespace

int ProbeNewFile(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const char block[kFirstBlock] = {};
    int error = 0;
    errno = 0;
    // A full file system may take the name but no block.
    if (::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
        error = errno != 0 ? errno : ENOSPC;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(name.constData());
    return error;
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace vodrel
