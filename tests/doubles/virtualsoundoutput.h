#pragma once
// A sound output without a device for tests: it "plays" by pulling frames from its source
// as the manual clock moves, at the format's rate, so a test decides how much has played.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/soundoutput.h"

namespace vodrel::testing {

class VirtualSoundOutput : public SoundOutput {
public:
    explicit VirtualSoundOutput(const ProcessClock& clock) : clock_(clock) {}

    // False: there is no sound server, and Open fails.
    bool available = true;
    // Counted for the tests' checks.
    int starts = 0;

    void Open(const SoundFormat& format) override {
        if (!available)
            throw EMediaPlayerError(QStringLiteral("No sound output device"));
        format_ = format;
        open_ = true;
    }
    void Start(SoundSource& source) override {
        source_ = &source;
        played_ = 0;
        activeMs_ = 0;
        last_ = clock_.Milliseconds();
        suspended_ = false;
        ended_ = false;
        ++starts;
    }
    void Suspend() override {
        Pump();
        suspended_ = true;
    }
    void Resume() override {
        Pump();
        suspended_ = false;
    }
    void Stop() override {
        source_ = nullptr;
        suspended_ = false;
    }
    void Close() override {
        Stop();
        open_ = false;
    }
    std::int64_t PlayedFrames() override {
        Pump();
        return played_;
    }
    // It plays only when asked, as the manual clock has moved, so it has no end of its own to
    // report: a test sees the end by asking.
    void SetEndHandler(std::function<void()> handler) override { endHandler_ = std::move(handler); }
    bool HasEndHandler() const { return bool(endHandler_); }

    bool IsOpen() const { return open_; }
    bool Running() const { return source_ != nullptr && !suspended_ && !ended_; }
    SoundFormat Format() const { return format_; }

private:
    // Plays what the clock's advance since the last look allows, reading it from the source.
    void Pump() {
        const std::uint32_t now = clock_.Milliseconds();
        if (source_ != nullptr && !suspended_)
            activeMs_ += ClockDiff(now, last_);
        last_ = now;
        if (source_ == nullptr || ended_)
            return;
        const std::int64_t due = activeMs_ * format_.sampleRate / 1000;
        std::vector<std::int16_t> buffer;
        while (played_ < due) {
            const std::int64_t want = std::min<std::int64_t>(due - played_, 4096);
            buffer.resize(std::size_t(want * format_.channels));
            const std::int64_t got = source_->ReadFrames(buffer.data(), want);
            played_ += got;
            if (got < want) {
                ended_ = true;
                break;
            }
        }
    }

    const ProcessClock& clock_;
    std::function<void()> endHandler_;
    SoundFormat format_;
    SoundSource* source_ = nullptr;
    bool open_ = false;
    bool suspended_ = false;
    bool ended_ = false;
    std::int64_t played_ = 0;
    std::int64_t activeMs_ = 0;
    std::uint32_t last_ = 0;
};

}  // namespace vodrel::testing
