#pragma once
// The media player: one wave file at a time through a sound output, positions in
// milliseconds. Its operations and their errors are those the recordings page relies on:
// `Open` closes what is open first; `Play` starts over from the beginning when the position
// stands at the end; `Pause` pauses and resumes; `Close` never fails; everything else fails
// with EMediaPlayerError while nothing is open.
//
// The position is what the sound device has actually played. When a whole file has played,
// the position equals `Length` to the millisecond and the player stops there, so a caller
// that waits for the end by comparing the two sees it.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/soundfile.h"
#include "platform/soundoutput.h"

namespace vodrel {

enum class PlayerMode { Closed, Stopped, Playing, Paused };

class MediaPlayer : private SoundSource {
public:
    explicit MediaPlayer(SoundOutput& output);
    ~MediaPlayer() override;
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The file the next Open opens.
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    const QString& FileName() const { return fileName_; }

    // Closes what is open, then opens FileName stopped at the start. Fails when the file is
    // not a playable wave file or there is no sound output.
    void Open();
    // Plays from the position on; resumes when paused; nothing while playing. At the end it
    // first goes back to the start.
    void Play();
    // Playing: pauses. Paused: resumes. Stopped: nothing.
    void Pause();
    // Stops where it is.
    void Stop();
    void Close();

    // Milliseconds, 0..Length. 64-bit: a long recording at a low rate passes 2^31 ms.
    std::int64_t Position();
    // Moves to `ms`, clamped to 0..Length; a playing player plays on from there, a paused or
    // stopped one stays so. A move to Length or past it ends the playback there, as playing to
    // the end does: the player stops at the end.
    void SetPosition(std::int64_t ms);
    std::int64_t Length() const;

    // `handler` runs from the event loop when the output has played the file to its end.
    void SetEndHandler(std::function<void()> handler) { output_.SetEndHandler(std::move(handler)); }

    PlayerMode Mode();

private:
    std::int64_t ReadFrames(std::int16_t* out, std::int64_t frames) override;
    void RequireOpen() const;
    // Notices the end of the file and where a run has got to; returns the current frame.
    std::int64_t Sync();
    std::int64_t FramesToMs(std::int64_t frames) const;
    void StartRun(std::int64_t frame);
    void Resume();
    void EndAt(std::int64_t frame);

    SoundOutput& output_;
    SoundFile file_;
    QString fileName_;
    PlayerMode mode_ = PlayerMode::Closed;
    std::int64_t frame_ = 0;     // position while stopped or paused
    std::int64_t runStart_ = 0;  // frame the output's current run began at
    bool running_ = false;       // the output has a run, going or held
};

}  // namespace vodrel
