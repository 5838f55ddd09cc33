/*
 * Opens a wave file through libsndfile and streams it as interleaved 16-bit frames. Open rejects
 * any file that is not a WAV or WAVEX container with a positive rate and channel count. Until Open
 * succeeds, and after Close, Seek does nothing and ReadFrames returns 0. at_ holds the next frame
 * to read: ReadFrames advances it, and Seek uses it to skip moves to the current frame and, when
 * libsndfile cannot seek, to decode forward from the start.
 */
#include "platform/soundfile.h"

#include <sndfile.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "platform/errors.h"

namespace vodrel {

namespace {

// Every open failure comes through here, so the message always names the path; [[noreturn]] lets
// callers go on without a return after it.
[[noreturn]] void CannotPlay(const QString& path, const QString& why) {
    throw EMediaPlayerError(QStringLiteral("Cannot play \"%1\": %2").arg(path, why));
}

}  // namespace

SoundFile::~SoundFile() {
    Close();
}

void SoundFile::Open(const QString& path) {
    // Closing first means a failed Open leaves the object closed, not holding the file it had
    // before.
    Close();
    // libsndfile opens a folder happily and fails only when it reads.
    if (!QFileInfo(path).isFile())
        CannotPlay(path, QStringLiteral("no such file"));
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        CannotPlay(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
    // Only the container bits are compared; the encoding inside is left to libsndfile to decode.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.samplerate <= 0 ||
        info.channels <= 0) {
        // The handle is closed here because file_ is not yet set, so Close would never reach it.
        sf_close(file);
        CannotPlay(path, QStringLiteral("not a wave file"));
    }
    file_ = file;
    path_ = path;
    format_ = SoundFormat{info.samplerate, info.channels};
    frames_ = info.frames;
    seekable_ = info.seekable != 0;
    at_ = 0;
}

void SoundFile::Close() {
    if (file_ != nullptr)
        sf_close(file_);
    file_ = nullptr;
    frames_ = 0;
}

void SoundFile::Seek(std::int64_t frame) {
    if (file_ == nullptr || frame == at_)
        return;
    if (seekable_) {
        if (sf_seek(file_, frame, SEEK_SET) < 0)
            throw EMediaPlayerError(QStringLiteral("Cannot seek in \"%1\"").arg(path_));
        at_ = frame;
        return;
    }
    // GSM 6.10 cannot seek: start over when going back, then decode up to the frame.
    if (frame < at_) {
        const QString path = path_;
        // A copy is passed so that Open does not take a reference to the member it reassigns.
        Open(path);
    }
    // The scratch buffer holds 4096 frames of every channel: 8192 samples for stereo.
    std::vector<std::int16_t> scratch(std::size_t(4096 * format_.channels));
    while (at_ < frame) {
        // A read of 0 means the file ended before `frame`; at_ then stays short of it.
        if (ReadFrames(scratch.data(), std::min<std::int64_t>(4096, frame - at_)) == 0)
            break;
    }
}

std::int64_t SoundFile::ReadFrames(std::int16_t* out, std::int64_t frames) {
    if (file_ == nullptr || frames <= 0)
        return 0;
    // The count is in frames, not samples, whatever the file's encoding.
    const std::int64_t got = sf_readf_short(file_, out, frames);
    at_ += got;
    return got;
}

}  // namespace vodrel
