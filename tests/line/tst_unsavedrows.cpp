// The text form of a waiting row: every value comes back as it was, whatever it holds, and no
// value can split a row or make another; a line that is not a whole row is not read.

#include <QtTest>

#include "line/daycounters.h"
#include "line/unsavedrows.h"

using namespace vodrel;

// Registers UnsavedRow with Qt's meta-type system so it can be a column type in the QTest data
// tables below, through addColumn<UnsavedRow> and QFETCH.
Q_DECLARE_METATYPE(vodrel::UnsavedRow)

namespace {

// Builds an incoming call row for the telephone table with six columns in a fixed order. The tests
// index into it: values[0] is 线路, values[2] is 拨出号码, values[3] is 方向 and values[4] is 姓名.
// removeWhenStored is left unset, so the row formats with four own fields.
UnsavedRow CallRow(const QString& name, const QString& number) {
    UnsavedRow row;
    row.table = "telephone";
    row.values = {{"线路", "3"},        {"来电号码", number}, {"拨出号码", ""},
                  {"方向", "来电接听"}, {"姓名", name},       {"时间", "26-12-14  9: 5: 3"}};
    row.line = 2;
    row.what = "通话记录";
    row.number = number;
    // Two counters, so the round trip must keep a list of more than one entry in its order.
    row.counters = {kCounterIncoming, kCounterRecorded};
    return row;
}

}  // namespace

class TestUnsavedRows : public QObject {
    Q_OBJECT

private slots:
    void aRowReadsBackAsItWasWritten_data() {
        QTest::addColumn<UnsavedRow>("row");
        QTest::newRow("plain") << CallRow("张三", "13800138000");
        QTest::newRow("tab and line feed in a name") << CallRow("张\t三\n李四", "13800138000");
        QTest::newRow("backslashes, also before letters of the escapes")
            << CallRow("a\\tb\\\\c\\", "\\n");
        QTest::newRow("carriage return") << CallRow("x\r\ny", "1");
        QTest::newRow("equals signs and an @ in front") << CallRow("@line=9", "a=b=c");
        QTest::newRow("empty values") << CallRow("", "");
        // Starts from an empty call row and fills only the outgoing columns: index 2 is 拨出号码 and
        // index 3 is 方向.
        UnsavedRow outgoing = CallRow("", "");
        outgoing.values[2].second = "8675309";
        outgoing.values[3].second = "拨出";
        outgoing.line = 63;
        outgoing.counters = {kCounterOutgoing, kCounterRecorded};
        // The path holds a tab, so the fifth own field (@remove) is escaped like any column value.
        outgoing.removeWhenStored = "/data/wav12/2612140905036\t3.wav";
        QTest::newRow("outgoing, recording to remove, last line") << outgoing;
        UnsavedRow event;
        event.table = "todaycid";
        event.values = {{"最新来电", "5550123"}, {"线路", "0"}};
        event.what = "来电记录";
        event.number = "5550123";
        QTest::newRow("caller event without counters") << event;
    }

    void aRowReadsBackAsItWasWritten() {
        QFETCH(UnsavedRow, row);
        const QString text = FormatUnsavedRow(row);
        // The text must be a single line, whatever the values hold, or one stored row could read
        // back as two.
        QVERIFY2(!text.contains('\n') && !text.contains('\r'), qPrintable(text));
        // One field per column and per own field: no value adds a tab.
        const int ownFields = row.removeWhenStored.isEmpty() ? 4 : 5;
        // The table name comes first and every field after it is preceded by exactly one tab. A
        // CallRow has 6 columns and 4 own fields, so it gives 10 tabs, or 11 with @remove. Any
        // extra tab would mean a value leaked a separator.
        QCOMPARE(text.count('\t'), int(row.values.size()) + ownFields);
        // An empty optional means the text was not read as a whole row.
        const std::optional<UnsavedRow> read = ParseUnsavedRow(text);
        QVERIFY2(read.has_value(), qPrintable(text));
        QCOMPARE(read->table, row.table);
        QCOMPARE(read->values, row.values);
        QCOMPARE(read->line, row.line);
        QCOMPARE(read->what, row.what);
        QCOMPARE(read->number, row.number);
        QCOMPARE(read->counters, row.counters);
        QCOMPARE(read->removeWhenStored, row.removeWhenStored);
    }

