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

}  // namespace vodrel
