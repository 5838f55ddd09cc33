#include "line/lineengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/newfile.h"
#include "platform/textcodec.h"
#include "platform/textparse.h"

namespace vodrel {

namespace {

constexpr int kReadBufferSize = 16;
// A wave file's header: a file no longer than this holds no sound.
constexpr qint64 kWaveHeaderBytes = 44;

// What a read delivered: at most 15 bytes, up to the first zero byte. The box hands out 8-bit
// text of code page 936, like every other 8-bit text of the program.
QString ReadText(char (&buffer)[kReadBufferSize], int32_t count) {
    const int32_t n = count > kReadBufferSize - 1 ? kReadBufferSize - 1 : count;
    buffer[n] = '\0';
    return FromGbk(QByteArray(buffer, static_cast<qsizetype>(std::strlen(buffer))));
}

}  // namespace

LineEngine::LineEngine(LineContext ctx, RowWriter& writer)
    : ctx_(ctx), writer_(writer), callers_(ctx, writer_), rows_(ctx, writer_) {}

int32_t LineEngine::Now() const {
    return static_cast<int32_t>(ctx_.clock.Milliseconds());
}

QString LineEngine::Prefix(int i) const {
    return QStringLiteral("线") + QString::number(i + 1) + QStringLiteral(":");
}

void LineEngine::LineError(int i, const QString& text) {
    failed_[i] = true;
    if (reported_[i] == text)
        return;
    reported_[i] = text;
    ctx_.events.AddEventLine(text);
}

void LineEngine::DeviceError(int i) {
    LineError(i, DeviceErrorText);
}

void LineEngine::StartRecordError(int i) {
    const QString& path = ctx_.lines.RecordFile[i];
    const QFileInfo file(path);
    // A recording that never started has no sound: what the attempt left is no recording.
    if (file.exists() && file.size() <= kWaveHeaderBytes)
        QFile::remove(path);
    const int error = ProbeNewFile(path);
    if (error == 0) {
        DeviceError(i);  // the file can be made: the box refused
        return;
    }
    const QString cause = error == ENOSPC ? QStringLiteral("磁盘空间不足") : SystemErrorText(error);
    LineError(i, Prefix(i) + QStringLiteral("录音文件未能建立!文件夹:") +
                     QDir::toNativeSeparators(file.absolutePath()) + QStringLiteral(" 原因:") +
                     cause);
}

void LineEngine::Timer1Timer() {
    LineTables& lines = ctx_.lines;
    // The first database error of the tick, passed on once every line has had its step.
    std::exception_ptr error;
    const auto keep = [&error] {
        if (!error)
            error = std::current_exception();
    };
    try {
        writer_.StartTick();
    } catch (...) {
        keep();
    }
    lines.LineCount = ctx_.driver.GetLineCount();
    const int polled = lines.PolledLines();
    for (int i = 0; i < polled; ++i) {
        failed_[i] = false;
        try {
            // A state set by an earlier block is handled by the later blocks in the same tick;
            // a failing block ends this line's step.
            if (lines.LineState[i] == LineIdle && !IdleBlock(i))
                continue;
            if (lines.LineState[i] == LineRinging && !RingingBlock(i))
                continue;
            if (lines.LineState[i] == LineOffHook && !OffHookBlock(i))
                continue;
            if (lines.LineState[i] == LineRecording)
                RecordingBlock(i);
        } catch (...) {
            failed_[i] = true;
            keep();
            continue;
        }
        if (!failed_[i]) {
            reported_[i].clear();  // the line works again: its next error is news
            startFailed_[i] = false;
        }
    }
    if (error)
        std::rethrow_exception(error);
}

bool LineEngine::IdleBlock(int i) {
    BoxDriver& driver = ctx_.driver;
    LineTables& lines = ctx_.lines;

    // A cut line is left alone entirely while cut detection is on.
    if (IsOn(ctx_.settings.disconnect) && driver.IsLineCut(i) == 1)
        return true;

    char buffer[kReadBufferSize] = {};
    const int32_t n = driver.ReadCallerId(i, buffer);
    if (n == -1) {
        DeviceError(i);
        return false;
    }
    if (n > 0)
        callers_.HandleCallerNumber(i, ReadText(buffer, n), CallerForm::Idle);

    if (driver.IsRinging(i) == 1) {
        lines.LineState[i] = LineRinging;
        lines.RingTime[i] = Now();
    } else if (driver.IsOffHook(i) == 1) {
        lines.LineState[i] = LineOffHook;
        lines.LineDirection[i] = kDirectionOutgoing;
        lines.CallerName[i].clear();
        lines.CallerNumber[i].clear();
    }
    return true;
}

bool LineEngine::RingingBlock(int i) {
    BoxDriver& driver = ctx_.driver;
    LineTables& lines = ctx_.lines;

    char buffer[kReadBufferSize] = {};
    const int32_t n = driver.ReadCallerId(i, buffer);
    if (n == -1) {
        DeviceError(i);
        lines.LineState[i] = LineIdle;
        return false;
    }
    if (n > 0)
        callers_.HandleCallerNumber(i, ReadText(buffer, n), CallerForm::Ringing);

    if (driver.IsOffHook(i) == 1) {
        lines.LineState[i] = LineOffHook;
        lines.LineDirection[i] = kDirectionAnswered;
    }
    if (driver.IsRinging(i) == 1)
        lines.RingTime[i] = Now();

    // Also when the pick-up was first seen in this very tick: the call counts as missed, and
    // a handset still lifted starts an outgoing call at the next tick.
    if (ClockDiff(static_cast<uint32_t>(Now()), static_cast<uint32_t>(lines.RingTime[i])) >
        kRingTimeoutMs) {
        lines.LineState[i] = LineIdle;
        lines.LineDirection[i] = kLineDirectionTimedOut;
        rows_.SaveMissedCall(i, lines.CallerName[i]);
    }
    return true;
}

bool LineEngine::OffHookBlock(int i) {
    LineTables& lines = ctx_.lines;

    // A handset left up on a line whose recording keeps failing is not news at every tick.
    if (!startFailed_[i])
        ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("电话摘机!"));
    lines.RecordFile[i] = rows_.MakeWavFileName(i);
    // A month folder that is missing (deleted, or a new data folder) is made here; when that
    // fails the box's refusal to record is put down to the folder.
    QDir().mkpath(QFileInfo(lines.RecordFile[i]).absolutePath());
    lines.RecordFileBytes[i] = QFile::encodeName(lines.RecordFile[i]);
    if (ctx_.driver.StartRecord(i, lines.RecordFileBytes[i].constData(), kRecordMaxLength) == -1) {
        StartRecordError(i);
        startFailed_[i] = true;
        lines.LineState[i] = LineIdle;
        return false;
    }
    startFailed_[i] = false;
    ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("正在录音..."));
    lines.DialledDigits[i].clear();
    lines.RecordStart[i] = Now();
    lines.LineState[i] = LineRecording;
    return true;
}

