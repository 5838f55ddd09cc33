#pragma once
// Pieces the search pages share when they turn typed criteria into statement parameters.

#include <QDate>
#include <QString>

namespace vodrel {

// A typed search text as the searches compare it: Latin letters a-z upper-cased (nothing
// else), then leading and trailing blanks and control characters removed.
QString SearchText(const QString& typed);

// The LIKE pattern that finds `text` anywhere in a column: '%' + text + '%'. A '%' or '_'
// inside `text` keeps its pattern meaning.
QString ContainsPattern(const QString& text);

// The bounds of a day criterion on a time column: the day's DayText followed by a blank and
// four blanks (lower) or by a blank and "9999" (upper), so that every StampText of the day
// lies between them.
QString DayLowerBound(const QDate& day);
QString DayUpperBound(const QDate& day);

}  // namespace vodrel
