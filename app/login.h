#pragma once
// Users, rights and the login, without a window. A user is a row of the table "username": a
// login name, the salted hash of the password, and the two rights, the manage right 管理权 and
// the query right 查询权. The login state (CurrentUser, UserRight, LoginPassed) is kept by the
// caller; Login changes it as the login dialog's buttons do.

#include <QString>
#include <optional>

namespace vodrel {

namespace db {
class DataSet;
}

// UserRight values.
inline const QString kNoRight = QStringLiteral("0");
inline const QString kManageRight = QStringLiteral("1");
inline const QString kQueryRight = QStringLiteral("2");

// The right a login gets from the user's row: "1" when the row's manage right is "1" or the
// name is exactly one of the built-in manager names "chief" and "CHIEF"; else "2" when the
// row's query right is "1"; else "0".
QString RightOf(const QString& loginName, const QString& manageRight, const QString& queryRight);

// What a right opens in the main window.
struct Access {
    bool recordingsPage = false;  // page "录音查询"
    bool phoneBookPage = false;   // page "电话资料"
    bool settingsPage = false;    // page "参数设置"
    bool editRecordings = false;  // recordings grid editable, its navigator and delete buttons
    bool usersGrid = false;       // the users grid and its navigator on the settings page
};
Access AccessOf(const QString& userRight);

// The status bar's user text after a login and after logging out.
QString LoggedInText(const QString& user);
QString LoggedOutText();

// The state part of logging out: no user, no right. LoginPassed stays as it is.
void LogOutState(QString& currentUser, QString& userRight);

class Login {
public:
    // `query` runs the login query (the dialog's ADODataSet1, on the main connection).
    Login(db::DataSet& query, QString& currentUser, QString& userRight, int& loginPassed);

    // The rights of the first row, in the table's order, whose name equals `name` apart from
    // the case of Latin letters and whose password hash verifies `password` (compared exactly);
    // nothing when there is none. The name is bound, never put into the statement's text.
    std::optional<QString> FindRight(const QString& name, const QString& password);

    // 确认: LoginPassed 0, then on a match LoginPassed 1, CurrentUser the typed name and
    // UserRight the row's right; returns whether it matched. A database error leaves
    // LoginPassed 0 and the rest unchanged, and travels on.
    bool Confirm(const QString& name, const QString& password);
    // 取消.
    void Cancel();

private:
    db::DataSet& query_;
    QString& currentUser_;
    QString& userRight_;
    int& loginPassed_;
};

}  // namespace vodrel
