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
// A read hands out at most this many characters; a full read may leave more behind.
constexpr int32_t kReadLimit = kReadBufferSize - 1;
// The reads that drop a line's leftover digits in one tick: the widest call's digits.
constexpr int kDropReads = (LineTables::kDialledDigitsWidth + kReadLimit - 1) / kReadLimit;
// A wave file's header: a file no longer than this holds no sound.
constexpr qint64 kWaveHeaderBytes = 44;

// What a read delivered: at most 15 bytes, up to the first zero byte. The box hands out 8-bit
// text of code page 936, like every other 8-bit text of the program.
QString ReadText(char (&buffer)[kReadBufferSize], int32_t count) {
    const int32_t n = count > kReadLimit ? kReadLimit : count;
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
    // A file with sound that stays shows the file could be made.
    const int error = QFile::exists(path) ? 0 : ProbeNewFile(path);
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
        // Off hook before the blocks run only when the recording's start failed at an
        // earlier tick: the same call, whose pick-up has been seen and reported.
        const bool retry = lines.LineState[i] == LineOffHook;
        try {
            // A state set by an earlier block is handled by the later blocks in the same tick;
            // a failing block ends this line's step.
            if (lines.LineState[i] == LineIdle && !IdleBlock(i))
                continue;
            if (lines.LineState[i] == LineRinging && !RingingBlock(i))
                continue;
            if (lines.LineState[i] == LineOffHook && !OffHookBlock(i, retry))
                continue;
            if (lines.LineState[i] == LineRecording)
                RecordingBlock(i);
        } catch (...) {
            failed_[i] = true;
            keep();
            continue;
        }
        if (!failed_[i])
            reported_[i].clear();  // the line works again: its next error is news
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

    if (digitsLeft_[i])
        DropDigits(i);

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

bool LineEngine::OffHookBlock(int i, bool retry) {
    LineTables& lines = ctx_.lines;

    if (!retry) {
        ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("电话摘机!"));
    } else if (CallEnded(i)) {
        EndUnrecordedCall(i);
        return true;
    }
    lines.RecordFile[i] = rows_.MakeWavFileName(i);
    // A month folder that is missing (deleted, or a new data folder) is made here; when that
    // fails the box's refusal to record is put down to the folder.
    QDir().mkpath(QFileInfo(lines.RecordFile[i]).absolutePath());
    lines.RecordFileBytes[i] = QFile::encodeName(lines.RecordFile[i]);
    if (ctx_.driver.StartRecord(i, lines.RecordFileBytes[i].constData(), kRecordMaxLength) == -1) {
        // The pick-up stays seen: the next tick tries the start again for the same call,
        // with its direction, caller and digits, until it records or the handset goes down.
        StartRecordError(i);
        return false;
    }
    ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("正在录音..."));
    lines.DialledDigits[i].clear();
    lines.RecordStart[i] = Now();
    lines.LineState[i] = LineRecording;
    return true;
}

void LineEngine::RecordingBlock(int i) {
    BoxDriver& driver = ctx_.driver;

    // A driver error here is written and the block goes on: the recording runs and the call
    // stays the same call, its failed read tried again at the next tick, and the end of the
    // call is still noticed in this tick.
    const bool digitsRead = ReadDigits(i);

    const int32_t status = driver.RecordStatus(i);
    if (status == -1)
        DeviceError(i);
    else if (status == 0)
        driver.StopRecord(i);  // the box stopped by itself; the file is closed

    if (CallEnded(i))
        EndRecordedCall(i, digitsRead, QStringLiteral("停止录音!电话挂机"));
}

bool LineEngine::ReadDigits(int i) {
    LineTables& lines = ctx_.lines;
    char buffer[kReadBufferSize] = {};
    const int32_t n = ctx_.driver.ReadDtmf(i, buffer);
    if (n == -1) {
        DeviceError(i);
        return false;
    }
    if (n > 0) {
        const QString digits = ReadText(buffer, n);
        lines.DialledDigits[i] =
            (lines.DialledDigits[i] + digits).left(LineTables::kDialledDigitsWidth);
        ctx_.events.AddEventLine(Prefix(i) + QStringLiteral("DTMF号码:") + TrimText(digits));
    }
    return true;
}

void LineEngine::EndRecordedCall(int i, bool digitsRead, const QString& stopText) {
    LineTables& lines = ctx_.lines;
    if (ctx_.driver.StopRecord(i) == -1)
        DeviceError(i);
    ctx_.events.AddEventLine(Prefix(i) + stopText);
    lines.LineState[i] = LineIdle;
    // Digits dialled since the last read that worked are still in the box.
    if (!digitsRead)
        digitsLeft_[i] = true;
    rows_.SaveCallRecord(i, lines.LineDirection[i]);
}

void LineEngine::EndCallsAtClose() {
    // Every line that records, also one the box no longer counts: its recording is on the
    // disk, and without its row no list would ever show it. A line off hook whose recording
    // never started ends as an unrecorded call does, with nothing stored; a ringing call is
    // neither answered nor missed yet, and its caller event is stored already.
    std::exception_ptr error;
    for (int i = 0; i < LineTables::kLines; ++i) {
        if (ctx_.lines.LineState[i] != LineRecording)
            continue;
        try {
            // The digits dialled since the last tick come with the call.
            const bool digitsRead = ReadDigits(i);
            EndRecordedCall(i, digitsRead, QStringLiteral("停止录音!程序关闭"));
        } catch (...) {
            // One line's refused counters do not keep the other lines' calls from their rows.
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

bool LineEngine::CallEnded(int i) {
    const int32_t cut = ctx_.driver.IsLineCut(i);
    const int32_t hook = ctx_.driver.IsOffHook(i);
    // Any other answer of the hook, -1 included, leaves the call going.
    return (IsOn(ctx_.settings.disconnect) && cut == 1) || hook == 0;
}

void LineEngine::EndUnrecordedCall(int i) {
    LineTables& lines = ctx_.lines;
    lines.LineState[i] = LineIdle;
    lines.CallerNumber[i].clear();
    lines.CallerName[i].clear();
    lines.DialledDigits[i].clear();
    digitsLeft_[i] = true;
}

void LineEngine::DropDigits(int i) {
    for (int read = 0; read < kDropReads; ++read) {
        char buffer[kReadBufferSize] = {};
        const int32_t n = ctx_.driver.ReadDtmf(i, buffer);
        if (n == -1) {
            DeviceError(i);  // tried again at the next tick
            return;
        }
        if (n < kReadLimit) {
            digitsLeft_[i] = false;
            return;
        }
    }
}

}  // namespace vodrel
