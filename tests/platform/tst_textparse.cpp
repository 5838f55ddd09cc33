/*
 * Pins down StrToInt and TryStrToInt with two tables: texts that parse, with their values, and
 * texts that must be rejected. For every accepted row both functions must give the same value. For
 * every rejected row TryStrToInt must return false and leave its output untouched, and StrToInt
 * must throw EConvertError. conversionErrorMessage checks that error's wording for an ordinary
 * input and for an empty one.
 */
#include <QTest>

#include "platform/errors.h"
#include "platform/textparse.h"

using namespace vodrel;

class TestTextParse : public QObject {
    Q_OBJECT
private slots:
    void strToIntAccepts_data();
    void strToIntAccepts();
    void strToIntRejects_data();
    void strToIntRejects();
    void conversionErrorMessage();
};

void TestTextParse::strToIntAccepts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal") << "2400" << 2400;
    QTest::newRow("leading zeros") << "007" << 7;
    // Leading spaces are accepted, but the reject table refuses a trailing space, an inner space
    // and a leading tab.
    QTest::newRow("leading blanks") << "   42" << 42;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("minus") << "-7" << -7;
    QTest::newRow("blanks then sign") << "  -15" << -15;
    QTest::newRow("int max") << "2147483647" << 2147483647;
    QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("long run of zeros") << "000000000000000000001" << 1;
    // A hex number may start with $, x, X, 0x or 0X, and its digits may be in either case.
    QTest::newRow("dollar hex") << "$FF" << 255;
    QTest::newRow("dollar hex lower") << "$ff" << 255;
    QTest::newRow("x hex") << "x1A" << 26;
    QTest::newRow("X hex") << "X1a" << 26;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("0X hex") << "0X10" << 16;
    QTest::newRow("blanks then hex") << "  $10" << 16;
    // Up to eight hex digits are read as a 32-bit pattern, so $FFFFFFFF gives -1 and 0x80000000
    // the smallest int. A ninth digit is rejected even when the leading digits are zeros.
    QTest::newRow("eight hex digits wrap to -1") << "$FFFFFFFF" << -1;
    QTest::newRow("hex int max") << "$7FFFFFFF" << 2147483647;
    QTest::newRow("hex int min") << "0x80000000" << int(-2147483647 - 1);
    QTest::newRow("hex one digit") << "x0" << 0;
}

void TestTextParse::strToIntAccepts() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), value);
    // Presetting out to a value no row expects shows that the compared value was written by
    // TryStrToInt.
    int out = 12345;
    QVERIFY(TryStrToInt(text, out));
    QCOMPARE(out, value);
}

void TestTextParse::strToIntRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("word") << "abc";
    QTest::newRow("trailing junk") << "12a";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("inner blank") << "1 2";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("plus alone") << "+";
    QTest::newRow("blank after sign") << "- 5";
    QTest::newRow("two signs") << "--5";
    // Decimal values one past either end of the int range are rejected instead of wrapping, unlike
    // eight-digit hex.
    QTest::newRow("one past int max") << "2147483648";
    QTest::newRow("one past int min") << "-2147483649";
    QTest::newRow("far too big") << "99999999999999999999";
    QTest::newRow("dollar alone") << "$";
    QTest::newRow("x alone") << "x";
    QTest::newRow("0x alone") << "0x";
    QTest::newRow("nine hex digits") << "$123456789";
    QTest::newRow("nine hex digits with zeros") << "0x000000001";
    QTest::newRow("bad hex digit") << "$1G";
    // A sign is allowed only before decimal digits, never before a hex marker.
    QTest::newRow("sign before hex") << "-$10";
    QTest::newRow("plus before hex") << "+0x10";
    QTest::newRow("hex then blank") << "$10 ";
    QTest::newRow("tab is not a blank") << "\t5";
    // Only ASCII digits count; full-width and Chinese numerals are rejected.
    QTest::newRow("full-width digits") << QStringLiteral("１２");
    QTest::newRow("chinese") << QStringLiteral("一");
}

void TestTextParse::strToIntRejects() {
    QFETCH(QString, text);
    int out = 12345;
    QVERIFY(!TryStrToInt(text, out));
    QCOMPARE(out, 12345);  // left alone on failure
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(text));
}

void TestTextParse::conversionErrorMessage() {
    try {
        StrToInt(QStringLiteral("abc"));
        // Reached only if StrToInt returned normally.
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    try {
        // With empty input the message still quotes the text, showing an empty pair of quotes.
        StrToInt(QString());
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), QStringLiteral("'' is not a valid integer value"));
    }
}

QTEST_GUILESS_MAIN(TestTextParse)
#include "tst_textparse.moc"
