// Users, rights and the login query, without a window.

#include <QtTest>

#include <optional>

#include "app/login.h"
#include "doubles/dbfixture.h"
#include "platform/errors.h"
#include "platform/password.h"

using namespace vodrel;
using vodrel::testing::DbFixture;

// Runs the login rules against a fresh fixture database per test, with no window. The last three
// fields are what Login writes back into, and init seeds them with marker values, so each test can
// tell what a call set from what it left alone.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void init();

    void rightsTable_data();
    void rightsTable();
    void accessOfEachRight_data();
    void accessOfEachRight();

    void loginTakesTheFirstRowWhosePasswordVerifies();
    void loginMatchesTheNameIgnoringLatinCaseOnly_data();
    void loginMatchesTheNameIgnoringLatinCaseOnly();
    void wrongPasswordLeavesTheStateAlone();
    void passwordsAreComparedExactly();
    void theNameIsBoundNotPastedIntoTheStatement();
    void aDatabaseErrorLeavesLoginPassedZero();
    void cancelAndLogOutState();

private:
    // Adds a user row with the hash of `password`.
    void AddUser(const QString& name, const QString& password, const QString& manage,
                 const QString& query);
    // Builds a Login over the shared dataset and the three state fields, so each call starts from
    // whatever earlier calls left there. Returns the right written on success and nullopt on
    // failure, so one value covers both outcomes.
    std::optional<QString> Confirm(const QString& name, const QString& password);

    DbFixture fixture_;
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::DataSet> query_;
    QString currentUser_;
    QString userRight_;
    // Seeded with 7 by init, so a 0 after a call proves the call wrote it.
    int loginPassed_ = 0;
};

// QtTest calls this before every test function, so each test gets a new connection on a newly made
// database.
void TestLogin::init() {
    connection_ = std::make_unique<db::Connection>();
    QVERIFY(fixture_.Make(connection_.get()));
    // The made database holds "chief" with an empty password; these tests add their own users.
    QVERIFY(testing::Exec(*connection_, QStringLiteral("DELETE FROM username")));
    // Login runs its query through this dataset; its CommandText is read later to see what the
    // statement holds.
    query_ = std::make_unique<db::DataSet>(QStringLiteral("ADODataSet1"), connection_.get());
    // Marker values that none of the tested calls write on their own, so a later comparison
    // against them means the field was left alone.
    currentUser_ = QStringLiteral("before");
    userRight_ = QStringLiteral("9");
    loginPassed_ = 7;
}

void TestLogin::AddUser(const QString& name, const QString& password, const QString& manage,
                        const QString& query) {
    // Stores the hash, not the plain password, so Confirm has to verify against the hash.
    QVERIFY(testing::Exec(*connection_,
                          QStringLiteral("INSERT INTO username (用户, 密码, 管理权, 查询权) "
                                         "VALUES (?, ?, ?, ?)"),
                          {name, HashPassword(password), manage, query}));
}

std::optional<QString> TestLogin::Confirm(const QString& name, const QString& password) {
    Login login(*query_, currentUser_, userRight_, loginPassed_);
    if (!login.Confirm(name, password))
        return std::nullopt;
    return userRight_;
}

void TestLogin::rightsTable_data() {
    // The login name, the row's manage and query rights, the right given.
    QTest::addColumn<QStringList>("row");
    // Lower- and upper-case "chief" with no rights both get "1"; mixed-case "Chief" and "chief "
    // with a trailing blank fall through to the row's own rights and get "0".
    QTest::newRow("chief, no rights") << QStringList{"chief", "0", "0", "1"};
    QTest::newRow("CHIEF, no rights") << QStringList{"CHIEF", "0", "0", "1"};
    QTest::newRow("Chief is not the manager name") << QStringList{"Chief", "0", "0", "0"};
    QTest::newRow("chief with a blank") << QStringList{"chief ", "0", "0", "0"};
    // Query alone gives "2"; manage gives "1" whether or not query is also set.
    QTest::newRow("query only") << QStringList{"li", "0", "1", "2"};
    QTest::newRow("manage only") << QStringList{"li", "1", "0", "1"};
    QTest::newRow("both") << QStringList{"li", "1", "1", "1"};
    QTest::newRow("neither") << QStringList{"li", "0", "0", "0"};
    // Rights are compared as exact texts: "1 " and "true" count as neither right, so the result is
    // "0".
    QTest::newRow("rights are exact texts") << QStringList{"li", "1 ", "true", "0"};
    QTest::newRow("empty rights") << QStringList{"li", "", "", "0"};
}

void TestLogin::rightsTable() {
    QFETCH(QStringList, row);
    QCOMPARE(RightOf(row[0], row[1], row[2]), row[3]);
}

void TestLogin::accessOfEachRight_data() {
    QTest::addColumn<QString>("right");
    QTest::addColumn<QList<bool>>("expected");  // recordings, phone book, settings, edit, users
    QTest::newRow("manage") << "1" << QList<bool>{true, true, true, true, true};
    QTest::newRow("query") << "2" << QList<bool>{true, true, false, false, false};
    QTest::newRow("none") << "0" << QList<bool>{false, false, false, false, false};
    // An unknown right gets no access at all, the same as "0".
    QTest::newRow("unknown") << "3" << QList<bool>{false, false, false, false, false};
}

void TestLogin::accessOfEachRight() {
    QFETCH(QString, right);
    QFETCH(QList<bool>, expected);
    const Access a = AccessOf(right);
    QCOMPARE((QList<bool>{a.recordingsPage, a.phoneBookPage, a.settingsPage, a.editRecordings,
                          a.usersGrid}),
             expected);
}

