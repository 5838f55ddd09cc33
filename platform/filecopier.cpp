#include "platform/filecopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>

namespace vodrel {

namespace {

bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool CopyBytes(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(out, buffer, n)) {
            return false;
        }
    }
}

// The answers of a file system (or kernel) that cannot rename without replacing, as opposed
// to one that refused it for this name (EEXIST among them).
bool NoRenameWithoutReplacing(int error) {
    return error == EINVAL || error == ENOSYS;
}

// The same for a file system without hard links.
bool NoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

bool SystemFileCopier::Copy(const QString& from, const QString& to) const {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    // 0666 as any new file: the mask (or the folder's default ACL) decides who else may read.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The bytes go to the disk before the caller renames the copy: a power cut must not leave
    // a name whose data never got there.
    bool copied = CopyBytes(in, out) && ::fsync(out) == 0;
    ::close(in);
    copied = (::close(out) == 0) && copied;
    if (!copied) {
        ::unlink(target.constData());
    }
    return copied;
}

bool RenameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int renamed =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (renamed == 0) {
        return true;
    }
    if (!NoRenameWithoutReplacing(errno)) {
        return false;
    }
    // A file system that cannot refuse a taken name within the rename (a network share): a
    // second name is made only where none is, then the first one goes.
    if (::link(source.constData(), target.constData()) == 0) {
        // Should the old name stay, the file is whole under the new one all the same.
        ::unlink(source.constData());
        return true;
    }
    if (!NoHardLinks(errno)) {
        return false;
    }
    // No hard links either: look, then rename. Only a file made under this name in the one
    // system call between the two steps would be replaced.
    struct stat there {};
    if (::lstat(target.constData(), &there) == 0 || errno != ENOENT) {
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

bool FlushFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A file system that cannot flush a folder (EINVAL) keeps its names as it keeps them:
    // there is nothing more to ask of it.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return flushed;
}

}  // namespace vodrel
