// Recording paths: DataDir, the month folder and twelve digits of date and time with the
// line index.

#include <QtTest>

#include "linefixture.h"

using namespace vodrel;
using namespace vodrel::test;

class TestCallRows : public QObject {
    Q_OBJECT

private slots:
    void wavFileName_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("tail");  // the path after DataDir

        QTest::newRow("zero-filled pieces")
            << QDateTime(QDate(2007, 3, 21), QTime(14, 30, 5)) << 0 << "/wav3/0703211430050.wav";
        QTest::newRow("two-digit month, line 10")
            << QDateTime(QDate(2010, 12, 1), QTime(0, 0, 0)) << 10 << "/wav12/10120100000010.wav";
        QTest::newRow("year 2000")
            << QDateTime(QDate(2000, 1, 9), QTime(9, 9, 9)) << 63 << "/wav1/00010909090963.wav";
        QTest::newRow("year 2100")
            << QDateTime(QDate(2100, 1, 1), QTime(12, 0, 0)) << 1 << "/wav1/10001011200001.wav";
        QTest::newRow("year 1999")
            << QDateTime(QDate(1999, 12, 31), QTime(8, 0, 0)) << 2 << "/wav12/6553512310800002.wav";
    }

    void wavFileName() {
        QFETCH(QDateTime, now);
        QFETCH(int, line);
        QFETCH(QString, tail);
        MAKE_RIG(rig);
        rig.local.Set(now);
        CallRows rows(rig.Context(), *rig.writer);

        const QString path = rows.MakeWavFileName(line);

        QCOMPARE(path, rig.dataDir + tail);
        QCOMPARE(rows.WavFileName(), path);
        // Nothing is made on disk: the month folder stays missing when it is.
        QCOMPARE(QDir(rig.dataDir).exists(tail.section('/', 1, 1)), tail.startsWith("/wav3/"));
        QVERIFY(!QFile::exists(path));
    }

    // A DataDir that ends with a separator gives two in a row, which the file system reads as
    // one.
    void dataDirWithTrailingSeparator() {
        MAKE_RIG(rig);
        rig.dataDir += '/';
        CallRows rows(rig.Context(), *rig.writer);
        const QString path = rows.MakeWavFileName(0);
        QCOMPARE(path, rig.fx.Folder() + "//wav3/0703210905030.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::exists(rig.fx.Folder() + "/wav3/0703210905030.wav"));
        // The file now exists, so the next recording in the same second gets a suffix.
        QCOMPARE(rows.MakeWavFileName(0), rig.fx.Folder() + "//wav3/0703210905030_1.wav");
    }

    // The row of a call keeps the line's number, name and digits and empties them only once
    // stored.
    void callRecordValues() {
        MAKE_RIG(rig);
        rig.lines.CallerNumber[4] = "123";
        rig.lines.CallerName[4] = "甲";
        rig.lines.DialledDigits[4] = "9#";
        rig.lines.RecordFile[4] = rig.WavPath(4);
        rig.lines.RecordStart[4] = 100000 - 61500;
        CallRows rows(rig.Context(), *rig.writer);

        rows.SaveCallRecord(4, QStringLiteral("来电接听"));

        const QSqlRecord r = rig.fx.Rows("TELEPHONE").last();
        QCOMPARE(r.value("线路").toInt(), 5);
        QCOMPARE(r.value("来电号码").toString(), QStringLiteral("123"));
        QCOMPARE(r.value("姓名").toString(), QStringLiteral("甲"));
        QCOMPARE(r.value("拨出号码").toString(), QStringLiteral("9#"));
        QCOMPARE(r.value("录音长度").toInt(), 61);
        QCOMPARE(r.value("方向").toString(), QStringLiteral("来电接听"));
        QCOMPARE(r.value("文件名").toString(), rig.WavPath(4));
        QCOMPARE(rig.lines.RecordStart[4], 61);
        QVERIFY(rig.lines.CallerNumber[4].isEmpty());
        QVERIFY(rig.lines.CallerName[4].isEmpty());
        QVERIFY(rig.lines.DialledDigits[4].isEmpty());
        QCOMPARE(rig.fx.Counters(), (QList<int>{1, 0, 0, 1}));
    }
};

QTEST_GUILESS_MAIN(TestCallRows)
#include "tst_callrows.moc"
