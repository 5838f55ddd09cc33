#include "line/callrows.h"

#include <QFile>
#include <exception>

#include "platform/textparse.h"

namespace vodrel {

namespace {

constexpr int kDefaultMinSeconds = 5;
constexpr int kDefaultMaxSeconds = 2400;

const QString kEmpty = QStringLiteral("");

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

int SecondsOr(const QString& text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// The ten columns of a TELEPHONE row that the line engine writes.
struct CallRow {
    int line = 0;  // numbered from 1
    QString caller;
    QString dialled;
    QString direction;
    QString file;
    int length = 0;
    QString name;
    QString time;
};

// Appends `row` through `table`. When the database refuses it, the table's post-error handler
// runs as always (it drops the row without a word) and the database's reason goes to `reason`.
bool AppendCallRow(db::DataSet& table, const CallRow& row, QString& reason) {
    const auto handler = table.OnPostError;
    table.OnPostError = [&reason, &handler](db::DataSet& failed, const EDatabaseError& error) {
        reason = error.Message();
        if (handler)
            handler(failed, error);
    };
    bool stored = false;
    try {
        table.Edit();
        table.Append();
        table.SetValue(QStringLiteral("线路"), row.line);
        table.SetValue(QStringLiteral("来电号码"), row.caller);
        table.SetValue(QStringLiteral("拨出号码"), row.dialled);
        table.SetValue(QStringLiteral("方向"), row.direction);
        table.SetValue(QStringLiteral("文件名"), row.file);
        table.SetValue(QStringLiteral("录音长度"), row.length);
        table.SetValue(QStringLiteral("保护标志"), kEmpty);
        table.SetValue(QStringLiteral("备注"), kEmpty);
        table.SetValue(QStringLiteral("姓名"), row.name);
        table.SetValue(QStringLiteral("时间"), row.time);
        table.Post();
        stored = true;
    } catch (const Exception& e) {
        if (reason.isEmpty())
            reason = e.Message();
    } catch (const std::exception& e) {
        if (reason.isEmpty())
            reason = QString::fromUtf8(e.what());
    }
    table.OnPostError = handler;
    return stored;
}

}  // namespace

CallRows::CallRows(LineContext ctx, DayCounters& counters) : ctx_(ctx), counters_(counters) {}

QString CallRows::MakeWavFileName(int line) {
    const QDateTime now = ctx_.times.Clock().Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString stamp = YearPiece(date.year()) + TwoDigits(date.month()) + TwoDigits(date.day()) +
                          TwoDigits(time.hour()) + TwoDigits(time.minute()) +
                          TwoDigits(time.second());
    const QString base = ctx_.DataDir + QStringLiteral("/wav") + QString::number(date.month()) +
                         QLatin1Char('/') + stamp + QString::number(line);
    if (stamp != issuedStamp_) {
        issuedStamp_ = stamp;
        issued_.clear();
    }
    const QString extension = QStringLiteral(".wav");
    QString path = base + extension;
    for (int n = 1; QFile::exists(path) || issued_.contains(path); ++n)
        path = base + QLatin1Char('_') + QString::number(n) + extension;
    issued_.insert(path);
    wavFileName_ = path;
    return wavFileName_;
}

void CallRows::ReportUnsaved(int line, const QString& what, const QString& number,
                             const QString& reason) {
    ctx_.events.AddEventLine(QStringLiteral("线") + QString::number(line + 1) +
                             QStringLiteral(":") + what + QStringLiteral("未能保存!号码:") +
                             number + QStringLiteral(" 原因:") + reason);
}

void CallRows::SaveMissedCall(int line, const QString& name) {
    LineTables& lines = ctx_.lines;
    const CallRow row{line + 1, lines.CallerNumber[line], kEmpty, kRowDirectionMissed, kEmpty, 0,
                      name,     ctx_.times.GetStampText()};
    QString reason;
    if (!AppendCallRow(ctx_.db.ADOTable1, row, reason)) {
        ReportUnsaved(line, QStringLiteral("未接来电记录"), row.caller, reason);
        return;
    }
    lines.CallerNumber[line].clear();
    lines.CallerName[line].clear();
    try {
        counters_.Raise({kCounterIncoming, kCounterMissed});
    } catch (const std::exception&) {
        // A missed call's counters that cannot be raised are dropped; polling goes on.
    }
}

void CallRows::SaveCallRecord(int line, const QString& direction) {
    LineTables& lines = ctx_.lines;

    const int length =
        ClockDiff(ctx_.clock.Milliseconds(), static_cast<uint32_t>(lines.RecordStart[line])) / 1000;
    lines.RecordStart[line] = length;
    const int minSeconds = SecondsOr(ctx_.settings.minvoc, kDefaultMinSeconds);
    const int maxSeconds = SecondsOr(ctx_.settings.maxvoc, kDefaultMaxSeconds);
    const bool kept = minSeconds <= length && length <= maxSeconds;

    const CallRow row{line + 1,
                      lines.CallerNumber[line],
                      lines.DialledDigits[line],
                      direction,
                      lines.RecordFile[line],
                      kept ? length : 0,
                      lines.CallerName[line],
                      ctx_.times.GetStampText()};  // also LastTimeText
    QString reason;
    if (!AppendCallRow(ctx_.db.ADOTable1, row, reason)) {
        // The recording stays on disk and nothing is counted for the call.
        ReportUnsaved(line, QStringLiteral("通话记录"),
                      row.caller.isEmpty() ? row.dialled : row.caller, reason);
        return;
    }
    lines.CallerNumber[line].clear();
    lines.DialledDigits[line].clear();
    lines.CallerName[line].clear();

    if (!kept)
        QFile::remove(lines.RecordFile[line]);  // a file that stays is left without a word

    if (direction == kDirectionOutgoing)
        counters_.Raise({kCounterOutgoing, kCounterRecorded});
    else
        counters_.Raise({kCounterIncoming, kCounterRecorded});
}

}  // namespace vodrel
