#pragma once
// The real sound output: Qt Multimedia's QAudioSink on the default output device of the
// desktop's sound server (PulseAudio, or PipeWire through its PulseAudio service).

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QTimer>
#include <memory>

#include "platform/soundoutput.h"

namespace vodrel {

class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput();
    ~QtSoundOutput() override;

    void Open(const SoundFormat& format) override;
    void Start(SoundSource& source) override;
    void Suspend() override;
    void Resume() override;
    void Stop() override;
    void Close() override;
    std::int64_t PlayedFrames() override;
    void SetEndHandler(std::function<void()> handler) override;

    // The lowest rate the output takes. Qt's PulseAudio sink hands the server 20 ms at a time
    // and divides by that period's size: below 50 Hz the period holds no whole frame and the
    // division by zero ends the program.
    static constexpr int kMinSampleRate = 50;
    // How much sound the server holds ahead of what it plays. Its own default is two seconds,
    // which it fills before the first sample comes out and plays out after the last was handed
    // over: a recording started and ended that much late.
    static constexpr int kBufferMs = 60;

private:
    // The sink pulls through this from the source, counting the frames handed over.
    class Feed : public QIODevice {
    public:
        void Begin(SoundSource* source, int bytesPerFrame);
        void Detach() { source_ = nullptr; }
        std::int64_t FramesFed() const { return fed_; }
        bool atEnd() const override { return ended_; }
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        SoundSource* source_ = nullptr;
        int bytesPerFrame_ = 2;
        std::int64_t fed_ = 0;
        bool ended_ = false;
    };

    // After the source has ended: watches until the server has played everything out.
    void WatchForEnd();

    SoundFormat format_;
    QAudioDevice device_;
    QAudioFormat sinkFormat_;
    bool open_ = false;
    // A new sink for every run: Qt's PulseAudio sink, once stopped, starts again silently.
    std::unique_ptr<QAudioSink> sink_;
    Feed feed_;
    std::function<void()> endHandler_;
    QTimer endWatch_;
};

}  // namespace vodrel
