// How late playback starts and ends through the real sound output: a private PulseAudio
// server with a null sink, a listed 4 s recording, "放音" as the recordings page runs it.
// Reports, per play, the seconds from the click to the first sample of the recording that
// comes out of the null sink (read from its monitor with parec), and from the last one to
// the track bar standing full.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "benchdata.h"
#include "doubles/dbfixture.h"
#include "doubles/privatesoundserver.h"
#include "doubles/scripteddialogs.h"
#include "doubles/sinkmonitor.h"
#include "doubles/wavefiles.h"
#include "platform/audio/qtsoundoutput.h"
#include "records/playback.h"

namespace {

constexpr int kRecordingMs = 4000;

QString g_recording;
std::unique_ptr<vodrel::testing::PrivateSoundServer> g_server;
QString g_serverError;

// Runs the event loop until `done` or `limitMs`; false on the limit.
template <typename Done>
bool Spin(Done done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

void PlayStartAndEnd(benchmark::State& state) {
    if (!g_serverError.isEmpty()) {
        state.SkipWithError(qPrintable(g_serverError));
        return;
    }
    vodrel::testing::DbFixture fixture;
    vodrel::db::Connection connection;
    if (!fixture.Make(&connection) ||
        !vodrel::testing::Exec(connection,
                               QStringLiteral("INSERT INTO TELEPHONE (时间, 文件名) VALUES (?, ?)"),
                               {QStringLiteral("07-03-21 9: 5: 3"), g_recording})) {
        state.SkipWithError("cannot make the recordings list");
        return;
    }
    vodrel::db::DataSet calls(QStringLiteral("QU2"), &connection);
    calls.SetCommandText(QStringLiteral("SELECT * FROM TELEPHONE"));
    calls.Open();
    vodrel::QtSoundOutput output;
    vodrel::MediaPlayer player(output);
    vodrel::ScriptedDialogs dialogs;
    vodrel::Playback playback(calls, player, dialogs);
    vodrel::testing::SinkMonitor monitor;
    if (const QString failed = monitor.Start(); !failed.isEmpty()) {
        state.SkipWithError(qPrintable(failed));
        return;
    }

    int plays = 0;
    double startTotal = 0;
    double endTotal = 0;
    double startWorst = 0;
    double endWorst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 barFullNs = -1;
        const auto connection = QObject::connect(
            &playback, &vodrel::Playback::TrackBarChanged, [&](const vodrel::TrackBarState& bar) {
                if (barFullNs < 0 && bar.maxValue > 0 && bar.value == bar.maxValue)
                    barFullNs = clock.nsecsElapsed();
            });
        clock.start();
        monitor.Reset(clock);
        playback.PlayCurrent();
        if (!Spin([&] { return monitor.LastNs() >= 0 && barFullNs >= 0; }, kRecordingMs + 10000)) {
            state.SkipWithError("the recording did not come out, or the bar never stood full");
            break;
        }
        QObject::disconnect(connection);
        const double start = double(monitor.FirstNs()) / 1e9;
        const double end = double(barFullNs - monitor.LastNs()) / 1e9;
        state.SetIterationTime(double(barFullNs) / 1e9);
        std::fprintf(stderr, "play %d: start %.3f s, end %.3f s\n", int(++plays), start, end);
        startTotal += start;
        endTotal += end;
        startWorst = std::max(startWorst, start);
        endWorst = std::max(endWorst, end);
        playback.Stop();
    }
    const double runs = double(state.iterations());
    state.counters["start_s"] = runs > 0 ? startTotal / runs : 0;
    state.counters["end_s"] = runs > 0 ? endTotal / runs : 0;
    state.counters["start_worst_s"] = startWorst;
    state.counters["end_worst_s"] = endWorst;
}

}  // namespace

BENCHMARK(PlayStartAndEnd)->Iterations(5)->Unit(benchmark::kSecond)->UseManualTime();

int main(int argc, char** argv) {
    return vodrel::bench::RunBenchmarks(
        argc, argv,
        [](const QString& folder) {
            g_recording = folder + QStringLiteral("/call.wav");
            return vodrel::testing::WriteWaveMs(g_recording, kRecordingMs);
        },
        [](const QString&) {
            g_server = std::make_unique<vodrel::testing::PrivateSoundServer>();
            g_serverError = g_server->Start();
        });
}
