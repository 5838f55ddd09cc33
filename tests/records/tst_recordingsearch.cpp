// Listing call recordings: the search condition, its bound texts, the order of the rows, the
// count and total, and the protected listing.

#include <QtTest>

#include "recordingsfixture.h"
#include "records/searchtext.h"

using namespace vodrel;
using namespace vodrel::testing;

namespace {

// Fixed "today" for the date criteria. Stored times begin with the two-digit year, month and day,
// so the fixture rows dated "24-05-17" fall on this day and "24-05-16" or "24-05-18" fall just
// outside it.
const QDate kToday(2024, 5, 17);

// The criteria the page starts with: today in both dates, longer than 3 seconds.
RecordingCriteria StartUp() {
    // Only the two dates are set here. The box flags and the length text keep the defaults of a
    // fresh RecordingCriteria, which the tests below rely on: the date and length boxes are on,
    // and the number and name boxes are off.
    RecordingCriteria c;
    c.from = kToday;
    c.to = kToday;
    return c;
}

// Only the date and length boxes are switched off. The number and name boxes keep their defaults,
// which are off, so the statement's WHERE clause is just 1=1, as the unfiltered-statement test
// shows.
RecordingCriteria NoBox() {
    RecordingCriteria c;
    c.byDate = false;
    c.byLength = false;
    return c;
}

// Walks from First to Eof, so the data set is left past its last row. Tests that check RecNo do so
// before calling this.
QStringList ListedTimes(db::DataSet& set) {
    QStringList times;
    for (set.First(); !set.Eof(); set.Next()) {
        times << set.AsString(QStringLiteral("时间"));
    }
    return times;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows QFETCH reads in the slot
// of the same name without the suffix.
class RecordingSearchTest : public QObject {
    Q_OBJECT

private slots:
    void normalizesTexts_data();
    void normalizesTexts();
    void checksLengthText_data();
    void checksLengthText();
    void dayBoundsEncloseWholeDays();
    void startUpCriteriaListTodaysLongerCallsNewestFirst();
    void noBoxListsEveryRowWithTheUnfilteredStatement();
    void nothingFoundShowsZeroAndZero();
    void fromAfterToFindsNothing();
    void numberIsFoundInEitherColumn_data();
    void numberIsFoundInEitherColumn();
    void typedTextsAreBoundNeverPasted();
    void nameSearchUpperCasesAndTrims();
    void conditionsKeepTheirOrder();
    void protectedListingIgnoresCriteria();
    void failingStatementLeavesSourceOffAndTextsAsTheyWere();
    void totalTextIsTheGeneralForm();
    void totalOfOtherThanWholeNumbersIsTheDatabaseSum_data();
    void totalOfOtherThanWholeNumbersIsTheDatabaseSum();
};

void RecordingSearchTest::normalizesTexts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("searched");
    QTest::newRow("lower-case with blanks") << " zhang san  "
                                            << "ZHANG SAN";
    // The tab, CR and LF before the digits and the \x01 after them all go, as blanks do at the
    // ends.
    QTest::newRow("control characters") << QStringLiteral("\t\r\n123\x01") << "123";
    // Upper-casing touches only ASCII a-z. é, ß, the full-width ａ and 张 pass through as typed.
    QTest::newRow("only a-z change")
        << QStringLiteral("é ß ａ 张abc") << QStringLiteral("é ß ａ 张ABC");
    QTest::newRow("blank only") << "   "
                                << "";
    QTest::newRow("inner blanks stay") << "a  b"
                                       << "A  B";
}

void RecordingSearchTest::normalizesTexts() {
    QFETCH(QString, typed);
    QFETCH(QString, searched);
    QCOMPARE(SearchText(typed), searched);
}

// An accepted whole number is bound as qlonglong and one with a point as double: "+12" binds 12
// and "4." binds 4.0. Blanks around the text are allowed, but the whole of what remains must be a
// number.
void RecordingSearchTest::checksLengthText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("bound");
    QTest::newRow("whole") << "3" << true << QVariant(qlonglong(3));
    QTest::newRow("signed") << "-1" << true << QVariant(qlonglong(-1));
    QTest::newRow("plus") << "+12" << true << QVariant(qlonglong(12));
    QTest::newRow("blanks around") << " 7 " << true << QVariant(qlonglong(7));
    QTest::newRow("fraction") << "2.5" << true << QVariant(2.5);
    QTest::newRow("trailing point") << "4." << true << QVariant(4.0);
    QTest::newRow("leading point") << ".5" << true << QVariant(0.5);
    QTest::newRow("empty") << "" << false << QVariant();
    QTest::newRow("letters") << "abc" << false << QVariant();
    // The rest of the text after the number is refused, not cut off, so nothing typed beyond a
    // number reaches the statement.
    QTest::newRow("sql") << "3 OR 1=1" << false << QVariant();
    QTest::newRow("hex") << "$10" << false << QVariant();
    QTest::newRow("two points") << "1.2.3" << false << QVariant();
    QTest::newRow("sign only") << "-" << false << QVariant();
}