    // The form the README gives, field by field.
    void theLineIsTabSeparatedWithEscapes() {
        // The name has a tab and a trailing backslash. resize(2) keeps only 线路 and 来电号码, so the
        // expected line stays short.
        UnsavedRow row = CallRow("a\tb\\", "123");
        row.values.resize(2);
        // The expected order is the table, each column as name=value, then @line, @what, @number
        // and @counters. The counters are written by name and joined with commas.
        QCOMPARE(FormatUnsavedRow(row),
                 QString("telephone\t线路=3\t来电号码=123\t@line=3\t@what=通话记录\t@number=123\t"
                         "@counters=本日共来电,本日录音"));
        // The tab in the value is written as backslash-t, and the single backslash is doubled.
        row.values = {{"姓名", "a\tb\\"}};
        row.counters.clear();
        row.removeWhenStored = "/w/1.wav";
        // @counters is written even when the list is empty, and @remove is added last, only
        // because it is set.
        QCOMPARE(FormatUnsavedRow(row),
                 QString("telephone\t姓名=a\\tb\\\\\t@line=3\t@what=通话记录\t@number=123\t"
                         "@counters=\t@remove=/w/1.wav"));
    }

    // A contact name made to look like the rest of a row and a second one stays one value of
    // one row.
    void aNameCannotForgeARow() {
        // The forged name holds a tab, a fake column and a newline followed by a complete second
        // row.
        const QString forged =
            "x\t线路=9\ntelephone\t线路=9\t来电号码=110\t@line=9\t@what=通话记录"
            "\t@number=110\t@counters=本日共来电";
        const QString text = FormatUnsavedRow(CallRow(forged, "13800138000"));
        // The newline in the name is escaped, so the formatted text is one line.
        QCOMPARE(text.split('\n').size(), 1);
        const std::optional<UnsavedRow> read = ParseUnsavedRow(text);
        QVERIFY(read.has_value());
        // The first column is still the real 线路=3, not the forged 线路=9 that sits after the tab in
        // the name.
        QCOMPARE(read->values[0], (std::pair<QString, QString>{"线路", "3"}));
        // values[4] is 姓名, and it reads back as the whole forged text, unchanged.
        QCOMPARE(read->values[4], (std::pair<QString, QString>{"姓名", forged}));
        QCOMPARE(read->line, 2);
    }

    void aLineThatIsNoWholeRowIsNotRead_data() {
        QTest::addColumn<QString>("text");
        // A valid tail of own fields. Each case below breaks one rule in the part before it, or
        // adds to or changes this tail.
        const QString own = "\t@line=1\t@what=通话记录\t@number=1\t@counters=本日录音";
        QTest::newRow("empty") << "";
        QTest::newRow("no table") << "\t线路=1" + own;
        QTest::newRow("no column") << "telephone" + own;
        QTest::newRow("a field without =") << "telephone\t线路" + own;
        QTest::newRow("a field without a name") << "telephone\t=1" + own;
        // \x is not an escape the parser accepts, so the whole row is refused instead of guessing
        // at the value.
        QTest::newRow("an unknown escape") << "telephone\t姓名=a\\xb" + own;
        QTest::newRow("a backslash at the end") << "telephone\t姓名=ab\\" + own;
        // A repeated column name is refused, not resolved by keeping the first or the last value.
        QTest::newRow("a column twice") << "telephone\t线路=1\t线路=2" + own;
        QTest::newRow("an own field twice") << "telephone\t线路=1" + own + "\t@line=2";
        QTest::newRow("an unknown own field") << "telephone\t线路=1" + own + "\t@day=26-12-14";
        QTest::newRow("line 0") << "telephone\t线路=1\t@line=0\t@what=a\t@number=1\t@counters=";
        QTest::newRow("line 65") << "telephone\t线路=1\t@line=65\t@what=a\t@number=1\t@counters=";
        QTest::newRow("line not a number")
            << "telephone\t线路=1\t@line=x\t@what=a\t@number=1\t@counters=";
        QTest::newRow("an unknown counter")
            << "telephone\t线路=1\t@line=1\t@what=a\t@number=1\t@counters=本日录音,全部";
        QTest::newRow("no @line") << "telephone\t线路=1\t@what=a\t@number=1\t@counters=";
        QTest::newRow("no @what") << "telephone\t线路=1\t@line=1\t@number=1\t@counters=";
        QTest::newRow("no @number") << "telephone\t线路=1\t@line=1\t@what=a\t@counters=";
        QTest::newRow("no @counters") << "telephone\t线路=1\t@line=1\t@what=a\t@number=1";
        // Columns alone, without any own field, are not a whole row.
        QTest::newRow("the form without own fields")
            << "telephone\t线路=1\t来电号码=13800138000\t方向=来电接听";
    }

    void aLineThatIsNoWholeRowIsNotRead() {
        QFETCH(QString, text);
        // Every malformed text yields no row at all, never a partly filled one.
        QVERIFY(!ParseUnsavedRow(text).has_value());
    }
};

QTEST_GUILESS_MAIN(TestUnsavedRows)
#include "tst_unsavedrows.moc"
