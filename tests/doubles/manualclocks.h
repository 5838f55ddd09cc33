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
