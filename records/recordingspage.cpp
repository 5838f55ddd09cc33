/*
 * Builds the recordings page from its generated form and ties every control to three helpers made
 * over the database's QU2: RecordingSearch fills the listing, RecordingActions protects and
 * deletes, and Playback, created only by SetPlayer, plays the current row. EditTotals lets the
 * search and the actions write the count and total into the same two edits. The two listing
 * buttons do nothing while the actions report Busy, so a listing never replaces rows a running
 * delete is stepping through. SetDataShown hides the listing by parking the two texts and
 * switching DataSource6 off.
 */
#include "records/recordingspage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <QCheckBox>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include "core/database.h"
#include "core/schema.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/gui/dbcontrols.h"
#include "records/phonebook.h"
#include "records/playback.h"
#include "records/recordingactions.h"
#include "records/recordingsearch.h"
#include "ui_recordingspage.h"

namespace vodrel {

// The count and total edits, as the listing and the delete actions read and write them.
class RecordingsPage::EditTotals : public ListingTotals {
public:
    // Keeps a reference to the page's form, which lives as long as ui_; the page builds this only
    // after setupUi, so both edits already exist.
    explicit EditTotals(Ui::RecordingsPage& ui) : ui_(ui) {}
    QString CountText() const override { return ui_.bsSkinEdit4->text(); }
    void SetCountText(const QString& text) override { ui_.bsSkinEdit4->setText(text); }
    QString TotalText() const override { return ui_.bsSkinEdit5->text(); }
    void SetTotalText(const QString& text) override { ui_.bsSkinEdit5->setText(text); }

private:
    Ui::RecordingsPage& ui_;
};

RecordingsPage::RecordingsPage(Database& db, Dialogs& dialogs, const LocalClock& clock,
                               QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::RecordingsPage>()),
      db_(db),
      dialogs_(dialogs),
      clock_(clock) {
    ui_->setupUi(this);
    // The order matters: the form must be set up before EditTotals reads its edits, and totals_
    // must exist before actions_, which is handed *totals_.
    totals_ = std::make_unique<EditTotals>(*ui_);
    search_ = std::make_unique<RecordingSearch>(db_.QU2, db_.DataSource6);
    actions_ = std::make_unique<RecordingActions>(db_.QU2, dialogs_, *totals_);

    // The grid and its navigator over the listing.
    DBGrid* grid = ui_->bsSkinDBGrid1;
    grid->SetColumns(schema::kTelephoneShown);
    grid->SetDataSource(&db_.DataSource6);
    FitColumnsToEachListing(grid);
    DBNavigator* navigator = ui_->bsSkinDBNavigator1;
    navigator->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast | nbEdit | nbPost);
    navigator->SetDataSource(&db_.DataSource6);
    // One handler serves both the grid and the navigator, so a failed action in either is shown
    // through dialogs_ in the same way.
    const auto showError = [this](const QString& message) { dialogs_.ShowException(message); };
    connect(grid, &DBGrid::ActionFailed, this, showError);
    connect(navigator, &DBNavigator::ActionFailed, this, showError);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("bsSkinPopupMenu2"));
    popup_->addActions({ui_->N3, ui_->N4, ui_->N5});
    // The requested point is taken through the grid's viewport into screen coordinates, which is
    // where popup places the menu.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { popup_->popup(grid->viewport()->mapToGlobal(at)); });

    connect(ui_->bsSkinSpeedButton1, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton1Click);
    connect(ui_->bsSkinSpeedButton3, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton3Click);
    connect(ui_->bsSkinSpeedButton5, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton5Click);
    connect(ui_->bsSkinSpeedButton6, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton6Click);
    connect(ui_->bsSkinSpeedButton7, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton7Click);
    connect(ui_->N3, &QAction::triggered, this, &RecordingsPage::N3Click);

    // The playback row and the pop-up's play and stop.
    connect(ui_->bsSkinSpeedButton8, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton8Click);
    // The pop-up's play and stop reuse the buttons' handlers, so they behave the same way and also
    // do nothing before SetPlayer.
    connect(ui_->N4, &QAction::triggered, this, &RecordingsPage::bsSkinSpeedButton8Click);
    connect(ui_->bsSkinSpeedButton9, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton9Click);
    connect(ui_->bsSkinSpeedButton10, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton10Click);
    connect(ui_->N5, &QAction::triggered, this, &RecordingsPage::bsSkinSpeedButton10Click);
    connect(ui_->bsSkinSpeedButton11, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton11Click);
    connect(ui_->bsSkinSpeedButton12, &QToolButton::clicked, this,
            &RecordingsPage::bsSkinSpeedButton12Click);

    // The page starts without the manage right; a caller must grant it with
    // SetEditingAllowed(true).
    SetEditingAllowed(false);
}

