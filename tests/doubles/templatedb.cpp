/*
 * Builds one template database per test program and hands out copies of it. TemplateDatabasePath
 * makes the file once, on first call, in a static temporary folder, and CopyTemplateDatabase
 * copies it into a given folder. DbFixture gives each test a fresh folder holding such a copy.
 * RefuseTriggerSql and DropRefuseTriggerSql build matching trigger statements from one name rule,
 * so a test can make a table refuse writes and then lift that again.
 */
#include "doubles/templatedb.h"

#include <QFile>

#include "core/schema.h"

namespace vodrel::test {

namespace {

const QString kFileName = QStringLiteral("vodrel.mdb");

}  // namespace

QString TemplateDatabasePath() {
    static QTemporaryDir dir;
    // The lambda runs only on the first call, so a failure is warned once and every later call
    // returns an empty path without retrying.
    static const bool made = [] {
        QString error;
        if (!dir.isValid())
            error = QStringLiteral("no temporary folder");
        else if (CreateDatabase(dir.path(), QString(), &error))
            return true;
        qWarning("template database: %s", qPrintable(error));
        return false;
    }();
    return made ? dir.filePath(kFileName) : QString();
}

bool CopyTemplateDatabase(const QString& folder, QString* error) {
    const QString from = TemplateDatabasePath();
    const QString to = folder + QLatin1Char('/') + kFileName;
    QString why;
    if (from.isEmpty())
        why = QStringLiteral("the template database could not be made");
    else if (!QFile::copy(from, to))
        why = QStringLiteral("the template database could not be copied to %1").arg(to);
    // A copy keeps the template's read-only bits when it has any; a test writes to its copy.
    else if (!QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner))
        why = QStringLiteral("%1 could not be made writable").arg(to);
    if (why.isEmpty())
        return true;
    if (error != nullptr)
        *error = why;
    return false;
}

namespace {

QString TriggerName(const QString& table, const QString& event) {
    // For ("guest", "INSERT") this gives refuse_insert_guest, so DropRefuseTriggerSql with the
    // same arguments names the same trigger.
    return QStringLiteral("refuse_%1_%2").arg(event.toLower(), table);
}

}  // namespace

QString RefuseTriggerSql(const QString& table, const QString& event, const QString& reason,
                         const QString& when) {
    // The reason goes in as an SQL string literal, its quotes doubled.
    QString literal = reason;
    // For example, it's becomes it''s inside the quotes.
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral(
               "CREATE TRIGGER %1 BEFORE %2 ON %3 %4BEGIN SELECT RAISE(ABORT, '%5'); END")
        .arg(TriggerName(table, event), event, table,
             when.isEmpty() ? QString() : QStringLiteral("WHEN %1 ").arg(when), literal);
}

QString DropRefuseTriggerSql(const QString& table, const QString& event) {
    return QStringLiteral("DROP TRIGGER %1").arg(TriggerName(table, event));
}

bool DbFixture::Make() {
    // Each call makes a new folder; the old one, if any, goes when the previous QTemporaryDir is
    // destroyed.
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    return CopyTemplateDatabase(dir_->path(), &error_);
}

QString DbFixture::Path() const {
    // Empty until Make has been called.
    return dir_ ? dir_->filePath(kFileName) : QString();
}

}  // namespace vodrel::test
