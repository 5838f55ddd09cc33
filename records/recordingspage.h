#pragma once
// The recordings page "录音查询": search with count and total, the protected listing,
// protecting and deleting recordings, playback of the listed recordings and adding a
// recording's number to the phone book.

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QDate;
class QMenu;
class QSlider;
class QTimer;
class QToolButton;

namespace Ui {
class RecordingsPage;
}

namespace vodrel {

class Database;
class Dialogs;
class LocalClock;
class MediaPlayer;
class Playback;
class RecordingActions;
class RecordingSearch;
class DBGrid;
struct RecordingCriteria;
struct TrackBarState;

class RecordingsPage : public QWidget {
    Q_OBJECT
public:
    RecordingsPage(Database& db, Dialogs& dialogs, const LocalClock& clock,
                   QWidget* parent = nullptr);
    ~RecordingsPage() override;
    // The manage right: the navigator, editing in the grid and the two delete buttons.
    void SetEditingAllowed(bool allowed);
    // Both search dates to today (the create handler's step).
    void SetDatesToToday();
    // The search inputs as the page starts with them, the dates on `today`: what one user
    // typed is not left for the next (the log-out).
    void ClearSearch(const QDate& today);
    // Whether the listing reaches the page's controls: off, the grid and its navigator have no
    // row and the count and total are empty, for screen readers too; on again, they show the
    // listing as it stands. The listing itself and its playback go on.
    void SetDataShown(bool shown);

    // Handlers of the page's buttons.
    void bsSkinSpeedButton1Click();  // "查询"
    void bsSkinSpeedButton3Click();  // "保护记录"
    void bsSkinSpeedButton5Click();  // "显示保护记录"
    void bsSkinSpeedButton6Click();  // "删除记录"
    void bsSkinSpeedButton7Click();  // "清空列出记录"
    void SearchRecordings();
    // Ends a running "清空列出记录" after the row it is at; the rows removed so far stay removed.
    void StopDeleting();

    // Playback through `player`, which outlives the page. The playback lives as long as the
    // page: showing another page or logging out does not stop it. Until a player is given the
    // playback controls do nothing.
    void SetPlayer(MediaPlayer& player);
    void bsSkinSpeedButton8Click();   // "放音", and N4
    void bsSkinSpeedButton9Click();   // "暂停"
    void bsSkinSpeedButton10Click();  // "停止", and N5
    void bsSkinSpeedButton11Click();  // a second back
    void bsSkinSpeedButton12Click();  // a second forward
    // "加入号码表": the current recording's number as a new contact.
    void N3Click();
    // The playback's follow timer, null until a player is given.
    const QTimer* Timer4() const;

    // What the criteria controls hold now.
    RecordingCriteria Criteria() const;

    // Controls wired from outside: the grid's pop-up items and the playback row.
    QMenu* bsSkinPopupMenu2() const { return popup_; }
    QAction* N3() const;
    QAction* N4() const;
    QAction* N5() const;
    QToolButton* PlayButton() const;   // bsSkinSpeedButton8 "放音"
    QToolButton* PauseButton() const;  // bsSkinSpeedButton9 "暂停"
    QToolButton* StopButton() const;   // bsSkinSpeedButton10 "停止"
    // The two step buttons show arrows as text, drawn in the skin's button text colour as the
    // navigator's are: Qt's own seek icons stay dark whatever the skin.
    QToolButton* BackButton() const;     // bsSkinSpeedButton11
    QToolButton* ForwardButton() const;  // bsSkinSpeedButton12
    QCheckBox* PlayNextBox() const;      // bsSkinCheckRadioBox5 "连续播放下一条"
    QSlider* TrackBar() const;           // bsSkinTrackBar1
    DBGrid* Grid() const;                // bsSkinDBGrid1

private:
    class EditTotals;
    void ShowTrackBar(const TrackBarState& state);

    std::unique_ptr<Ui::RecordingsPage> ui_;
    Database& db_;
    Dialogs& dialogs_;
    const LocalClock& clock_;
    std::unique_ptr<EditTotals> totals_;
    std::unique_ptr<RecordingSearch> search_;
    std::unique_ptr<RecordingActions> actions_;
    std::unique_ptr<Playback> playback_;
    QMenu* popup_ = nullptr;
    bool editingAllowed_ = false;
    bool dataShown_ = true;
    QString hiddenCount_;  // the count and total while the listing is not shown
    QString hiddenTotal_;
};

}  // namespace vodrel
