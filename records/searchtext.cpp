/*
 * Turns typed criteria into parameter texts: a normalised search text, a contains pattern and the
 * two string bounds of a day.
 */
#include "records/searchtext.h"

#include "core/timetext.h"
#include "platform/textparse.h"

namespace vodrel {

QString SearchText(const QString& typed) {
    QString text = typed;
    for (QChar& c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return TrimText(text);
}

QString ContainsPattern(const QString& text) {
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString DayLowerBound(const QDate& day) {
    return DayTextOf(day) + QStringLiteral("     ");
}

QString DayUpperBound(const QDate& day) {
    return DayTextOf(day) + QStringLiteral(" 9999");
}

}  // namespace vodrel