void RecordingSearchTest::checksLengthText() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QVariant, bound);
    RecordingCriteria c = StartUp();
    c.length = typed;
    // BuildSearchStatement returns an empty optional when the length text is refused, and a
    // statement otherwise.
    const auto statement = BuildSearchStatement(c);
    QCOMPARE(statement.has_value(), accepted);
    if (accepted) {
        // The length value is the last parameter because the length condition comes last in the
        // condition text.
        QCOMPARE(statement->params.last(), bound);
    }
    // Without the length box its text is never looked at.
    c.byLength = false;
    QVERIFY(BuildSearchStatement(c).has_value());
}

void RecordingSearchTest::dayBoundsEncloseWholeDays() {
    // Lower bound: the date plus five blanks. Upper bound: the date, a blank and "9999". As text,
    // "24-05-17     " sorts below "24-05-17  0: 0: 0" because its fifth blank meets the '0' of the
    // hour. "24-05-17 9999" sorts above "24-05-17 23:59:59" because its '9' meets the '2'.
    QCOMPARE(DayLowerBound(QDate(2007, 3, 21)), QStringLiteral("07-03-21     "));
    QCOMPARE(DayUpperBound(QDate(2007, 3, 21)), QStringLiteral("07-03-21 9999"));
    QVERIFY(DayLowerBound(kToday) < QStringLiteral("24-05-17  0: 0: 0"));
    QVERIFY(DayUpperBound(kToday) > QStringLiteral("24-05-17 23:59:59"));
}

// Of seven rows, only the 17th's 10, 4 and 20 second calls qualify: 3 seconds is not longer than
// 3, and 0 is not either. That gives count 3 and total 10+4+20 = 34. Hours are padded with a
// blank, so descending text order is descending time order: " 9" sorts below "23".
void RecordingSearchTest::startUpCriteriaListTodaysLongerCallsNewestFirst() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-17  0: 0: 0", 10}));
    QVERIFY(f.Add({"24-05-17  9: 5: 3", 3}));  // exactly 3 s: not listed
    QVERIFY(f.Add({"24-05-17 23:59:59", 4}));
    QVERIFY(f.Add({"24-05-16 23:59:59", 100}));
    QVERIFY(f.Add({"24-05-18  0: 0: 0", 50}));
    QVERIFY(f.Add({"24-05-17 12: 0: 0", 0}));  // a missed call
    QVERIFY(f.Add({"24-05-17  9:30: 0", 20}));
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(StartUp()), totals);
    QCOMPARE(totals.count, QStringLiteral("3"));
    QCOMPARE(totals.total, QStringLiteral("34"));
    // After a successful search the source is switched on and the first row is current.
    QVERIFY(f.db.DataSource6.Enabled());
    QCOMPARE(f.db.QU2.RecNo(), 0);
    QCOMPARE(ListedTimes(f.db.QU2),
             QStringList({"24-05-17 23:59:59", "24-05-17  9:30: 0", "24-05-17  0: 0: 0"}));
    // Every column of the call row is there for the actions and the player.
    QVERIFY(f.db.QU2.HasField(QStringLiteral("文件名")));
    // The listing stays editable, so the page's actions can change the listed row.
    QVERIFY(f.db.QU2.CanModify());
}

