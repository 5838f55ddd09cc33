#include "platform/audio/qtsoundoutput.h"

#include <QMediaDevices>

#include "platform/errors.h"

namespace vodrel {

void QtSoundOutput::Feed::Begin(SoundSource* source, int bytesPerFrame) {
    source_ = source;
    bytesPerFrame_ = bytesPerFrame;
    // Counted from this run's start, as the new sink's processed time is: counted over runs,
    // what was fed would never be reached and a later run's end would go unreported.
    fed_ = 0;
    ended_ = false;
    if (!isOpen())
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 QtSoundOutput::Feed::readData(char* data, qint64 maxSize) {
    const qint64 frames = maxSize / bytesPerFrame_;
    if (source_ == nullptr || ended_ || frames == 0)
        return 0;
    const std::int64_t got = source_->ReadFrames(reinterpret_cast<std::int16_t*>(data), frames);
    if (got <= 0) {
        ended_ = true;
        return 0;
    }
    fed_ += got;
    return got * bytesPerFrame_;
}

QtSoundOutput::QtSoundOutput() {
    // The server's buffer is short, so the end comes out within a few of these.
    endWatch_.setInterval(10);
    QObject::connect(&endWatch_, &QTimer::timeout, [this] { WatchForEnd(); });
}

QtSoundOutput::~QtSoundOutput() {
    Close();
}

void QtSoundOutput::Open(const SoundFormat& format) {
    Close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        throw EMediaPlayerError(QStringLiteral("No sound output device"));
    QAudioFormat wanted;
    wanted.setSampleRate(format.sampleRate);
    wanted.setChannelCount(format.channels);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (format.sampleRate < kMinSampleRate || !device.isFormatSupported(wanted))
        throw EMediaPlayerError(QStringLiteral("The sound output takes no %1 Hz, %2 channel sound")
                                    .arg(format.sampleRate)
                                    .arg(format.channels));
    format_ = format;
    device_ = device;
    sinkFormat_ = wanted;
    open_ = true;
}

void QtSoundOutput::Start(SoundSource& source) {
    if (!open_)
        throw EMediaPlayerError(QStringLiteral("The sound output is not open"));
    Stop();
    sink_.reset();
    sink_ = std::make_unique<QAudioSink>(device_, sinkFormat_);
    sink_->setBufferSize(qsizetype(sinkFormat_.bytesForDuration(kBufferMs * 1000)));
    // The sink goes idle when the source has ended; the server still plays what it holds.
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, [this](QAudio::State state) {
        if (state == QAudio::IdleState && feed_.atEnd() && endHandler_)
            endWatch_.start();
    });
    feed_.Begin(&source, format_.channels * int(sizeof(std::int16_t)));
    sink_->start(&feed_);
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState)
        throw EMediaPlayerError(QStringLiteral("The sound output does not start"));
}

void QtSoundOutput::Suspend() {
    if (sink_)
        sink_->suspend();
}

void QtSoundOutput::Resume() {
    if (sink_)
        sink_->resume();
}

void QtSoundOutput::Stop() {
    endWatch_.stop();
    if (sink_)
        sink_->stop();
    feed_.Detach();
}

void QtSoundOutput::Close() {
    Stop();
    sink_.reset();
    open_ = false;
}

std::int64_t QtSoundOutput::PlayedFrames() {
    if (!sink_)
        return 0;
    // The sink's processed time follows the server's read index less its latency and never
    // passes what was written: the sound that has come out. It is counted in whole
    // microseconds, so the last frame is only reached through the comparison below.
    const std::int64_t fed = feed_.FramesFed();
    const std::int64_t rate = format_.sampleRate;
    const std::int64_t usecs = sink_->processedUSecs();
    if (usecs >= fed * 1'000'000 / rate)
        return fed;
    return usecs * rate / 1'000'000;
}

void QtSoundOutput::SetEndHandler(std::function<void()> handler) {
    endHandler_ = std::move(handler);
    if (!endHandler_)
        endWatch_.stop();
}

void QtSoundOutput::WatchForEnd() {
    if (!sink_ || !endHandler_ || PlayedFrames() < feed_.FramesFed())
        return;
    endWatch_.stop();
    // Last: the handler may stop or close this output.
    endHandler_();
}

}  // namespace vodrel
