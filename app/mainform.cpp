#include "app/mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <array>

#include "app/appcore.h"
#include "app/eventpage.h"
#include "app/helppage.h"
#include "app/login.h"
#include "app/settingspage.h"
#include "app/setup.h"
#include "core/maintenance.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/gui/calculator.h"
#include "platform/gui/modal.h"
#include "platform/gui/phoneicon.h"
#include "platform/gui/trayicon.h"
#include "platform/inifile.h"
#include "platform/singleinstance.h"
#include "records/phonebookpage.h"
#include "records/recordingspage.h"
#include "ui_main.h"

namespace vodrel {

namespace {

const QString kAppName = QStringLiteral("电话录音盒");
const QString kSecondCopyMessage = QStringLiteral("已经有一个同样的程序在运行！");

}  // namespace

QString TimeFormatWithoutZone(const QString& format) {
    // Drop every unquoted "t" (the zone), then brackets it leaves empty and the blanks
    // around them.
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    out.remove(QStringLiteral("[]"));
    out.remove(QStringLiteral("()"));
    return out.simplified();
}

QString ClockText(const QTime& time, const QLocale& locale) {
    const QString format = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
    return QStringLiteral(" 时间：") + (time.isValid() ? locale.toString(time, format) : QString());
}

TForm1::TForm1(AppCore& core, SingleInstance& instance, ShellPlatform shell, QWidget* parent)
    : QMainWindow(parent),
      bsTrayIcon1(shell.tray),
      core_(core),
      instance_(instance),
      shell_(shell),
      ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    setWindowIcon(TelephoneIcon());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Toolbar and skin menu.
    bsSkinPopupMenu1 = new QMenu(this);
    bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
    bsSkinPopupMenu1->addActions({ui_->N1, ui_->N2, ui_->ExOS1, ui_->Lagoon1, ui_->Circuit1});
    ui_->bsSkinMenuSpeedButton2->setMenu(bsSkinPopupMenu1);
    connect(ui_->N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(ui_->N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(ui_->ExOS1, &QAction::triggered, this, &TForm1::ExOS1Click);
    connect(ui_->Lagoon1, &QAction::triggered, this, &TForm1::Lagoon1Click);
    connect(ui_->Circuit1, &QAction::triggered, this, &TForm1::Circuit1Click);
    connect(ui_->bsSkinSpeedButton2, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton2Click);
    connect(ui_->bsSkinSpeedButton13, &QToolButton::clicked, this,
            &TForm1::bsSkinSpeedButton13Click);
    connect(ui_->bsSkinSpeedButton17, &QToolButton::clicked, this,
            &TForm1::bsSkinSpeedButton17Click);

    bsSkinCalculator1 = new Calculator(this);
    bsSkinCalculator1->setObjectName(QStringLiteral("bsSkinCalculator1"));

    // The five pages, each in its tab sheet.
    eventPage = new EventPage(core_.events, core_.db, core_.GetDialogs(), ui_->bsSkinTabSheet1);
    ui_->bsSkinTabSheet1->layout()->addWidget(eventPage);
    recordingsPage =
        new RecordingsPage(core_.db, core_.GetDialogs(), core_.times.Clock(), ui_->bsSkinTabSheet2);
    ui_->bsSkinTabSheet2->layout()->addWidget(recordingsPage);
    if (shell_.player != nullptr)
        recordingsPage->SetPlayer(*shell_.player);
    phoneBookPage = new PhoneBookPage(core_.db, core_.GetDialogs(), ui_->bsSkinTabSheet3);
    ui_->bsSkinTabSheet3->layout()->addWidget(phoneBookPage);
    settingsPage = new SettingsPage(core_, ui_->bsSkinTabSheet4);
    ui_->bsSkinTabSheet4->layout()->addWidget(settingsPage);
    helpPage = new HelpPage(shell_.urls, ui_->bsSkinTabSheet5);
    ui_->bsSkinTabSheet5->layout()->addWidget(helpPage);
    settingsPage->SetFolderPicker(shell_.folders);
    shownPage_ = ui_->bsSkinPageControl1->currentWidget();
    connect(ui_->bsSkinPageControl1, &QTabWidget::currentChanged, this, &TForm1::PageChanged);
    connect(ui_->bsSkinSpeedButton4, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton4Click);
    // Nothing is open before a login, also when the start-up ends before its logging out.
    LogOut();

    // Notification-area icon: hidden until the window is first minimised.
    bsTrayIcon1.SetIcon(TelephoneIcon());
    bsTrayIcon1.SetHint(kAppName);
    connect(&bsTrayIcon1, &TrayIcon::Clicked, this, &TForm1::bsTrayIcon1Click);

    // Timers: the storage maintenance, the clock and the day roll-over run from the window's
    // creation; line polling waits for the create handler.
    auto makeTimer = [this](const char* name, int interval, void (TForm1::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, handler);
        return timer;
    };
    maintenance =
        new Maintenance(core_.settings, core_.DataDir, core_.db.AC1, core_.db.QU, core_.events,
                        shell_.disk, shell_.copier, core_.Platform().processClock, this);
    Timer1 = makeTimer("Timer1", 600, &TForm1::Timer1Timer);
    Timer2 = makeTimer("Timer2", 600000, &TForm1::Timer2Timer);
    Timer3 = makeTimer("Timer3", 1000, &TForm1::Timer3Timer);
    Timer5 = makeTimer("Timer5", 5000, &TForm1::Timer5Timer);
    Timer2->start();
    Timer3->start();
    Timer5->start();
}

QString ShownCaption(const QString& title) {
    return title.isEmpty() ? QStringLiteral(" ") : title;
}

void TimerErrorGate::Run(Dialogs& dialogs, const std::function<void()>& body) {
    // RunHandler decides what an error shows (nothing for the silent abort); its error box is
    // opened here without waiting, and only while no box of this gate is open.
    class OpenWithoutWaiting : public Dialogs {
    public:
        OpenWithoutWaiting(Dialogs& dialogs, const std::shared_ptr<bool>& open)
            : dialogs_(dialogs), open_(open) {}
        void ShowMessage(const QString& text) override { dialogs_.ShowMessage(text); }
        int MessageDlg(const QString& text, MsgType type, int buttons, int helpContext) override {
            return dialogs_.MessageDlg(text, type, buttons, helpContext);
        }
        void ShowException(const QString& message) override {
            if (*open_)
                return;  // the box that is still open tells of this fault already
            *open_ = true;
            dialogs_.OpenException(message, [open = std::weak_ptr<bool>(open_)] {
                if (const std::shared_ptr<bool> flag = open.lock())
                    *flag = false;
            });
        }
        void OpenException(const QString& message, std::function<void()> closed) override {
            dialogs_.OpenException(message, std::move(closed));
        }

    private:
        Dialogs& dialogs_;
        std::shared_ptr<bool> open_;
    };
    OpenWithoutWaiting opener(dialogs, open_);
    RunHandler(opener, body);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormCreate() {
    RunHandler(core_.GetDialogs(), [this] {
        // 1. One copy at a time. This copy's own timers stop before the message, so none of
        // them meets a database that this copy never opened.
        if (!instance_.TryAcquire()) {
            Timer2->stop();
            Timer3->stop();
            Timer5->stop();
            core_.GetDialogs().ShowMessage(kSecondCopyMessage);
            endedAtSingleInstance_ = true;
            close();
            QCoreApplication::quit();
            return;
        }
        core_.StartUp();  // 2.-7. settings, database, call log, caller events, day row, box
        // 8. The search pages' dates: today.
        recordingsPage->SetDatesToToday();
        phoneBookPage->SetSearchDates(core_.Platform().localClock.Now().date());
        Timer1->start();  // 9. line polling
        // 10. Captions, set here only: a later change shows at the next start.
        setWindowTitle(ShownCaption(core_.settings.prgtitle));
        helpPage->SetAbout(core_.settings.prgtitle, core_.settings.website);
        Timer2Timer();  // 11. storage maintenance and the free space
        // 12. Logged out.
        LogOut();
        // 13. Skin.
        ApplySkin(bsSkinData1, core_.ProgramDir(), core_.settings.interface);
        // 14. First page.
        ui_->bsSkinPageControl1->setCurrentWidget(ui_->bsSkinTabSheet1);
        // 15. Window state.
        if (IsOn(core_.settings.runmin))
            setWindowState(windowState() | Qt::WindowMinimized);
        else
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

void TForm1::ShowAtStart() {
    if (!isMinimized()) {
        show();
        return;
    }
    if (bsTrayIcon1.IsAvailable())
        bsTrayIcon1.Show();  // the window stays hidden until the icon is clicked
    else
        showMinimized();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose(event);
    if (!event->isAccepted())
        return;
    // The program ends: a backup that is going on stops after the file it is at (every copy
    // made is whole and its row gone; the rest waits for the next start).
    maintenance->Stop();
    bsTrayIcon1.Hide();
    emit Closed();
}

void TForm1::FormClose(QCloseEvent* event) {
    // The quit guard: with quitpass on, only a matching 确认 in the guard's own dialog lets
    // the program end; 取消 or closing that dialog by its frame cancels the close. A signal
    // to end passes it, also one that comes while the guard's dialog is open.
    event->accept();
    if (endAsked_ || !IsOn(core_.settings.quitpass))
        return;
    core_.LoginPassed = 0;
    if (loginDialog_)
        ExecOverOwner(*loginDialog_);
    if (core_.LoginPassed == 0 && !endAsked_)
        event->ignore();
}

void TForm1::CloseAtSignal() {
    endAsked_ = true;
    recordingsPage->StopDeleting();
    // Innermost first, each as its cancel closes it: a question answers "取消", the login
    // logs nobody in. A window that will not close is not waited for.
    QList<QWidget*> tried;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (tried.contains(modal))
            break;
        tried << modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // While the guard's dialog was open the window is closing already: that close goes on.
    close();
}

void TForm1::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    maintenance->Stop();
    RunHandler(core_.GetDialogs(), [this] { core_.CloseBox(); });
}

void TForm1::Timer1Timer() {
    timer1Gate_.Run(core_.GetDialogs(), [this] { core_.Timer1Timer(); });
}

void TForm1::Timer2Timer() {
    // Without a connection (a start-up that failed early) there is no call log to maintain.
    if (!core_.db.AC1.Connected())
        return;
    // A backup still going on keeps its run (a slow disk, a long lock of another program): no
    // second run starts beside it, and the panel keeps the figure that run measured.
    if (maintenance->Running())
        return;
    RunHandler(core_.GetDialogs(),
               [this] { ui_->bsSkinStatusPanel2->setText(FreeSpaceText(maintenance->Start())); });
}

void TForm1::Timer3Timer() {
    RunHandler(core_.GetDialogs(), [this] {
        // QLocale() is the user's locale unless a test sets another default.
        ui_->bsSkinStatusPanel3->setText(
            ClockText(core_.Platform().localClock.Now().time(), QLocale()));
    });
}

void TForm1::Timer5Timer() {
    // Without a connection (a start-up that failed early) there is no day row to check.
    if (!core_.db.AC1.Connected())
        return;
    timer5Gate_.Run(core_.GetDialogs(), [this] { core_.Timer5Timer(); });
}

void TForm1::ChooseSkin(const QString& number) {
    RunHandler(core_.GetDialogs(), [this, &number] {
        ApplySkin(bsSkinData1, core_.ProgramDir(), number);
        core_.settings.interface = number;
        IniFile(SettingsWritePath(core_.ProgramDir()))
            .WriteString(kSettingsSection, QStringLiteral("interface"), core_.settings.interface);
    });
}

void TForm1::N1Click() {
    ChooseSkin(QStringLiteral("0"));
}
void TForm1::N2Click() {
    ChooseSkin(QStringLiteral("1"));
}
void TForm1::ExOS1Click() {
    ChooseSkin(QStringLiteral("2"));
}
void TForm1::Lagoon1Click() {
    ChooseSkin(QStringLiteral("3"));
}
void TForm1::Circuit1Click() {
    ChooseSkin(QStringLiteral("4"));
}

void TForm1::bsSkinSpeedButton2Click() {
    RunHandler(core_.GetDialogs(), [this] {
        if (loginDialog_)
            ExecOverOwner(*loginDialog_);
    });
}

void TForm1::bsSkinSpeedButton13Click() {
    // The calculator's value is not used.
    RunHandler(core_.GetDialogs(), [this] { bsSkinCalculator1->Execute(); });
}

void TForm1::bsSkinSpeedButton17Click() {
    RunHandler(core_.GetDialogs(), [this] { close(); });
}

void TForm1::bsTrayIcon1Click() {
    RunHandler(core_.GetDialogs(), [this] {
        // Back in the normal state, also a window that was maximised before it was
        // minimised.
        if (isMinimized())
            setWindowState(Qt::WindowNoState);
        show();
        raise();
        activateWindow();
    });
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible())
        QTimer::singleShot(0, this, &TForm1::MinimiseToTray);
}

void TForm1::MinimiseToTray() {
    // Without a notification area the window stays minimised in the task bar, so it can
    // always be brought back.
    if (!isMinimized() || !isVisible() || !bsTrayIcon1.IsAvailable())
        return;
    hide();
    bsTrayIcon1.Show();
}

// ---------------------------------------------------------------------------------------------
// Login state

void TForm1::SetLoginDialog(TFormSetup* dialog) {
    SetLoginDialog(static_cast<QDialog*>(dialog));
    if (dialog == nullptr)
        return;
    dialog->Bind(core_);
    connect(dialog, &TFormSetup::LoggedIn, this, [this] {
        ui_->bsSkinStatusPanel1->setText(LoggedInText(core_.CurrentUser));
        ApplyUserRight();
    });
}

void TForm1::ApplyUserRight() {
    // Turns on only what the right grants; a login starts from the logged-out state.
    const Access access = AccessOf(core_.UserRight);
    if (access.editRecordings)
        recordingsPage->SetEditingAllowed(true);
    for (const auto& [sheet, open] : {std::pair{ui_->bsSkinTabSheet3, access.phoneBookPage},
                                      std::pair{ui_->bsSkinTabSheet4, access.settingsPage},
                                      std::pair{ui_->bsSkinTabSheet2, access.recordingsPage}}) {
        if (open)
            SetPageOpen(sheet, true);
    }
    if (core_.UserRight != kNoRight)
        settingsPage->SetUsersVisible(access.usersGrid);
    ui_->bsSkinSpeedButton2->setEnabled(false);
    ui_->bsSkinSpeedButton4->setEnabled(true);
    if (core_.UserRight == kNoRight)
        LogOut();
}

void TForm1::LogOut() {
    recordingsPage->SetEditingAllowed(false);
    QTabWidget* pages = ui_->bsSkinPageControl1;
    const std::array<QWidget*, 3> closing{ui_->bsSkinTabSheet2, ui_->bsSkinTabSheet3,
                                          ui_->bsSkinTabSheet4};
    // A page that closes is left for "系统事件" at once; otherwise each closing tab would hand
    // the current page on to the next one, running every page's load on the way.
    if (std::find(closing.begin(), closing.end(), pages->currentWidget()) != closing.end())
        pages->setCurrentWidget(ui_->bsSkinTabSheet1);
    for (QWidget* sheet : closing)
        SetPageOpen(sheet, false);
    // Screen readers reach the closed pages' search fields too.
    const QDate today = core_.Platform().localClock.Now().date();
    recordingsPage->ClearSearch(today);
    phoneBookPage->ClearSearch(today);
    settingsPage->SetUsersVisible(false);
    LogOutState(core_.CurrentUser, core_.UserRight);
    ui_->bsSkinStatusPanel1->setText(LoggedOutText() + core_.CurrentUser);
    ui_->bsSkinSpeedButton4->setEnabled(false);
    ui_->bsSkinSpeedButton2->setEnabled(true);
}

void TForm1::SetPageOpen(QWidget* sheet, bool open) {
    QTabWidget* pages = ui_->bsSkinPageControl1;
    pages->setTabEnabled(pages->indexOf(sheet), open);
    // A closed page is disabled and out of sight, but screen readers still reach its
    // controls: what it holds leaves them until the page opens again.
    if (sheet == ui_->bsSkinTabSheet2)
        recordingsPage->SetDataShown(open);
    else if (sheet == ui_->bsSkinTabSheet3)
        phoneBookPage->SetDataShown(open);
    else if (sheet == ui_->bsSkinTabSheet4)
        settingsPage->SetDataShown(open);
}

void TForm1::PageChanged(int index) {
    QTabWidget* pages = ui_->bsSkinPageControl1;
    // A page the right keeps closed is never shown, however the change came (a screen
    // reader's press on its tab included): the page shown before stays, and nothing loads.
    if (index >= 0 && !pages->isTabEnabled(index)) {
        QWidget* back = shownPage_;
        if (back == nullptr || !pages->isTabEnabled(pages->indexOf(back)))
            back = ui_->bsSkinTabSheet1;
        const QSignalBlocker quiet(pages);
        pages->setCurrentWidget(back);
        return;
    }
    shownPage_ = pages->currentWidget();
    if (shownPage_ == ui_->bsSkinTabSheet4)
        settingsPage->bsSkinTabSheet4Show();
}

void TForm1::bsSkinSpeedButton4Click() {
    RunHandler(core_.GetDialogs(), [this] { LogOut(); });
}

}  // namespace vodrel
