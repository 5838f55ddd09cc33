#include "line/callrows.h"

#include <QFile>
#include <exception>

#include "platform/textcodec.h"

namespace vodrel {

namespace {

constexpr int kDefaultMinSeconds = 5;
constexpr int kDefaultMaxSeconds = 2400;

const QString kMissedDirection = QStringLiteral("来电未接");
const QString kEmpty = QStringLiteral("");

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

int SecondsOr(const QString& text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

}  // namespace

CallRows::CallRows(LineContext ctx, DayCounters& counters) : ctx_(ctx), counters_(counters) {}

QString CallRows::MakeWavFileName(int line) {
    const QDateTime now = ctx_.times.Clock().Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString base = ctx_.DataDir + QStringLiteral("/wav") + QString::number(date.month()) +
                         QLatin1Char('/') + YearPiece(date.year()) + TwoDigits(date.month()) +
                         TwoDigits(date.day()) + TwoDigits(time.hour()) + TwoDigits(time.minute()) +
                         TwoDigits(time.second()) + QString::number(line);
    const QString extension = QStringLiteral(".wav");
    QString path = base + extension;
    for (int n = 1; QFile::exists(path); ++n)
        path = base + QLatin1Char('_') + QString::number(n) + extension;
    wavFileName_ = path;
    return wavFileName_;
}

void CallRows::SaveMissedCall(int line, const QString& name) {
    LineTables& lines = ctx_.lines;
    db::DataSet& table = ctx_.db.ADOTable1;
    try {
        table.Edit();
        table.Append();
        table.SetValue(QStringLiteral("线路"), line + 1);
        table.SetValue(QStringLiteral("来电号码"), lines.CallerNumber[line]);
        table.SetValue(QStringLiteral("拨出号码"), kEmpty);
        table.SetValue(QStringLiteral("方向"), kMissedDirection);
        table.SetValue(QStringLiteral("文件名"), kEmpty);
        table.SetValue(QStringLiteral("录音长度"), 0);
        table.SetValue(QStringLiteral("保护标志"), kEmpty);
        table.SetValue(QStringLiteral("备注"), kEmpty);
        table.SetValue(QStringLiteral("姓名"), name);
        table.SetValue(QStringLiteral("时间"), ctx_.times.GetStampText());
        table.Post();
        lines.CallerNumber[line].clear();
        lines.CallerName[line].clear();
        counters_.Raise({kCounterIncoming, kCounterMissed});
    } catch (const std::exception&) {
        // A missed call that cannot be stored is dropped without a word; polling goes on.
    }
}

void CallRows::SaveCallRecord(int line, const QString& direction) {
    LineTables& lines = ctx_.lines;
    db::DataSet& table = ctx_.db.ADOTable1;

    const int length =
        ClockDiff(ctx_.clock.Milliseconds(), static_cast<uint32_t>(lines.RecordStart[line])) / 1000;
    lines.RecordStart[line] = length;
    const int minSeconds = SecondsOr(ctx_.settings.minvoc, kDefaultMinSeconds);
    const int maxSeconds = SecondsOr(ctx_.settings.maxvoc, kDefaultMaxSeconds);
    const bool kept = minSeconds <= length && length <= maxSeconds;
    const QString stamp = ctx_.times.GetStampText();  // also LastTimeText

    try {
        table.Edit();
        table.Append();
        table.SetValue(QStringLiteral("线路"), line + 1);
        table.SetValue(QStringLiteral("来电号码"), lines.CallerNumber[line]);
        table.SetValue(QStringLiteral("拨出号码"), lines.DialledDigits[line]);
        table.SetValue(QStringLiteral("方向"), direction);
        table.SetValue(QStringLiteral("文件名"), lines.RecordFile[line]);
        table.SetValue(QStringLiteral("录音长度"), kept ? lines.RecordStart[line] : 0);
        table.SetValue(QStringLiteral("保护标志"), kEmpty);
        table.SetValue(QStringLiteral("备注"), kEmpty);
        table.SetValue(QStringLiteral("姓名"), lines.CallerName[line]);
        table.SetValue(QStringLiteral("时间"), stamp);
        table.Post();
        lines.CallerNumber[line].clear();
        lines.DialledDigits[line].clear();
        lines.CallerName[line].clear();
    } catch (const std::exception&) {
        // The call could not be stored: keep its recording and count nothing for it.
        return;
    }

    if (!kept)
        QFile::remove(lines.RecordFile[line]);  // a file that stays is left without a word

    if (direction == kDirectionOutgoing)
        counters_.Raise({kCounterOutgoing, kCounterRecorded});
    else
        counters_.Raise({kCounterIncoming, kCounterRecorded});
}

}  // namespace vodrel
