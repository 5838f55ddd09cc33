// Playback in the running main window: a recording started on "录音查询" goes on, followed by
// the track bar, while another page is shown and after the user has logged out.

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/appcore.h"
#include "app/login.h"
#include "app/mainform.h"
#include "doubles/dbfixture.h"
#include "doubles/runningwindow.h"
#include "doubles/templatedb.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/mediaplayer.h"
#include "platform/singleinstance.h"
#include "records/recordingspage.h"

using namespace vodrel;

namespace {

// The main window on a fresh database, its player on a virtual output that plays as the
// process clock moves.
struct Rig : test::RunningWindow {
    Rig() {
        box.SetLineCount(2);
        Start(&player);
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

    testing::VirtualSoundOutput output{process};
    MediaPlayer player{output};
};

}  // namespace

class TestPlaybackWindow : public QObject {
    Q_OBJECT

private slots:
    void playbackGoesOnOnAnotherPageAndAfterLogout() {
        Rig rig;
        const QString file = rig.programDir + "/call.wav";
        QVERIFY(testing::WriteWaveMs(file, 20000));
        QVERIFY(testing::Exec(rig.core->db.AC1,
                              "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 文件名) "
                              "VALUES ('26-12-14  9: 0: 0', 20, '8801', ?)",
                              {file}));
        // A user with the manage right opens the page, lists today's call and plays it.
        rig.core->CurrentUser = QStringLiteral("chief");
        rig.core->UserRight = kManageRight;
        rig.form->ApplyUserRight();
        rig.Show("bsSkinTabSheet2");
        rig.Click("bsSkinSpeedButton1");
        rig.Click("bsSkinSpeedButton8");
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QVERIFY(rig.PlayFor(1000));
        QCOMPARE(rig.BarValue(), 10);

        rig.Show("bsSkinTabSheet3");
        QVERIFY(rig.PlayFor(2000));
        QCOMPARE(rig.BarValue(), 30);
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);

        rig.Click("bsSkinSpeedButton4");  // logs out: the page closes, the playback does not
        QVERIFY(!rig.Find<QWidget>("bsSkinTabSheet2")->isEnabled());
        QVERIFY(rig.PlayFor(2000));
        QCOMPARE(rig.BarValue(), 50);
        QCOMPARE(rig.player.Position(), 5000);
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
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
        QCOMPARE(rig.player.FileName(), first);
        QVERIFY(rig.PlayFor(8100));
        QCOMPARE(rig.BarValue(), 81);

        rig.Click("bsSkinSpeedButton12");
        rig.Click("bsSkinSpeedButton12");
        QCOMPARE(rig.player.Position(), 10000);
        QVERIFY(rig.PlayFor(0));
        QCOMPARE(rig.core->db.QU2.RecNo(), 1);
        QCOMPARE(rig.player.FileName(), second);
        QCOMPARE(rig.player.Mode(), PlayerMode::Playing);
        QCOMPARE(rig.Find<QSlider>("bsSkinTrackBar1")->maximum(), 30);
        QCOMPARE(rig.BarValue(), 0);
        QVERIFY(rig.dialogs.shown.empty());
    }
};

QTEST_MAIN(TestPlaybackWindow)
#include "tst_playbackwindow.moc"
