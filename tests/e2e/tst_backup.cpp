// Calls on the box simulator while the storage maintenance moves 100 recordings of 12 MB (20
// minutes each) into the backup folder, in the running main window: at start-up and at the
// ten-minute run. The polling goes on while the backup copies, every call is stored as it was
// made, and every recording ends up whole in the backup folder.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <map>

#include "app/appcore.h"
#include "app/mainform.h"
#include "core/maintenance.h"
#include "doubles/runningwindow.h"
#include "doubles/simcore.h"
#include "doubles/tickwatch.h"
#include "line/linestate.h"
#include "platform/endsignals.h"
#include "platform/inifile.h"

using namespace vodrel;
using test::SimCallRow;

namespace {

constexpr int kLines = 8;
constexpr int kRecordings = 100;
constexpr qint64 kRecordingBytes = 12 * 1024 * 1024;
constexpr int kWaves = 3;

// The name of old recording `k`: twelve digits of a call on 1 January 2025, line 0, ".wav".
QString OldName(int k) {
    return QStringLiteral("25010110%1%20.wav")
        .arg(k / 60, 2, 10, QLatin1Char('0'))
        .arg(k % 60, 2, 10, QLatin1Char('0'));
}
// The bytes of old recording `k`: the same audio for all, each with its own first bytes.
QByteArray OldAudio(int k) {
    static const QByteArray audio = [] {
        QByteArray bytes(kRecordingBytes, Qt::Uninitialized);
        for (qint64 i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 13) % 253);
        return bytes;
    }();
    QByteArray bytes = audio;
    const QByteArray own = "RIFF recording " + QByteArray::number(k);
    bytes.replace(0, own.size(), own);
    return bytes;
}

// The caller of the call of wave `wave` on `line`.
QString Caller(int wave, int line) {
    return QStringLiteral("139%1%2000").arg(wave).arg(line, 2, 10, QLatin1Char('0'));
}

// The calls as a phboxctl script, in waves: in each, line k rings 150 ms after line k-1 with
// its own number, is picked up 900 ms after its first ring and hung up 1.2 s later; the next
// wave begins 2.6 s after the last. So from the first pick-up on a line is picked up every
// 150 to 650 ms, whenever the backup runs.
QStringList CallScript() {
    std::multimap<int, QString> at;
    for (int wave = 0; wave < kWaves; ++wave) {
        for (int line = 0; line < kLines; ++line) {
            const int start = wave * 2600 + line * 150;
            const QString l = QString::number(line);
            at.emplace(start, "ring " + l + " " + Caller(wave, line));
            at.emplace(start + 900, "offhook " + l);
            at.emplace(start + 2100, "onhook " + l);
        }
    }
    QStringList lines;
    int now = 0;
    for (const auto& [ms, command] : at) {
        if (ms > now)
            lines << "wait " + QString::number(ms - now);
        now = ms;
        lines << command;
    }
    return lines;
}

// Adds old recording `k` for k = 0..99 to the data folder `data`: its file in wav1 and its row,
// older than any call of the test.
bool FillOldRecordings(const QString& data) {
    bool filled = QDir().mkpath(data + "/wav1");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(data + "/vodrel.mdb");
        QSqlQuery q(db);
        filled = filled && db.open() && db.transaction() &&
                 q.prepare(
                     "INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, "
                     "方向, 文件名, 备注, 保护标志) VALUES (?, 1200, '', '', '', 1, "
                     "'来电接听', ?, '', '')");
        for (int k = 0; filled && k < kRecordings; ++k) {
            const QString path = data + "/wav1/" + OldName(k);
            QFile file(path);
            q.addBindValue(QStringLiteral("25-01-01 10:%1:%2")
                               .arg(k / 60, 2, 10, QLatin1Char('0'))
                               .arg(k % 60, 2, 10, QLatin1Char('0')));
            q.addBindValue(path);
            filled = file.open(QIODevice::WriteOnly) &&
                     file.write(OldAudio(k)) == kRecordingBytes && q.exec();
        }
        filled = filled && db.commit();
    }
    QSqlDatabase::removeDatabase("fill");
    return filled;
}

