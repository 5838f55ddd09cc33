/*
 * Plays one sound file by letting the output pull its frames through ReadFrames. While stopped or
 * paused the position is frame_; while playing it is runStart_ plus the frames the output reports
 * played, so every public call first runs Sync, which also turns a run that has reached the end
 * into Stopped. running_ is kept apart from mode_ because a paused player may have a held run or
 * none at all, after a move made while paused.
 */
#include "platform/mediaplayer.h"

#include <algorithm>

#include "platform/errors.h"

namespace vodrel {

MediaPlayer::MediaPlayer(SoundOutput& output) : output_(output) {}

MediaPlayer::~MediaPlayer() {
    Close();
}

void MediaPlayer::Open() {
    Close();
    file_.Open(fileName_);
    try {
        output_.Open(file_.Format());
    } catch (...) {
        file_.Close();
        throw;
    }
    mode_ = PlayerMode::Stopped;
    frame_ = 0;
}

void MediaPlayer::Close() {
    if (mode_ == PlayerMode::Closed)
        return;
    if (running_)
        output_.Stop();
    running_ = false;
    output_.Close();
    file_.Close();
    mode_ = PlayerMode::Closed;
    frame_ = 0;
}

void MediaPlayer::RequireOpen() const {
    if (mode_ == PlayerMode::Closed)
        throw EMediaPlayerError(QStringLiteral("No sound file is open"));
}

std::int64_t MediaPlayer::Sync() {
    if (mode_ != PlayerMode::Playing)
        return frame_;
    // Clamped to the file's frames: at 8000 Hz with 16000 frames, a run from 12000 that has played
    // 5000 gives 16000, so Position reads 2000 ms, equal to Length, and the player stops.
    const std::int64_t frame = std::min(runStart_ + output_.PlayedFrames(), file_.Frames());
    if (frame >= file_.Frames())
        EndAt(frame);
    return frame;
}

void MediaPlayer::EndAt(std::int64_t frame) {
    if (running_)
        output_.Stop();
    running_ = false;
    mode_ = PlayerMode::Stopped;
    frame_ = frame;
}

void MediaPlayer::StartRun(std::int64_t frame) {
    // The file is sought before the output starts, since the output's first ReadFrames reads from
    // the file's current place.
    file_.Seek(frame);
    runStart_ = frame;
    frame_ = frame;
    try {
        output_.Start(*this);
    } catch (...) {
        mode_ = PlayerMode::Stopped;
        throw;
    }
    mode_ = PlayerMode::Playing;
    running_ = true;
}

void MediaPlayer::Play() {
    RequireOpen();
    Sync();
    if (mode_ == PlayerMode::Playing)
        return;
    if (mode_ == PlayerMode::Paused) {
        Resume();
        return;
    }
    // From the end, for example after SetPosition to Length, playback starts again at frame 0.
    StartRun(frame_ >= file_.Frames() ? 0 : frame_);
}

void MediaPlayer::Resume() {
    if (running_) {
        output_.Resume();
        mode_ = PlayerMode::Playing;
    } else {
        StartRun(frame_);
    }
}

void MediaPlayer::Pause() {
    RequireOpen();
    const std::int64_t frame = Sync();
    if (mode_ == PlayerMode::Playing) {
        output_.Suspend();
        frame_ = frame;
        mode_ = PlayerMode::Paused;
    } else if (mode_ == PlayerMode::Paused) {
        Resume();
    }
}

void MediaPlayer::Stop() {
    RequireOpen();
    const std::int64_t frame = Sync();
    if (mode_ == PlayerMode::Playing || mode_ == PlayerMode::Paused) {
        if (running_)
            output_.Stop();
        running_ = false;
        frame_ = frame;
        mode_ = PlayerMode::Stopped;
    }
}

std::int64_t MediaPlayer::Position() {
    RequireOpen();
    return FramesToMs(Sync());
}

void MediaPlayer::SetPosition(std::int64_t ms) {
    RequireOpen();
    Sync();
    const std::int64_t target = std::clamp<std::int64_t>(ms, 0, Length());
    if (target == Length()) {
        // Also where the length is no whole number of milliseconds: the last frame, not the
        // millisecond's, so the position reads as the length and nothing is left to play.
        EndAt(file_.Frames());
        return;
    }
    // Truncating: 1500 ms at 8000 Hz is frame 12000.
    const std::int64_t frame = target * file_.Format().sampleRate / 1000;
    if (mode_ == PlayerMode::Playing) {
        output_.Stop();
        running_ = false;
        StartRun(frame);
        return;
    }
    if (mode_ == PlayerMode::Paused && running_) {
        // A held run cannot jump: it is dropped, and resuming starts a new one there.
        output_.Stop();
        running_ = false;
    }
    frame_ = frame;
}

std::int64_t MediaPlayer::Length() const {
    RequireOpen();
    return FramesToMs(file_.Frames());
}

PlayerMode MediaPlayer::Mode() {
    Sync();
    return mode_;
}

std::int64_t MediaPlayer::FramesToMs(std::int64_t frames) const {
    // Truncates, as the target frame in SetPosition does: 12345 frames at 8000 Hz are 1543 ms.
    return frames * 1000 / file_.Format().sampleRate;
}

std::int64_t MediaPlayer::ReadFrames(std::int16_t* out, std::int64_t frames) {
    return file_.ReadFrames(out, frames);
}

}  // namespace vodrel
