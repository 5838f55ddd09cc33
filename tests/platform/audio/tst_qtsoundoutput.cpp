// The real sound output through a private PulseAudio server with a null sink: the position
// is what the server has played, it reaches the length exactly, the end shows as soon as it
// comes out of the sink, also for every later run of the output (each counts its own frames),
// and continuous play moves on to the next listed row through the real follow timer.

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "doubles/dbfixture.h"
#include "doubles/privatesoundserver.h"
#include "doubles/scripteddialogs.h"
#include "doubles/sinkmonitor.h"
#include "doubles/wavefiles.h"
#include "platform/audio/qtsoundoutput.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "records/playback.h"

using namespace vodrel;

class TestSoundServer : public QObject {
    Q_OBJECT

    vodrel::testing::PrivateSoundServer server_;
    std::unique_ptr<vodrel::testing::SinkMonitor> monitor_;

    QString FilePath(const QString& name) const { return server_.FilePath(name); }

    // Playback over the real output of one call row per file, listed in that order on `calls`.
    struct RealPlayback {
        vodrel::testing::DbFixture fixture;
        db::Connection connection;
        db::DataSet calls{QStringLiteral("QU2")};
        QtSoundOutput output;
        MediaPlayer player{output};
        ScriptedDialogs dialogs;
        Playback playback{calls, player, dialogs};

        bool List(const QStringList& files) {
            if (!fixture.Make(&connection))
                return false;
            for (const QString& file : files) {
                if (!vodrel::testing::Exec(
                        connection,
                        QStringLiteral("INSERT INTO TELEPHONE (时间, 文件名) VALUES (?, ?)"),
                        {QStringLiteral("07-03-21 9: 5: 3"), file}))
                    return false;
            }
            calls.SetConnection(&connection);
            calls.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY id"));
            calls.Open();
            return true;
        }
    };

private slots:
    void initTestCase() {
        if (!vodrel::testing::PrivateSoundServer::Installed()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("pulseaudio is not installed (scripts/deps.sh installs it)");
            QSKIP("pulseaudio is not installed");
        }
        const QString failed = server_.Start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        monitor_ = std::make_unique<vodrel::testing::SinkMonitor>();
        const QString noMonitor = monitor_->Start();
        QVERIFY2(noMonitor.isEmpty(), qPrintable(noMonitor));
    }

    void cleanupTestCase() {
        monitor_.reset();
        server_.Stop();
    }

    void positionFollowsWhatWasPlayedToTheExactEnd() {
        const QString path = FilePath(QStringLiteral("two.wav"));
        QVERIFY(vodrel::testing::WriteWaveMs(path, 2000));
        QtSoundOutput output;
        MediaPlayer player(output);
        player.SetFileName(path);
        player.Open();
        QCOMPARE(player.Length(), 2000);

        QElapsedTimer clock;
        clock.start();
        player.Play();
        int last = 0;
        bool sawMiddle = false;
        while (player.Mode() == PlayerMode::Playing && clock.elapsed() < 10000) {
            QTest::qWait(40);
            const int position = player.Position();
            // Never ahead of the clock, never backwards.
            QVERIFY2(
                position <= clock.elapsed() + 5,
                qPrintable(
                    QStringLiteral("%1 ms played after %2 ms").arg(position).arg(clock.elapsed())));
            QVERIFY(position >= last);
            sawMiddle = sawMiddle || (position > 0 && position < 2000);
            last = position;
        }
        QVERIFY(sawMiddle);
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        QCOMPARE(player.Position(), player.Length());
        QVERIFY(clock.elapsed() >= 2000);
        QTest::qWait(300);
        QCOMPARE(player.Position(), player.Length());
    }

