// Opening a recording and reading its length, for a one-hour and a one-second recording at
// 8 kHz: the player streams the file, so the hour should cost about what the second costs.
// Reports the time per Open + Length and the memory an open player adds (heap in use by
// malloc, and the resident set).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "doubles/manualclocks.h"
#include "doubles/virtualsoundoutput.h"
#include "doubles/wavefiles.h"
#include "platform/mediaplayer.h"

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// The recording of `seconds` in `subtype`, made once.
QString Recording(int seconds, int subtype) {
    static std::map<std::pair<int, int>, QString> made;
    auto& path = made[{seconds, subtype}];
    if (path.isEmpty()) {
        path = Folder().filePath(QStringLiteral("rec-%1-%2.wav").arg(seconds).arg(subtype));
        if (!vodrel::testing::WriteWave(path, std::int64_t(seconds) * 8000, 8000, subtype))
            path.clear();
    }
    return path;
}

double HeapKiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

double RssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

void OpenAndLength(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const int subtype = int(state.range(1));
    const QString path = Recording(seconds, subtype);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    vodrel::ManualProcessClock clock;
    vodrel::testing::VirtualSoundOutput output(clock);
    vodrel::MediaPlayer player(output);
    player.SetFileName(path);

    const double heapBefore = HeapKiB();
    const double rssBefore = RssKiB();
    player.Open();
    const double heapAdded = HeapKiB() - heapBefore;
    const double rssAdded = RssKiB() - rssBefore;
    player.Close();

    for (auto _ : state) {
        player.Open();
        benchmark::DoNotOptimize(player.Length());
    }
    state.counters["heap_added_KiB"] = heapAdded;
    state.counters["rss_added_KiB"] = rssAdded;
    state.counters["length_ms"] = player.Length();
    state.SetLabel(seconds >= 3600 ? "one hour" : "one second");
}

}  // namespace

BENCHMARK(OpenAndLength)
    ->ArgNames({"seconds", "encoding"})
    ->Args({1, SF_FORMAT_PCM_16})
    ->Args({3600, SF_FORMAT_PCM_16})
    ->Args({1, SF_FORMAT_GSM610})
    ->Args({3600, SF_FORMAT_GSM610})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
