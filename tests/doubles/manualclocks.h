#pragma once
// Clocks that stand still until a test moves them, and pauses that only count.

#include <QDateTime>
#include <cstdint>
#include <utility>

#include "platform/clock.h"

namespace vodrel {

class ManualLocalClock : public LocalClock {
public:
    explicit ManualLocalClock(QDateTime now = QDateTime(QDate(2007, 3, 21), QTime(9, 5, 3)))
        : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    void Set(const QDateTime& now) { now_ = now; }
    void AddSeconds(int s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
};

class ManualProcessClock : public ProcessClock {
public:
    std::uint32_t Milliseconds() const override { return ms_; }
    void Set(std::uint32_t ms) { ms_ = ms; }
    void Advance(std::uint32_t ms) { ms_ += ms; }

private:
    std::uint32_t ms_ = 0;
};

// A process clock that moves on by `step` ms at each reading: work that reads the clock as it
// goes seems to take that long per reading.
class SteppingProcessClock : public ProcessClock {
public:
    explicit SteppingProcessClock(std::uint32_t step) : step_(step) {}
    std::uint32_t Milliseconds() const override { return ms_ += step_; }
    // A reading that moves nothing: how far the clock is now.
    std::uint32_t Peek() const { return ms_; }

private:
    std::uint32_t step_;
    mutable std::uint32_t ms_ = 0;
};

class RecordingPauser : public Pauser {
public:
    void Pause(int milliseconds) override {
        total += milliseconds;
        ++count;
    }
    int total = 0;
    int count = 0;
};

}  // namespace vodrel