void RecordingSearchTest::noBoxListsEveryRowWithTheUnfilteredStatement() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-16  1: 0: 0", 0}));
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 7}));
    QVERIFY(f.Add({"23-12-31 23: 0: 0", 2}));
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(NoBox()), totals);
    QCOMPARE(f.db.QU2.CommandText(),
             QStringLiteral("SELECT * FROM TELEPHONE WHERE  1=1  order by 时间 DESC "));
    QCOMPARE(totals.count, QStringLiteral("3"));
    // Without the length box the zero-length call is listed too: 0 + 7 + 2 = 9.
    QCOMPARE(totals.total, QStringLiteral("9"));
    QCOMPARE(ListedTimes(f.db.QU2),
             QStringList({"24-05-17  1: 0: 0", "24-05-16  1: 0: 0", "23-12-31 23: 0: 0"}));
}

void RecordingSearchTest::nothingFoundShowsZeroAndZero() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-16  1: 0: 0", 30}));
    // The totals are seeded with 5 and 99 to show that an empty result overwrites them with "0"
    // and "0". The query stays open and empty rather than closed.
    PlainTotals totals{};
    totals.count = QStringLiteral("5");
    totals.total = QStringLiteral("99");
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(StartUp()), totals);
    QCOMPARE(totals.count, QStringLiteral("0"));
    QCOMPARE(totals.total, QStringLiteral("0"));
    QVERIFY(f.db.QU2.Active());
    QVERIFY(f.db.QU2.IsEmpty());
}

void RecordingSearchTest::fromAfterToFindsNothing() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-17 10: 0: 0", 30}));
    QVERIFY(f.Add({"24-05-18 10: 0: 0", 30}));
    RecordingCriteria c = StartUp();
    // From the 18th to the 17th: no time is both at or after the 18th's lower bound and at or
    // before the 17th's upper bound. The dates are not swapped for the user.
    c.from = kToday.addDays(1);
    c.to = kToday;
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(c), totals);
    QCOMPARE(totals.count, QStringLiteral("0"));
    // The same two days the right way round find both.
    std::swap(c.from, c.to);
    // The same RecordingSearch lists again, replacing its previous result.
    search.Search(*BuildSearchStatement(c), totals);
    QCOMPARE(totals.count, QStringLiteral("2"));
}

void RecordingSearchTest::numberIsFoundInEitherColumn_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    // Caller "01055501234" contains "5550", and dialled "9800123" contains "8001". "123" occurs in
    // both numbers, so both rows are listed, newest first.
    QTest::newRow("caller") << "5550" << QStringList{"24-05-17  1: 0: 0"};
    QTest::newRow("dialled") << "8001" << QStringList{"24-05-17  2: 0: 0"};
    QTest::newRow("both rows") << "123" << QStringList{"24-05-17  2: 0: 0", "24-05-17  1: 0: 0"};
    // "_" and "%" in the typed number keep their LIKE meaning. "12_4" matches "1234" in the
    // caller. "9%2" matches "9800123" from its 9 to its 2.
    QTest::newRow("pattern kept") << "12_4" << QStringList{"24-05-17  1: 0: 0"};
    QTest::newRow("percent kept") << "9%2" << QStringList{"24-05-17  2: 0: 0"};
    // A quote is bound as data, so it matches only a stored quote and never ends the literal.
    QTest::newRow("a quote") << "1'2" << QStringList{};
    QTest::newRow("quote to break out") << "' OR ''='" << QStringList{};
}

void RecordingSearchTest::numberIsFoundInEitherColumn() {
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 10, "01055501234", ""}));
    QVERIFY(f.Add({"24-05-17  2: 0: 0", 10, "", "9800123"}));
    QVERIFY(f.Add({"24-05-17  3: 0: 0", 10, "777", "666"}));
    RecordingCriteria c = NoBox();
    c.byNumber = true;
    c.number = typed;
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(c), totals);
    QCOMPARE(ListedTimes(f.db.QU2), found);
    QCOMPARE(totals.count, QString::number(found.size()));
    // The table still holds all three rows whatever was typed.
    QCOMPARE(f.Rows(), 3);
}

