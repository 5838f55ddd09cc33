/*
 * Checks the fixed-width texts used as call times. StampTextOf gives the year piece from
 * YearPiece, a zero-padded month and day, then hour, minute and second padded with blanks;
 * DayTextOf gives the date part alone. TimeTexts reads the moment from a clock on each call and
 * keeps its last result in LastTimeText, which the test drives through ManualLocalClock. YearPiece
 * is also checked on its own, including years outside 2000-2099.
 */
#include <QTest>

#include "core/timetext.h"
#include "doubles/manualclocks.h"

using namespace vodrel;

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void yearPiece_data();
    void yearPiece();
    void textOrderIsTimeOrder();
};

void TestTimeText::texts_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("stamp");
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    QTest::newRow("2000 start") << at(2000, 1, 1, 0, 0, 0) << "00-01-01"
                                << "00-01-01  0: 0: 0";
    QTest::newRow("one-digit parts") << at(2007, 3, 21, 9, 5, 3) << "07-03-21"
                                     << "07-03-21  9: 5: 3";
    QTest::newRow("two-digit parts") << at(2007, 12, 31, 23, 59, 59) << "07-12-31"
                                     << "07-12-31 23:59:59";
    QTest::newRow("tens") << at(2099, 10, 10, 10, 10, 10) << "99-10-10"
                          << "99-10-10 10:10:10";
    // Past 2099 the year piece grows to three digits, so both texts get longer.
    QTest::newRow("2100") << at(2100, 1, 1, 12, 0, 0) << "100-01-01"
                          << "100-01-01 12: 0: 0";
    // Years before 2000 come out as year minus 2000 taken modulo 65536: 1999 - 2000 = -1 gives
    // 65535.
    QTest::newRow("1999 wraps") << at(1999, 12, 31, 8, 0, 0) << "65535-12-31"
                                << "65535-12-31  8: 0: 0";
    // Milliseconds are cut off, not rounded: 9.999 seconds shows as 9.
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2010, 6, 1), QTime(7, 8, 9, 999)) << "10-06-01"
        << "10-06-01  7: 8: 9";
}

void TestTimeText::texts() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, day);
    QFETCH(QString, stamp);
    QCOMPARE(StampTextOf(moment), stamp);
    QCOMPARE(DayTextOf(moment.date()), day);

    // LastTimeText stays empty until a text is asked for. After that it holds whichever text,
    // stamp or day, was made last.
    ManualLocalClock clock(moment);
    TimeTexts texts(clock);
    QVERIFY(texts.LastTimeText.isEmpty());
    QCOMPARE(texts.GetStampText(), stamp);
    QCOMPARE(texts.LastTimeText, stamp);
    QCOMPARE(texts.GetDayText(), day);
    QCOMPARE(texts.LastTimeText, day);
    // Moving the clock forward changes the next stamp, so TimeTexts reads the clock on each call
    // rather than keeping the first moment.
    clock.AddSeconds(1);
    QCOMPARE(texts.GetStampText(), StampTextOf(moment.addSecs(1)));
    QCOMPARE(texts.LastTimeText, StampTextOf(moment.addSecs(1)));
}

void TestTimeText::yearPiece_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("piece");
    QTest::newRow("2000") << 2000 << "00";
    QTest::newRow("2009") << 2009 << "09";
    QTest::newRow("2010") << 2010 << "10";
    QTest::newRow("2100") << 2100 << "100";
    QTest::newRow("1999") << 1999 << "65535";
    QTest::newRow("1990") << 1990 << "65526";
    // 67536 - 2000 = 65536, which wraps to 0 and is shown with two digits.
    QTest::newRow("67536 wraps to 00") << 67536 << "00";
}

void TestTimeText::yearPiece() {
    QFETCH(int, year);
    QFETCH(QString, piece);
    QCOMPARE(YearPiece(year), piece);
}

void TestTimeText::textOrderIsTimeOrder() {
    // Searches compare the texts: within 2000-2099 the text order must be the time order,
    // the blank before a one-digit part sorting before every digit.
    const QList<QDateTime> moments = {
        QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0, 9)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0, 10)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 9, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 10, 0)),
        QDateTime(QDate(2000, 1, 1), QTime(9, 59, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(10, 0, 0)),
        QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)),
        QDateTime(QDate(2000, 1, 9), QTime(0, 0, 0)),
        QDateTime(QDate(2000, 1, 10), QTime(0, 0, 0)),
        QDateTime(QDate(2000, 9, 30), QTime(0, 0, 0)),
        QDateTime(QDate(2000, 10, 1), QTime(0, 0, 0)),
        QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2010, 1, 1), QTime(0, 0, 0)),
        QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)),
    };
    for (int i = 1; i < moments.size(); ++i) {
        QVERIFY2(StampTextOf(moments[i - 1]) < StampTextOf(moments[i]),
                 qPrintable(StampTextOf(moments[i - 1]) + " / " + StampTextOf(moments[i])));
        QVERIFY(DayTextOf(moments[i - 1].date()) <= DayTextOf(moments[i].date()));
        // The first eight characters of a stamp are its day text, which holds only while the year
        // piece has two digits.
        QCOMPARE(StampTextOf(moments[i]).left(8), DayTextOf(moments[i].date()));
    }
}

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
