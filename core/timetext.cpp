/*
 * Builds the stored text forms of a moment and of a day from zero- and blank-padded number pieces.
 * The two TimeTexts methods read the clock once per call and keep the text they built in
 * LastTimeText.
 */
#include "core/timetext.h"

#include <cstdint>

namespace vodrel {

namespace {

QString PadZero(int n) {
    return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

// Pads with a space rather than a zero, so nine o'clock gives " 9" and a stamp keeps its width.
QString PadBlank(int n) {
    return n < 10 ? QLatin1Char(' ') + QString::number(n) : QString::number(n);
}

}  // namespace

QString YearPiece(int year) {
    // An unsigned 16-bit year: a clock set before 2000 wraps (1999 gives 65535).
    const auto yy = static_cast<std::uint16_t>(static_cast<unsigned>(year) - 2000u);
    return PadZero(yy);
}

QString DayTextOf(const QDate& day) {
    return YearPiece(day.year()) + u'-' + PadZero(day.month()) + u'-' + PadZero(day.day());
}

QString StampTextOf(const QDateTime& moment) {
    const QTime t = moment.time();
    return DayTextOf(moment.date()) + u' ' + PadBlank(t.hour()) + u':' + PadBlank(t.minute()) +
           u':' + PadBlank(t.second());
}

QString TimeTexts::GetStampText() {
    LastTimeText = StampTextOf(clock_.Now());
    return LastTimeText;
}

QString TimeTexts::GetDayText() {
    LastTimeText = DayTextOf(clock_.Now().date());
    return LastTimeText;
}

}  // namespace vodrel
