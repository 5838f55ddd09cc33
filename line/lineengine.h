#pragma once
// Line polling: every 600 ms the box is asked how many lines it has, and each line runs its
// four-state machine (idle, ringing, off hook, recording) that turns the box's reports into
// calls, recordings, call rows and event lines.

#include <QString>

#include "line/callerid.h"
#include "line/callrows.h"
#include "line/daycounters.h"
#include "line/linecontext.h"

namespace vodrel {

// The event line written for every driver error.
inline const QString DeviceErrorText = QStringLiteral("系统错误，检查USB电话设备是否安装？");

class LineEngine {
public:
    static constexpr int32_t kRecordMaxLength = 0x0FFFFFFF;
    static constexpr int32_t kRingTimeoutMs = 4000;

    explicit LineEngine(LineContext ctx, DayCounters& counters);

    // One polling tick. A driver error ends the tick or the line's call as the failure rules
    // say; a database error raised inside the tick leaves it at that point (the state changes
    // made so far stay) and reaches the caller, which shows it.
    void Timer1Timer();

    const QString& WavFileName() const { return rows_.WavFileName(); }

private:
    // Each returns false when the rest of the tick is skipped.
    bool IdleBlock(int i);
    bool RingingBlock(int i);
    bool OffHookBlock(int i);
    void RecordingBlock(int i);

    int32_t Now() const;
    QString Prefix(int i) const;
    void DeviceError();

    LineContext ctx_;
    CallerId callers_;
    CallRows rows_;
};

}  // namespace vodrel
