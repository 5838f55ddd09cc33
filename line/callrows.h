#pragma once
// Recording paths and the call log: one row of TELEPHONE for every call that ends, answered,
// outgoing or missed, with the day counters raised after it.

#include <QSet>
#include <QString>

#include "line/daycounters.h"
#include "line/linecontext.h"
#include "line/rowwriter.h"

namespace vodrel {

// The 方向 stored in the row of a missed call (the line itself marks the call with
// kLineDirectionTimedOut, which is never stored).
inline const QString kRowDirectionMissed = QStringLiteral("来电未接");

class CallRows {
public:
    CallRows(LineContext ctx, RowWriter& writer);

    // The path of a new recording of `line` starting now:
    //   DataDir + "/wav" + month + "/" + YY MM DD hh mm ss (two digits each) + line + ".wav".
    // When that file already exists, or the path was handed out before in this second (a
    // second recording on the line within one second, whose file may be gone already), a
    // numbered suffix goes before ".wav" ("_1", "_2", ...) so no recording is overwritten and
    // no two rows name one file. Creates no file and no folder; the result also stays in
    // WavFileName().
    QString MakeWavFileName(int line);

    // The row of a missed call, written through the row writer. A row the database refuses
    // raises no counter, leaves the line's caller number and name in place and writes one
    // event line with the number and the database's reason; a counter error is swallowed.
    void SaveMissedCall(int line, const QString& name);

    // The row of a recorded call that has just ended, with the length window of minvoc and
    // maxvoc (outside it the recording is deleted, once the row is in, and the length stored
    // as 0). A row the database refuses ends the operation: its recording stays, nothing is
    // counted, and one event line gives the number and the database's reason. A row that has
    // to wait for another program's lock carries the call's values; the line is emptied. A
    // refused counter post propagates.
    void SaveCallRecord(int line, const QString& direction);

    const QString& WavFileName() const { return wavFileName_; }

private:
    LineContext ctx_;
    RowWriter& writer_;
    QString wavFileName_;
    // The paths handed out in the second of issuedStamp_. A path carries its second, so one
    // of an earlier second cannot come again while the clock runs forward.
    QString issuedStamp_;
    QSet<QString> issued_;
};

}  // namespace vodrel