RecordingsPage::~RecordingsPage() = default;

void RecordingsPage::SetEditingAllowed(bool allowed) {
    editingAllowed_ = allowed;
    ui_->bsSkinDBNavigator1->setEnabled(allowed);
    ui_->bsSkinDBGrid1->SetReadOnly(!allowed);
    ui_->bsSkinSpeedButton6->setEnabled(allowed);
    ui_->bsSkinSpeedButton7->setEnabled(allowed);
}

void RecordingsPage::SetDataShown(bool shown) {
    // A repeated call changes nothing; without this check, hiding twice would overwrite the saved
    // texts with the empty ones now shown.
    if (shown == dataShown_)
        return;
    dataShown_ = shown;
    if (!shown) {
        hiddenCount_ = totals_->CountText();
        hiddenTotal_ = totals_->TotalText();
        totals_->SetCountText(QString());
        totals_->SetTotalText(QString());
    } else {
        totals_->SetCountText(hiddenCount_);
        totals_->SetTotalText(hiddenTotal_);
        // The saved copies are emptied once restored, so they hold texts only while the listing is
        // hidden.
        hiddenCount_.clear();
        hiddenTotal_.clear();
    }
    // Switching the data source, not the dataset, is what detaches the grid and navigator while
    // the rows themselves stay as they are.
    db_.DataSource6.SetEnabled(shown);
}

void RecordingsPage::SetDatesToToday() {
    // Takes the date part of the clock's current time, so both edits get the same day.
    const QDate today = clock_.Now().date();
    ui_->bsSkinDateEdit1->setDate(today);
    ui_->bsSkinDateEdit2->setDate(today);
}

void RecordingsPage::ClearSearch(const QDate& today) {
    // Resets to the same defaults RecordingCriteria starts with: date and length checked, number
    // and name unchecked and empty, length "3".
    ui_->bsSkinCheckRadioBox1->setChecked(true);
    ui_->bsSkinDateEdit1->setDate(today);
    ui_->bsSkinDateEdit2->setDate(today);
    ui_->bsSkinCheckRadioBox2->setChecked(false);
    ui_->bsSkinEdit1->clear();
    ui_->bsSkinCheckRadioBox4->setChecked(false);
    ui_->bsSkinEdit3->clear();
    ui_->bsSkinCheckRadioBox3->setChecked(true);
    ui_->bsSkinEdit2->setText(QStringLiteral("3"));
}

// The box numbers do not follow the field order: box 1 is the date, box 2 the number, box 3 the
// length and box 4 the name.
RecordingCriteria RecordingsPage::Criteria() const {
    RecordingCriteria c;
    c.byNumber = ui_->bsSkinCheckRadioBox2->isChecked();
    c.number = ui_->bsSkinEdit1->text();
    c.byName = ui_->bsSkinCheckRadioBox4->isChecked();
    c.name = ui_->bsSkinEdit3->text();
    c.byDate = ui_->bsSkinCheckRadioBox1->isChecked();
    c.from = ui_->bsSkinDateEdit1->date();
    c.to = ui_->bsSkinDateEdit2->date();
    c.byLength = ui_->bsSkinCheckRadioBox3->isChecked();
    c.length = ui_->bsSkinEdit2->text();
    return c;
}

void RecordingsPage::bsSkinSpeedButton1Click() {
    SearchRecordings();
}

void RecordingsPage::SearchRecordings() {
    // A listing replaces the rows "清空列出记录" is working through.
    if (actions_->Busy())
        return;
    RunHandler(dialogs_, [this] {
        const std::optional<SearchStatement> statement = BuildSearchStatement(Criteria());
        // No statement means the length box is checked with a text that is not a number, for
        // example "3 min": the message shows, no search runs and both texts stay as they were.
        if (!statement) {
            dialogs_.MessageDlg(QStringLiteral("输入错误，请重新输入！"), MsgType::Information,
                                mbOK);
            return;
        }
        search_->Search(*statement, *totals_);
    });
}

void RecordingsPage::bsSkinSpeedButton5Click() {
    // Same guard as the search: the protected listing would also replace the rows a running delete
    // is stepping through.
    if (actions_->Busy())
        return;
    RunHandler(dialogs_, [this] { search_->ListProtected(*totals_); });
}

void RecordingsPage::bsSkinSpeedButton3Click() {
    actions_->ToggleProtection();
}

