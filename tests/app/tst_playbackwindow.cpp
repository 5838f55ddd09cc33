// Playback in the running main window: a recording started on "录音查询" goes on, followed by
// the track bar, while another page is shown and after the user has logged out; the step
// buttons play on from the new place, and continuous play goes on with the row that took the
// place of a deleted one, heard through a private sound server's null sink.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/appcore.h"
#include "app/login.h"
#include "app/mainform.h"
#include "doubles/dbfixture.h"
#include "doubles/privatesoundserver.h"
#include "doubles/runningwindow.h"
#include "doubles/sinkmonitor.h"
#include "doubles/templatedb.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/audio/qtsoundoutput.h"
#include "platform/mediaplayer.h"
#include "platform/singleinstance.h"
#include "records/recordingspage.h"

using namespace vodrel;

namespace {

// The main window on a fresh database with the player on a sound output: by default a virtual
// one that plays as the process clock moves, or the real one.
struct Rig : test::RunningWindow {
    explicit Rig(bool realSound = false) {
        if (realSound)
            output = std::make_unique<QtSoundOutput>();
        else
            output = std::make_unique<testing::VirtualSoundOutput>(process);
        player = std::make_unique<MediaPlayer>(*output);
        box.SetLineCount(2);
        Start(player.get());
    }
    // The window plays through `player`: it goes before the player does.
    ~Rig() {
        form->Timer1->stop();
        form.reset();
    }

    bool PlayFor(int ms) {
        process.Advance(ms);
        QSignalSpy tick(form->recordingsPage->Timer4(), &QTimer::timeout);
        return tick.wait(3000);
    }
    int BarValue() { return Find<QSlider>("bsSkinTrackBar1")->value(); }

    // Lists `file` as today's one call on "录音查询", shown to a user with the manage right.
    bool ListOne(const QString& file) {
        if (!testing::Exec(core->db.AC1,
                           "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 文件名) "
                           "VALUES ('26-12-14  9: 0: 0', 20, '8801', ?)",
                           {file}))
            return false;
        core->CurrentUser = QStringLiteral("chief");
        core->UserRight = kManageRight;
        form->ApplyUserRight();
        Show("bsSkinTabSheet2");
        Click("bsSkinSpeedButton1");
        return core->db.QU2.RecordCount() == 1;
    }

    std::unique_ptr<SoundOutput> output;
    std::unique_ptr<MediaPlayer> player;
};

}  // namespace

class TestPlaybackWindow : public QObject {
    Q_OBJECT

    testing::PrivateSoundServer server_;
    std::unique_ptr<testing::SinkMonitor> monitor_;
    QString noSound_;  // why the tests through the real sound output cannot run

    // Waits up to 2 s for the null sink to play the tenths of a second around `targetMs` of a
    // tenths wave (what 300 ms of playing from there gives) after the moment `sinceNs` of the
    // monitor's clock, for two windows in a row: a sound cut off in a window's middle can peak
    // at any level. Returns how many milliseconds after that moment it began, or -1.
    qint64 HeardAt(qint64 sinceNs, qint64 targetMs) {
        const int first = std::max(0, int(targetMs / 100) - 1);
        const int last = int(targetMs / 100) + 3;
        qint64 heardNs = -1;
        QElapsedTimer waited;
        waited.start();
        bool previousHeard = false;
        for (std::size_t seen = 0; heardNs < 0 && waited.elapsed() < 2000;) {
            QTest::qWait(5);
            const auto& levels = monitor_->Levels();
            for (; seen < levels.size() && heardNs < 0; ++seen) {
                const int tenth = testing::TenthOfLevel(levels[seen].peak);
                const bool heard = levels[seen].ns > sinceNs && tenth >= first && tenth <= last;
                if (heard && previousHeard)
                    heardNs = levels[seen - 1].ns;
                previousHeard = heard;
            }
        }
        return heardNs < 0 ? -1 : (heardNs - sinceNs) / 1'000'000;
    }
    // What the sink played since `sinceNs`, as tenths of the file with how many 10 ms windows
    // each lasted (-1: silence), for a failure's message.
    QString TenthsSince(qint64 sinceNs) const {
        QStringList runs;
        int tenth = -2;
        int count = 0;
        auto flush = [&] {
            if (count > 0)
                runs << QStringLiteral("%1x%2").arg(tenth).arg(count);
        };
        for (const auto& level : monitor_->Levels()) {
            if (level.ns <= sinceNs)
                continue;
            const int heard = testing::TenthOfLevel(level.peak);
            if (heard != tenth) {
                flush();
                tenth = heard;
                count = 0;
            }
            ++count;
        }
        flush();
        return runs.join(QLatin1Char(' '));
    }

