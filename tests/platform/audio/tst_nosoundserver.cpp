// Without a sound server the real output cannot open, and playback ends quietly.

#include <QTemporaryDir>
#include <QTest>

#include "doubles/wavefiles.h"
#include "platform/audio/qtsoundoutput.h"
#include "platform/errors.h"
#include "platform/mediaplayer.h"

using namespace vodrel;

class TestNoSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A server address where none listens; the sound library then starts none either.
        qputenv("PULSE_SERVER", "unix:/nonexistent/vodrel-no-sound-server");
    }

    void openFails() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one.wav"));
        QVERIFY(vodrel::testing::WriteWaveMs(path, 1000));
        QtSoundOutput output;
        MediaPlayer player(output);
        player.SetFileName(path);
        QVERIFY_THROWS_EXCEPTION(EMediaPlayerError, player.Open());
        QCOMPARE(player.Mode(), PlayerMode::Closed);
    }
};

QTEST_GUILESS_MAIN(TestNoSound)
#include "tst_nosoundserver.moc"
