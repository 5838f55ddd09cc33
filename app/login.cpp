/*
 * Turns a user's row into a right and a right into what it opens, and carries out the login
 * against the table "username". FindRight runs a bound query that matches names regardless of
 * Latin letter case and returns the right of the first row whose stored hash verifies the
 * password. Confirm and Cancel write the caller's login state through references held since
 * construction, so that state must outlive the Login.
 */
#include "app/login.h"

#include "core/schema.h"
#include "platform/dataset.h"
#include "platform/password.h"

namespace vodrel {

namespace {

// Only these two exact spellings get the manager right by name: "Chief" matches the NOCASE query
// but gets only its row's rights.
const QString kManagerName = QStringLiteral("chief");
const QString kManagerNameUpper = QStringLiteral("CHIEF");

// The users whose name equals the bound one, Latin letters in either case (SQLite's NOCASE),
// in the order the rows were added.
const QString kLoginStatement =
    QStringLiteral("SELECT * FROM username WHERE \"用户\" = ? COLLATE NOCASE ORDER BY rowid");

}  // namespace

// Each later test overwrites the earlier one, so the manage right wins. Manage "1", query "1"
// gives "1"; manage "0", query "1" gives "2"; name "chief" with both "0" gives "1". Only the exact
// text "1" counts as set.
QString RightOf(const QString& loginName, const QString& manageRight, const QString& queryRight) {
    QString right = kNoRight;
    if (queryRight == QLatin1String("1"))
        right = kQueryRight;
    if (manageRight == QLatin1String("1"))
        right = kManageRight;
    if (loginName == kManagerName || loginName == kManagerNameUpper)
        right = kManageRight;
    return right;
}

// Any other value, the empty text or kNoRight included, opens nothing.
Access AccessOf(const QString& userRight) {
    Access a;
    if (userRight == kManageRight) {
        a.recordingsPage = a.phoneBookPage = a.settingsPage = true;
        a.editRecordings = true;
        a.usersGrid = true;
    } else if (userRight == kQueryRight) {
        a.recordingsPage = a.phoneBookPage = true;
    }
    return a;
}

QString LoggedInText(const QString& user) {
    return QStringLiteral("用户：") + user;
}

QString LoggedOutText() {
    return QStringLiteral("当前用户：");
}

Login::Login(db::DataSet& query, QString& currentUser, QString& userRight, int& loginPassed)
    : query_(query), currentUser_(currentUser), userRight_(userRight), loginPassed_(loginPassed) {}

std::optional<QString> Login::FindRight(const QString& name, const QString& password) {
    // The previous result is closed first, so the new statement and its bound name are the ones
    // opened.
    query_.SetActive(false);
    query_.SetCommandText(kLoginStatement, {name});
    query_.Open();
    // All rows with the name are tried in rowid order, so two users sharing a name with different
    // passwords each reach their own row; the first that verifies decides.
    for (query_.First(); !query_.Eof(); query_.Next()) {
        if (VerifyPassword(query_.AsString(schema::username::kPassword), password)) {
            return RightOf(name, query_.AsString(schema::username::kManage),
                           query_.AsString(schema::username::kQuery));
        }
    }
    return std::nullopt;
}

bool Login::Confirm(const QString& name, const QString& password) {
    // Reset before the lookup, so a database error raised by FindRight leaves the login failed.
    loginPassed_ = 0;
    const std::optional<QString> right = FindRight(name, password);
    if (!right)
        return false;
    loginPassed_ = 1;
    // The typed spelling is stored, not the row's: typing "CHIEF" against the row "chief" makes
    // CurrentUser "CHIEF".
    currentUser_ = name;
    userRight_ = *right;
    return true;
}

void Login::Cancel() {
    loginPassed_ = 0;
}

void LogOutState(QString& currentUser, QString& userRight) {
    currentUser.clear();
    userRight = kNoRight;
}

}  // namespace vodrel