    // The recordings heard since the moment `sinceNs`, in order, each named by the loudness
    // it was written with (`loudness[i]` names recording i); a loudness heard for less than
    // 50 ms (a cut-off window) counts for nothing.
    QList<int> RecordingsHeardSince(qint64 sinceNs, const QList<int>& loudness) const {
        QList<int> heard;
        int run = -1;
        int windows = 0;
        for (const auto& level : monitor_->Levels()) {
            if (level.ns <= sinceNs)
                continue;
            int which = -1;
            for (int i = 0; i < loudness.size(); ++i)
                if (std::abs(level.peak - loudness[i]) < loudness[0] / 2)
                    which = i;
            windows = which == run ? windows + 1 : 1;
            run = which;
            if (windows == 5 && which >= 0 && (heard.isEmpty() || heard.last() != which))
                heard << which;
        }
        return heard;
    }

private slots:
    void initTestCase() {
        if (!testing::PrivateSoundServer::Installed()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("pulseaudio is not installed (scripts/deps.sh installs it)");
            noSound_ = QStringLiteral("pulseaudio is not installed");
            return;
        }
        // Before the first sound object: the sound library connects once per process.
        const QString failed = server_.Start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        monitor_ = std::make_unique<testing::SinkMonitor>();
        const QString noMonitor = monitor_->Start();
        QVERIFY2(noMonitor.isEmpty(), qPrintable(noMonitor));
    }

    void cleanupTestCase() {
        monitor_.reset();
        server_.Stop();
    }

    void playbackGoesOnOnAnotherPageAndAfterLogout() {
        Rig rig;
        const QString file = rig.programDir + "/call.wav";
        QVERIFY(testing::WriteWaveMs(file, 20000));
        // A user with the manage right opens the page, lists today's call and plays it.
        QVERIFY(rig.ListOne(file));
        rig.Click("bsSkinSpeedButton8");
        QCOMPARE(rig.player->Mode(), PlayerMode::Playing);
        QVERIFY(rig.PlayFor(1000));
        QCOMPARE(rig.BarValue(), 10);

        rig.Show("bsSkinTabSheet3");
        QVERIFY(rig.PlayFor(2000));
        QCOMPARE(rig.BarValue(), 30);
        QCOMPARE(rig.player->Mode(), PlayerMode::Playing);

        rig.Click("bsSkinSpeedButton4");  // logs out: the page closes, the playback does not
        QVERIFY(!rig.Find<QWidget>("bsSkinTabSheet2")->isEnabled());
        QVERIFY(rig.PlayFor(2000));
        QCOMPARE(rig.BarValue(), 50);
        QCOMPARE(rig.player->Position(), 5000);
        QCOMPARE(rig.player->Mode(), PlayerMode::Playing);
        QVERIFY(rig.dialogs.shown.empty());
    }

    // Two steps forward at 8.1 s of a 10 s recording end it as its end does: with continuous
    // play on, the next tick goes on with the next row instead of playing it again.
    void aStepPastTheEndMovesOnToTheNextRow() {
        Rig rig;
        const QString first = rig.programDir + "/first.wav";
        const QString second = rig.programDir + "/second.wav";
        QVERIFY(testing::WriteWaveMs(first, 10000));
        QVERIFY(testing::WriteWaveMs(second, 3000));
        // Listed newest first: the first recording is the later call.
        for (const auto& [stamp, file] :
             {std::pair{"26-12-14  9: 0: 5", first}, std::pair{"26-12-14  9: 0: 0", second}})
            QVERIFY(testing::Exec(rig.core->db.AC1,
                                  "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 文件名) "
                                  "VALUES (?, 10, '8801', ?)",
                                  {QString::fromLatin1(stamp), file}));
        rig.core->CurrentUser = QStringLiteral("chief");
        rig.core->UserRight = kManageRight;
        rig.form->ApplyUserRight();
        rig.Show("bsSkinTabSheet2");
        rig.Click("bsSkinSpeedButton1");
        auto* playNext = rig.Find<QCheckBox>("bsSkinCheckRadioBox5");
        QVERIFY(playNext->isEnabled() && playNext->isVisible());
        QTest::mouseClick(playNext, Qt::LeftButton, {}, QPoint(6, playNext->height() / 2));
        QVERIFY(playNext->isChecked());
        rig.Click("bsSkinSpeedButton8");
        QCOMPARE(rig.player->FileName(), first);
        QVERIFY(rig.PlayFor(8100));
        QCOMPARE(rig.BarValue(), 81);

        rig.Click("bsSkinSpeedButton12");
        rig.Click("bsSkinSpeedButton12");
        QCOMPARE(rig.player->Position(), 10000);
        QVERIFY(rig.PlayFor(0));
        QCOMPARE(rig.core->db.QU2.RecNo(), 1);
        QCOMPARE(rig.player->FileName(), second);
        QCOMPARE(rig.player->Mode(), PlayerMode::Playing);
        QCOMPARE(rig.Find<QSlider>("bsSkinTrackBar1")->maximum(), 30);
        QCOMPARE(rig.BarValue(), 0);
        QVERIFY(rig.dialogs.shown.empty());
    }

