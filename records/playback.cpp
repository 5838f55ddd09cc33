#include "records/playback.h"

#include <QFileInfo>
#include <cstdint>

#include "core/schema.h"

namespace vodrel {

namespace {
const QString& kFileColumn = schema::telephone::kFile;
}

Playback::Playback(db::DataSet& calls, MediaPlayer& player, Dialogs& dialogs, QObject* parent)
    : QObject(parent), calls_(calls), player_(player), dialogs_(dialogs) {
    timer_.setObjectName(QStringLiteral("Timer4"));
    timer_.setInterval(kFollowIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &Playback::Follow);
    player_.SetEndHandler([this] { PlayedToEnd(); });
}

Playback::~Playback() {
    player_.SetEndHandler({});
}

template <typename Body>
void Playback::Guarded(Body body) {
    try {
        body();
    } catch (...) {
        // Whatever failed (a file that cannot be played, no sound output, nothing open, the
        // database), the playback ends quietly; steps done before stay done.
        timer_.stop();
        player_.Close();
    }
}

void Playback::SetBar(const TrackBarState& state) {
    if (state == bar_)
        return;
    bar_ = state;
    emit TrackBarChanged(bar_);
}

void Playback::OpenAndPlay(const QString& fileName, bool startTimer) {
    player_.SetFileName(fileName);
    player_.Open();
    player_.Play();
    if (startTimer)
        timer_.start();
    TrackBarState bar = bar_;
    bar.value = 0;
    bar.minValue = 0;
    bar.maxValue = player_.Length() / 100;
    SetBar(bar);
}

void Playback::PlayCurrent() {
    Guarded([&] {
        if (calls_.RecordCount() == 0)
            return;
        const QString fileName = calls_.AsString(kFileColumn);
        // The whole path is looked for; a folder of that name counts as found and then fails
        // to open.
        if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
            dialogs_.MessageDlg(QStringLiteral("声音文件不存在!"), MsgType::Information, mbOK, 0);
            return;
        }
        TrackBarState bar = bar_;
        bar.enabled = true;
        SetBar(bar);
        OpenAndPlay(fileName, true);
    });
}

void Playback::TogglePause() {
    Guarded([&] { player_.Pause(); });
}

void Playback::Stop() {
    Guarded([&] {
        TrackBarState bar = bar_;
        bar.enabled = false;
        SetBar(bar);
        timer_.stop();
        bar.value = 0;
        SetBar(bar);
        player_.Stop();
        player_.Close();
    });
}

void Playback::Step(int deltaMs) {
    Guarded([&] {
        const std::int64_t target = player_.Position() + deltaMs;
        player_.SetPosition(target);
        // A step to the end or past it ends the recording as playing to the end does; playing
        // from there would start it over.
        if (target < player_.Length())
            player_.Play();
    });
}

void Playback::StepBack() {
    Step(-kStepMs);
}

void Playback::StepForward() {
    Step(kStepMs);
}

void Playback::ShowPosition() {
    TrackBarState bar = bar_;
    bar.value = player_.Position() / 100;
    SetBar(bar);
}

void Playback::PlayedToEnd() {
    // Only while the bar follows: at the end of the list it stands still.
    if (timer_.isActive())
        Guarded([&] { ShowPosition(); });
}

void Playback::Follow() {
    Guarded([&] {
        ShowPosition();
        if (player_.Position() != player_.Length() || !continuous_)
            return;
        calls_.Next();
        if (calls_.Eof()) {
            timer_.stop();
            return;
        }
        // No existence test here: a missing file fails to open and ends the playback.
        OpenAndPlay(calls_.AsString(kFileColumn), false);
    });
}

}  // namespace vodrel
