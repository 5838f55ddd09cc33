// The real copier and the rename that never replaces, on the real file system: whatever holds
// the new name (a file, a link that points nowhere, a folder) stays as it is.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

}  // namespace

class TestFileCopier : public QObject {
    Q_OBJECT
private slots:
    void neitherReplacesWhatHasTheName_data() {
        QTest::addColumn<bool>("rename");  // else copy
        QTest::addColumn<QString>("there");  // "", "file", "link", "folder", or "no source"
        for (const bool rename : {false, true}) {
            const char* operation = rename ? "rename" : "copy";
            for (const char* there : {"", "file", "link", "folder", "no source"})
                QTest::addRow("%s, %s", operation, *there ? there : "free name")
                    << rename << QString::fromLatin1(there);
        }
    }
    void neitherReplacesWhatHasTheName() {
        QFETCH(bool, rename);
        QFETCH(QString, there);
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

        const bool done = rename ? RenameWithoutReplacing(from, to) : SystemFileCopier().Copy(from, to);

        QCOMPARE(done, there.isEmpty());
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
