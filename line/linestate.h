#pragma once
// Per-line call state: what the line engine keeps for every line of the box until the
// call's row is stored. Nothing of it is saved.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace vodrel {

enum LineStateValue : int32_t {
    LineIdle = 0,
    LineRecording = 1,
    LineOffHook = 1980,
    LineRinging = 3000,
};

// LineDirection of a line: the kind of its current or last call. The first two are stored in
// the call row's 方向; a ringing call that timed out is marked with the third, which is never
// stored (its row carries kRowDirectionMissed, see callrows.h).
inline const QString kDirectionOutgoing = QStringLiteral("拨出");
inline const QString kDirectionAnswered = QStringLiteral("来电接听");
inline const QString kLineDirectionTimedOut = QStringLiteral("未接电话");

struct LineTables {
    static constexpr int kLines = 64;
    // Widths of the text members; longer values are cut (a name as StoredCallerName cuts
    // it). A recording path is never cut.
    static constexpr int kCallerNumberWidth = 15;
    static constexpr int kDialledDigitsWidth = 39;

    int32_t LineCount = 0;
    std::array<int32_t, kLines> LineState{};
    std::array<int32_t, kLines> RingTime{};     // process clock of the last ring report
    std::array<int32_t, kLines> RecordStart{};  // process clock at recording start; then length
    std::array<QString, kLines> CallerNumber;
    std::array<QString, kLines> DialledDigits;
    std::array<QString, kLines> RecordFile;
    // The recording path as the driver got it: the driver may keep the pointer while it
    // records, so the bytes stay here until the line's next recording.
    std::array<QByteArray, kLines> RecordFileBytes;
    std::array<QString, kLines> CallerName;
    std::array<QString, kLines> LineDirection;

    // The number of lines the engine polls: LineCount, at most 64, none when not positive.
    int PolledLines() const {
        return LineCount <= 0 ? 0 : (LineCount > kLines ? kLines : LineCount);
    }
};

}  // namespace vodrel
