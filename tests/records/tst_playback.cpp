// Playback of the listed recordings over the virtual sound output: the states and their
// changes, the errors, the track bar, and continuous play through the real follow timer.

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "doubles/dbfixture.h"
#include "doubles/manualclocks.h"
#include "doubles/scripteddialogs.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/dialogs.h"
#include "records/playback.h"

using namespace vodrel;
using vodrel::testing::DbFixture;
using vodrel::testing::VirtualSoundOutput;

namespace {

// Expected text of the information dialog when a manual play finds no file, whether the row's name
// is empty or names a file that is gone; continuous play meeting a missing file shows nothing.
const QString kMissing = QStringLiteral("声音文件不存在!");

// A recordings list of call rows naming the given files, a player over the virtual output and
// the playback on them.
struct Rig {
    // Every recording written by Tone lives here, so a rig's files go away with the rig.
    QTemporaryDir dir;
    DbFixture fixture;
    db::Connection connection;
    // The data set takes the name QU2. Its connection and query are set only in List, after the
    // fixture has filled the table.
    db::DataSet calls{QStringLiteral("QU2")};
    // Time in the virtual output moves only through clock.Advance, so player positions are exact:
    // 1200 ms advanced is a position of 1200.
    ManualProcessClock clock;
    // The output needs the clock, so the clock must be declared before it. The player needs the
    // output, so the output must come before the player.
    VirtualSoundOutput output{clock};
    MediaPlayer player{output};
    ScriptedDialogs dialogs;
    // Declared last so it is destroyed first, before the player, dialogs and data set it was built
    // on. It stays null until List succeeds, and Bar, TimerOn and WaitTick dereference it.
    std::unique_ptr<Playback> playback;

    // A tone of `ms` milliseconds in the rig's folder.
    QString Tone(const QString& name, int ms) {
        // Empty on a failed write. An empty name is what a missed-call row holds, so a write
        // failure surfaces as a missed-call row in the test using it.
        const QString path = dir.filePath(name);
        return vodrel::testing::WriteWaveMs(path, ms) ? path : QString();
    }
    // One call row per file name ("" is a missed call), listed in that order.
    bool List(const QStringList& files) {
        // Any failure returns false before the data set is opened, leaving playback null. Callers
        // wrap List in QVERIFY for that reason.
        if (!fixture.Make(&connection))
            return false;
        for (const QString& file : files) {
            // Every row gets the same time and a length of 1. Only the file name differs, so
            // ordering by id below keeps the order of `files`.
            if (!vodrel::testing::Exec(
                    connection,
                    QStringLiteral(
                        "INSERT INTO TELEPHONE (时间, 录音长度, 文件名) VALUES (?, ?, ?)"),
                    {QStringLiteral("07-03-21 9: 5: 3"), 1, file}))
                return false;
        }
        calls.SetConnection(&connection);
        calls.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE ORDER BY id"));
        calls.Open();
        // Built only once the data set is open, on the rig's own player and dialogs.
        playback = std::make_unique<Playback>(calls, player, dialogs);
        return true;
    }
    // Waits for the next tick of the real follow timer (and its handling).
    bool WaitTick() {
        // The spy is connected after the playback's own handler, and slots run in connection
        // order. When wait returns, the tick has already been handled.
        QSignalSpy spy(&playback->FollowTimer(), &QTimer::timeout);
        // Waiting twice the interval (2000 ms for the 1000 ms timer) leaves room for one real
        // tick. It returns false if none arrives.
        return spy.wait(Playback::kFollowIntervalMs * 2);
    }
    TrackBarState Bar() const { return playback->TrackBar(); }
    bool TimerOn() const { return playback->FollowTimer().isActive(); }
};

// Test shorthand for a track bar whose minimum is always 0.
TrackBarState Bar(bool enabled, int max, int value) {
    return TrackBarState{enabled, 0, max, value};
}

}  // namespace

