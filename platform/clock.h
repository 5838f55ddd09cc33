#pragma once
// The clocks the outside world decides, behind small interfaces so tests can set them.

#include <QDateTime>
#include <QElapsedTimer>
#include <cstdint>

namespace vodrel {

// The local wall clock.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual QDateTime Now() const = 0;
};

// Milliseconds since the program started, as a 32-bit counter that wraps.
class ProcessClock {
public:
    virtual ~ProcessClock() = default;
    virtual std::uint32_t Milliseconds() const = 0;
};

// a - b for two readings of the process clock, in 32-bit signed arithmetic modulo 2^32.
inline std::int32_t ClockDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);  // well defined: C++20 conversion is modulo 2^N
}

// Blocks the calling thread (the box start-up's pauses).
class Pauser {
public:
    virtual ~Pauser() = default;
    virtual void Pause(int milliseconds) = 0;
};

class SystemLocalClock : public LocalClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

class SystemProcessClock : public ProcessClock {
public:
    SystemProcessClock() { timer_.start(); }
    std::uint32_t Milliseconds() const override {
        return static_cast<std::uint32_t>(timer_.elapsed());
    }

private:
    QElapsedTimer timer_;
};

class SystemPauser : public Pauser {
public:
    void Pause(int milliseconds) override;
};

// Test doubles: clocks that stand still until moved.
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
