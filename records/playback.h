#pragma once
// Playback of the listed recordings: plays the wave file of the current row of the
// recordings list, pauses and resumes, stops, steps a second back or forward, follows the
// playback on the track bar once a second and, with continuous play on, goes on with the
// next listed row when a recording has played to its end.
//
// Deleting rows moves the current row onto the row that took the deleted one's place; that
// row has not been heard yet, so continuous play goes on with it instead of the one after it:
// when the row that plays has been deleted, the row that took its place plays next; when the
// current row has been deleted (a row the user selected), the row that took its place does,
// unless that is the row that plays.
//
// No widgets here: the recordings page connects its buttons, the pop-up items, the check box
// and the track bar to this class. Playback belongs to the window, not to the page: it goes on
// when another page is shown and when the user logs out.
//
// Every operation runs under a catch-all: on any error the follow timer stops and the player
// closes, with no message. The only message is "声音文件不存在!" when a row's file is missing.

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/mediaplayer.h"

namespace vodrel {

// What the track bar shows, counted in steps of 100 ms. 64-bit, as the player's positions
// are; the page decides how a slider shows values past its own range.
struct TrackBarState {
    bool enabled = true;
    std::int64_t minValue = 0;
    std::int64_t maxValue = 100;
    std::int64_t value = 50;
    bool operator==(const TrackBarState&) const = default;
};

class Playback : public QObject {
    Q_OBJECT
public:
    static constexpr int kFollowIntervalMs = 1000;
    static constexpr int kStepMs = 1000;

    // `calls` is the recordings list (its rows' 文件名 name the files).
    Playback(db::DataSet& calls, MediaPlayer& player, Dialogs& dialogs, QObject* parent = nullptr);
    ~Playback() override;

    // "放音": plays the current row's recording, replacing what plays. A missing file is
    // reported and leaves the playback as it was; an empty list does nothing.
    void PlayCurrent();
    // "暂停": pauses a playing recording, resumes a paused one.
    void TogglePause();
    // "停止": stops and closes the player; the track bar goes to 0, disabled.
    void Stop();
    // The step buttons: a second back or forward, then play on from there.
    void StepBack();
    void StepForward();
    // "连续播放下一条", read at each tick.
    void SetContinuous(bool on) { continuous_ = on; }
    bool Continuous() const { return continuous_; }

    // One tick of the follow timer: moves the track bar and, at the end of a recording with
    // continuous play on, goes on with the next row.
    void Follow();

    const TrackBarState& TrackBar() const { return bar_; }
    // The follow timer (1000 ms), running from a play until the end of the list, a stop or an
    // error.
    const QTimer& FollowTimer() const { return timer_; }

signals:
    void TrackBarChanged(const TrackBarState& state);

private:
    template <typename Body>
    void Guarded(Body body);
    void Step(int deltaMs);
    // The output has played the recording out: the bar shows it at once, not a tick later.
    void PlayedToEnd();
    void ShowPosition();
    // Opens and plays the player's file, then shows its length on the track bar.
    void OpenAndPlay(const QString& fileName, bool startTimer);
    void SetBar(const TrackBarState& state);
    // The listing's current row plays from now on.
    void PlaysCurrentRow();
    // Moves the current row to the next one continuous play plays; false at the end of the list.
    bool MoveToNextRow();

    db::DataSet& calls_;
    MediaPlayer& player_;
    Dialogs& dialogs_;
    QTimer timer_;
    TrackBarState bar_;
    bool continuous_ = false;

    // A row of the listing followed through deletions: once it is deleted, the row that took
    // its place (a row number past the last when nothing did). -1: none, or not known since
    // the listing was read again.
    struct FollowedRow {
        int row = -1;
        bool deleted = false;
        void Set(int at) {
            row = at;
            deleted = false;
        }
        void Remove(int first, int last);
    };
    FollowedRow playing_;   // the row whose recording plays
    FollowedRow selected_;  // the current row
};

}  // namespace vodrel