    // The track bar stands full within 300 ms of the recording's last sample coming out of the
    // sink, and not before it: the end is seen as it is heard, not at the next tick of the
    // follow timer; also for a recording that ends before the first tick.
    void theEndShowsAsItComesOut_data() {
        QTest::addColumn<int>("ms");
        QTest::newRow("1.25 s") << 1250;
        QTest::newRow("0.4 s") << 400;
    }
    void theEndShowsAsItComesOut() {
        QFETCH(int, ms);
        const QString path = FilePath(QStringLiteral("end-%1.wav").arg(ms));
        QVERIFY(vodrel::testing::WriteWaveMs(path, ms));
        RealPlayback rig;
        QVERIFY(rig.List({path}));
        QElapsedTimer clock;
        qint64 fullNs = -1;
        connect(&rig.playback, &Playback::TrackBarChanged, this, [&](const TrackBarState& bar) {
            if (fullNs < 0 && bar.maxValue > 0 && bar.value == bar.maxValue)
                fullNs = clock.nsecsElapsed();
        });

        clock.start();
        monitor_->Reset(clock);
        rig.playback.PlayCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(monitor_->LastNs() >= 0 && fullNs >= 0, ms + 5000);
        const qint64 lateMs = (fullNs - monitor_->LastNs()) / 1'000'000;
        QVERIFY2(
            lateMs <= 300 && lateMs >= -30,
            qPrintable(QStringLiteral("the bar stood full %1 ms after the last sample came out")
                           .arg(lateMs)));
        QCOMPARE(rig.player.Position(), rig.player.Length());
        QCOMPARE(rig.player.Mode(), PlayerMode::Stopped);
    }

