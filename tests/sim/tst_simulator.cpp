// The box simulator library, loaded from the program folder by the program's own loader and
// driven through the driver's operations, its control socket and phboxctl.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/boxdriver.h"

using namespace vodrel;

// Registers std::vector<double> with Qt's meta-type system so it can serve as a QTest data column,
// as the frame column of recordingPlaysBack_data does.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Passed as the third argument of every StartRecord call in these tests.
constexpr int32_t kMaxLength = 0x0FFFFFFF;

// One connection to the control socket, read with a time limit.
class Client {
public:
    // A path that does not fit sun_path with its terminator makes the constructor return before
    // any socket exists, and a failed connect closes the socket. Both leave fd_ at -1, so
    // Connected() reports false and SendCommand answers "cannot connect".
    explicit Client(const QString& socketPath) {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= static_cast<int>(sizeof(address.sun_path))) {
            return;
        }
        // Copies size()+1 bytes: the path plus the terminating zero that QByteArray keeps after
        // its data. This is why the length check above is strict.
        std::memcpy(address.sun_path, path.constData(), path.size() + 1);
        // SOCK_CLOEXEC keeps this handle out of the phboxctl processes that QProcess starts.
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            Close();
        }
        // A 10-second receive limit: if the simulator stays silent, recv fails, so Answer ends
        // with "no answer" and ClosedByPeer returns instead of blocking the test forever.
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    // Half-closes the connection: the simulator reads end of input but can still write, so answers
    // to commands already sent keep arriving.
    void EndSending() { shutdown(fd_, SHUT_WR); }
    // MSG_NOSIGNAL makes a send on a connection the simulator has closed return an error instead
    // of raising SIGPIPE in the test process. The result is true only when the whole text went out
    // in one call.
    bool Send(const QByteArray& text) {
        return send(fd_, text.constData(), text.size(), MSG_NOSIGNAL) == text.size();
    }
    // The lines of one answer, the last one "ok" or "error: ..."; "no answer" when the
    // connection ends or stays silent first.
    QStringList Answer() {
        QStringList answer;
        for (;;) {
            // Lines already buffered are used before reading again, because one recv can bring the
            // answers to several commands. Bytes after the closing line stay in input_ for the
            // next call: with "0 onhook ...\nok\nok\n" buffered, the first call returns two lines
            // and the second returns {"ok"}.
            const int end = input_.indexOf('\n');
            if (end >= 0) {
                answer << QString::fromUtf8(input_.left(end));
                input_.remove(0, end + 1);
                if (answer.last() == "ok" || answer.last().startsWith("error: ")) {
                    return answer;
                }
                continue;
            }
            if (!Receive()) {
                return answer << "no answer";
            }
        }
    }
    // True when the simulator closed the connection (nothing more to read).
    bool ClosedByPeer() {
        // Reads and drops input until recv fails. closed_ then describes only that last recv: true
        // for end of stream or a reset, false when the 10-second limit ran out first.
        while (Receive()) {
        }
        return closed_;
    }

private:
    // Updates closed_ on every call, so it tracks the latest read only. A failure other than a
    // reset, such as the receive timeout, counts as not closed.
    bool Receive() {
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        // Closed with unread input on its side, the simulator's end resets the connection.
        closed_ = n == 0 || (n < 0 && errno == ECONNRESET);
        if (n <= 0) {
            return false;
        }
        // Raw bytes are kept and decoded only as whole lines, so a UTF-8 character split between
        // two reads stays intact.
        input_.append(buffer, n);
        return true;
    }

    int fd_ = -1;
    QByteArray input_;
    bool closed_ = false;
};

// Sends one command on a fresh connection and returns the answer lines, the last one "ok"
// or "error: ...".
QStringList SendCommand(const QString& socketPath, const QString& command) {
    // The Client is destroyed on return, so each command costs one connection. "cannot connect"
    // and "cannot send" are never "ok" and never start with "error: ", so Ok() rejects them and
    // the prefix checks in badCommands fail on them.
    Client client(socketPath);
    if (!client.Connected()) {
        return {"cannot connect"};
    }
    if (!client.Send(command.toUtf8() + '\n')) {
        return {"cannot send"};
    }
    return client.Answer();
}

// Counts this process's open descriptors from /proc/self/fd. The simulator runs inside this
// process, so its listener and accepted connections count too. The tests use only differences
// between calls.
int OpenHandles() {
    return static_cast<int>(QDir("/proc/self/fd")
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                .size());
}

// The simulator's control thread by its name, with its CPU time read through a handle opened
// beforehand (so that reading needs no free handle).
class ControlThreadClock {
public:
    // Matches threads by their comm name, so this must be constructed after Open has started the
    // simulator. The schedstat handle is opened now because
    // outOfHandlesShedsIdleConnectionsWithoutSpinning later uses up every free descriptor, and a
    // read at that point must not need a new one.
    ControlThreadClock() {
        for (const QString& task :
             QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/self/task/" + task + "/comm");
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "phbox-control") {
                fd_ = open(QFile::encodeName("/proc/self/task/" + task + "/schedstat").constData(),
                           O_RDONLY | O_CLOEXEC);
            }
        }
    }
    ~ControlThreadClock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Found() const { return fd_ >= 0; }
    // Nanoseconds the thread has run so far.
    qint64 RunNs() const {
        // pread at offset 0 rereads the file from its start through the same handle each time, and
        // the first space-separated field is the run time. A failed or empty read gives -1.
        char text[128] = {};
        const ssize_t n = pread(fd_, text, sizeof(text) - 1, 0);
        return n > 0 ? QByteArray(text, n).split(' ').value(0).toLongLong() : -1;
    }

private:
    int fd_ = -1;
};

// opened tells an unreadable file from an empty one. samples holds the frames interleaved by
// channel, so its size is frames times channels when everything was read.
struct Wave {
    bool opened = false;
    SF_INFO info{};
    std::vector<short> samples;
};

