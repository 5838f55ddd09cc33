/*
 * Tests the GBK text helpers. ToGbk and FromGbk must be inverses on mappable text. ToGbk must
 * write one question mark for each character it cannot map, and FromGbk must put a replacement
 * character for invalid bytes. CutToGbkBytes shortens a string to a byte budget. Each data
 * function feeds a test that only compares results. cutNeverSplitsACharacter instead sweeps every
 * budget over one mixed string and checks properties of the cut rather than fixed answers.
 */
#include <QTest>

#include "platform/textcodec.h"

using namespace vodrel;

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void unmappableCharactersBecomeQuestionMarks_data();
    void unmappableCharactersBecomeQuestionMarks();
    void invalidGbkIsReplaced_data();
    void invalidGbkIsReplaced();
    void cutToGbkBytes_data();
    void cutToGbkBytes();
    void cutNeverSplitsACharacter();
};

void TestTextCodec::gbkRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    // Both directions must map empty to empty.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("minvoc=1") << QByteArray("minvoc=1");
    QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray("\xd6\xd0\xce\xc4");
    QTest::newRow("mixed") << QStringLiteral("a北京b")
                           << QByteArray(
                                  "a\xb1\xb1\xbe\xa9"
                                  "b");
    QTest::newRow("euro is 0x80 in code page 936") << QStringLiteral("€") << QByteArray("\x80");
    QTest::newRow("full-width punctuation") << QStringLiteral("！") << QByteArray("\xa3\xa1");
}

// Each row is checked in both directions, so it also pins that FromGbk undoes ToGbk.
void TestTextCodec::gbkRoundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(ToGbk(text), gbk);
    QCOMPARE(FromGbk(gbk), text);
}

void TestTextCodec::unmappableCharactersBecomeQuestionMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    // A character outside the basic plane is two QChars in a QString but must become a single '?',
    // not one per surrogate.
    QTest::newRow("emoji (surrogate pair) is one mark")
        << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    // An unpaired surrogate, high or low, also becomes one '?' each instead of being dropped.
    QTest::newRow("lone high surrogate")
        << (QStringLiteral("a") + QChar(0xD800) + u'b') << QByteArray("a?b");
    QTest::newRow("lone low surrogate at end")
        << (QStringLiteral("a") + QChar(0xDC00)) << QByteArray("a?");
    QTest::newRow("korean") << QStringLiteral("한中") << QByteArray("?\xd6\xd0");
}

void TestTextCodec::unmappableCharactersBecomeQuestionMarks() {
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(ToGbk(text), gbk);
}

void TestTextCodec::invalidGbkIsReplaced_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("text");
    // U+FFFD is the Unicode replacement character, which FromGbk is expected to put in place of
    // each bad sequence.
    const QChar r(0xFFFD);
    QTest::newRow("byte 0xFF") << QByteArray(
                                      "a\xff"
                                      "b")
                               << (QStringLiteral("a") + r + u'b');
    QTest::newRow("lead byte cut off at the end")
        << QByteArray("ab\xd6") << (QStringLiteral("ab") + r);
    // A lead byte followed by a byte that cannot complete it yields one replacement, and the blank
    // after it survives as its own character.
    QTest::newRow("lead byte before a blank")
        << QByteArray("\x81 x") << (QString(r) + QStringLiteral(" x"));
    // Decoding resumes right after the bad byte, so the valid pair that follows still decodes.
    QTest::newRow("valid text goes on after a bad byte")
        << QByteArray("\xff\xd6\xd0") << (QString(r) + QStringLiteral("中"));
}

void TestTextCodec::invalidGbkIsReplaced() {
    QFETCH(QByteArray, gbk);
    QFETCH(QString, text);
    QCOMPARE(FromGbk(gbk), text);
}

void TestTextCodec::cutToGbkBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    // Per the rows, each Chinese character counts 2 bytes and each ASCII letter 1, so "中文ab" needs
    // 6. A budget of 5 keeps "中文a", and 3 leaves room for only one whole character.
    QTest::newRow("fits whole") << QStringLiteral("中文ab") << 6 << QStringLiteral("中文ab");
    QTest::newRow("more room") << QStringLiteral("中文ab") << 100 << QStringLiteral("中文ab");
    QTest::newRow("ascii cut") << QStringLiteral("中文ab") << 5 << QStringLiteral("中文a");
    QTest::newRow("half a character is dropped")
        << QStringLiteral("中文ab") << 3 << QStringLiteral("中");
    QTest::newRow("exact character boundary")
        << QStringLiteral("中文ab") << 4 << QStringLiteral("中文");
    QTest::newRow("room for no character") << QStringLiteral("中") << 1 << QString();
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("negative") << QStringLiteral("abc") << -5 << QString();
    // With a budget of 2 the emoji still fits, because its unmapped form is the single byte '?'
    // after 'a'.
    QTest::newRow("unmappable counts as its one mark")
        << QStringLiteral("a\U0001F600b") << 2 << QStringLiteral("a\U0001F600");
}

void TestTextCodec::cutToGbkBytes() {
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    const QString cut = CutToGbkBytes(text, maxBytes);
    QCOMPARE(cut, expected);
    // The budget is clamped at zero before comparing, so the negative row is checked as a budget
    // of 0.
    QVERIFY(ToGbk(cut).size() <= std::max(maxBytes, 0));
}

void TestTextCodec::cutNeverSplitsACharacter() {
    // Every length over a mixed text: the cut is a start of the text, fits, and one more
    // character would not fit.
    const QString text = QStringLiteral("来电a号码\U0001F600b北京€x");
    // n runs one past the full encoded size, so the case where the whole text fits is covered too.
    for (int n = 0; n <= ToGbk(text).size() + 1; ++n) {
        const QString cut = CutToGbkBytes(text, n);
        QVERIFY(text.startsWith(cut));
        QVERIFY(ToGbk(cut).size() <= n);
        // A cut ending in a high surrogate would split the emoji; n is printed to show which
        // budget failed.
        QVERIFY2(cut.isEmpty() || !cut.back().isHighSurrogate(), qPrintable(QString::number(n)));
        if (cut.size() < text.size()) {
            // The next character spans two QChars when it starts with a high surrogate, so the
            // check adds the whole character.
            const int next = text.at(cut.size()).isHighSurrogate() ? 2 : 1;
            // Adding that next character must exceed n, which shows the cut kept as much as fits.
            QVERIFY(ToGbk(text.left(cut.size() + next)).size() > n);
        }
    }
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
