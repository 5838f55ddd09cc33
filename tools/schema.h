#pragma once
// The database a fresh installation starts from: the five tables with every column the program
// reads and writes (each with the hidden key `id`), the index the call searches use, and the
// first user. The program itself creates nothing in the database; this maker and the test
// fixtures do.

#include <QString>
#include <QStringList>

namespace vodrel {

// Makes folder + "/vodrel.mdb" with the first user "chief", whose password is `chiefPassword`
// (stored as its hash). Refuses when the folder is missing or the file exists already; a
// failed attempt leaves no file behind. On failure returns false and sets *error (when given).
bool CreateDatabase(const QString& folder, const QString& chiefPassword, QString* error);

// Makes the twelve month folders "wav1" to "wav12" in `folder` (those there already are kept)
// and appends to *made the paths it created. Recordings go into them, and the program creates
// no folders. On failure returns false and sets *error (when given).
bool CreateMonthFolders(const QString& folder, QStringList* made, QString* error);

}  // namespace vodrel