    // Every run of the output counts what it played from its own start: its end is reported
    // as soon as the frames of that run have come out, and it played exactly those frames,
    // whatever earlier runs played (to their end, or stopped half-way).
    void eachRunCountsItsOwnFrames_data() {
        QTest::addColumn<QList<int>>("runs");  // frames of each run, 8 kHz; < 0: stopped after
                                               // a third of it
        QTest::newRow("a longer run after one played out") << QList<int>{2400, 4800};
        QTest::newRow("a shorter run after one played out") << QList<int>{4800, 1600};
        QTest::newRow("three runs") << QList<int>{1600, 1600, 3200};
        QTest::newRow("after a stopped run") << QList<int>{-8000, 2400};
    }
    void eachRunCountsItsOwnFrames() {
        QFETCH(QList<int>, runs);
        // A tone of a given number of frames.
        class Tone : public SoundSource {
        public:
            explicit Tone(std::int64_t frames) : left_(frames) {}
            std::int64_t ReadFrames(std::int16_t* out, std::int64_t frames) override {
                const std::int64_t n = std::min(frames, left_);
                for (std::int64_t i = 0; i < n; ++i)
                    out[i] = std::int16_t((i % 18 < 9) ? 6000 : -6000);
                left_ -= n;
                return n;
            }

        private:
            std::int64_t left_;
        };
        QtSoundOutput output;
        output.Open(SoundFormat{8000, 1});
        QElapsedTimer clock;
        clock.start();
        int ends = 0;
        qint64 endNs = -1;
        output.SetEndHandler([&] {
            ++ends;
            endNs = clock.nsecsElapsed();
        });
        for (const int run : runs) {
            const std::int64_t frames = std::abs(run);
            Tone tone(frames);
            const int endsBefore = ends;
            monitor_->Reset(clock);
            output.Start(tone);
            if (run < 0) {
                QTRY_VERIFY_WITH_TIMEOUT(output.PlayedFrames() >= frames / 3, 5000);
                output.Stop();
                QTest::qWait(200);
                QCOMPARE(ends, endsBefore);
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(ends > endsBefore && monitor_->LastNs() >= 0,
                                     frames / 8 + 5000);
            QCOMPARE(ends, endsBefore + 1);
            QCOMPARE(output.PlayedFrames(), frames);
            const qint64 lateMs = (endNs - monitor_->LastNs()) / 1'000'000;
            QVERIFY2(lateMs <= 300 && lateMs >= -30,
                     qPrintable(QStringLiteral("a run of %1 frames reported its end %2 ms after "
                                               "its last sample came out")
                                    .arg(frames)
                                    .arg(lateMs)));
        }
        output.Close();
    }

    // After a replay, a step or continuous play's next row the bar stands full within 300 ms of
    // the last sample coming out, as after a first play: the follow timer's next tick comes
    // much later in each case.
    void theEndOfALaterRunShowsAsItComesOut_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("replay") << "replay";
        QTest::newRow("step back") << "step back";
        QTest::newRow("next row") << "next row";
    }
    void theEndOfALaterRunShowsAsItComesOut() {
        QFETCH(QString, how);
        const QString first = FilePath(QStringLiteral("later-%1-a.wav").arg(how));
        const QString second = FilePath(QStringLiteral("later-%1-b.wav").arg(how));
        // The step goes back from 0.6 s to the start of 1.5 s: the end comes 2.1 s after the
        // play, the tick at 3 s. The others end 0.4 s after their run's start, a tick's start.
        QVERIFY(vodrel::testing::WriteWaveMs(first, how == "step back" ? 1500 : 400));
        QVERIFY(vodrel::testing::WriteWaveMs(second, 400));
        RealPlayback rig;
        QVERIFY(rig.List({first, second}));
        rig.playback.SetContinuous(how == "next row");
        QElapsedTimer clock;
        clock.start();
        qint64 fullNs = -1;
        connect(&rig.playback, &Playback::TrackBarChanged, this, [&](const TrackBarState& bar) {
            if (fullNs < 0 && bar.maxValue > 0 && bar.value == bar.maxValue)
                fullNs = clock.nsecsElapsed();
        });
        const auto measureFromHere = [&] {
            monitor_->Reset(clock);
            fullNs = -1;
        };

        rig.playback.PlayCurrent();
        if (how == "replay") {
            QTRY_VERIFY_WITH_TIMEOUT(fullNs >= 0 && monitor_->QuietFor(150), 5000);
            measureFromHere();
            rig.playback.PlayCurrent();
        } else if (how == "step back") {
            QTRY_VERIFY_WITH_TIMEOUT(rig.player.Position() >= 600, 5000);
            measureFromHere();
            rig.playback.StepBack();
            QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
            QVERIFY(rig.player.Position() < 100);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig.player.FileName(), second, 5000);
            measureFromHere();
        }
        QTRY_VERIFY_WITH_TIMEOUT(monitor_->LastNs() >= 0 && fullNs >= 0, 6000);
        const qint64 lateMs = (fullNs - monitor_->LastNs()) / 1'000'000;
        QVERIFY2(
            lateMs <= 300 && lateMs >= -30,
            qPrintable(QStringLiteral("the bar stood full %1 ms after the last sample came out")
                           .arg(lateMs)));
        QCOMPARE(rig.player.Position(), rig.player.Length());
    }

    void continuousPlayMovesToTheNextRow() {
        QStringList files;
        for (const char* name : {"first.wav", "second.wav"}) {
            files << FilePath(QString::fromLatin1(name));
            QVERIFY(vodrel::testing::WriteWaveMs(files.last(), 1200));
        }
        RealPlayback rig;
        QVERIFY(rig.List(files));
        rig.playback.SetContinuous(true);

        rig.playback.PlayCurrent();
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(rig.calls.RecNo(), 1, 8000);
        QCOMPARE(rig.player.FileName(), FilePath(QStringLiteral("second.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.playback.FollowTimer().isActive(), 8000);
        QCOMPARE(rig.player.Position(), 1200);
        QCOMPARE(rig.playback.TrackBar().value, 12);
        QCOMPARE(rig.playback.TrackBar().maxValue, 12);
        QVERIFY(rig.dialogs.shown.empty());
    }

    // A rate the output cannot play safely is refused as a file that cannot be played is:
    // the program lives on and the playback ends quietly. 50 Hz is the lowest that plays.
    void lowRatesAreRefusedLikeUnplayableFiles_data() {
        QTest::addColumn<int>("sampleRate");  // 0: a file that is no wave file at all
        QTest::addColumn<bool>("plays");
        QTest::newRow("1 Hz") << 1 << false;
        QTest::newRow("49 Hz") << 49 << false;
        QTest::newRow("not a wave file") << 0 << false;
        QTest::newRow("50 Hz") << 50 << true;
    }
    void lowRatesAreRefusedLikeUnplayableFiles() {
        QFETCH(int, sampleRate);
        QFETCH(bool, plays);
        const QString path = FilePath(QStringLiteral("rate-%1.wav").arg(sampleRate));
        if (sampleRate == 0) {
            QFile junk(path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("RIFF? not a recording");
        } else {
            QVERIFY(vodrel::testing::WriteWave(path, std::int64_t(sampleRate) * 3, sampleRate));
        }
        RealPlayback rig;
        QVERIFY(rig.List({path}));

        rig.playback.PlayCurrent();
        // Long enough for the sink's own timer to have run many times.
        QTest::qWait(500);
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), plays ? PlayerMode::Playing : PlayerMode::Closed);
        QCOMPARE(rig.playback.FollowTimer().isActive(), plays);
        if (plays) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.player.Position(), std::int64_t(3000), 8000);
            // The bar is shown full when the end comes out of the server, just after the position.
            QTRY_COMPARE_WITH_TIMEOUT(rig.playback.TrackBar().value, 30, 2000);
        }
    }
};

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_qtsoundoutput.moc"
