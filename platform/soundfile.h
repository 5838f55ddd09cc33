#pragma once
// A wave file opened for decoding: PCM 16-bit and 8-bit, mu-law, A-law, IMA ADPCM and
// GSM 6.10 (what recording boxes write), read as 16-bit samples. The file is streamed:
// opening reads its header only, so an hour costs what a second costs.

#include <QString>
#include <cstdint>

#include "platform/soundoutput.h"

struct sf_private_tag;

namespace vodrel {

class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Raises EMediaPlayerError when `path` is not a wave file that can be decoded.
    void Open(const QString& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    SoundFormat Format() const { return format_; }
    std::int64_t Frames() const { return frames_; }
    void Seek(std::int64_t frame);
    std::int64_t ReadFrames(std::int16_t* out, std::int64_t frames);

private:
    sf_private_tag* file_ = nullptr;
    SoundFormat format_;
    std::int64_t frames_ = 0;
    QString path_;
    bool seekable_ = true;
    std::int64_t at_ = 0;  // the frame the next read starts at
};

}  // namespace vodrel