void LineEngine::RecordingBlock(int i) {
    BoxDriver& driver = ctx_.driver;
    LineTables& lines = ctx_.lines;

    // A driver error here makes the line idle but the block goes on: the end of the call is
    // still noticed in this tick.
    char buffer[kReadBufferSize] = {};
    const int32_t n = driver.ReadDtmf(i, buffer);
    if (n == -1) {
        DeviceError(i);
        lines.LineState[i] = LineIdle;
    } else if (n > 0) {
        const QString digits = ReadText(buffer, n);
        lines.DialledDigits[i] =
            (lines.DialledDigits[i] + digits).left(LineTables::kDialledDigitsWidth);
        ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("DTMF号码:") + TrimText(digits));
    }

    const int32_t status = driver.RecordStatus(i);
    if (status == -1) {
        DeviceError(i);
        lines.LineState[i] = LineIdle;
    } else if (status == 0) {
        driver.StopRecord(i);  // the box stopped by itself; the file is closed
    }

    const int32_t cut = driver.IsLineCut(i);
    const int32_t hook = driver.IsOffHook(i);
    const bool ended = (IsOn(ctx_.settings.disconnect) && cut == 1) || hook == 0;
    if (!ended)
        return;

    if (driver.StopRecord(i) == -1) {
        DeviceError(i);
        lines.LineState[i] = LineIdle;
    }
    ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("停止录音!电话挂机"));
    lines.LineState[i] = LineIdle;
    rows_.SaveCallRecord(i, lines.LineDirection[i]);
}

}  // namespace vodrel
