#include "sim/recording.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace vodrel::sim {

namespace {

// A wave file of any rate and channel count, mixed down to mono and brought to 8000 Hz by
// linear interpolation, starting over at its end.
class FileSource final : public SampleSource {
public:
    FileSource(int fd, SNDFILE* file, const SF_INFO& info)
        : fd_(fd),
          file_(file),
          channels_(info.channels),
          step_(static_cast<double>(info.samplerate) / kRecordRate),
          block_(static_cast<size_t>(kBlockFrames) * info.channels) {}
    ~FileSource() override {
        sf_close(file_);
        close(fd_);
    }

    int16_t Next() override {
        auto index = static_cast<size_t>(pos_);
        if (!Fill(index + 2)) {
            return 0;
        }
        const double fraction = pos_ - static_cast<double>(index);
        const double value = mono_[index] + (mono_[index + 1] - mono_[index]) * fraction;
        pos_ += step_;
        // Frames before the current position are never looked at again.
        if (pos_ >= kBlockFrames) {
            const auto used = static_cast<size_t>(pos_);
            mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(used));
            pos_ -= static_cast<double>(used);
        }
        return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }

private:
    static constexpr sf_count_t kBlockFrames = 4096;

    bool Fill(size_t frames) {
        while (mono_.size() < frames) {
            sf_count_t got = sf_readf_double(file_, block_.data(), kBlockFrames);
            if (got <= 0) {
                if (sf_seek(file_, 0, SEEK_SET) < 0) {
                    return false;
                }
                got = sf_readf_double(file_, block_.data(), kBlockFrames);
                if (got <= 0) {
                    return false;
                }
            }
            for (sf_count_t f = 0; f < got; ++f) {
                double sum = 0;
                for (int c = 0; c < channels_; ++c) {
                    sum += block_[static_cast<size_t>(f * channels_ + c)];
                }
                // Samples come normalised to [-1, 1) whatever the file holds (16-bit, float,
                // ...); 16-bit samples get their own values back.
                mono_.push_back(sum / channels_ * 32768.0);
            }
        }
        return true;
    }

    int fd_;
    SNDFILE* file_;
    int channels_;
    double step_;
    double pos_ = 0;
    std::vector<double> block_;
    std::vector<double> mono_;
};

// Bursts of 0.6 s of tone and 0.3 s of silence, the pitch changing from burst to burst,
// with short fades so that they do not click.
class ToneSource final : public SampleSource {
public:
    int16_t Next() override {
        static const std::vector<int16_t> cycle = MakeCycle();
        const int16_t sample = cycle[static_cast<size_t>(n_)];
        n_ = (n_ + 1) % static_cast<int64_t>(cycle.size());
        return sample;
    }

private:
    // Three tone bursts with short fades and a pause after each; the pattern repeats, so it
    // is computed once for every line that records it.
    static std::vector<int16_t> MakeCycle() {
        constexpr int64_t kPeriod = kRecordRate * 9 / 10;
        constexpr int64_t kOn = kRecordRate * 6 / 10;
        constexpr int64_t kFade = kRecordRate / 100;
        constexpr double kAmplitude = 6000;
        constexpr double kPitches[] = {440.0, 523.25, 392.0};
        std::vector<int16_t> cycle(static_cast<size_t>(kPeriod * 3));
        for (int64_t n = 0; n < kPeriod * 3; ++n) {
            const int64_t at = n % kPeriod;
            if (at >= kOn) {
                cycle[static_cast<size_t>(n)] = 0;
                continue;
            }
            const double gain = static_cast<double>(std::min({at, kOn - 1 - at, kFade})) / kFade;
            const double t = static_cast<double>(at) / kRecordRate;
            cycle[static_cast<size_t>(n)] = static_cast<int16_t>(std::lround(
                kAmplitude * gain * std::sin(2 * std::numbers::pi * kPitches[n / kPeriod] * t)));
        }
        return cycle;
    }

    int64_t n_ = 0;
};

}  // namespace

std::unique_ptr<SampleSource> OpenFileSource(const std::string& audioFile, std::string* error) {
    // Only a regular file: opening a pipe or a device could block the caller (the control
    // thread, or the program's own thread starting a recording) for as long as nobody writes.
    // The kind is checked before opening and again on what was opened, in case the name was
    // swapped in between; the open itself never waits.
    struct stat info {};
    if (stat(audioFile.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "not a regular file";
        return nullptr;
    }
    const int fd = open(audioFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *error = "not a regular file";
        return nullptr;
    }
    SF_INFO format{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &format, SF_FALSE);
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        close(fd);
        return nullptr;
    }
    if (format.frames <= 0 || format.channels <= 0 || format.samplerate <= 0) {
        sf_close(file);
        close(fd);
        *error = "no audio in the file";
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, file, format);
}

std::unique_ptr<SampleSource> MakeToneSource() {
    return std::make_unique<ToneSource>();
}

std::unique_ptr<Recording> Recording::Start(const std::string& path,
                                            std::unique_ptr<SampleSource> source,
                                            SteadyClock::time_point now) {
    SF_INFO info{};
    info.samplerate = kRecordRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return nullptr;
    }
    // Keeps the header true after every write, so a recording cut short by a crash of the
    // program still plays.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<Recording>(new Recording(file, path, std::move(source), now));
}

Recording::Recording(sf_private_tag* file, std::string path, std::unique_ptr<SampleSource> source,
                     SteadyClock::time_point start)
    : file_(file), path_(std::move(path)), source_(std::move(source)), start_(start) {}

Recording::~Recording() {
    Close();
}

bool Recording::CatchUp(SteadyClock::time_point now, bool all) {
    if (file_ == nullptr) {
        return false;
    }
    const int64_t elapsedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
    const int64_t target = std::max<int64_t>(0, elapsedNs) * kRecordRate / 1'000'000'000;
    // Every driver call catches up; writing a few samples each time would cost a header
    // rewrite per call, so small amounts wait for the next call.
    constexpr int64_t kMinBatch = kRecordRate / 10;
    if (!all && target - written_ < kMinBatch) {
        return true;
    }
    constexpr int64_t kChunk = 4096;
    std::vector<short> chunk;
    while (written_ < target) {
        const int64_t count = std::min(kChunk, target - written_);
        chunk.resize(static_cast<size_t>(count));
        for (auto& sample : chunk) {
            sample = source_->Next();
        }
        if (sf_write_short(file_, chunk.data(), count) != count) {
            Close();
            return false;
        }
        written_ += count;
    }
    return true;
}

void Recording::Finish(SteadyClock::time_point now) {
    CatchUp(now, true);
    Close();
}

void Recording::Close() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
}

}  // namespace vodrel::sim
