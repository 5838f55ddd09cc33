#pragma once
// One running recording of the simulated box: a wave file that grows with the wall clock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;  // libsndfile's handle, so users of this header need no libsndfile

namespace vodrel::sim {

using SteadyClock = std::chrono::steady_clock;

// The box records 8000 Hz, 16-bit, mono PCM.
inline constexpr int kRecordRate = 8000;

// Where a line's audio comes from: a wave file played in a loop, or a generated signal.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int16_t Next() = 0;
};

// Opens `audioFile` as a looped source converted to 8000 Hz mono, or returns null with the
// reason in `error` when the file cannot be read or holds no audio.
std::unique_ptr<SampleSource> OpenFileSource(const std::string& audioFile, std::string* error);

// The signal of a line with no audio file: tone bursts, so a played recording is audible.
std::unique_ptr<SampleSource> MakeToneSource();

class Recording {
public:
    // Creates the wave file at `path`; null when it cannot be made (missing folder, no right).
    static std::unique_ptr<Recording> Start(const std::string& path,
                                            std::unique_ptr<SampleSource> source,
                                            SteadyClock::time_point now);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes the samples of the time passed since the start that are not written yet, once at
    // least 100 ms are due (`all`: whatever is due). False when the file refused them; the
    // recording is then finished.
    bool CatchUp(SteadyClock::time_point now, bool all = false);
    // Catches up and closes the file with its final header.
    void Finish(SteadyClock::time_point now);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    int64_t FramesWritten() const { return written_; }

private:
    Recording(sf_private_tag* file, std::string path, std::unique_ptr<SampleSource> source,
              SteadyClock::time_point start);
    void Close();

    sf_private_tag* file_;
    std::string path_;
    std::unique_ptr<SampleSource> source_;
    SteadyClock::time_point start_;
    int64_t written_ = 0;
};

}  // namespace vodrel::sim
