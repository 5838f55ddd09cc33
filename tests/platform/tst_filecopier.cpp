// The real copier and the rename that never replaces, on the real file system: whatever holds
// the new name (a file, a link that points nowhere, a folder) stays as it is. The rename also
// where the kernel answers as a file system that cannot rename without replacing (a network
// share), or has no hard links either: a child process whose seccomp filter gives those
// answers.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/filecopier.h"

using namespace vodrel;

namespace {

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// From now on, each of the system calls fails with its error number.
bool Refuse(const std::vector<std::pair<long, int>>& calls) {
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const auto& [call, error] : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | __u32(error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// `operation` of `from` to `to`: "copy", "rename", or a rename in a child process without
// "renameat2", or "renameat2 and links". Nothing when the child gave no answer.
std::optional<bool> Do(const QString& operation, const QString& from, const QString& to) {
    if (operation == "copy")
        return SystemFileCopier().Copy(from, to);
    if (operation == "rename")
        return RenameWithoutReplacing(from, to);
    std::vector<std::pair<long, int>> refused{{SYS_renameat2, EINVAL}};
    if (operation.endsWith("links"))
        refused.insert(refused.end(), {{SYS_link, EPERM}, {SYS_linkat, EPERM}});
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(!Refuse(refused) ? 3 : RenameWithoutReplacing(from, to) ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

}  // namespace

class TestFileCopier : public QObject {
    Q_OBJECT
private slots:
    void neitherReplacesWhatHasTheName_data() {
        QTest::addColumn<QString>("operation");  // see Do()
        QTest::addColumn<QString>("there");      // "", "file", "link", "folder", or "no source"
        for (const char* operation :
             {"copy", "rename", "rename without renameat2", "rename without renameat2 and links"}) {
            for (const char* there : {"", "file", "link", "folder", "no source"})
                QTest::addRow("%s, %s", operation, *there ? there : "free name")
                    << QString::fromLatin1(operation) << QString::fromLatin1(there);
        }
    }
    void neitherReplacesWhatHasTheName() {
        QFETCH(QString, operation);
        QFETCH(QString, there);
        const bool rename = operation.startsWith("rename");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString from = dir.filePath("recording.wav");
        const QString to = dir.filePath("copy.wav");
        const QString linkTarget = dir.filePath("nowhere");
        // Bigger than the copier's buffer, so that the copy takes more than one write.
        QByteArray bytes(200'000, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 253);
        if (there != "no source")
            QVERIFY(Write(from, bytes));
        if (there == "file")
            QVERIFY(Write(to, "a user's file"));
        if (there == "link")
            QVERIFY(QFile::link(linkTarget, to));
        if (there == "folder")
            QVERIFY(QDir().mkpath(to + "/inside"));

        const std::optional<bool> done = Do(operation, from, to);

        QVERIFY(done.has_value());
        QCOMPARE(*done, there.isEmpty());
        if (there.isEmpty()) {
            QCOMPARE(ReadAll(to), bytes);
            QCOMPARE(QFile::exists(from), !rename);
        } else if (there != "no source") {
            QCOMPARE(ReadAll(from), bytes);
        }
        if (there == "file")
            QCOMPARE(ReadAll(to), QByteArray("a user's file"));
        if (there == "link") {
            QCOMPARE(QFileInfo(to).symLinkTarget(), linkTarget);
            QVERIFY(!QFileInfo::exists(linkTarget));
        }
        if (there == "folder")
            QVERIFY(QFileInfo(to + "/inside").isDir());
        if (there == "no source")
            QVERIFY(!QFileInfo(to).exists() && !QFileInfo(to).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestFileCopier)
#include "tst_filecopier.moc"