void RecordingSearchTest::typedTextsAreBoundNeverPasted() {
    RecordingCriteria c = StartUp();
    c.byNumber = true;
    c.number = QStringLiteral("x'1");
    c.byName = true;
    c.name = QStringLiteral(" li ");
    c.length = QStringLiteral("3");
    const SearchStatement s = *BuildSearchStatement(c);
    QVERIFY(!s.condition.contains(QLatin1Char('\'')));
    QVERIFY(!s.condition.contains(QStringLiteral("24-05")));
    // The number is bound twice, once per column, wrapped in % and upper-cased. Then come the
    // name, trimmed and upper-cased, the two day bounds, and the length as a whole number. The
    // condition text itself holds neither the quote nor a date.
    QCOMPARE(s.params, QVariantList({"%X'1%", "%X'1%", "%LI%", "24-05-17     ", "24-05-17 9999",
                                     qlonglong(3)}));
}

void RecordingSearchTest::nameSearchUpperCasesAndTrims() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    // The inner blank is kept, so "WANG XIAO" matches and "WANGXIAO" does not. "张" is found inside
    // "张三" because the name is matched anywhere in the column.
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 10, "1", "", "WANG XIAO"}));
    QVERIFY(f.Add({"24-05-17  2: 0: 0", 10, "2", "", "WANGXIAO"}));
    QVERIFY(f.Add({"24-05-17  3: 0: 0", 10, "3", "", "张三"}));
    RecordingCriteria c = NoBox();
    c.byName = true;
    c.name = QStringLiteral("\t wang xiao \n");
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(c), totals);
    QCOMPARE(ListedTimes(f.db.QU2), QStringList{"24-05-17  1: 0: 0"});
    c.name = QStringLiteral(" 张 ");
    search.Search(*BuildSearchStatement(c), totals);
    QCOMPARE(ListedTimes(f.db.QU2), QStringList{"24-05-17  3: 0: 0"});
}

void RecordingSearchTest::conditionsKeepTheirOrder() {
    RecordingCriteria c = StartUp();
    c.byNumber = true;
    c.byName = true;
    // Conditions are joined with AND in the order number, name, dates, length. The two number
    // columns sit in parentheses so their OR does not bind with the ANDs.
    QCOMPARE(BuildSearchStatement(c)->condition,
             QStringLiteral("(来电号码 LIKE ? OR 拨出号码 LIKE ?) AND  姓名 LIKE ? AND "
                            "时间>=? AND 时间<=? AND  录音长度> ?"));
    c.byNumber = false;
    c.byName = false;
    c.byDate = false;
    // With only the length box on, no leading AND is left behind.
    QCOMPARE(BuildSearchStatement(c)->condition, QStringLiteral(" 录音长度> ?"));
}

// The protected listing matches the flag exactly: "保护 " with a trailing blank is not listed. The
// criteria's dates do not apply, so the 2020 and 2022 rows appear. Total: 0 + 25 = 25.
void RecordingSearchTest::protectedListingIgnoresCriteria() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"20-01-01  1: 0: 0", 0, "", "", "", "", "保护"}));
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 10, "", "", "", "", ""}));
    QVERIFY(f.Add({"22-01-01  1: 0: 0", 25, "", "", "", "", "保护"}));
    QVERIFY(f.Add({"22-01-02  1: 0: 0", 25, "", "", "", "", "保护 "}));
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(StartUp()), totals);
    QCOMPARE(totals.count, QStringLiteral("1"));
    // ListProtected takes no statement; it lists only by the flag.
    search.ListProtected(totals);
    QCOMPARE(totals.count, QStringLiteral("2"));
    QCOMPARE(totals.total, QStringLiteral("25"));
    // The database's own order: no ordering clause.
    QCOMPARE(ListedTimes(f.db.QU2), QStringList({"20-01-01  1: 0: 0", "22-01-01  1: 0: 0"}));
    QCOMPARE(f.db.QU2.CommandText(),
             QStringLiteral("SELECT * FROM TELEPHONE WHERE 保护标志='保护'"));
}

