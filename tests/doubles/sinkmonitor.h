#pragma once
// What comes out of the private sound server's null sink, read from its monitor with parec as
// it comes: when sound began and ended, and how loud it was when. A sample's moment is its
// chunk's arrival less the samples after it, so the reader's own buffering counts against the
// output, never for it. Start it after the server (privatesoundserver.h); the event loop
// delivers what it reads.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vodrel::testing {

class SinkMonitor {
public:
    static constexpr int kRate = 8000;
    // Samples at most this loud count as silence.
    static constexpr int kQuiet = 64;
    // Loudness is reported per window of this many samples (10 ms): several periods of any
    // tone above 100 Hz, so a window's peak is the tone's amplitude.
    static constexpr int kWindow = kRate / 100;

    // The loudest sample of one window and the moment its last sample came out.
    struct Level {
        qint64 ns;
        int peak;
    };

    SinkMonitor() = default;
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;
    ~SinkMonitor() {
        parec_.kill();
        parec_.waitForFinished(2000);
    }

    // Returns an empty text, or why parec does not run.
    QString Start() {
        parec_.setProgram(QStringLiteral("parec"));
        parec_.setArguments({QStringLiteral("--device=silent.monitor"), QStringLiteral("--raw"),
                             QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                             QStringLiteral("--rate=%1").arg(kRate),
                             QStringLiteral("--latency-msec=5")});
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] { Read(); });
        parec_.start();
        if (!parec_.waitForStarted())
            return QStringLiteral("parec does not start: ") + parec_.errorString();
        // The null sink keeps the long block it rendered while nothing listened (up to 2 s)
        // after the monitor connects; sound in that time would come out that late.
        QThread::msleep(3000);
        return {};
    }

    // Forgets what came before; moments count on `clock` from now on.
    void Reset(const QElapsedTimer& clock) {
        clock_ = &clock;
        firstNs_ = lastNs_ = -1;
        quiet_ = 0;
        levels_.clear();
        windowPeak_ = windowSamples_ = 0;
    }
    qint64 FirstNs() const { return firstNs_; }
    // The end, once a tenth of a second of silence has followed the sound.
    qint64 LastNs() const { return quiet_ >= kRate / 10 ? lastNs_ : -1; }
    // Silence has come out for the last `ms` milliseconds.
    bool QuietFor(int ms) const { return quiet_ >= qint64(ms) * kRate / 1000 || firstNs_ < 0; }
    const std::vector<Level>& Levels() const { return levels_; }

private:
    void Read() {
        pending_ += parec_.readAllStandardOutput();
        const qint64 now = clock_ != nullptr ? clock_->nsecsElapsed() : 0;
        const qint64 samples = pending_.size() / 2;
        const auto* data = reinterpret_cast<const qint16*>(pending_.constData());
        for (qint64 i = 0; i < samples; ++i) {
            const qint64 at = now - (samples - 1 - i) * 1'000'000'000 / kRate;
            const int level = std::abs(int(data[i]));
            if (level > kQuiet) {
                if (firstNs_ < 0)
                    firstNs_ = at;
                lastNs_ = at;
                quiet_ = 0;
            } else {
                ++quiet_;
            }
            windowPeak_ = std::max(windowPeak_, level);
            if (++windowSamples_ == kWindow) {
                levels_.push_back({at, windowPeak_});
                windowPeak_ = windowSamples_ = 0;
            }
        }
        pending_.remove(0, int(samples * 2));
    }

    QProcess parec_;
    QByteArray pending_;
    const QElapsedTimer* clock_ = nullptr;
    qint64 firstNs_ = -1;
    qint64 lastNs_ = -1;
    qint64 quiet_ = 0;
    std::vector<Level> levels_;
    int windowPeak_ = 0;
    int windowSamples_ = 0;
};

}  // namespace vodrel::testing