void RecordingsPage::bsSkinSpeedButton6Click() {
    actions_->DeleteCurrent();
}

void RecordingsPage::bsSkinSpeedButton7Click() {
    actions_->DeleteListed();
}

void RecordingsPage::StopDeleting() {
    actions_->Stop();
}

void RecordingsPage::N3Click() {
    RunHandler(dialogs_, [this] { AddRecordingNumber(db_); });
}

void RecordingsPage::SetPlayer(MediaPlayer& player) {
    // A second call replaces the Playback; destroying the old object drops its connections, as Qt
    // does for any destroyed QObject.
    playback_ = std::make_unique<Playback>(db_.QU2, player, dialogs_);
    // The box's state is copied once here and then followed through its toggled signal.
    playback_->SetContinuous(ui_->bsSkinCheckRadioBox5->isChecked());
    connect(ui_->bsSkinCheckRadioBox5, &QCheckBox::toggled, playback_.get(),
            &Playback::SetContinuous);
    connect(playback_.get(), &Playback::TrackBarChanged, this, &RecordingsPage::ShowTrackBar);
    // The bar is a display only: a tick puts it back where the playback is, also after the
    // user has dragged it and nothing else changed.
    connect(&playback_->FollowTimer(), &QTimer::timeout, this,
            [this] { ShowTrackBar(playback_->TrackBar()); });
    // Shows the bar right away, so it matches the playback before the first signal or tick.
    ShowTrackBar(playback_->TrackBar());
}

void RecordingsPage::ShowTrackBar(const TrackBarState& state) {
    QSlider* bar = ui_->bsSkinTrackBar1;
    bar->setEnabled(state.enabled);
    // The slider counts in int. Tenths of a second fit it for any wave file (up to 2^32 frames
    // at 50 Hz and more), and then it shows them exactly; a range past it is shown scaled down.
    const std::int64_t top =
        std::max({std::abs(state.minValue), std::abs(state.maxValue), std::int64_t{1}});
    // The scale is the rounded-up quotient of the largest magnitude by INT_MAX; the floor of 1 on
    // top keeps it from being zero when every value is zero. A top of 2,000,000,000 gives 1 and
    // leaves values exact; 3,000,000,000 gives (3,000,000,000 + 2,147,483,646) / 2,147,483,647 =
    // 2, so the range ends at 1,500,000,000.
    const std::int64_t scale = (top + INT_MAX - 1) / INT_MAX;
    bar->setRange(int(state.minValue / scale), int(state.maxValue / scale));
    bar->setValue(int(state.value / scale));
}

const QTimer* RecordingsPage::Timer4() const {
    return playback_ ? &playback_->FollowTimer() : nullptr;
}

void RecordingsPage::bsSkinSpeedButton8Click() {
    if (playback_)
        playback_->PlayCurrent();
}

void RecordingsPage::bsSkinSpeedButton9Click() {
    if (playback_)
        playback_->TogglePause();
}

void RecordingsPage::bsSkinSpeedButton10Click() {
    if (playback_)
        playback_->Stop();
}

void RecordingsPage::bsSkinSpeedButton11Click() {
    if (playback_)
        playback_->StepBack();
}

void RecordingsPage::bsSkinSpeedButton12Click() {
    if (playback_)
        playback_->StepForward();
}

// These accessors hand out controls owned by the page's widget tree; callers must not keep them
// past the page.
QAction* RecordingsPage::N3() const {
    return ui_->N3;
}
QAction* RecordingsPage::N4() const {
    return ui_->N4;
}
QAction* RecordingsPage::N5() const {
    return ui_->N5;
}
QToolButton* RecordingsPage::PlayButton() const {
    return ui_->bsSkinSpeedButton8;
}
QToolButton* RecordingsPage::PauseButton() const {
    return ui_->bsSkinSpeedButton9;
}
QToolButton* RecordingsPage::StopButton() const {
    return ui_->bsSkinSpeedButton10;
}
QToolButton* RecordingsPage::BackButton() const {
    return ui_->bsSkinSpeedButton11;
}
QToolButton* RecordingsPage::ForwardButton() const {
    return ui_->bsSkinSpeedButton12;
}
QCheckBox* RecordingsPage::PlayNextBox() const {
    return ui_->bsSkinCheckRadioBox5;
}
QSlider* RecordingsPage::TrackBar() const {
    return ui_->bsSkinTrackBar1;
}
DBGrid* RecordingsPage::Grid() const {
    return ui_->bsSkinDBGrid1;
}

}  // namespace vodrel
