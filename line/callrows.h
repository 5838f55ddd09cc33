#pragma once
// Recording paths and the call log: one row of TELEPHONE for every call that ends, answered,
// outgoing or missed, with the day counters raised after it.

#include <QString>

#include "line/daycounters.h"
#include "line/linecontext.h"

namespace vodrel {

class CallRows {
public:
    CallRows(LineContext ctx, DayCounters& counters);

    // The path of a new recording of `line` starting now:
    //   DataDir + "/wav" + month + "/" + YY MM DD hh mm ss (two digits each) + line + ".wav".
    // When that file already exists (a second recording on the line within one second), a
    // numbered suffix goes before ".wav" ("_1", "_2", ...) so no recording is overwritten.
    // Creates no file and no folder; the result also stays in WavFileName().
    QString MakeWavFileName(int line);

    // The row of a missed call. Every error is swallowed: a row that cannot be stored raises
    // no counter and leaves the line's caller number and name in place.
    void SaveMissedCall(int line, const QString& name);

    // The row of a recorded call that has just ended, with the length window of minvoc and
    // maxvoc (outside it the recording is deleted and the length stored as 0). An error while
    // storing the row ends the operation silently; a counter error propagates.
    void SaveCallRecord(int line, const QString& direction);

    const QString& WavFileName() const { return wavFileName_; }

private:
    LineContext ctx_;
    DayCounters& counters_;
    QString wavFileName_;
};

}  // namespace vodrel
