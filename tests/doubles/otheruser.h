#pragma once
// What another local user of the office could read. File permissions do not hold root back,
// so as root the attempts run in a child process that has given up root for the user nobody
// (in nobody's own group only); as any other user they run in the test itself.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <functional>
#include <optional>

namespace vodrel::test {

// Runs `attempt` as the user nobody and returns what it answered; nothing when the child could
// not give up root or did not answer.
inline std::optional<QByteArray> AsNobody(const std::function<QByteArray()>& attempt) {
    if (geteuid() != 0) {
        return attempt();
    }
    const passwd* nobody = getpwnam("nobody");
    int fds[2];
    if (nobody == nullptr || pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray out = "-";
        if (setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
            setuid(nobody->pw_uid) == 0 && geteuid() != 0) {
            out = "+" + attempt();
        }
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        _exit(written == out.size() ? 0 : 1);
    }
    close(fds[1]);
    QByteArray in;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        in.append(buffer, n);
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // Only an attempt that was made answers with its "+".
    if (!in.startsWith('+')) {
        return std::nullopt;
    }
    return in.mid(1);
}

// The permission bits of `path` (-1 when it is not there): who the mode lets in.
inline int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The paths among `paths` that the user nobody can open for reading (a folder: list).
inline QStringList ReadableByNobody(const QStringList& paths) {
    const std::optional<QByteArray> answer = AsNobody([&paths] {
        QStringList readable;
        for (const QString& path : paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                readable << path;
                ::close(fd);
            }
        }
        return readable.join(QLatin1Char('\n')).toUtf8();
    });
    if (!answer) {
        return {QStringLiteral("<could not try as nobody>")};
    }
    return QString::fromUtf8(*answer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace vodrel::test