// Sizes the buffer for every frame of every channel, then shrinks it to the count that
// sf_read_short actually returned. A short read therefore shows up as samples.size() differing
// from info.frames in recordingPlaysBack. A file libsndfile cannot open returns with opened false
// and no samples.
Wave ReadWave(const QString& path) {
    Wave wave;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &wave.info);
    if (file == nullptr) {
        return wave;
    }
    wave.opened = true;
    wave.samples.resize(static_cast<size_t>(wave.info.frames * wave.info.channels));
    wave.samples.resize(static_cast<size_t>(
        sf_read_short(file, wave.samples.data(), static_cast<sf_count_t>(wave.samples.size()))));
    sf_close(file);
    return wave;
}

// A wave file whose every frame is `frame` (one value per channel).
bool WriteConstantWave(const QString& path, int rate, int format, const std::vector<double>& frame,
                       int frames) {
    // channels comes from the frame's length, and the buffer repeats the frame frames times,
    // interleaved: frame {a, b} with 3 frames gives a b a b a b. The result is true only when
    // every frame was written; a file that cannot be created gives false.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(frame.size());
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    std::vector<double> data;
    for (int i = 0; i < frames; ++i) {
        data.insert(data.end(), frame.begin(), frame.end());
    }
    const bool written = sf_writef_double(file, data.data(), frames) == frames;
    sf_close(file);
    return written;
}

// The frames a recording must hold when it ran at least `shortestNs` and at most
// `longestNs` (one frame of slack each way for rounding).
bool FramesFit(sf_count_t frames, qint64 shortestNs, qint64 longestNs) {
    // Converts both elapsed times to frames at 8000 per second with integer division. Example: a
    // shortest time of 1.2 s and a longest of 1.25 s give 9600 and 10000, so 9599 to 10001 frames
    // pass.
    return frames >= shortestNs * 8000 / 1'000'000'000 - 1 &&
           frames <= longestNs * 8000 / 1'000'000'000 + 1;
}

}  // namespace

// init and cleanup give every test its own temporary folder, its own socket path and a freshly
// loaded, opened driver, so no line state carries over between tests or rows.
class TestBoxSimulator : public QObject {
    Q_OBJECT

    QString programDir_;
    // Owns the per-test folder; cleanup deletes it only after the driver has closed.
    std::unique_ptr<QTemporaryDir> tmp_;
    QString socket_;
    // The driver under test, loaded from programDir_ in init and reloaded for every test.
    std::unique_ptr<BoxDriver> box_;

    QStringList Send(const QString& command) { return SendCommand(socket_, command); }

    // True only when the last answer line is exactly "ok". Otherwise the command and every answer
    // line are logged, so a failing QVERIFY(Ok(...)) shows what the simulator said.
    bool Ok(const QString& command) {
        const QStringList answer = Send(command);
        if (answer.value(answer.size() - 1) == "ok") {
            return true;
        }
        qWarning("%s -> %s", qPrintable(command), qPrintable(answer.join(" | ")));
        return false;
    }

    // Fills the buffer with 'Z' before the call and keeps only the reported count of characters. A
    // negative count, which a failed read returns, gives an empty string while *count keeps the
    // value for the caller. Sixteen bytes leave room for the 15 characters that a read hands out
    // at most.
    QString Read(int32_t (BoxDriver::*read)(int32_t, char*), int32_t line, int32_t* count) {
        char buffer[16];
        std::memset(buffer, 'Z', sizeof(buffer));
        *count = (box_.get()->*read)(line, buffer);
        return QString::fromLatin1(buffer, *count > 0 ? *count : 0);
    }

    // Blocks until phboxctl ends or 20 seconds pass. The process is parented to the test object,
    // so it is still there when the caller reads its exit code and output.
    QProcess* RunCtl(const QStringList& args, const QString& workingFolder = QString()) {
        auto* process = new QProcess(this);
        if (!workingFolder.isEmpty()) {
            process->setWorkingDirectory(workingFolder);
        }
        process->start(programDir_ + "/phboxctl", args);
        process->waitForFinished(20000);
        return process;
    }

private slots:
    // The folder must hold both the driver library and phboxctl. PHBOX_SIM_DEMO is cleared so that
    // no test inherits it from the environment.
    void initTestCase() {
        programDir_ = qEnvironmentVariable("PHBOX_TEST_PROGRAM_DIR");
        QVERIFY(QFile::exists(programDir_ + "/libphbox.so"));
        QVERIFY(QFile::exists(programDir_ + "/phboxctl"));
        qunsetenv("PHBOX_SIM_DEMO");
    }

