/*
 * Turns each ended call into its TELEPHONE row and names the wave files that recordings go to. One
 * helper builds every row's ten columns. Each row goes to the row writer, whose outcome decides
 * whether the line's caller fields are emptied. MakeWavFileName remembers the paths it issued in
 * the current second, so that repeated calls within that second get distinct names.
 */
#include "line/callrows.h"

#include <QFile>

#include "core/schema.h"
#include "platform/textparse.h"

namespace vodrel {

namespace {

constexpr int kDefaultMinSeconds = 5;
constexpr int kDefaultMaxSeconds = 2400;

const QString kEmpty = QStringLiteral("");

// Field width 2, filled with '0': month 3 gives "03". A value of 100 or more keeps all its digits.
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A setting that does not parse as a whole number falls back to the given default.
int SecondsOr(const QString& text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// A TELEPHONE row of the line engine: its ten columns, in the order they are set.
EngineRow CallRow(db::DataSet& table, int line, const QString& caller, const QString& dialled,
                  const QString& direction, const QString& file, int length, const QString& name,
                  const QString& time) {
    EngineRow row;
    row.line = line;
    row.table = &table;
    namespace calls = schema::telephone;
    row.values = {{calls::kLine, line + 1},     {calls::kCaller, caller},
                  {calls::kDialled, dialled},   {calls::kDirection, direction},
                  {calls::kFile, file},         {calls::kLength, length},
                  {calls::kProtection, kEmpty}, {calls::kNote, kEmpty},
                  {calls::kName, name},         {calls::kTime, time}};
    return row;
}

}  // namespace

CallRows::CallRows(LineContext ctx, RowWriter& writer) : ctx_(ctx), writer_(writer) {}

QString CallRows::MakeWavFileName(int line) {
    const QDateTime now = ctx_.times.Clock().Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString stamp = YearPiece(date.year()) + TwoDigits(date.month()) + TwoDigits(date.day()) +
                          TwoDigits(time.hour()) + TwoDigits(time.minute()) +
                          TwoDigits(time.second());
    // The month folder is unpadded while the stamp's month is padded: month 3 gives folder "wav3"
    // and the stamp piece "03". The line number follows the seconds.
    const QString base = ctx_.DataDir + QStringLiteral("/wav") + QString::number(date.month()) +
                         QLatin1Char('/') + stamp + QString::number(line);
    if (stamp != issuedStamp_) {
        issuedStamp_ = stamp;
        issued_.clear();
    }
    const QString extension = QStringLiteral(".wav");
    QString path = base + extension;
    // The first free name wins. With base.wav on disk and base_1.wav already issued, n runs to 2
    // and gives base_2.wav.
    for (int n = 1; QFile::exists(path) || issued_.contains(path); ++n)
        path = base + QLatin1Char('_') + QString::number(n) + extension;
    issued_.insert(path);
    wavFileName_ = path;
    return wavFileName_;
}

void CallRows::SaveMissedCall(int line, const QString& name) {
    LineTables& lines = ctx_.lines;
    EngineRow row = CallRow(ctx_.db.ADOTable1, line, lines.CallerNumber[line], kEmpty,
                            kRowDirectionMissed, kEmpty, 0, name, ctx_.times.GetStampText());
    row.what = QStringLiteral("未接来电记录");
    row.number = lines.CallerNumber[line];
    // A missed call's counters that cannot be raised are dropped; polling goes on.
    row.counters = {kCounterIncoming, kCounterMissed};
    // A refused row keeps the caller number and name on the line. A stored or waiting row releases
    // them.
    if (writer_.Write(std::move(row)) == RowOutcome::Refused)
        return;
    lines.CallerNumber[line].clear();
    lines.CallerName[line].clear();
}

void CallRows::SaveCallRecord(int line, const QString& direction) {
    LineTables& lines = ctx_.lines;

    // These are whole seconds since the recording started, rounded down: 65400 ms gives 65.
    const int length =
        ClockDiff(ctx_.clock.Milliseconds(), static_cast<uint32_t>(lines.RecordStart[line])) / 1000;
    // From here RecordStart holds the call's length in seconds, not a start time, until the next
    // recording sets it again.
    lines.RecordStart[line] = length;
    const int minSeconds = SecondsOr(ctx_.settings.minvoc, kDefaultMinSeconds);
    const int maxSeconds = SecondsOr(ctx_.settings.maxvoc, kDefaultMaxSeconds);
    // Both ends count as inside the window. With the defaults 5 and 2400, a 5-second call is kept,
    // while a 4-second call is stored with length 0 and its file is removed.
    const bool kept = minSeconds <= length && length <= maxSeconds;

    EngineRow row =
        CallRow(ctx_.db.ADOTable1, line, lines.CallerNumber[line], lines.DialledDigits[line],
                direction, lines.RecordFile[line], kept ? length : 0, lines.CallerName[line],
                ctx_.times.GetStampText());  // also LastTimeText
    row.what = QStringLiteral("通话记录");
    row.number =
        lines.CallerNumber[line].isEmpty() ? lines.DialledDigits[line] : lines.CallerNumber[line];
    if (!kept) {
        // Only once the row is in: a call whose row is lost keeps its recording.
        row.removeWhenStored = lines.RecordFile[line];
    }
    row.counters = direction == kDirectionOutgoing
                       ? QStringList{kCounterOutgoing, kCounterRecorded}
                       : QStringList{kCounterIncoming, kCounterRecorded};
    // Unlike a missed call, a counter error here reaches the caller.
    row.counterErrorsPass = true;

    // The row carries the call's values from here on; the line starts its next call empty.
    const auto clearLine = [&lines, line] {
        lines.CallerNumber[line].clear();
        lines.DialledDigits[line].clear();
        lines.CallerName[line].clear();
    };
    RowOutcome outcome = RowOutcome::Refused;
    try {
        outcome = writer_.Write(std::move(row));
    } catch (...) {
        clearLine();  // the row is stored; only its counters failed
        throw;
    }
    if (outcome != RowOutcome::Refused)
        clearLine();
}

}  // namespace vodrel
