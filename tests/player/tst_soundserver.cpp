// The real sound output through a private PulseAudio server with a null sink: the position
// is what the server has played, it reaches the length exactly, and continuous play moves
// on to the next listed row through the real follow timer.

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "doubles/scripteddialogs.h"
#include "db/dbfixture.h"
#include "doubles/wavefiles.h"
#include "platform/audio/qtsoundoutput.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "records/playback.h"

using namespace vodrel;

class TestSoundServer : public QObject {
    Q_OBJECT

    QTemporaryDir dir_{QStringLiteral("/tmp/vodrel-pulse-XXXXXX")};  // short: a socket path
    // One server process serves the whole test case; cleanupTestCase stops it.
    QProcess server_;

private slots:
    void initTestCase() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        // Without the server program the tests are skipped locally, but they fail when the CI
        // variable is set.
        if (program.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("pulseaudio is not installed (scripts/deps.sh installs it)");
            QSKIP("pulseaudio is not installed");
        }
        QVERIFY(dir_.isValid());
        const QString runtime = dir_.filePath(QStringLiteral("run"));
        const QString home = dir_.filePath(QStringLiteral("home"));
        const QString socket = dir_.filePath(QStringLiteral("native"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(home));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QFile script(dir_.filePath(QStringLiteral("server.pa")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The startup script makes a null sink the default, so playback needs no sound hardware.
        // It also opens a Unix socket at a known path with anonymous access for the client.
        script.write(
            "load-module module-null-sink sink_name=silent\n"
            "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
            QFile::encodeName(socket) +
            "\n"
            "set-default-sink silent\n");
        script.close();

        // The server gets its own runtime and home directories. PULSE_SERVER is removed so it does
        // not inherit a server address from the environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("PULSE_SERVER"));
        server_.setProcessEnvironment(env);
        // Merged channels let the failure message below show everything the server printed.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // As root it warns that it is meant for the system mode, and runs.
        server_.start(
            program,
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=false"), QStringLiteral("-F"), script.fileName()});
        QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));
        QElapsedTimer waited;
        waited.start();
        // Waits up to 15 seconds for the socket file, and stops early if the server exits.
        while (!QFile::exists(socket) && server_.state() == QProcess::Running &&
               waited.elapsed() < 15000)
            QTest::qWait(50);
        QVERIFY2(QFile::exists(socket), server_.readAll().constData());
        // Before the first sound object: the sound library connects once per process.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    }

    void cleanupTestCase() {
        if (server_.state() != QProcess::NotRunning) {
            // Asks the server to end, then kills it if it has not exited within 5 seconds.
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
            server_.waitForFinished(2000);
        }
    }

    void positionFollowsWhatWasPlayedToTheExactEnd() {
        const QString path = dir_.filePath(QStringLiteral("two.wav"));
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
        // Polls every 40 ms until play stops on its own, or gives up after 10 seconds.
        while (player.Mode() == PlayerMode::Playing && clock.elapsed() < 10000) {
            QTest::qWait(40);
            const int position = player.Position();
            // Never ahead of the clock, never backwards.
            QVERIFY2(
                position <= clock.elapsed() + 5,
                qPrintable(
                    QStringLiteral("%1 ms played after %2 ms").arg(position).arg(clock.elapsed())));
            QVERIFY(position >= last);
            // Shows the position passed through values between 0 and the end rather than jumping
            // straight to the end.
            sawMiddle = sawMiddle || (position > 0 && position < 2000);
            last = position;
        }
        QVERIFY(sawMiddle);
        QCOMPARE(player.Mode(), PlayerMode::Stopped);
        QCOMPARE(player.Position(), player.Length());
        // Stopping in less than 2000 ms of wall time would mean the position was not tied to what
        // was played.
        QVERIFY(clock.elapsed() >= 2000);
        // After a pause the position must still equal the length, neither reset nor drifting.
        QTest::qWait(300);
        QCOMPARE(player.Position(), player.Length());
    }

    void continuousPlayMovesToTheNextRow() {
        vodrel::testing::DbFixture fixture;
        db::Connection connection;
        QVERIFY(fixture.Make(&connection));
        // Two 1200 ms files become rows in id order, which is the order the query below reads
        // them.
        for (const char* name : {"first.wav", "second.wav"}) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            QVERIFY(vodrel::testing::WriteWaveMs(path, 1200));
            QVERIFY(vodrel::testing::Exec(
                connection, QStringLiteral("INSERT INTO TELEPHONE (时间, 文件名) VALUES (?, ?)"),
                {QStringLiteral("07-03-21 9: 5: 3"), path}));
        }
        db::DataSet calls(QStringLiteral("QU2"), &connection);
        calls.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY id"));
        calls.Open();
        QtSoundOutput output;
        MediaPlayer player(output);
        ScriptedDialogs dialogs;
        Playback playback(calls, player, dialogs);
        // With continuous play on, the end of one file is expected to move the data set to the
        // next row and play its file.
        playback.SetContinuous(true);

        playback.PlayCurrent();
        QCOMPARE(player.Mode(), PlayerMode::Playing);
        // RecNo 1 goes with second.wav, as the next line checks; it must be reached through the
        // follow timer within 8 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(calls.RecNo(), 1, 8000);
        QCOMPARE(player.FileName(), dir_.filePath(QStringLiteral("second.wav")));
        // After the last row ends, the follow timer is expected to stop, since no row follows.
        QTRY_VERIFY_WITH_TIMEOUT(!playback.FollowTimer().isActive(), 8000);
        QCOMPARE(player.Position(), 1200);
        // Value and maximum are both 12 for a 1200 ms file, one step per 100 ms, so the bar ends
        // full.
        QCOMPARE(playback.TrackBar().value, 12);
        QCOMPARE(playback.TrackBar().maxValue, 12);
        // No dialog was shown, so neither file was reported as an error.
        QVERIFY(dialogs.shown.empty());
    }
};

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