namespace QTest {
// Lets QCOMPARE print both track bar states on a mismatch. The string is copied with qstrdup
// because QTest releases it with delete[].
template <>
char* toString(const TrackBarState& s) {
    return qstrdup(QStringLiteral("{enabled %1, %2..%3, value %4}")
                       .arg(s.enabled)
                       .arg(s.minValue)
                       .arg(s.maxValue)
                       .arg(s.value)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

class TestPlayback : public QObject {
    Q_OBJECT

private slots:
    void startsIdle() {
        Rig rig;
        QVERIFY(rig.List({}));
        // Before any play the bar is enabled over 0..100 at 50. These are the idle values that
        // later no-op cases compare against.
        QCOMPARE(rig.Bar(), Bar(true, 100, 50));
        QVERIFY(!rig.TimerOn());
        // WaitTick relies on this interval to size its wait.
        QCOMPARE(rig.playback->FollowTimer().interval(), 1000);
    }

    void playOnAnEmptyListDoesNothing() {
        Rig rig;
        QVERIFY(rig.List({}));
        // With no rows there is no current row, so not even the missing-file message appears.
        rig.playback->PlayCurrent();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
        QCOMPARE(rig.Bar(), Bar(true, 100, 50));
    }

    void playOnAMissedCallSaysTheFileIsMissing() {
        Rig rig;
        // A missed call stores an empty file name, which counts as a missing file.
        QVERIFY(rig.List({QString()}));
        rig.playback->PlayCurrent();
        QCOMPARE(rig.dialogs.Texts(ShownDialog::MessageDlg), QStringList{kMissing});
        QCOMPARE(rig.dialogs.shown.front().type, MsgType::Information);
        QCOMPARE(rig.dialogs.shown.front().buttons, int(mbOK));
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
    }

    void playStartsTheCurrentRow() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 2500)}));
        rig.playback->PlayCurrent();
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("a.wav"));
        QVERIFY(rig.TimerOn());
        // The bar counts 100 ms units: 2500 ms gives a maximum of 25, starting at 0.
        QCOMPARE(rig.Bar(), Bar(true, 25, 0));
        QVERIFY(rig.dialogs.shown.empty());
    }

    void aSecondPlayReplacesTheFirst() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 2500), rig.Tone("b.wav", 4300)}));
        rig.playback->PlayCurrent();
        // At 1200 ms the first file is still playing. The second play restarts at position 0 with
        // b's length, 4300 ms, giving a maximum of 43.
        rig.clock.Advance(1200);
        rig.calls.Next();
        rig.playback->PlayCurrent();
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("b.wav"));
        QCOMPARE(rig.player.Position(), 0);
        QCOMPARE(rig.Bar(), Bar(true, 43, 0));
        rig.clock.Advance(700);
        QCOMPARE(rig.player.Position(), 700);
    }

    void aMissingFileLeavesTheFirstPlaying() {
        Rig rig;
        // `gone.wav` is never written, so only its path exists.
        QVERIFY(rig.List({rig.Tone("a.wav", 5000), rig.dir.filePath("gone.wav")}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(1200);
        rig.calls.Next();
        rig.playback->PlayCurrent();
        QCOMPARE(rig.dialogs.Texts(ShownDialog::MessageDlg), QStringList{kMissing});
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("a.wav"));
        QVERIFY(rig.TimerOn());
        // The track bar still follows the first recording.
        rig.clock.Advance(1300);
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.Bar(), Bar(true, 50, 25));
    }

    // A folder named like the file is found, fails to open, and ends the playback quietly.
    void aFolderIsFoundAndFailsInOpen() {
        // A directory passes the existence check that a missing file fails, so no dialog is shown.
        // The player cannot open it, the old file is closed, and the timer stops.
        Rig rig;
        const QString folder = rig.dir.filePath("folder.wav");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(rig.List({rig.Tone("a.wav", 3000), folder}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(1500);
        QVERIFY(rig.WaitTick());
        rig.calls.Next();
        rig.playback->PlayCurrent();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
        // The last tick at 1500 ms of a's 3000 ms set 15 of 30, and nothing resets it.
        QCOMPARE(rig.Bar(), Bar(true, 30, 15));  // left as it was
    }

    void noSoundOutputEndsQuietly() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 3000)}));
        // With no output the play ends closed and silent, and the bar keeps its idle values.
        rig.output.available = false;
        rig.playback->PlayCurrent();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
        QCOMPARE(rig.Bar(), Bar(true, 100, 50));
    }

    void pauseTwiceResumesWhereItPaused() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 5000)}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(1700);
        rig.playback->TogglePause();
        QCOMPARE(rig.player.Mode(), PlayerMode::Paused);
        rig.clock.Advance(2000);
        // The tick comes after 2000 paused ms yet the bar stays at 17, which is 1700 / 100. The
        // timer keeps running while paused.
        QVERIFY(rig.WaitTick());  // ticks while paused keep the bar where it is
        QCOMPARE(rig.Bar(), Bar(true, 50, 17));
        QVERIFY(rig.TimerOn());
        rig.playback->TogglePause();
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        rig.clock.Advance(300);
        // Paused time does not count: 1700 + 300 = 2000.
        QCOMPARE(rig.player.Position(), 2000);
    }

    // Before any play and after a stop, pause and the steps show nothing and change nothing.
    void pauseAndStepsWithNothingOpen_data() {
        QTest::addColumn<bool>("stoppedFirst");
        QTest::newRow("before any play") << false;
        QTest::newRow("after a stop") << true;
    }
    void pauseAndStepsWithNothingOpen() {
        // Both rows must leave the player closed. One never opens it; the other opens and then
        // stops it.
        QFETCH(bool, stoppedFirst);
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 3000)}));
        if (stoppedFirst) {
            rig.playback->PlayCurrent();
            rig.playback->Stop();
        }
        // The bar is captured after any stop, so only the effect of pause and the steps is
        // checked.
        const TrackBarState before = rig.Bar();
        rig.playback->TogglePause();
        rig.playback->StepBack();
        rig.playback->StepForward();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
        QCOMPARE(rig.Bar(), before);
    }

    void stopBeforeAnyPlayDisablesTheBar() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 3000)}));
        rig.playback->Stop();
        QVERIFY(rig.dialogs.shown.empty());
        // Stop disables the bar and zeroes its value but keeps the maximum, which is still the
        // idle 100 here.
        QCOMPARE(rig.Bar(), Bar(false, 100, 0));
        QVERIFY(!rig.TimerOn());
    }

    void stopClosesThePlayer() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 3000)}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(1000);
        rig.playback->Stop();
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.output.IsOpen());
        QVERIFY(!rig.TimerOn());
        // After a play the kept maximum is the recording's: 3000 / 100 = 30.
        QCOMPARE(rig.Bar(), Bar(false, 30, 0));
    }

    void aStepWhilePausedPlaysOnFromThere() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 5000)}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(2500);
        rig.playback->TogglePause();
        // A step moves 1000 ms and also resumes a paused player: 2500 becomes 1500, now playing.
        rig.playback->StepBack();
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QCOMPARE(rig.player.Position(), 1500);
        rig.clock.Advance(200);
        QCOMPARE(rig.player.Position(), 1700);
        rig.playback->StepForward();
        // 1700 + 1000 = 2700. Steps add to the current position rather than to the last step's
        // target.
        QCOMPARE(rig.player.Position(), 2700);
        QVERIFY(rig.TimerOn());
    }

    // Targets outside the recording are clamped. Back in the first second plays on from the
    // start; forward in the last second ends the recording as playing to its end does, and it
    // stays at the end instead of starting over.
    void stepsPastBothEnds_data() {
        QTest::addColumn<int>("playedMs");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("positionAfter");
        QTest::addColumn<bool>("playsOn");
        // 400 − 1000 would be negative and is clamped to 0. The player keeps playing from there.
        QTest::newRow("back in the first second") << 400 << false << 0 << true;
        QTest::newRow("forward in the last second") << 2600 << true << 3000 << false;
        // 2000 + 1000 lands exactly on the 3000 ms length, and that counts as reaching the end
        // too.
        QTest::newRow("forward from a second before the end") << 2000 << true << 3000 << false;
    }
    void stepsPastBothEnds() {
        QFETCH(int, playedMs);
        QFETCH(bool, forward);
        QFETCH(int, positionAfter);
        QFETCH(bool, playsOn);
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 3000)}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(playedMs);
        forward ? rig.playback->StepForward() : rig.playback->StepBack();
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), playsOn ? PlayerMode::Playing : PlayerMode::Stopped);
        QCOMPARE(rig.player.Position(), positionAfter);
        // The follow timer stays on after a step reaches the end.
        QVERIFY(rig.TimerOn());
        rig.clock.Advance(300);
        QCOMPARE(rig.player.Position(), positionAfter + (playsOn ? 300 : 0));
        QVERIFY(rig.WaitTick());
        // The bar value is the position divided by 100 and truncated: 300 gives 3, 3000 gives 30.
        QCOMPARE(rig.Bar().value, (positionAfter + (playsOn ? 300 : 0)) / 100);
    }

    // A length past 2^31 ms (a 3 GB 8-bit recording at 1000 Hz) neither wraps nor runs past.
    void aLengthPastTwoToThe31Milliseconds() {
        Rig rig;
        // 3 000 000 000 exceeds the signed 32-bit maximum of 2 147 483 647. At 1000 frames per
        // second one frame is one millisecond, so the length in ms equals the frame count.
        constexpr std::uint32_t kFrames = 3'000'000'000u;
        const QString path = rig.dir.filePath("huge.wav");
        QVERIFY(vodrel::testing::WriteSparseWave(path, kFrames, 1000));
        QVERIFY(rig.List({path}));
        rig.playback->PlayCurrent();
        QCOMPARE(rig.player.Length(), std::int64_t(kFrames));
        // 3 000 000 000 / 100 = 30 000 000 fits in an int. Only the millisecond values need 64
        // bits.
        QCOMPARE(rig.Bar(), (TrackBarState{true, 0, 30'000'000, 0}));
        rig.player.SetPosition(2'999'998'500);
        rig.clock.Advance(400);
        QVERIFY(rig.WaitTick());
        // 2 999 998 500 + 400 = 2 999 998 900, and truncating 2 999 998 900 / 100 gives 29 999
        // 989.
        QCOMPARE(rig.player.Position(), std::int64_t(2'999'998'900));
        QCOMPARE(rig.Bar().value, std::int64_t(29'999'989));
        // The step target, 2 999 999 900, is still inside the recording. The next 400 ms would run
        // 300 past the end, so the player stops at the length instead.
        rig.playback->StepForward();
        rig.clock.Advance(400);
        QCOMPARE(rig.player.Position(), rig.player.Length());
        QCOMPARE(rig.player.Mode(), PlayerMode::Stopped);
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.Bar().value, std::int64_t(30'000'000));
    }

    void trackBarCountsInTenthsOfASecond() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("long.wav", 65432)}));
        // Connected before the play so every bar change is recorded.
        QSignalSpy changes(rig.playback.get(), &Playback::TrackBarChanged);
        rig.playback->PlayCurrent();
        // 65432 / 100 truncates to 654.
        QCOMPARE(rig.Bar().maxValue, 654);
        rig.clock.Advance(12345);
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.player.Position(), 12345);
        QCOMPARE(rig.Bar(), Bar(true, 654, 123));
        QVERIFY(!changes.isEmpty());
        // The last emitted state matches what TrackBar returns, so listeners and getters agree.
        QCOMPARE(changes.last().at(0).value<TrackBarState>(), rig.Bar());
    }

    void continuousPlayRunsThroughTheLastRow() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 600), rig.Tone("b.wav", 800)}));
        rig.playback->SetContinuous(true);
        rig.playback->PlayCurrent();
        rig.clock.Advance(600);
        // a ends at 600 ms. The next tick moves the current row to 1 and starts b, whose 800 ms
        // give a maximum of 8.
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 1);
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("b.wav"));
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QCOMPARE(rig.Bar(), Bar(true, 8, 0));
        QVERIFY(rig.TimerOn());

        rig.clock.Advance(800);
        QVERIFY(rig.WaitTick());
        // After the last row ends, the tick stops the timer instead of wrapping to the first row.
        // The bar is left full at 8 of 8.
        QVERIFY(!rig.TimerOn());
        QCOMPARE(rig.Bar(), Bar(true, 8, 8));
        QCOMPARE(rig.player.Mode(), PlayerMode::Stopped);
        QCOMPARE(rig.player.Position(), 800);
        QVERIFY(rig.dialogs.shown.empty());
    }

    void continuousPlayCheckedAfterTheEnd() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 600), rig.Tone("b.wav", 800)}));
        rig.playback->PlayCurrent();
        rig.clock.Advance(1000);
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 0);
        // Without continuous play, the end leaves the bar full while the timer keeps ticking, and
        // the row does not move.
        QCOMPARE(rig.Bar(), Bar(true, 6, 6));
        QVERIFY(rig.TimerOn());
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 0);

        rig.playback->SetContinuous(true);
        // The setting is read on each tick, so turning it on after the end still moves to the next
        // row on the following tick.
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 1);
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("b.wav"));
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
    }

    void continuousPlayFollowsTheSelectedRow() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 600), rig.Tone("b.wav", 800), rig.Tone("c.wav", 900)}));
        rig.playback->SetContinuous(true);
        rig.playback->PlayCurrent();
        // Row 1 is selected while a plays. Continuous play then takes the row after the selection,
        // c, not the row after the one that played.
        rig.calls.MoveTo(1);  // the user selects another row during playback
        rig.clock.Advance(600);
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 2);
        QCOMPARE(rig.player.FileName(), rig.dir.filePath("c.wav"));
    }

    // Rows deleted while a recording plays with continuous play on: the recording plays on to
    // its end, then the row that took the deleted row's place plays, never skipped. Five
    // recordings a..e listed in that order; `steps`: "s<n>" selects row n, "d" deletes the
    // current row, "r" reads the listing again (a new search).
    void continuousPlayAfterADelete_data() {
        QTest::addColumn<int>("playing");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("heardNext");  // what plays after it, in order
        QTest::newRow("the playing row")
            << 1 << QStringList{"d"} << QStringList{"c.wav", "d.wav", "e.wav"};
        QTest::newRow("the playing row, then the row at its place")
            << 1 << QStringList{"d", "d"} << QStringList{"d.wav", "e.wav"};
        QTest::newRow("the first row while it plays")
            << 0 << QStringList{"d"} << QStringList{"b.wav", "c.wav", "d.wav", "e.wav"};
        QTest::newRow("the last row while it plays") << 4 << QStringList{"d"} << QStringList{};
        QTest::newRow("a selected row after the playing one")
            << 1 << QStringList{"s2", "d"} << QStringList{"d.wav", "e.wav"};
        QTest::newRow("a selected last row") << 1 << QStringList{"s4", "d"} << QStringList{};
        QTest::newRow("a selected row before the playing one, the playing row at its place")
            << 1 << QStringList{"s0", "d"} << QStringList{"c.wav", "d.wav", "e.wav"};
        QTest::newRow("the row after the playing one, not selected")
            << 1 << QStringList{"s2", "d", "s0"} << QStringList{"b.wav", "d.wav", "e.wav"};
        // A new listing decides anew: the row after its current row.
        QTest::newRow("the playing row, then a new search")
            << 2 << QStringList{"d", "r"} << QStringList{"b.wav", "d.wav", "e.wav"};
    }
    void continuousPlayAfterADelete() {
        QFETCH(int, playing);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, heardNext);
        Rig rig;
        QStringList files;
        // All five tones are 600 ms long, so each Advance(600) in the loop below ends whatever is
        // playing.
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
            files << rig.Tone(QString::fromLatin1(name), 600);
        QVERIFY(rig.List(files));
        rig.playback->SetContinuous(true);
        rig.calls.MoveTo(playing);
        rig.playback->PlayCurrent();
        // Half of the playing row's 600 ms is gone, so it is still playing when the steps run.
        rig.clock.Advance(300);
        for (const QString& step : steps) {
            if (step == "d") {
                rig.calls.Delete();
            } else if (step == "r") {
                // Closing and opening again reads the listing anew, the "r" step.
                rig.calls.Close();
                rig.calls.Open();
            } else {
                // "s<n>" takes its row number from the text after the letter.
                rig.calls.MoveTo(step.mid(1).toInt());
            }
        }
        // None of the steps stop the recording already playing.
        QCOMPARE(rig.player.FileName(), files[playing]);
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);

        QStringList heard;
        // The cap of 8 ends the loop if the timer never stops. Five rows cannot produce more than
        // five recordings.
        while (rig.TimerOn() && heard.size() < 8) {
            rig.clock.Advance(600);
            QVERIFY(rig.WaitTick());
            // The final tick, which stops the timer, leaves the player stopped and adds nothing.
            if (rig.player.Mode() == PlayerMode::Playing) {
                heard << QFileInfo(rig.player.FileName()).fileName();
                // Continuous play makes the row it plays current.
                QCOMPARE(rig.calls.AsString("文件名"), rig.player.FileName());
            }
        }
        QCOMPARE(heard, heardNext);
        QVERIFY(!rig.TimerOn());
        QVERIFY(rig.dialogs.shown.empty());
    }

    // A missing file met by continuous play ends the playback quietly on that row.
    void continuousPlayStopsAtAMissingFile() {
        Rig rig;
        QVERIFY(rig.List({rig.Tone("a.wav", 600), rig.dir.filePath("gone.wav")}));
        rig.playback->SetContinuous(true);
        rig.playback->PlayCurrent();
        rig.clock.Advance(600);
        // The tick moves to the missing row. Unlike a manual play, no message appears and the
        // player closes with the timer off.
        QVERIFY(rig.WaitTick());
        QCOMPARE(rig.calls.RecNo(), 1);
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(rig.player.Mode(), PlayerMode::Closed);
        QVERIFY(!rig.TimerOn());
    }
};

// Runs without a GUI. QTimer still fires because QSignalSpy::wait runs an event loop.
QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