// Whether each old recording is still there whole with its row, or gone with its row and
// whole in `backup`; and nothing else is in `backup`. Empty when so, else what is not.
QString EveryRowKeptOrMoved(const db::Connection& connection, const QString& data,
                            const QString& backup) {
    QStringList rows;
    for (const SimCallRow& r : test::StoredCallRows(connection))
        rows << r.file;
    const auto whole = [](const QString& path, int k) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == OldAudio(k);
    };
    QStringList names;
    for (int k = 0; k < kRecordings; ++k) {
        const QString recording = data + "/wav1/" + OldName(k);
        const QString copy = backup + "/" + OldName(k);
        if (rows.contains(recording) ? !whole(recording, k) : !whole(copy, k))
            return OldName(k) +
                   (rows.contains(recording) ? " kept, not whole" : " moved, not whole");
        if (QFile::exists(copy)) {
            if (!whole(copy, k))
                return OldName(k) + ": a copy that is not whole";
            names << OldName(k);
        }
    }
    const QStringList there = QDir(backup).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return there == names ? QString() : "the backup folder holds " + there.join(", ");
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
    QString programDir_;
    QString socket_;
    QTemporaryDir tmp_;

private slots:
    void initTestCase() {
        programDir_ = test::UseTestSimulator(tmp_, socket_);
        QVERIFY(!programDir_.isEmpty());
    }

    void callsDuringABackupAreStoredAsMade_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("at start-up") << true;
        QTest::newRow("at the ten-minute run") << false;
    }
    void callsDuringABackupAreStoredAsMade() {
        QFETCH(bool, atStart);
        const QString root = tmp_.path() + (atStart ? "/start" : "/timed");
        const QString data = root + "/data";
        const QString backup = root + "/backup";
        test::SimPlatform sim;
        QVERIFY2(sim.Prepare(programDir_, root, data, kLines), qPrintable(sim.error));
        QVERIFY(QDir().mkpath(backup));

        QVERIFY(FillOldRecordings(data));
        IniFile ini(sim.program + "/vodrel.ini");
        ini.WriteString("basicsave", "savestart", "2000000000");  // met on any disk
        ini.WriteString("basicsave", "autosave", atStart ? "1" : "0");
        ini.WriteString("basicsave", "savedisk", backup);

        const QString scriptPath = root + "/calls.txt";
        {
            QFile file(scriptPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream(&file) << CallScript().join('\n') << '\n';
        }
        const QString ctl = programDir_ + "/phboxctl";
        QProcess calls;

        test::RunningWindow window;
        window.Build(sim.program, sim.Platform());
        test::TickWatch watch(window.form->Timer1);
        const Maintenance& maintenance = *window.form->maintenance;
        // What the polling saw while the backup went on: its ticks, and the lines it found
        // picked up that it had seen ringing.
        int ticksDuringTheBackup = 0;
        int pickUpsDuringTheBackup = 0;
        std::array<int, kLines> lastState{};
        connect(window.form->Timer1, &QTimer::timeout, &watch, [&] {
            const LineTables& lines = window.core->lines;
            for (int line = 0; line < kLines; ++line) {
                const int state = lines.LineState[size_t(line)];
                if (maintenance.Running() && state == LineRecording &&
                    lastState[size_t(line)] == LineRinging)
                    ++pickUpsDuringTheBackup;
                lastState[size_t(line)] = state;
            }
            if (maintenance.Running())
                ++ticksDuringTheBackup;
        });
        qint64 backupEnded = -1;
        connect(window.form->maintenance, &Maintenance::Finished, &watch,
                [&] { backupEnded = watch.Now(); });
        qint64 callsBegan = -1;
        if (atStart) {
            // The calls begin as soon as the box is open in the create handler, so they ring
            // while the start-up's backup goes on.
            calls.start("sh", {"-c",
                               "until \"$0\" --socket \"$1\" status >/dev/null 2>&1; do sleep "
                               "0.01; done; exec \"$0\" --socket \"$1\" script \"$2\"",
                               ctl, socket_, scriptPath});
            QVERIFY(calls.waitForStarted());
            const qint64 created = watch.Now();
            window.Create();
            QVERIFY(maintenance.Running());
            callsBegan = created;
            // The create handler starts the polling before the backup and holds it no longer
            // than the rest of its steps take.
            QTRY_VERIFY(!watch.ticks.isEmpty());
            QVERIFY2(watch.ticks.first().at - created < window.form->Timer1->interval() + 500,
                     qPrintable(QString::number(watch.ticks.first().at - created)));
        } else {
            window.Create();
            QVERIFY(!maintenance.Running());
            QVERIFY(window.core->events.Lines().isEmpty());
            window.core->settings.autosave = "1";  // as the settings page saves it
            calls.start(ctl, {"--socket", socket_, "script", scriptPath});
            QVERIFY(calls.waitForStarted());
            callsBegan = watch.Now();
            // The ten-minute tick, now; the next one ten minutes after it.
            connect(
                window.form->Timer2, &QTimer::timeout, window.form.get(),
                [&window] { window.form->Timer2->start(600000); }, Qt::SingleShotConnection);
            window.form->Timer2->start(0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(calls.state() == QProcess::NotRunning, 60000);
        QCOMPARE(calls.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!maintenance.Running(), 120000);
        QTest::qWait(1500);  // a few polling ticks after the last hang-up

        // Every call stored with its line, direction and number.
        QStringList stored;
        for (const SimCallRow& r : test::StoredCallRows(window.core->db.AC1))
            stored
                << QStringLiteral("%1|%2|%3|%4").arg(r.line).arg(r.direction, r.caller, r.digits);
        stored.sort();
        QStringList expected;
        for (int wave = 0; wave < kWaves; ++wave)
            for (int line = 0; line < kLines; ++line)
                expected << QStringLiteral("%1|来电接听|%2|").arg(line + 1).arg(Caller(wave, line));
        expected.sort();
        QCOMPARE(stored, expected);
        QVERIFY(sim.dialogs.shown.empty());

        // Every recording moved whole, and the backup's line written.
        QStringList names;
        for (int k = 0; k < kRecordings; ++k)
            names << OldName(k);
        QCOMPARE(QDir(backup).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        for (int k = 0; k < kRecordings; ++k) {
            QFile copy(backup + "/" + OldName(k));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QVERIFY2(copy.readAll() == OldAudio(k), qPrintable(OldName(k)));
            QVERIFY(!QFile::exists(data + "/wav1/" + OldName(k)));
        }
        QVERIFY(window.core->events.Lines().contains(kBackupLine));

        // The backup went on while calls were picked up, and the polling with it: no tick took
        // long, and none came late by more than a slice.
        const int interval = window.form->Timer1->interval();
        qInfo(
            "%lld ticks, %d during the backup (%lld to %lld ms) with %d pick-ups; longest "
            "%.1f ms, longest gap %lld ms",
            qint64(watch.ticks.size()), ticksDuringTheBackup, callsBegan, backupEnded,
            pickUpsDuringTheBackup, watch.Longest(), watch.LongestGap());
        QVERIFY(pickUpsDuringTheBackup >= 1);
        QVERIFY2(watch.Longest() < 300, qPrintable(QString::number(watch.Longest())));
        QVERIFY2(watch.LongestGap() < interval + 300,
                 qPrintable(QString::number(watch.LongestGap())));
    }

    // SIGTERM (a shutdown) while the start-up's backup goes on: the program closes at once,
    // the backup stops between two files, every recording is kept with its row or moved whole,
    // and nothing more is copied afterwards.
    void aSignalToEndStopsTheBackupBetweenTwoFiles() {
        const QString root = tmp_.path() + "/signal";
        const QString data = root + "/data";
        const QString backup = root + "/backup";
        test::SimPlatform sim;
        QVERIFY2(sim.Prepare(programDir_, root, data, kLines), qPrintable(sim.error));
        QVERIFY(QDir().mkpath(backup));
        QVERIFY(FillOldRecordings(data));
        IniFile ini(sim.program + "/vodrel.ini");
        ini.WriteString("basicsave", "savestart", "2000000000");
        ini.WriteString("basicsave", "autosave", "1");
        ini.WriteString("basicsave", "savedisk", backup);

        EndSignals endSignals;
        test::RunningWindow window;
        window.Build(sim.program, sim.Platform());
        connect(&endSignals, &EndSignals::Asked, window.form.get(), &TForm1::CloseAtSignal);
        QSignalSpy closed(window.form.get(), &TForm1::Closed);
        window.Create();
        const Maintenance& maintenance = *window.form->maintenance;
        QVERIFY(maintenance.Running());
        const auto copies = [&backup] {
            return QDir(backup).entryList({"*.wav"}, QDir::Files).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(copies() > 0, 30000);
        QVERIFY(maintenance.Running());
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QVERIFY(!maintenance.Running());
        const qsizetype made = copies();
        QVERIFY2(made < kRecordings, "the backup was over before the signal");
        QTest::qWait(1000);
        QCOMPARE(copies(), made);
        QCOMPARE(EveryRowKeptOrMoved(window.core->db.AC1, data, backup), QString());
        QCOMPARE(test::StoredCallRows(window.core->db.AC1).size(), kRecordings - made);
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
