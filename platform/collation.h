#pragma once
// Text orders that SQLite does not have built in, registered on a connection.

#include <QStringView>

struct sqlite3;

namespace vodrel {

// The name under which RegisterCollations installs CompareGbk.
inline constexpr char kGbkCollation[] = "GBK";

// Orders texts by their GBK (code page 936) bytes, the way the original database ordered
// Chinese names: the common characters by pinyin, Latin letters without regard to case,
// Latin before Chinese. Characters GBK lacks sort after all others, by code point.
// Returns <0, 0 or >0.
int CompareGbk(QStringView a, QStringView b);

// Installs the collations above on `db` (SQLITE_OK, or SQLite's error code).
int RegisterCollations(sqlite3* db);

}  // namespace vodrel
