#pragma once
// The stored forms of a moment and of a day.
//   StampText: YY-MM-DD hh:mm:ss, date parts padded with "0", time parts with " ".
//   DayText:   YY-MM-DD.
// YY is the year minus 2000 as an unsigned 16-bit number (1999 gives 65535).

#include <QDateTime>
#include <QString>

#include "platform/clock.h"

namespace vodrel {

QString StampTextOf(const QDateTime& moment);
QString DayTextOf(const QDate& day);
// The year piece: year minus 2000 as an unsigned 16-bit number, "0" in front below 10.
QString YearPiece(int year);

class TimeTexts {
public:
    explicit TimeTexts(const LocalClock& clock) : clock_(clock) {}
    // Both read the clock once and leave their result in LastTimeText.
    QString GetStampText();
    QString GetDayText();
    const LocalClock& Clock() const { return clock_; }

    QString LastTimeText;

private:
    const LocalClock& clock_;
};

}  // namespace vodrel
