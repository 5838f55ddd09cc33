// The media player over the virtual sound output: decoding of the encodings recording boxes
// write, the operations and their errors, the clamped seek and the exact end.

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "doubles/manualclocks.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/errors.h"
#include "platform/mediaplayer.h"

using namespace vodrel;
using vodrel::testing::VirtualSoundOutput;
using vodrel::testing::WriteWave;
using vodrel::testing::WriteWaveMs;

// Each test builds its own VirtualSoundOutput and MediaPlayer over the shared clock_, and moves
// play time only by calling clock_.Advance. dir_ lives as long as this object, so tone files made
// by one test are reused by later ones.
class TestMediaPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // This clock is never reset between tests, so each test checks positions as differences from
    // the moment it started playing.
    ManualProcessClock clock_;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    // A tone of `ms` at 8 kHz, made once per name.
    QString Tone(const QString& name, int ms) {
        const QString path = Path(name);
        if (!QFile::exists(path))
            WriteWaveMs(path, ms);
        return path;
    }

private slots:
    void decodesTheEncodingsBoxesWrite_data() {
        QTest::addColumn<int>("subtype");
        QTest::addColumn<int>("sampleRate");
        // 64640 frames are whole blocks of IMA ADPCM (505) and GSM 6.10 (2 x 320) at 8 kHz.
        QTest::newRow("PCM 16-bit") << int(SF_FORMAT_PCM_16) << 8000;
        QTest::newRow("PCM 8-bit") << int(SF_FORMAT_PCM_U8) << 8000;
        QTest::newRow("mu-law") << int(SF_FORMAT_ULAW) << 8000;
        QTest::newRow("A-law") << int(SF_FORMAT_ALAW) << 8000;
        QTest::newRow("IMA ADPCM") << int(SF_FORMAT_IMA_ADPCM) << 8000;
        QTest::newRow("GSM 6.10") << int(SF_FORMAT_GSM610) << 8000;
        QTest::newRow("PCM 16-bit 11025 Hz") << int(SF_FORMAT_PCM_16) << 11025;
    }
    void decodesTheEncodingsBoxesWrite() {
        QFETCH(int, subtype);
        QFETCH(int, sampleRate);
        // At 8000 Hz this is 8080 ms. At 11025 Hz it is 64640 * 1000 / 11025, which truncates to
        // 5863 ms.
        constexpr std::int64_t kFrames = 64640;
        const QString path = Path(QStringLiteral("enc-%1-%2.wav").arg(subtype).arg(sampleRate));
        QVERIFY(WriteWave(path, kFrames, sampleRate, subtype));

        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(path);
        player.Open();
        // The length is the integer quotient of frames * 1000 by the sample rate, in whole
        // milliseconds.
        QCOMPARE(player.Length(), int(kFrames * 1000 / sampleRate));
        QCOMPARE(output.Format().sampleRate, sampleRate);
        QCOMPARE(player.Position(), 0);

        // Played to the end, every frame decoded: the position is exactly the length.
        player.Play();
        // Half the length leaves the position strictly inside the recording while the player is
        // still playing.
        clock_.Advance(player.Length() / 2);
        QVERIFY(player.Position() > 0 && player.Position() < player.Length());
        QCOMPARE(player.Mode(), PlayerMode::Playing);

        // Back to the first second (GSM 6.10 cannot seek and decodes from the start again).
        player.SetPosition(1000);
        clock_.Advance(500);
        // After a seek to 1000 ms and 500 ms of play, the position must be 1500 within 1 ms for
        // every encoding.
        QVERIFY2(qAbs(player.Position() - 1500) <= 1,
                 qPrintable(QString::number(player.Position())));
        // A whole length more is enough to reach the end from 1500 ms. The position must then
        // equal the length exactly, and the mode becomes Stopped.
        clock_.Advance(player.Length());
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
    }

    void openRefusesWhatCannotBePlayed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << QStringLiteral("none.wav");
        QTest::newRow("folder") << QStringLiteral("folder.wav");
        QTest::newRow("text file") << QStringLiteral("text.wav");
        QTest::newRow("empty name") << QString();
    }
    void openRefusesWhatCannotBePlayed() {
        QFETCH(QString, name);
        // Each row sets up all its failing inputs: a folder, and a text file, both carrying the
        // .wav name. The empty row passes an empty file name unchanged instead of a path.
        QDir(dir_.path()).mkpath(QStringLiteral("folder.wav"));
        QFile text(Path(QStringLiteral("text.wav")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a recording\n");
        text.close();

        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(name.isEmpty() ? name : Path(name));
        // A failed Open must leave the player Closed and the sound output not open.
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Open());
        QCOMPARE(player.Mode(), PlayerMode::Closed);
        QVERIFY(!output.IsOpen());
    }

    void openFailsWithoutSoundOutput() {
        VirtualSoundOutput output(clock_);
        // With no sound output available, Open fails. Length then fails too, because the player
        // never became open.
        output.available = false;
        MediaPlayer player(output);
        player.SetFileName(Tone(QStringLiteral("one.wav"), 1000));
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Open());
        QCOMPARE(player.Mode(), PlayerMode::Closed);
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Length());
    }

    void operationsNeedAnOpenPlayer() {
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Play());
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Pause());
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Stop());
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Position());
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.SetPosition(0));
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Length());
        // Close is allowed on a player that is already closed, and calling it twice changes
        // nothing.
        player.Close();  // never an error
        player.Close();
        QCOMPARE(player.Mode(), PlayerMode::Closed);
    }

    void openClosesWhatWasOpen() {
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(Tone(QStringLiteral("one.wav"), 1000));
        player.Open();
        player.Play();
        clock_.Advance(400);
        // Opening a second file while the first plays closes the first. The new file starts
        // Stopped at 0 with its own 3000 ms length, and the output is not running.
        player.SetFileName(Tone(QStringLiteral("three.wav"), 3000));
        player.Open();
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        QCOMPARE(player.Position(), 0);
        QCOMPARE(player.Length(), 3000);
        QVERIFY(!output.Running());
    }

    void pauseToggles() {
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(Tone(QStringLiteral("three.wav"), 3000));
        player.Open();
        // Pause does nothing while stopped and toggles between Playing and Paused otherwise. 700
        // ms of play, then 1000 ms paused, still reads 700. Another 300 ms after resuming reads
        // 1000. Stop keeps 1000 rather than rewinding.
        player.Pause();  // stopped: nothing
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        player.Play();
        clock_.Advance(700);
        player.Pause();
        QCOMPARE(player.Mode(), PlayerMode::Paused);
        clock_.Advance(1000);
        QCOMPARE(player.Position(), 700);
        player.Pause();
        QCOMPARE(player.Mode(), PlayerMode::Playing);
        clock_.Advance(300);
        QCOMPARE(player.Position(), 1000);
        player.Stop();
        clock_.Advance(500);
        QCOMPARE(player.Position(), 1000);
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
    }

    void seekIsClamped_data() {
        QTest::addColumn<int>("startMs");
        QTest::addColumn<qint64>("targetMs");
        QTest::addColumn<int>("expectedMs");
        // Targets are clamped to the range from 0 to the length: -600 gives 0, 3600 gives 3000 for
        // the 3000 ms tone, and INT32_MIN passed as a 64-bit value also gives 0.
        QTest::newRow("inside") << 1500 << qint64(2500) << 2500;
        QTest::newRow("before the start") << 400 << qint64(-600) << 0;
        QTest::newRow("past the end") << 2600 << qint64(3600) << 3000;
        QTest::newRow("far below") << 0 << qint64(INT32_MIN) << 0;
    }
    void seekIsClamped() {
        QFETCH(int, startMs);
        QFETCH(qint64, targetMs);
        QFETCH(int, expectedMs);
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(Tone(QStringLiteral("three.wav"), 3000));
        player.Open();
        player.Play();
        clock_.Advance(startMs);
        player.SetPosition(targetMs);
        QCOMPARE(player.Position(), expectedMs);
    }

    void seekKeepsPauseAndPlayResumesThere() {
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        player.SetFileName(Tone(QStringLiteral("three.wav"), 3000));
        player.Open();
        player.Play();
        clock_.Advance(2000);
        player.Pause();
        // A seek while paused moves the position but keeps the mode Paused, and time passing does
        // not move it. Play then resumes from 500: 250 ms later the position reads 750.
        player.SetPosition(500);
        clock_.Advance(700);
        QCOMPARE(player.Mode(), PlayerMode::Paused);
        QCOMPARE(player.Position(), 500);
        player.Play();
        clock_.Advance(250);
        QCOMPARE(player.Mode(), PlayerMode::Playing);
        QCOMPARE(player.Position(), 750);
    }

    // A seek to exactly the length ends the playback where it was going or held, as playing
    // to the end does; also where the length is no whole number of milliseconds.
    void seekToTheLengthEndsThePlayback_data() {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("paused");
        // 12347 frames at 11025 Hz last 1119.7 ms, but Length is the truncated 1119. A seek to
        // Length therefore lands just before the last frame, and must still end the playback.
        QTest::newRow("playing, 11025 Hz, 1119.7 ms") << 11025 << qint64(12347) << false;
        QTest::newRow("paused, 11025 Hz, 1119.7 ms") << 11025 << qint64(12347) << true;
        QTest::newRow("playing, 8000 Hz, 1500.125 ms") << 8000 << qint64(12001) << false;
        QTest::newRow("paused, 8000 Hz, 1500 ms") << 8000 << qint64(12000) << true;
    }
    void seekToTheLengthEndsThePlayback() {
        QFETCH(int, sampleRate);
        QFETCH(qint64, frames);
        QFETCH(bool, paused);
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        const QString path = Path(QStringLiteral("end-%1-%2.wav").arg(sampleRate).arg(frames));
        QVERIFY(WriteWave(path, frames, sampleRate));
        player.SetFileName(path);
        player.Open();
        player.Play();
        clock_.Advance(300);
        if (paused)
            player.Pause();
        player.SetPosition(player.Length());
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        QCOMPARE(player.Position(), player.Length());
        // Ending by seek must also stop the sound output, and later time must not move the
        // position past the length.
        QVERIFY(!output.Running());
        clock_.Advance(500);
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
    }

    // The end is exact even where a millisecond is not a whole number of frames.
    void endIsExactAndPlayRewinds() {
        VirtualSoundOutput output(clock_);
        MediaPlayer player(output);
        const QString path = Path(QStringLiteral("odd.wav"));
        QVERIFY(WriteWave(path, 12347, 11025));
        player.SetFileName(path);
        player.Open();
        // 12347 * 1000 / 11025 truncates to 1119.
        QCOMPARE(player.Length(), 1119);
        player.Play();
        // At 1118 ms the last 1.7 ms are still to play, so the player is still Playing.
        clock_.Advance(1118);
        QCOMPARE(player.Mode(), PlayerMode::Playing);
        QVERIFY(player.Position() < player.Length());
        // Five more milliseconds pass the true end at 1119.7 ms. The position stops at Length
        // rather than going past it, and the mode is Stopped.
        clock_.Advance(5);
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        clock_.Advance(1000);
        QCOMPARE(player.Position(), player.Length());

        // Pause at the end is ignored. Play from there restarts at 0, so 100 ms later the position
        // is between 90 and 100.
        player.Pause();  // at the end: nothing
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        player.Play();  // from the start again
        clock_.Advance(100);
        QCOMPARE(player.Mode(), PlayerMode::Playing);
        QVERIFY(player.Position() > 90 && player.Position() <= 100);
    }
};

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