    // The environment is set first because Open reads it: the socket goes inside this test's
    // folder and the box starts with 4 lines. The socket file must exist as soon as Open returns.
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        socket_ = tmp_->filePath("sim.sock");
        qputenv("PHBOX_SIM_SOCKET", QFile::encodeName(socket_));
        qputenv("PHBOX_SIM_LINES", "4");
        box_ = LoadBoxDriver(programDir_);
        QVERIFY(IsLoadedBoxDriver(*box_));
        box_->Open();
        QVERIFY(QFile::exists(socket_));
    }

    // Closing before the folder is removed lets open recordings finish, and the socket go away,
    // while their paths still exist. PHBOX_SIM_DEMO is cleared again because
    // demoCallsStopWithTheBox sets it.
    void cleanup() {
        if (box_) {
            box_->Close();
        }
        box_.reset();
        tmp_.reset();
        qunsetenv("PHBOX_SIM_DEMO");
    }

    // Values for PHBOX_SIM_LINES and the line count each must yield. Unset, non-numbers and
    // negatives give 4, 0 gives no box, and anything above 64 is cut to 64, as 65 is.
    void lineCountFromEnvironment_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("lines");
        QTest::newRow("unset") << QByteArray() << 4;
        QTest::newRow("no box") << QByteArray("0") << 0;
        QTest::newRow("two") << QByteArray("2") << 2;
        QTest::newRow("most") << QByteArray("64") << 64;
        QTest::newRow("above most") << QByteArray("65") << 64;
        QTest::newRow("not a number") << QByteArray("four") << 4;
        QTest::newRow("negative") << QByteArray("-1") << 4;
    }

    // The driver is closed and reopened because the count is read at Open. The first index past
    // the count answers -1, and the last one inside answers 0 as a quiet line: with 64 lines,
    // IsRinging(64) gives -1 and IsRinging(63) gives 0.
    void lineCountFromEnvironment() {
        QFETCH(QByteArray, value);
        QFETCH(int, lines);
        box_->Close();
        if (value.isNull()) {
            qunsetenv("PHBOX_SIM_LINES");
        } else {
            qputenv("PHBOX_SIM_LINES", value);
        }
        box_->Open();
        QCOMPARE(box_->GetLineCount(), lines);
        // Lines the box does not report answer like no box; the ones it does, like a quiet line.
        QCOMPARE(box_->IsRinging(lines), -1);
        if (lines > 0) {
            QCOMPARE(box_->IsRinging(lines - 1), 0);
        }
    }

    void noBoxAnswers() {
        box_->Close();
        qputenv("PHBOX_SIM_LINES", "0");
        box_->Open();
        QCOMPARE(box_->GetLineCount(), 0);
        QCOMPARE(box_->IsRinging(0), -1);
        int32_t count = 0;
        Read(&BoxDriver::ReadCallerId, 0, &count);
        QCOMPARE(count, 0);
        QCOMPARE(box_->StartRecord(0, QFile::encodeName(tmp_->filePath("a.wav")), kMaxLength), -1);
        QVERIFY(!QFile::exists(tmp_->filePath("a.wav")));
        QCOMPARE(Send("status"), QStringList{"ok"});
    }

    // Each read hands out at most 15 characters and leaves the rest pending. The arrival-order row
    // shows that a number given with ring queues for caller ID alongside cid numbers. The 35
    // digits split as 15, 15 and 5.
    void readsHandOutAtMost15Characters_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("callerId");
        QTest::addColumn<QStringList>("reads");
        QTest::newRow("caller number of 20") << QStringList{"cid 0 12345678901234567890"} << true
                                             << QStringList{"123456789012345", "67890"};
        QTest::newRow("digits of 20") << QStringList{"dtmf 0 1234567890*#ABCD1234"} << false
                                      << QStringList{"1234567890*#ABC", "D1234"};
        QTest::newRow("exactly 15")
            << QStringList{"dtmf 0 123456789012345"} << false << QStringList{"123456789012345"};
        QTest::newRow("numbers in arrival order")
            << QStringList{"cid 0 111", "ring 0 222", "cid 0 333"} << true
            << QStringList{"111222333"};
        QTest::newRow("digits of 35")
            << QStringList{"dtmf 0 12345678901234567890", "dtmf 0 ABCDABCDABCDABC"} << false
            << QStringList{"123456789012345", "67890ABCDABCDAB", "CDABC"};
    }

    void readsHandOutAtMost15Characters() {
        QFETCH(QStringList, commands);
        QFETCH(bool, callerId);
        QFETCH(QStringList, reads);
        const auto read = callerId ? &BoxDriver::ReadCallerId : &BoxDriver::ReadDtmf;
        for (const QString& command : commands) {
            QVERIFY(Ok(command));
        }
        int32_t count = 0;
        QCOMPARE(Read(read, 1, &count), QString());  // pending per line
        QCOMPARE(count, 0);
        for (const QString& expected : reads) {
            char buffer[16];
            std::memset(buffer, 'Z', sizeof(buffer));
            count = (box_.get()->*read)(0, buffer);
            QCOMPARE(count, expected.size());
            QCOMPARE(QString::fromLatin1(buffer, count), expected);
            for (int i = count; i < 16; ++i) {
                QCOMPARE(buffer[i], 'Z');  // no terminator, nothing beyond the count
            }
        }
        QCOMPARE(Read(read, 0, &count), QString());
        QCOMPARE(count, 0);
    }

    // Ringing reports 1 for the first second of every four, counted from the ring's start.
    // Each sample is judged only when the whole span in which the ring could have started
    // and the call could have run lies in one part of the cadence.
    void ringCadence() {
        // kSlack widens every cadence boundary by 20 ms in both directions to absorb timer and
        // scheduling jitter.
        constexpr qint64 kSlack = 20;
        QElapsedTimer clock;
        clock.start();
        const qint64 sent = clock.elapsed();
        QVERIFY(Ok("ring 0"));
        const qint64 answered = clock.elapsed();
        bool firstOn = false;
        bool off = false;
        bool secondOn = false;
        // 5.6 seconds reaches into the second on phase, from 4 to 5 s, and sampling every 50 ms
        // gives many samples in each phase.
        while (clock.elapsed() < 5600) {
            const qint64 before = clock.elapsed();
            const int32_t ringing = box_->IsRinging(0);
            const qint64 after = clock.elapsed();
            // The ring started somewhere between sent and answered, so earliest and latest bound
            // its age at this sample. Example: sent 0, answered 5, before 1100 and after 1102 give
            // 1095 to 1102, which straddles 1000 ± 20 and is not judged.
            const qint64 earliest = before - answered;
            const qint64 latest = after - sent;
            if (latest < 1000 - kSlack) {
                QCOMPARE(ringing, 1);
                firstOn = true;
            } else if (earliest > 1000 + kSlack && latest < 4000 - kSlack) {
                QCOMPARE(ringing, 0);
                off = true;
            } else if (earliest > 4000 + kSlack && latest < 5000 - kSlack) {
                QCOMPARE(ringing, 1);
                secondOn = true;
            }
            QCOMPARE(box_->IsRinging(1), 0);
            QThread::msleep(50);
        }
        // Each phase must have been judged at least once, so a run whose samples all straddled
        // boundaries fails rather than passing unchecked.
        QVERIFY(firstOn);
        QVERIFY(off);
        QVERIFY(secondOn);
    }

    void ringEnds_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("offHook");
        QTest::newRow("caller gives up") << "stopring 0" << 0;
        QTest::newRow("handset lifted") << "offhook 0" << 1;
    }

    // Both commands stop the ring, but only offhook leaves the handset up. The number given with
    // ring stays readable after the ring ends.
    void ringEnds() {
        QFETCH(QString, command);
        QFETCH(int, offHook);
        QVERIFY(Ok("ring 0 123"));
        QCOMPARE(box_->IsRinging(0), 1);
        QVERIFY(Ok(command));
        QCOMPARE(box_->IsRinging(0), 0);
        QCOMPARE(box_->IsOffHook(0), offHook);
        int32_t count = 0;
        QCOMPARE(Read(&BoxDriver::ReadCallerId, 0, &count), QString("123"));
    }

    // level is the value every recorded sample must hold. 1000/32768 in 16 bits gives 1000. The
    // stereo pair 1000 and 3000 gives their mean, 2000, on the one recorded channel. 0.25 as float
    // gives 0.25 × 32768 = 8192. The rate-0 row sends no audio file.
    void recordingPlaysBack_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("format");
        QTest::addColumn<std::vector<double>>("frame");
        QTest::addColumn<int>("level");  // -1: the generated signal
        QTest::newRow("generated signal") << 0 << 0 << std::vector<double>{} << -1;
        QTest::newRow("8 kHz mono, looped") << 8000 << (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                            << std::vector<double>{1000 / 32768.0} << 1000;
        QTest::newRow("16 kHz stereo")
            << 16000 << (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
            << std::vector<double>{1000 / 32768.0, 3000 / 32768.0} << 2000;
        QTest::newRow("11025 Hz float")
            << 11025 << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << std::vector<double>{0.25} << 8192;
    }

    void recordingPlaysBack() {
        QFETCH(int, rate);
        QFETCH(int, format);
        QFETCH(std::vector<double>, frame);
        QFETCH(int, level);
        if (rate > 0) {
            const QString source = tmp_->filePath("source.wav");
            // Shorter than the recording, so the source is looped.
            QVERIFY(WriteConstantWave(source, rate, format, frame, rate / 3));
            QVERIFY(Ok("audio 0 " + source));
        }
        const QString path = tmp_->filePath("call.wav");
        QElapsedTimer clock;
        clock.start();
        // start0/start1 and stop0/stop1 bracket the two calls. The recording therefore lasted at
        // least stop0 − start1 and at most stop1 − start0, and FramesFit checks the frame count
        // against both.
        const qint64 start0 = clock.nsecsElapsed();
        QVERIFY(box_->StartRecord(0, QFile::encodeName(path), kMaxLength) != -1);
        const qint64 start1 = clock.nsecsElapsed();
        QVERIFY(QFile::exists(path));
        QThread::msleep(400);
        QCOMPARE(box_->RecordStatus(0), 1);
        QCOMPARE(box_->RecordStatus(1), 0);
        QThread::msleep(800);
        const qint64 stop0 = clock.nsecsElapsed();
        QCOMPARE(box_->StopRecord(0), 0);
        const qint64 stop1 = clock.nsecsElapsed();
        QCOMPARE(box_->RecordStatus(0), 0);

        const Wave wave = ReadWave(path);
        QVERIFY(wave.opened);
        // Whatever the source's rate, channels and format, the recording is 8 kHz mono 16-bit PCM
        // WAV.
        QCOMPARE(wave.info.samplerate, 8000);
        QCOMPARE(wave.info.channels, 1);
        QCOMPARE(wave.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QVERIFY2(FramesFit(wave.info.frames, stop0 - start1, stop1 - start0),
                 qPrintable(QString::number(wave.info.frames)));
        QCOMPARE(static_cast<sf_count_t>(wave.samples.size()), wave.info.frames);
        if (level >= 0) {
            // Each sample must be within one step of the level, allowing for rounding.
            for (short sample : wave.samples) {
                QVERIFY2(qAbs(sample - level) <= 1, qPrintable(QString::number(sample)));
            }
        } else {
            // The generated signal has no fixed value; it only has to exceed 1000 in magnitude
            // somewhere.
            short peak = 0;
            for (short sample : wave.samples) {
                peak = qMax<short>(peak, qAbs(sample));
            }
            QVERIFY(peak > 1000);
        }
    }

    void recordingFails_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << 0 << "missing/call.wav";
        QTest::newRow("path is a folder") << 0 << "";
        QTest::newRow("line not reported") << 4 << "call.wav";
    }

    void recordingFails() {
        QFETCH(int, line);
        QFETCH(QString, name);
        const QString path = tmp_->filePath(name);
        QCOMPARE(box_->StartRecord(line, QFile::encodeName(path), kMaxLength), -1);
        QCOMPARE(box_->RecordStatus(line), 0);
        QVERIFY(!QFile::exists(tmp_->filePath("missing")));
        QVERIFY(!QFile::exists(tmp_->filePath("call.wav")));
        QCOMPARE(Send("status").value(0), QString("0 onhook quiet connected -"));
    }

    // The program restarts a recording on a line whose status failed without stopping it.
    void newRecordingClosesTheOpenOne() {
        const QString first = tmp_->filePath("first.wav");
        const QString second = tmp_->filePath("second.wav");
        QElapsedTimer clock;
        clock.start();
        // The first file covers the time from its StartRecord to the second one, bracketed as in
        // recordingPlaysBack. The second file must still hold frames after StopRecord.
        const qint64 start0 = clock.nsecsElapsed();
        QVERIFY(box_->StartRecord(0, QFile::encodeName(first), kMaxLength) != -1);
        const qint64 start1 = clock.nsecsElapsed();
        QThread::msleep(300);
        const qint64 next0 = clock.nsecsElapsed();
        QVERIFY(box_->StartRecord(0, QFile::encodeName(second), kMaxLength) != -1);
        const qint64 next1 = clock.nsecsElapsed();
        QThread::msleep(200);
        QCOMPARE(box_->StopRecord(0), 0);
        const Wave wave = ReadWave(first);
        QVERIFY(wave.opened);
        QVERIFY2(FramesFit(wave.info.frames, next0 - start1, next1 - start0),
                 qPrintable(QString::number(wave.info.frames)));
        QVERIFY(ReadWave(second).info.frames > 0);
    }

    void closeFinishesRecordings() {
        const QString path = tmp_->filePath("open.wav");
        QElapsedTimer clock;
        clock.start();
        const qint64 start0 = clock.nsecsElapsed();
        QVERIFY(box_->StartRecord(2, QFile::encodeName(path), kMaxLength) != -1);
        const qint64 start1 = clock.nsecsElapsed();
        QThread::msleep(300);
        const qint64 close0 = clock.nsecsElapsed();
        box_->Close();
        const qint64 close1 = clock.nsecsElapsed();
        QVERIFY(!QFile::exists(socket_));
        const Wave wave = ReadWave(path);
        QVERIFY(wave.opened);
        QVERIFY2(FramesFit(wave.info.frames, close0 - start1, close1 - start0),
                 qPrintable(QString::number(wave.info.frames)));
    }

    // Operation names are matched without regard to case and with or without a Phbox prefix.
    // normal is the value each call returns when it is not failed: 1 for StartRecord, and 0 for
    // the rest on an idle line with nothing pending.
    void faultInjection_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("normal");
        QTest::newRow("ReadCallerId") << "ReadCallerId" << 0;
        QTest::newRow("full name") << "PhboxReadDtmf" << 0;
        QTest::newRow("lower case") << "isringing" << 0;
        QTest::newRow("upper case") << "PHBOXISOFFHOOK" << 0;
        QTest::newRow("IsLineCut") << "IsLineCut" << 0;
        QTest::newRow("StartRecord") << "StartRecord" << 1;
        QTest::newRow("StopRecord") << "StopRecord" << 0;
        QTest::newRow("RecordStatus") << "RecordStatus" << 0;
    }

    // The map keys are lower-case names without the prefix, and the row's name is reduced the same
    // way below. files gives every StartRecord its own file.
    void faultInjection() {
        QFETCH(QString, operation);
        QFETCH(int, normal);
        int files = 0;
        const std::map<QString, std::function<int32_t(int32_t)>> calls{
            {"readcallerid",
             [&](int32_t line) {
                 char buffer[16];
                 return box_->ReadCallerId(line, buffer);
             }},
            {"readdtmf",
             [&](int32_t line) {
                 char buffer[16];
                 return box_->ReadDtmf(line, buffer);
             }},
            {"isringing", [&](int32_t line) { return box_->IsRinging(line); }},
            {"isoffhook", [&](int32_t line) { return box_->IsOffHook(line); }},
            {"islinecut", [&](int32_t line) { return box_->IsLineCut(line); }},
            {"startrecord",
             [&](int32_t line) {
                 const QString path = tmp_->filePath(QString("f%1.wav").arg(++files));
                 return box_->StartRecord(line, QFile::encodeName(path), kMaxLength);
             }},
            {"stoprecord", [&](int32_t line) { return box_->StopRecord(line); }},
            {"recordstatus", [&](int32_t line) { return box_->RecordStatus(line); }},
        };
        QString key = operation.toLower();
        if (key.startsWith("phbox")) {
            key.remove(0, 5);
        }
        const auto call = calls.at(key);
        QVERIFY(Ok("fail 1 " + operation + " 2"));
        QCOMPARE(call(0), normal);  // other lines answer as ever
        QCOMPARE(call(1), -1);
        QCOMPARE(call(1), -1);
        QCOMPARE(call(1), normal);
        QCOMPARE(call(1), normal);
    }

    // A failed read returns -1 without consuming anything, so the next read hands out all 7
    // digits.
    void failedReadKeepsWhatIsPending() {
        QVERIFY(Ok("cid 0 5551234"));
        QVERIFY(Ok("fail 0 ReadCallerId"));  // one call by default
        int32_t count = 0;
        Read(&BoxDriver::ReadCallerId, 0, &count);
        QCOMPARE(count, -1);
        QCOMPARE(Read(&BoxDriver::ReadCallerId, 0, &count), QString("5551234"));
        QCOMPARE(count, 7);
    }

    // Each command must be refused with a single error line. Rows containing %1 get the temporary
    // folder, and text.wav is written by badCommands itself for every row.
    void badCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "bogus 1";
        QTest::newRow("line not reported") << "ring 4";
        QTest::newRow("negative line") << "ring -1";
        QTest::newRow("line not a number") << "offhook x";
        QTest::newRow("number with a blank") << "ring 0 12 34";
        QTest::newRow("cid without number") << "cid 0";
        QTest::newRow("not a digit") << "dtmf 0 12x";
        QTest::newRow("cut neither on nor off") << "cut 0 maybe";
        QTest::newRow("too many lines") << "lines 65";
        QTest::newRow("lines without count") << "lines";
        QTest::newRow("operation without line") << "fail 0 Open";
        QTest::newRow("fail count not a number") << "fail 0 ReadDtmf x";
        QTest::newRow("audio file missing") << "audio 0 %1/missing.wav";
        QTest::newRow("audio file not audio") << "audio 0 %1/text.wav";
        QTest::newRow("negative wait") << "wait -5";
        QTest::newRow("status with argument") << "status 1";
    }

    void badCommands() {
        QFETCH(QString, command);
        QFile text(tmp_->filePath("text.wav"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a wave file at all\n");
        text.close();
        const QStringList answer =
            Send(command.contains("%1") ? command.arg(tmp_->path()) : command);
        QCOMPARE(answer.size(), 1);
        QVERIFY2(answer[0].startsWith("error: "), qPrintable(answer[0]));
        QCOMPARE(Send("status").value(0), QString("0 onhook quiet connected -"));
    }

    // Each status line gives the line number, hook, ring and cut states, and the recording path or
    // -, in line order before the closing ok.
    void statusShowsEveryLine() {
        const QString path = tmp_->filePath("line1.wav");
        QVERIFY(Ok("offhook 1"));
        QVERIFY(Ok("cut 2 on"));
        QVERIFY(Ok("ring 3"));
        QVERIFY(box_->StartRecord(1, QFile::encodeName(path), kMaxLength) != -1);
        QCOMPARE(Send("status"),
                 (QStringList{"0 onhook quiet connected -", "1 offhook quiet connected " + path,
                              "2 onhook quiet cut -", "3 onhook ringing connected -", "ok"}));
        QCOMPARE(box_->IsOffHook(1), 1);
        QCOMPARE(box_->IsLineCut(2), 1);
        QVERIFY(Ok("cut 2 off"));
        QVERIFY(Ok("onhook 1"));
        QCOMPARE(box_->IsLineCut(2), 0);
        QCOMPARE(box_->IsOffHook(1), 0);
    }

    void linesCommandChangesTheBox() {
        QVERIFY(Ok("lines 0"));
        QCOMPARE(box_->GetLineCount(), 0);
        QCOMPARE(box_->IsRinging(0), -1);
        QVERIFY(Send("ring 0").value(0).startsWith("error: "));
        QVERIFY(Ok("lines 64"));
        QCOMPARE(box_->GetLineCount(), 64);
        QVERIFY(Ok("ring 63 8"));
        QCOMPARE(box_->IsRinging(63), 1);
        QCOMPARE(Send("status").size(), 65);
    }

    // The answer comes only after the pause, and 10 ms of slack covers timer granularity.
    void waitCommandPauses() {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Ok("wait 300"));
        QVERIFY(clock.elapsed() >= 290);
    }

    // An empty folder has no library at all. The folder named by PARTIAL_PHBOX_DIR holds one that
    // exports only some of the functions.
    void missingOrIncompleteLibraryAnswersAsNoBox_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("no library") << QString();
        QTest::newRow("functions missing") << QString(PARTIAL_PHBOX_DIR);
    }

    // The loader must refuse both. Every call then answers like a box with no lines: a line count
    // of 0, IsRinging -1, reads of 0 that leave the buffer untouched, and a StartRecord of -1 that
    // creates no file. SetDeviceType is called too and must do no harm.
    void missingOrIncompleteLibraryAnswersAsNoBox() {
        QFETCH(QString, folder);
        if (folder.isEmpty()) {
            folder = tmp_->filePath("empty");
            QVERIFY(QDir().mkpath(folder));
        } else {
            QVERIFY(QFile::exists(folder + "/libphbox.so"));
        }
        auto driver = LoadBoxDriver(folder);
        QVERIFY(!IsLoadedBoxDriver(*driver));
        driver->Open();
        driver->SetDeviceType(1);
        QCOMPARE(driver->GetLineCount(), 0);
        QCOMPARE(driver->IsRinging(0), -1);
        char buffer[16];
        std::memset(buffer, 'Z', sizeof(buffer));
        QCOMPARE(driver->ReadCallerId(0, buffer), 0);
        QCOMPARE(driver->ReadDtmf(0, buffer), 0);
        QCOMPARE(buffer[0], 'Z');
        QCOMPARE(driver->StartRecord(0, QFile::encodeName(tmp_->filePath("x.wav")), kMaxLength),
                 -1);
        QVERIFY(!QFile::exists(tmp_->filePath("x.wav")));
        QCOMPARE(driver->RecordStatus(0), 0);
        QCOMPARE(driver->StopRecord(0), 0);
        QCOMPARE(driver->IsOffHook(0), 0);
        QCOMPARE(driver->IsLineCut(0), 0);
        driver->Close();
    }

    // A second Open keeps the running box, ring included. Close removes the socket and the count
    // drops to 0. A second Close, and a Close on a driver never opened, do no harm, and the next
    // Open starts a fresh 4-line box.
    void openAndCloseTwiceAreHarmless() {
        box_->Open();
        QVERIFY(Ok("ring 0"));
        QCOMPARE(box_->IsRinging(0), 1);  // the second Open kept the box as it was
        box_->Close();
        QVERIFY(!QFile::exists(socket_));
        QCOMPARE(box_->GetLineCount(), 0);
        box_->Close();
        auto other = LoadBoxDriver(programDir_);
        other->Close();  // a close without an open
        other.reset();
        box_->Open();
        QCOMPARE(box_->GetLineCount(), 4);
        QCOMPARE(box_->IsRinging(0), 0);  // a fresh box
        QVERIFY(Ok("status"));
    }

    // A run that ended without Close leaves its socket behind; the next run takes the path.
    void leftoverSocketIsReplaced() {
        box_->Close();
        // Binding a socket and closing it without unlinking leaves behind a socket file with no
        // listener, as a run that ended without Close does.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), path.size() + 1);
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
        QVERIFY(QFile::exists(socket_));
        box_->Open();
        QVERIFY(Ok("status"));
    }

    // A regular file at the socket path must survive Open and Close. The box still answers through
    // the driver even though its control socket could not be made.
    void otherFileAtSocketPathIsLeftAlone() {
        box_->Close();
        QFile file(socket_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        box_->Open();
        QCOMPARE(box_->GetLineCount(), 4);  // the box works without its socket
        box_->Close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    // With PHBOX_SIM_DEMO set, the box still answers status and Close still removes the socket.
    void demoCallsStopWithTheBox() {
        box_->Close();
        qputenv("PHBOX_SIM_DEMO", "1");
        box_->Open();
        QVERIFY(Ok("status"));
        box_->Close();
        QVERIFY(!QFile::exists(socket_));
    }

    void phboxctlRunsScript() {
        const QString script = tmp_->filePath("call.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "# an incoming call, answered\n"
            "\n"
            "  ring 0 5551234\n"
            "wait 50\n"
            "offhook 0\n"
            "dtmf 0 42\n"
            "status\n");
        file.close();
        QProcess* ctl = RunCtl({"--socket", socket_, "script", script});
        QCOMPARE(ctl->exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl->exitCode(), 0);
        QVERIFY(QString::fromUtf8(ctl->readAllStandardOutput())
                    .contains("0 offhook quiet connected -\n"));
        QCOMPARE(box_->IsOffHook(0), 1);
        QCOMPARE(box_->IsRinging(0), 0);
        int32_t count = 0;
        QCOMPARE(Read(&BoxDriver::ReadCallerId, 0, &count), QString("5551234"));
        QCOMPARE(Read(&BoxDriver::ReadDtmf, 0, &count), QString("42"));
    }

    // ring 9 names a line past the 4 reported, so the run stops there with exit code 1. cut 0 on,
    // sent before it, was applied; offhook 0, after it, never was.
    void phboxctlScriptStopsAtFirstError() {
        const QString script = tmp_->filePath("bad.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cut 0 on\nring 9\noffhook 0\n");
        file.close();
        QProcess* ctl = RunCtl({"--socket", socket_, "script", script});
        QCOMPARE(ctl->exitCode(), 1);
        QVERIFY(ctl->readAllStandardOutput().contains("error: "));
        QCOMPARE(box_->IsLineCut(0), 1);
        QCOMPARE(box_->IsOffHook(0), 0);
    }

    // output is a prefix of what phboxctl prints, namely its answer lines as the simulator sent
    // them.
    void phboxctlCommand_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("ring") << QStringList{"ring", "2", "777"} << 0 << "ok\n";
        QTest::newRow("error") << QStringList{"ring", "9"} << 1 << "error: ";
        QTest::newRow("status") << QStringList{"status"} << 0
                                << "0 onhook quiet connected -\n1 onhook quiet connected -\n"
                                   "2 onhook quiet connected -\n3 onhook quiet connected -\nok\n";
    }

    void phboxctlCommand() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess* ctl = RunCtl(QStringList{"--socket", socket_} + args);
        QCOMPARE(ctl->exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(ctl->readAllStandardOutput()).startsWith(output));
    }

    // No simulator listens at that path, so phboxctl must exit with 1 and say so on standard
    // error.
    void phboxctlWithoutSimulatorFails() {
        QProcess* ctl = RunCtl({"--socket", tmp_->filePath("nobody.sock"), "status"});
        QCOMPARE(ctl->exitCode(), 1);
        QVERIFY(!ctl->readAllStandardError().isEmpty());
    }

    // phboxctl runs in the temporary folder and is given only voice.wav, so it must resolve the
    // name against its own working folder before sending it; the simulator runs in this process,
    // whose working folder lacks the file. The 800 frames are a tenth of a second, so the 200 ms
    // recording loops the source and every sample is 500.
    void phboxctlAudioFileFromItsOwnFolder() {
        QVERIFY(WriteConstantWave(tmp_->filePath("voice.wav"), 8000,
                                  SF_FORMAT_WAV | SF_FORMAT_PCM_16, {500 / 32768.0}, 800));
        QVERIFY(!QFile::exists("voice.wav"));  // not where this test runs
        QProcess* ctl = RunCtl({"--socket", socket_, "audio", "0", "voice.wav"}, tmp_->path());
        QCOMPARE(ctl->exitCode(), 0);
        const QString path = tmp_->filePath("call.wav");
        QVERIFY(box_->StartRecord(0, QFile::encodeName(path), kMaxLength) != -1);
        QThread::msleep(200);
        QCOMPARE(box_->StopRecord(0), 0);
        const Wave wave = ReadWave(path);
        QVERIFY(!wave.samples.empty());
        for (short sample : wave.samples) {
            QCOMPARE(sample, short(500));
        }
    }

    // Without PHBOX_SIM_SOCKET both ends meet at phbox-sim.sock in the program folder.
    void defaultSocketInProgramFolder() {
        box_->Close();
        qunsetenv("PHBOX_SIM_SOCKET");
        // The same default must be used by the driver and by phboxctl started without --socket.
        const QString socket = programDir_ + "/phbox-sim.sock";
        box_->Open();
        QVERIFY(QFile::exists(socket));
        QProcess* ctl = RunCtl({"ring", "1"});
        QCOMPARE(ctl->exitCode(), 0);
        QCOMPARE(box_->IsRinging(1), 1);
        box_->Close();
        QVERIFY(!QFile::exists(socket));
    }

    // length counts the whole command without the line end. 4096 is accepted and one more is
    // refused. A longer command that is never ended is refused as well, before any line end
    // arrives.
    void oneLineLimitForEveryCommand_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("lineEnd");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the limit") << 4096 << true << false;
        QTest::newRow("one over, with line end") << 4097 << true << true;
        QTest::newRow("5000 with line end") << 5000 << true << true;
        QTest::newRow("5000 without line end") << 5000 << false << true;
        QTest::newRow("20000 with line end") << 20000 << true << true;
    }

    // The command is ring 0 followed by length − 7 digits, so at the limit 4089 fives follow "ring
    // 0 ". A refused command gets one error, the connection is closed and the ring never happens.
    // An accepted one leaves the connection usable for status.
    void oneLineLimitForEveryCommand() {
        QFETCH(int, length);
        QFETCH(bool, lineEnd);
        QFETCH(bool, refused);
        Client client(socket_);
        QVERIFY(client.Connected());
        QVERIFY(client.Send("ring 0 " + QByteArray(length - 7, '5') + (lineEnd ? "\n" : "")));
        const QStringList answer = client.Answer();
        if (refused) {
            QCOMPARE(answer, QStringList{"error: command too long"});
            QVERIFY(client.ClosedByPeer());
            QCOMPARE(box_->IsRinging(0), 0);
        } else {
            QCOMPARE(answer, QStringList{"ok"});
            QVERIFY(client.Send("status\n"));
            QCOMPARE(client.Answer().value(0), QString("0 onhook ringing connected -"));
        }
    }

    void audioTakesOnlyRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe without writer") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    // A pipe nobody writes to must not hold up the control thread: other senders go on.
    void audioTakesOnlyRegularFiles() {
        QFETCH(QString, kind);
        QString path = tmp_->filePath("in");
        if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir(tmp_->path()).mkdir("in"));
        } else {
            path = "/dev/zero";
        }
        const QStringList answer = Send("audio 0 " + path);
        QCOMPARE(answer.size(), 1);
        QVERIFY2(answer[0].startsWith("error: ") && answer[0].contains("not a regular file"),
                 qPrintable(answer[0]));
        QVERIFY(Ok("ring 1"));
        QCOMPARE(box_->IsRinging(1), 1);
    }

    // The file named by `audio` became a pipe before the call: the line records its tone
    // instead of waiting for a writer.
    void audioFileSwappedForPipeRecordsTone() {
        // The path passed the regular-file check when audio was given and is replaced by a FIFO
        // before recording. StartRecord returns 1 here, and some recorded sample differs from the
        // file's 500.
        const QString voice = tmp_->filePath("voice.wav");
        QVERIFY(
            WriteConstantWave(voice, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {500 / 32768.0}, 800));
        QVERIFY(Ok("audio 0 " + voice));
        QVERIFY(QFile::remove(voice));
        QCOMPARE(mkfifo(QFile::encodeName(voice).constData(), 0600), 0);
        const QString path = tmp_->filePath("call.wav");
        QCOMPARE(box_->StartRecord(0, QFile::encodeName(path), kMaxLength), 1);
        QThread::msleep(200);
        QCOMPARE(box_->StopRecord(0), 0);
        const Wave wave = ReadWave(path);
        QVERIFY(!wave.samples.empty());
        QVERIFY(std::any_of(wave.samples.begin(), wave.samples.end(),
                            [](short sample) { return sample != 500; }));
    }

    // A sender that hangs up during `wait` gives its handle back at once; one that only ends
    // sending still gets every answer.
    void waitEndsWhenTheSenderHangsUp() {
        // The simulator runs in this process, so one connection costs two handles here: the
        // client's end and the simulator's accepted end. After the client is destroyed mid-wait,
        // the count must fall back within 5 seconds.
        const int before = OpenHandles();
        {
            Client client(socket_);
            QVERIFY(client.Send("status\nwait 600000\n"));
            QCOMPARE(client.Answer().last(), QString("ok"));  // the wait has begun
            QCOMPARE(OpenHandles(), before + 2);              // both ends of the connection
        }
        QTRY_COMPARE_WITH_TIMEOUT(OpenHandles(), before, 5000);

        // EndSending comes after both commands, yet the wait's ok and the ring's ok must both
        // still arrive, in order.
        Client client(socket_);
        QVERIFY(client.Send("wait 200\nring 2\n"));
        client.EndSending();
        QCOMPARE(client.Answer(), QStringList{"ok"});
        QCOMPARE(client.Answer(), QStringList{"ok"});
        QCOMPARE(box_->IsRinging(2), 1);
    }

    // Out of handles, the control thread sheds the connection idle longest; with none idle it
    // rests instead of spinning on a listener that stays readable, until a handle comes free.
    void outOfHandlesShedsIdleConnectionsWithoutSpinning() {
        // The limit is lowered to at most 256 and must leave room for 16 more handles than are
        // open now. The scope guard closes the fillers and restores the limit even when a check
        // returns early.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        QVERIFY(static_cast<rlim_t>(OpenHandles()) + 16 < low.rlim_cur);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> fillers;
        const auto restore = qScopeGuard([&] {
            for (int fd : fillers) {
                close(fd);
            }
            setrlimit(RLIMIT_NOFILE, &saved);
        });
        // The clock opens its handle here, before handles run out.
        const ControlThreadClock clock;
        QVERIFY(clock.Found());

        // One connection that has been answered and sits idle, and two held busy by a long wait.
        Client idle(socket_);
        QVERIFY(idle.Send("status\n"));
        QCOMPARE(idle.Answer().last(), QString("ok"));
        std::vector<std::unique_ptr<Client>> waiting;
        for (int i = 0; i < 2; ++i) {
            waiting.push_back(std::make_unique<Client>(socket_));
            QVERIFY(waiting.back()->Send("status\nwait 600000\n"));
            QCOMPARE(waiting.back()->Answer().last(), QString("ok"));
        }

        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(devNull >= 0);
        fillers.push_back(devNull);
        // Duplicates the /dev/null handle until the process reaches EMFILE, so no descriptor is
        // free for the simulator or for this test.
        for (int fd; (fd = fcntl(devNull, F_DUPFD_CLOEXEC, 0)) >= 0;) {
            fillers.push_back(fd);
        }
        QCOMPARE(errno, EMFILE);

        // One handle free: the newcomer takes it, the simulator makes room by shedding.
        close(fillers.back());
        fillers.pop_back();
        // The client end takes the freed handle. To accept, the simulator has to close the idle
        // connection, which idle then sees as closed.
        Client newcomer(socket_);
        QVERIFY(newcomer.Connected());
        QVERIFY(newcomer.Send("status\nwait 600000\n"));
        QCOMPARE(newcomer.Answer().last(), QString("ok"));
        QVERIFY(idle.ClosedByPeer());

        // Every connection busy now: the next one waits, and the thread must not spin.
        idle.Close();
        Client late(socket_);
        QVERIFY(late.Connected());
        QVERIFY(late.Send("ring 3\n"));
        // idle.Close freed one handle and late's socket took it, so the simulator has none to
        // accept with while every connection waits. Over one second its thread may run for less
        // than 50 ms, and ring 3 must not be applied.
        const qint64 start = clock.RunNs();
        QThread::msleep(1000);
        const qint64 ran = clock.RunNs() - start;
        QVERIFY2(ran < 50'000'000, qPrintable(QString("ran %1 ms").arg(ran / 1'000'000)));
        QCOMPARE(box_->IsRinging(3), 0);

        // A waiting sender hangs up: its handle goes at once and the late one is served.
        waiting.front()->Close();
        // The simulator closes its end of the hung-up connection, which frees the handle it needs
        // to accept late and answer it.
        QCOMPARE(late.Answer(), QStringList{"ok"});
        QCOMPARE(box_->IsRinging(3), 1);
    }
};

QTEST_GUILESS_MAIN(TestBoxSimulator)
#include "tst_simulator.moc"
