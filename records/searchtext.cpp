#include "records/searchtext.h"

#include "core/timetext.h"

namespace vodrel {

namespace {

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

QString SearchText(const QString& typed) {
    QString text = typed;
    for (QChar& c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsBlankOrControl(text.at(from)))
        ++from;
    while (to > from && IsBlankOrControl(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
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
