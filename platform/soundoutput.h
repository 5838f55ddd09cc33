#pragma once
// The sound output the media player plays through, behind a small interface: the real one
// speaks to the desktop's sound server (platform/audio/), tests use a virtual one.
//
// Samples are always signed 16-bit, interleaved, at the file's own rate and channel count.

#include <cstdint>
#include <functional>

namespace vodrel {

struct SoundFormat {
    int sampleRate = 8000;
    int channels = 1;
};

// What an output pulls the samples from, as the device needs them.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Fills `out` with up to `frames` frames; fewer only at the end, 0 once it has ended.
    virtual std::int64_t ReadFrames(std::int16_t* out, std::int64_t frames) = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Prepares the device for `format`. Raises EMediaPlayerError when there is no sound
    // server or device, or the device takes no such format.
    virtual void Open(const SoundFormat& format) = 0;
    // Starts a run: the device pulls from `source` until it ends or Stop. Raises
    // EMediaPlayerError when the device refuses to start.
    virtual void Start(SoundSource& source) = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Ends the run; what the device still holds is dropped.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Frames the device has actually played in this run: never what was only handed to it.
    // Once the source has ended and the device has played everything, exactly the frames the
    // source gave.
    virtual std::int64_t PlayedFrames() = 0;
    // `handler` runs from the event loop as soon as a run has played everything its source
    // gave, so the end shows without waiting for someone to look. An empty one is dropped.
    virtual void SetEndHandler(std::function<void()> handler) = 0;
};

}  // namespace vodrel
