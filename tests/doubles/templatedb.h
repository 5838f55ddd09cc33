#pragma once
// One fresh database per test program: the maker's schema (with its deliberately slow password
// hash) runs once, and every fixture copies the file it made.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vodrel::test {

// The path of the database made on first use in a temporary folder of this test program (an
// empty chief password); empty, with the reason warned, when it could not be made.
QString TemplateDatabasePath();

// Copies the template into `folder` as vodrel.mdb.
bool CopyTemplateDatabase(const QString& folder, QString* error = nullptr);

// The statement of a trigger that makes the database refuse every `event` ("INSERT",
// "UPDATE", "DELETE") on `table` with the reason `reason`; `when`, when given, limits it to
// the rows that meet that condition.
QString RefuseTriggerSql(const QString& table, const QString& event,
                         const QString& reason = QStringLiteral("refused"),
                         const QString& when = QString());
// The statement that removes that trigger again.
QString DropRefuseTriggerSql(const QString& table, const QString& event);

// A copy of the template database in a folder of its own, removed with the fixture.
class DbFixture {
public:
    // False (with the reason in Error()) when the copy could not be made.
    bool Make();
    QString Folder() const { return dir_ ? dir_->path() : QString(); }
    QString Path() const;
    const QString& Error() const { return error_; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString error_;
};

}  // namespace vodrel::test