    // The step buttons on a playing, paused or ended recording, clicked in a row (each as soon
    // as the one before is heard, or all at once), then maybe "暂停" or "停止": after each step
    // (after the last, when at once) the sound comes out from the new place within 300 ms and
    // plays on.
    void aStepPlaysOnFromTheNewPlace_data() {
        QTest::addColumn<QString>("from");      // "playing" or "paused" at 1.2 s, or "ended"
        QTest::addColumn<QList<int>>("steps");  // -1: "后退一秒", +1: "前进一秒"
        QTest::addColumn<QString>("then");      // the button clicked after the steps, if any
        QTest::addColumn<bool>("atOnce");       // each step right after the one before
        QTest::newRow("playing, forward") << "playing" << QList<int>{1} << "" << false;
        QTest::newRow("playing, back") << "playing" << QList<int>{-1} << "" << false;
        QTest::newRow("playing, forward back forward")
            << "playing" << QList<int>{1, -1, 1} << "" << false;
        QTest::newRow("playing, forward, pause") << "playing" << QList<int>{1} << "暂停" << false;
        QTest::newRow("playing, back, stop") << "playing" << QList<int>{-1} << "停止" << false;
        QTest::newRow("paused, back") << "paused" << QList<int>{-1} << "" << false;
        QTest::newRow("paused, forward back") << "paused" << QList<int>{1, -1} << "" << false;
        QTest::newRow("paused, forward, pause") << "paused" << QList<int>{1} << "暂停" << false;
        QTest::newRow("ended, back") << "ended" << QList<int>{-1} << "" << false;
        QTest::newRow("ended, back back") << "ended" << QList<int>{-1, -1} << "" << false;
        QTest::newRow("ended, back, stop") << "ended" << QList<int>{-1} << "停止" << false;
        QTest::newRow("playing, back back at once")
            << "playing" << QList<int>{-1, -1} << "" << true;
        QTest::newRow("ended, back back at once") << "ended" << QList<int>{-1, -1} << "" << true;
    }
    void aStepPlaysOnFromTheNewPlace() {
        QFETCH(QString, from);
        QFETCH(QList<int>, steps);
        QFETCH(QString, then);
        QFETCH(bool, atOnce);
        if (!noSound_.isEmpty())
            QSKIP(qPrintable(noSound_));
        constexpr qint64 kLengthMs = 3000;
        Rig rig(true);
        const QString file = rig.programDir + "/tenths.wav";
        QVERIFY(testing::WriteTenthsWave(file, int(kLengthMs)));
        QVERIFY(rig.ListOne(file));
        QElapsedTimer clock;
        clock.start();
        monitor_->Reset(clock);
        MediaPlayer& player = *rig.player;

        rig.Click("bsSkinSpeedButton8");
        if (from == "ended") {
            QTRY_COMPARE_WITH_TIMEOUT(player.Position(), kLengthMs, 6000);
            QCOMPARE(player.Mode(), PlayerMode::Stopped);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 1200, 4000);
            if (from == "paused") {
                rig.Click("bsSkinSpeedButton9");
                QCOMPARE(player.Mode(), PlayerMode::Paused);
            }
        }
        if (from != "playing")
            QTRY_VERIFY_WITH_TIMEOUT(monitor_->QuietFor(100), 1000);