// The rows are read in insertion order. With "pw" the first row fails to verify and the second
// decides, giving "2" (manage 0, query 1); the third is never used. With "other" the first row
// verifies and gives "1".
void TestLogin::loginTakesTheFirstRowWhosePasswordVerifies() {
    AddUser("wang", "other", "1", "1");  // same name, another password: skipped
    AddUser("wang", "pw", "0", "1");     // the first that verifies decides
    AddUser("wang", "pw", "1", "1");
    QCOMPARE(Confirm("wang", "pw"), std::optional<QString>("2"));
    QCOMPARE(loginPassed_, 1);
    // The current user becomes the name as typed.
    QCOMPARE(currentUser_, QStringLiteral("wang"));
    QCOMPARE(Confirm("wang", "other"), std::optional<QString>("1"));
}

void TestLogin::loginMatchesTheNameIgnoringLatinCaseOnly_data() {
    // The stored name, the name typed, the right given (empty: no match).
    QTest::addColumn<QStringList>("row");
    QTest::newRow("chief typed Chief: matches, no right") << QStringList{"chief", "Chief", "0"};
    QTest::newRow("chief typed CHIEF: manager") << QStringList{"chief", "CHIEF", "1"};
    QTest::newRow("chief typed chief: manager") << QStringList{"chief", "chief", "1"};
    // Only this row's stored name starts with 王, so the setup below gives it the query right and
    // the expected right is "2".
    QTest::newRow("Latin letters in a Chinese name") << QStringList{"王Li", "王LI", "2"};
    // Full-width letters are not folded, so "ａｂ" does not find "ＡＢ".
    QTest::newRow("full-width letters keep their case") << QStringList{"ＡＢ", "ａｂ", ""};
    QTest::newRow("a trailing blank is part of the name") << QStringList{"li", "li ", ""};
}

void TestLogin::loginMatchesTheNameIgnoringLatinCaseOnly() {
    QFETCH(QStringList, row);
    const QString stored = row[0], typed = row[1], right = row[2];
    // Every other row gets no rights, so its right comes only from the name: typed "chief" or
    // "CHIEF" gives "1", typed "Chief" gives "0".
    AddUser(stored, "pw", "0", stored.startsWith(u'王') ? "1" : "0");
    const std::optional<QString> got = Confirm(typed, "pw");
    QCOMPARE(got.value_or(QString()), right);
    QCOMPARE(loginPassed_, right.isEmpty() ? 0 : 1);
    // On a match the current user is the typed name, not the stored one; on no match it keeps the
    // marker.
    QCOMPARE(currentUser_, right.isEmpty() ? QStringLiteral("before") : typed);
}

// A wrong password still writes loginPassed (7 becomes 0) but leaves the current user and the
// right as they were.
void TestLogin::wrongPasswordLeavesTheStateAlone() {
    AddUser("chief", "boss", "1", "1");
    QVERIFY(!Confirm("chief", "bos"));
    QCOMPARE(loginPassed_, 0);
    QCOMPARE(currentUser_, QStringLiteral("before"));
    QCOMPARE(userRight_, QStringLiteral("9"));
    QVERIFY(!Confirm("nobody", "boss"));
    QCOMPARE(loginPassed_, 0);
}

void TestLogin::passwordsAreComparedExactly() {
    AddUser("li", "Secret", "0", "1");
    QVERIFY(!Confirm("li", "secret"));
    QVERIFY(!Confirm("li", "Secret "));
    QCOMPARE(Confirm("li", "Secret"), std::optional<QString>("2"));
}

// A name holding a quote still logs in, and the text that would widen a pasted WHERE clause
// matches no row. The command text never contains the typed name, so the name goes in as a bound
// value.
void TestLogin::theNameIsBoundNotPastedIntoTheStatement() {
    AddUser("o'neil", "pw", "0", "1");
    AddUser("li", "pw", "1", "1");
    QCOMPARE(Confirm("o'neil", "pw"), std::optional<QString>("2"));
    QVERIFY(!Confirm("x' OR '1'='1", "pw"));
    QVERIFY(!query_->CommandText().contains(QStringLiteral("neil")));
}

// With the user table dropped, the query fails and Confirm throws EDatabaseError. loginPassed is
// already 0 by then, while the current user is untouched.
void TestLogin::aDatabaseErrorLeavesLoginPassedZero() {
    QVERIFY(testing::Exec(*connection_, QStringLiteral("DROP TABLE username")));
    Login login(*query_, currentUser_, userRight_, loginPassed_);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, login.Confirm("chief", ""));
    QCOMPARE(loginPassed_, 0);
    QCOMPARE(currentUser_, QStringLiteral("before"));
}

// "chief" with no rights still gets "1" from its name. LogOutState clears the user and sets the
// right to "0" but leaves loginPassed; only Cancel resets loginPassed to 0.
void TestLogin::cancelAndLogOutState() {
    AddUser("chief", "", "0", "0");
    QCOMPARE(Confirm("chief", ""), std::optional<QString>("1"));
    LogOutState(currentUser_, userRight_);
    QCOMPARE(currentUser_, QString());
    QCOMPARE(userRight_, QStringLiteral("0"));
    QCOMPARE(loginPassed_, 1);  // logging out leaves it
    Login(*query_, currentUser_, userRight_, loginPassed_).Cancel();
    QCOMPARE(loginPassed_, 0);
}

// No widgets are used, so the tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