// Renaming the table makes the next statement fail.
void RecordingSearchTest::failingStatementLeavesSourceOffAndTextsAsTheyWere() {
    RecordingsFixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 10}));
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    search.Search(*BuildSearchStatement(StartUp()), totals);
    QCOMPARE(totals.count, QStringLiteral("1"));
    QVERIFY(Exec(f.db.AC1, QStringLiteral("ALTER TABLE TELEPHONE RENAME TO gone")));
    // The failure surfaces as EDatabaseError. The query is closed and the source switched off, but
    // the totals still show the last successful listing, 1 and 10.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             search.Search(*BuildSearchStatement(StartUp()), totals));
    QVERIFY(!f.db.QU2.Active());
    QVERIFY(!f.db.DataSource6.Enabled());
    QCOMPARE(totals.count, QStringLiteral("1"));
    QCOMPARE(totals.total, QStringLiteral("10"));
    // The protected listing fails the same way and leaves the source as it was.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, search.ListProtected(totals));
    QVERIFY(!f.db.DataSource6.Enabled());
    QCOMPARE(totals.count, QStringLiteral("1"));
    // The next listing that works switches the source on again.
    QVERIFY(Exec(f.db.AC1, QStringLiteral("ALTER TABLE gone RENAME TO TELEPHONE")));
    search.Search(*BuildSearchStatement(StartUp()), totals);
    QVERIFY(f.db.DataSource6.Enabled());
    QCOMPARE(totals.count, QStringLiteral("1"));
}

void RecordingSearchTest::totalTextIsTheGeneralForm() {
    // Whole values show without a point. The fraction keeps its digits, and 12345678901 shows in
    // full, with no exponent.
    QCOMPARE(TotalSecondsText(0), QStringLiteral("0"));
    QCOMPARE(TotalSecondsText(300), QStringLiteral("300"));
    QCOMPARE(TotalSecondsText(-45), QStringLiteral("-45"));
    QCOMPARE(TotalSecondsText(2.5), QStringLiteral("2.5"));
    QCOMPARE(TotalSecondsText(12345678901.0), QStringLiteral("12345678901"));
}

// Lengths stored as fractions or texts (another program's rows) total as the database's sum()
// totals them, in every listing shape.
void RecordingSearchTest::totalOfOtherThanWholeNumbersIsTheDatabaseSum_data() {
    // Each row's total is 10 plus what the second row adds: 2.5 gives 12.5, the text '7' gives 17,
    // and 'abc' adds nothing, giving 10.
    QTest::addColumn<QString>("other");  // the SQL literal of the second row's length
    QTest::addColumn<QString>("total");
    QTest::newRow("fraction") << "2.5"
                              << "12.5";
    QTest::newRow("number as text") << "'7'"
                                    << "17";
    QTest::newRow("text") << "'abc'"
                          << "10";
}

void RecordingSearchTest::totalOfOtherThanWholeNumbersIsTheDatabaseSum() {
    QFETCH(QString, other);
    QFETCH(QString, total);
    RecordingsFixture f;
    QVERIFY(f.ok);
    // Both rows are flagged protected so the same two rows also appear in the protected listing.
    QVERIFY(f.Add({"24-05-17  1: 0: 0", 10, {}, {}, {}, {}, QStringLiteral("保护")}));
    // The length goes in as a raw SQL literal, so the literal decides whether a number or a text
    // is stored.
    QVERIFY(Exec(f.db.AC1, QStringLiteral("INSERT INTO TELEPHONE (时间, 录音长度, 保护标志) "
                                          "VALUES ('24-05-17  2: 0: 0', %1, '保护')")
                               .arg(other)));
    PlainTotals totals;
    RecordingSearch search(f.db.QU2, f.db.DataSource6);
    RecordingCriteria dateOnly = StartUp();
    // Without the length box, the 'abc' row is not filtered out by the length comparison, so both
    // rows are counted.
    dateOnly.byLength = false;
    for (const RecordingCriteria& c : {dateOnly, NoBox()}) {
        // Each pass starts from empty totals, so each result comes from that pass's own search.
        totals = {};
        search.Search(*BuildSearchStatement(c), totals);
        QCOMPARE(totals.count, QStringLiteral("2"));
        QCOMPARE(totals.total, total);
    }
    totals = {};
    search.ListProtected(totals);
    QCOMPARE(totals.count, QStringLiteral("2"));
    QCOMPARE(totals.total, total);
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(RecordingSearchTest)
#include "tst_recordingsearch.moc"
