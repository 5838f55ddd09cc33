#pragma once
// Line polling: every 600 ms the box is asked how many lines it has, and each line runs its
// four-state machine (idle, ringing, off hook, recording) that turns the box's reports into
// calls, recordings, call rows and event lines.

#include <QString>
#include <array>

#include "line/callerid.h"
#include "line/callrows.h"
#include "line/daycounters.h"
#include "line/linecontext.h"
#include "line/rowwriter.h"

namespace vodrel {

// The event line written for every driver error.
inline const QString DeviceErrorText = QStringLiteral("系统错误，检查USB电话设备是否安装？");

class LineEngine {
public:
    static constexpr int32_t kRecordMaxLength = 0x0FFFFFFF;
    static constexpr int32_t kRingTimeoutMs = 4000;

    // `writer` outlives the engine: rows still waiting are not lost with it.
    LineEngine(LineContext ctx, RowWriter& writer);

    // One polling tick. A failing operation ends its own line's step only (a driver error as
    // the failure rules say; a database error with the state changes made so far kept), and
    // the other lines are polled in the same tick. The first database error then reaches the
    // caller, which shows it. The rows waiting for another program's lock are tried first.
    void Timer1Timer();

    // The program closes: every call that is being recorded ends as at a hang-up (the digits
    // still in the box read, the recording stopped, the row stored or waiting with its
    // counters). Before the box is closed. The first database error reaches the caller once
    // every line has ended its call.
    void EndCallsAtClose();

    const QString& WavFileName() const { return rows_.WavFileName(); }

private:
    // Each returns false when the rest of the tick is skipped.
    bool IdleBlock(int i);
    bool RingingBlock(int i);
    // `retry`: the pick-up was seen at an earlier tick and its recording did not start.
    bool OffHookBlock(int i, bool retry);
    void RecordingBlock(int i);
    // Reads the digits dialled on line i since the last read; false when the read failed.
    bool ReadDigits(int i);
    // Stops line i's recording and stores its call; `digitsRead`: the last read of its digits
    // worked (else the box may still hold some). `stopText` follows the line's prefix in the
    // event list.
    void EndRecordedCall(int i, bool digitsRead, const QString& stopText);

    // Whether the call on line i has ended: the handset is down, or the line is cut while cut
    // detection is on. Asks both, the cut first.
    bool CallEnded(int i);
    // A call that ends without a recording: its caller number, name and digits end with it,
    // and so do the digits the box still holds for it.
    void EndUnrecordedCall(int i);
    // Reads and drops the digits the box still holds from the line's last call.
    void DropDigits(int i);

    int32_t Now() const;
    QString Prefix(int i) const;
    // Reports a failure of line i's step. The same text is written once: again only after a
    // step of the line has gone without failure, or when the text changes.
    void LineError(int i, const QString& text);
    void DeviceError(int i);
    // A recording that did not start: the box's fault, or a file that cannot be made.
    void StartRecordError(int i);

    LineContext ctx_;
    RowWriter& writer_;
    CallerId callers_;
    CallRows rows_;
    std::array<QString, LineTables::kLines> reported_;  // the error each line last reported
    std::array<bool, LineTables::kLines> failed_{};     // the line's step failed in this tick
    // The box may still hold digits of the line's last call (it was never recorded, or its
    // last read failed): they are dropped before the line's next call can read them.
    std::array<bool, LineTables::kLines> digitsLeft_{};
};

}  // namespace vodrel
