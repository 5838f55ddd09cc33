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
    selected_.Set(calls_.RecNo());
    connect(&calls_, &db::DataSet::RowsRemoved, this, [this](int first, int last) {
        playing_.Remove(first, last);
        selected_.Remove(first, last);
    });
    // A deletion makes the row that took the deleted one's place current: that keeps the
    // deleted row's place. Any other move is a row of its own.
    connect(&calls_, &db::DataSet::CurrentChanged, this, [this] {
        if (calls_.RecNo() != selected_.row)
            selected_.Set(calls_.RecNo());
    });
    // A listing opened, closed or read again holds other rows, or the same ones elsewhere.
    connect(&calls_, &db::DataSet::ActiveChanged, this, [this] {
        playing_.Set(-1);
        selected_.Set(calls_.RecNo());
    });
}

void Playback::FollowedRow::Remove(int first, int last) {
    if (row < first)
        return;
    if (row > last) {
        row -= last - first + 1;
        return;
    }
    // The row that followed the removed ones now stands where they began.
    row = first;
    deleted = true;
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

void Playback::PlaysCurrentRow() {
    playing_.Set(calls_.RecNo());
    selected_.Set(calls_.RecNo());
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
        PlaysCurrentRow();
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

bool Playback::MoveToNextRow() {
    if (playing_.deleted) {
        // The recording played on after its row was deleted. Past the last row nothing took
        // its place: the list has ended.
        if (playing_.row >= calls_.RecordCount())
            return false;
        calls_.MoveTo(playing_.row);
        return true;
    }
    if (selected_.deleted && selected_.row == calls_.RecNo() && selected_.row != playing_.row)
        return true;
    calls_.Next();
    return !calls_.Eof();
}

void Playback::Follow() {
    Guarded([&] {
        ShowPosition();
        if (player_.Position() != player_.Length() || !continuous_)
            return;
        if (!MoveToNextRow()) {
            timer_.stop();
            return;
        }
        PlaysCurrentRow();
        // No existence test here: a missing file fails to open and ends the playback.
        OpenAndPlay(calls_.AsString(kFileColumn), false);
    });
}

}  // namespace vodrel
