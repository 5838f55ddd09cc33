#pragma once
// Writes wave files for tests and benchmarks with libsndfile: a 440 Hz tone in the given
// encoding, mono unless told otherwise.

#include <sndfile.h>

#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vodrel::testing {

// `subtype` is one of libsndfile's SF_FORMAT_PCM_16, SF_FORMAT_ULAW, ... Returns false when
// libsndfile refuses.
inline bool WriteWave(const QString& path, std::int64_t frames, int sampleRate = 8000,
                      int subtype = SF_FORMAT_PCM_16, int channels = 1, int amplitude = 8000) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    constexpr std::int64_t kBlock = 8000;
    std::vector<short> block(std::size_t(kBlock * channels));
    bool ok = true;
    for (std::int64_t done = 0; ok && done < frames; done += kBlock) {
        const std::int64_t n = std::min(kBlock, frames - done);
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = double(done + i) / sampleRate;
            const auto sample = short(amplitude * std::sin(2 * M_PI * 440 * t));
            for (int c = 0; c < channels; ++c)
                block[std::size_t(i * channels + c)] = sample;
        }
        ok = sf_writef_short(file, block.data(), n) == n;
    }
    return sf_close(file) == 0 && ok;
}

// An 8-bit mono PCM wave file of `frames` silent frames at `sampleRate` that takes no room:
// the header is written and the data left a hole, so gigabytes cost nothing.
inline bool WriteSparseWave(const QString& path, std::uint32_t frames, int sampleRate) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto le32 = [](std::uint32_t v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    auto le16 = [](std::uint16_t v) {
        const char bytes[] = {char(v), char(v >> 8)};
        return QByteArray(bytes, 2);
    };
    const QByteArray header = QByteArray("RIFF") + le32(36 + frames) + "WAVEfmt " + le32(16) +
                              le16(1) + le16(1) + le32(std::uint32_t(sampleRate)) +
                              le32(std::uint32_t(sampleRate)) + le16(1) + le16(8) + "data" +
                              le32(frames);
    return file.write(header) == header.size() && file.resize(header.size() + qint64(frames));
}

// A tone of `ms` milliseconds at 8 kHz, 16-bit.
inline bool WriteWaveMs(const QString& path, int ms, int sampleRate = 8000) {
    return WriteWave(path, std::int64_t(ms) * sampleRate / 1000, sampleRate);
}

// A tone of `ms` milliseconds at 8 kHz as loud as `amplitude`, so that what is heard tells
// which of several recordings played.
inline bool WriteLoudnessWave(const QString& path, int ms, int amplitude) {
    return WriteWave(path, std::int64_t(ms) * 8, 8000, SF_FORMAT_PCM_16, 1, amplitude);
}

// A tone that grows louder every tenth of a second, so what is heard tells where in the file
// it comes from: tenth n has the amplitude TenthLevel(n). At most 4 s.
constexpr int kTenthLevelBase = 1000;
constexpr int kTenthLevelStep = 800;
constexpr int kMaxTenths = (32767 - kTenthLevelBase) / kTenthLevelStep + 1;
constexpr int TenthLevel(int tenth) {
    return kTenthLevelBase + kTenthLevelStep * tenth;
}
// The tenth a tone of amplitude `peak` came from: -1 for silence.
constexpr int TenthOfLevel(int peak) {
    if (peak < kTenthLevelBase / 2)
        return -1;
    return (peak - kTenthLevelBase + kTenthLevelStep / 2) / kTenthLevelStep;
}
inline bool WriteTenthsWave(const QString& path, int ms) {
    constexpr int kRate = 8000;
    if (ms > kMaxTenths * 100)
        return false;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<short> samples(std::size_t(ms) * kRate / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int tenth = int(i / (kRate / 10));
        samples[i] = short(TenthLevel(tenth) * std::sin(2 * M_PI * 440 * double(i) / kRate));
    }
    const bool ok = sf_writef_short(file, samples.data(), sf_count_t(samples.size())) ==
                    sf_count_t(samples.size());
    return sf_close(file) == 0 && ok;
}

}  // namespace vodrel::testing