        qint64 target = 0;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const int step = steps[i];
            target = std::clamp<qint64>(player.Position() + step * 1000, 0, kLengthMs);
            const qint64 clickNs = clock.nsecsElapsed();
            rig.Click(step < 0 ? "bsSkinSpeedButton11" : "bsSkinSpeedButton12");
            if (atOnce && i + 1 < steps.size())
                continue;
            const qint64 heard = HeardAt(clickNs, target);
            QVERIFY2(
                heard >= 0 && heard <= 300,
                qPrintable(QStringLiteral("a step to %1 ms heard after %2 ms; tenths heard: %3")
                               .arg(target)
                               .arg(heard)
                               .arg(TenthsSince(clickNs))));
            QCOMPARE(player.Mode(), PlayerMode::Playing);
        }

        if (then.isEmpty()) {
            // It plays on, and the track bar follows it.
            QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= target + 300, 1000);
            QVERIFY(!monitor_->QuietFor(50));
            QTRY_VERIFY_WITH_TIMEOUT(rig.BarValue() >= (target + 300) / 100, 1500);
        } else if (then == "暂停") {
            rig.Click("bsSkinSpeedButton9");
            QCOMPARE(player.Mode(), PlayerMode::Paused);
            QTRY_VERIFY_WITH_TIMEOUT(monitor_->QuietFor(200), 600);
            const qint64 pausedAt = player.Position();
            QTest::qWait(200);
            QCOMPARE(player.Position(), pausedAt);
            // "暂停" again resumes from there.
            const qint64 clickNs = clock.nsecsElapsed();
            rig.Click("bsSkinSpeedButton9");
            const qint64 heard = HeardAt(clickNs, pausedAt);
            QVERIFY2(heard >= 0 && heard <= 300,
                     qPrintable(QStringLiteral("resumed at %1 ms, heard after %2 ms; tenths: %3")
                                    .arg(pausedAt)
                                    .arg(heard)
                                    .arg(TenthsSince(clickNs))));
        } else {
            rig.Click("bsSkinSpeedButton10");
            QCOMPARE(player.Mode(), PlayerMode::Closed);
            QTRY_VERIFY_WITH_TIMEOUT(monitor_->QuietFor(200), 600);
            QCOMPARE(rig.BarValue(), 0);
            QVERIFY(!rig.Find<QSlider>("bsSkinTrackBar1")->isEnabled());
        }
        QVERIFY(rig.dialogs.shown.empty());
    }

    // With "连续播放下一条" on, the row that plays is deleted ("删除记录") or cleared with the
    // other unprotected rows ("清空列出记录") while it plays: it plays on to its end, and then
    // the row that took its place is heard, and the rows after it.
    void continuousPlayGoesOnWithTheRowAtTheDeletedPlace_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<bool>>("protection");  // of the four listed rows, newest first
        QTest::addColumn<QList<int>>("heard");        // the rows heard, in order
        QTest::newRow("删除记录") << "bsSkinSpeedButton6" << QList<bool>{false, false, false, false}
                                  << QList<int>{0, 1, 2, 3};
        QTest::newRow("清空列出记录")
            << "bsSkinSpeedButton7" << QList<bool>{false, true, false, true} << QList<int>{0, 1, 3};
    }
    void continuousPlayGoesOnWithTheRowAtTheDeletedPlace() {
        QFETCH(QString, button);
        QFETCH(QList<bool>, protection);
        QFETCH(QList<int>, heard);
        if (!noSound_.isEmpty())
            QSKIP(qPrintable(noSound_));
        const QList<int> loudness{3000, 9000, 15000, 21000};
        Rig rig(true);
        QStringList files;
        for (int i = 0; i < loudness.size(); ++i) {
            files << rig.programDir + QStringLiteral("/call%1.wav").arg(i);
            QVERIFY(testing::WriteLoudnessWave(files.last(), 700, loudness[i]));
            // Listed newest first: row i is the call i seconds before the first.
            QVERIFY(testing::Exec(
                rig.core->db.AC1,
                "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 文件名, 保护标志) "
                "VALUES (?, 10, ?, ?, ?)",
                {QStringLiteral("26-12-14  9: 0:%1").arg(50 - i, 2), QStringLiteral("880%1").arg(i),
                 files.last(), protection[i] ? QStringLiteral("保护") : QString()}));
        }
        rig.core->CurrentUser = QStringLiteral("chief");
        rig.core->UserRight = kManageRight;
        rig.form->ApplyUserRight();
        rig.Show("bsSkinTabSheet2");
        rig.Click("bsSkinSpeedButton1");
        QCOMPARE(rig.core->db.QU2.RecordCount(), int(loudness.size()));
        auto* playNext = rig.Find<QCheckBox>("bsSkinCheckRadioBox5");
        QTest::mouseClick(playNext, Qt::LeftButton, {}, QPoint(6, playNext->height() / 2));
        QVERIFY(playNext->isChecked());
        QElapsedTimer clock;
        clock.start();
        monitor_->Reset(clock);

        rig.Click("bsSkinSpeedButton8");
        QCOMPARE(rig.player->FileName(), files[0]);
        QTRY_VERIFY_WITH_TIMEOUT(rig.player->Position() >= 200, 2000);
        rig.dialogs.answers = {mrOk};
        rig.Click(qPrintable(button));
        QVERIFY(!QFile::exists(files[0]));
        QCOMPARE(rig.player->FileName(), files[0]);
        QCOMPARE(rig.player->Mode(), PlayerMode::Playing);

        QTRY_VERIFY_WITH_TIMEOUT(!rig.form->recordingsPage->Timer4()->isActive(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(monitor_->LastNs() >= 0, 2000);
        QCOMPARE(RecordingsHeardSince(0, loudness), heard);
        QCOMPARE(rig.player->FileName(), files[heard.last()]);
        QCOMPARE(rig.player->Position(), rig.player->Length());
        QCOMPARE(rig.dialogs.Texts(ShownDialog::Exception), QStringList());
    }
};

QTEST_MAIN(TestPlaybackWindow)
#include "tst_playbackwindow.moc"
