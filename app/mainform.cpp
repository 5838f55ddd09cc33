#include "app/mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "app/appcore.h"
#include "app/login.h"
#include "app/settingspage.h"
#include "app/setup.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/gui/calculator.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/linklabel.h"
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

QString Indented(int blanks, const QString& text) {
    return QString(blanks, QLatin1Char(' ')) + text;
}

}  // namespace

const QStringList& HelpLines() {
    static const QStringList lines{
        QStringLiteral("电话录音软件使用说明"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("1。登录"),
        Indented(5,
                 QStringLiteral("默认用户") + QStringLiteral("chief") + QStringLiteral(",无密码")),
        QStringLiteral("2。各功能选项"),
        Indented(3, QStringLiteral("系统事件：显示电话信息、来电数据、本日电话统计")),
        Indented(3, QStringLiteral("录音查询：查询选定日期内的电话录音，通过声卡播放")),
        Indented(13, QStringLiteral("可设定不同的查询条件，对查询的记录可做保护标记，以防止被")),
        Indented(13, QStringLiteral("自动删除，也可对语音做备注或使用鼠标右键，弹出菜单，将电")),
        Indented(13, QStringLiteral("话加入号码表中")),
        QString(),
        Indented(3, QStringLiteral("电话资料：可建立用户的电话薄信息，在来电时自动弹出来电信息")),
        Indented(13, QStringLiteral("使用鼠标右键可查询该电话的通信日志")),
        Indented(13, QStringLiteral("双击记录将弹出电话信息编辑窗口，可使用上下左右按钮")),
        Indented(13, QStringLiteral("来移动记录，使用+、-按钮来增加、删除记录")),
        QString(),
        Indented(3, QStringLiteral(
                        "参数设置：分配用户及权限，另外可对来电弹屏、电话断线检测、线路录音")),
        Indented(13, QStringLiteral("允许、程序信息等参数进行修改，保存，重新启动后生效")),
        Indented(3, QStringLiteral("其他功能：注销系统  - 防止它人未授权使用")),
        Indented(13, QStringLiteral("界面效果  - 变换程序皮肤")),
        Indented(13, QStringLiteral("计算器    - 实用小工具")),
        QStringLiteral("3。技巧"),
        Indented(3, QStringLiteral("导航条：    实现数据的查找、修改、保存")),
        Indented(3,
                 QStringLiteral("程序最小化：缩小为一个托盘程序在屏幕右下角，单击电话图标可恢复")),
        QString(),
        QStringLiteral(" "),
        QString(),
        QString(),
        QStringLiteral(" "),
    };
    return lines;
}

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

    // The pages with classes of their own.
    recordingsPage = new RecordingsPage(core_.db, core_.GetDialogs(), ui_->bsSkinTabSheet2);
    ui_->bsSkinTabSheet2->layout()->addWidget(recordingsPage);
    phoneBookPage = new PhoneBookPage(core_.db, core_.GetDialogs(), ui_->bsSkinTabSheet3);
    ui_->bsSkinTabSheet3->layout()->addWidget(phoneBookPage);
    settingsPage = new SettingsPage(core_, ui_->bsSkinTabSheet4);
    ui_->bsSkinTabSheet4->layout()->addWidget(settingsPage);
    settingsPage->SetFolderPicker(shell_.folders);
    connect(ui_->bsSkinPageControl1, &QTabWidget::currentChanged, this, [this] {
        if (ui_->bsSkinPageControl1->currentWidget() == ui_->bsSkinTabSheet4)
            settingsPage->bsSkinTabSheet4Show();
    });
    connect(ui_->bsSkinSpeedButton4, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton4Click);
    // Nothing is open before a login, also when the start-up ends before its logging out.
    LogOut();

    // Event page.
    ui_->LBMsg->setModel(core_.events.Model());
    BindDataControls();

    // Help page.
    ui_->bsSkinMemo22->setPlainText(HelpLines().join(QLatin1Char('\n')));
    ui_->Image2->setPixmap(TelephonePicture(96));
    QFont title = ui_->bsSkinButtonLabel32->font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    ui_->bsSkinButtonLabel32->setFont(title);
    ui_->bsSkinLinkLabel1->SetOpener(&shell_.urls);

    // Notification-area icon: hidden until the window is first minimised.
    bsTrayIcon1.SetIcon(TelephoneIcon());
    bsTrayIcon1.SetHint(kAppName);
    connect(&bsTrayIcon1, &TrayIcon::Clicked, this, &TForm1::bsTrayIcon1Click);

    // Timers: the clock and the day roll-over run from the window's creation; line polling
    // waits for the create handler.
    auto makeTimer = [this](const char* name, int interval, void (TForm1::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, handler);
        return timer;
    };
    Timer1 = makeTimer("Timer1", 600, &TForm1::Timer1Timer);
    Timer3 = makeTimer("Timer3", 1000, &TForm1::Timer3Timer);
    Timer5 = makeTimer("Timer5", 5000, &TForm1::Timer5Timer);
    Timer3->start();
    Timer5->start();
}

void TimerErrorGate::Run(Dialogs& dialogs, const std::function<void()>& body) {
    if (open_) {
        try {
            body();
        } catch (...) {
            // the box that is still open tells of this fault already
        }
        return;
    }
    open_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{open_};
    RunHandler(dialogs, body);
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::BindDataControls() {
    struct Binding {
        DBEdit* edit;
        db::DataSource* source;
        const char* field;
    };
    db::DataSource* callers = &core_.db.DataSource9;
    db::DataSource* today = &core_.db.DataSource10;
    const Binding bindings[] = {
        {ui_->bsSkinDBEdit1, callers, "最新来电"}, {ui_->bsSkinDBEdit2, callers, "姓名"},
        {ui_->bsSkinDBEdit3, callers, "单位"},     {ui_->bsSkinDBEdit4, callers, "备注"},
        {ui_->bsSkinDBEdit5, callers, "线路"},     {ui_->bsSkinDBEdit6, callers, "时间"},
        {ui_->bsSkinDBEdit7, today, "日期"},       {ui_->bsSkinDBEdit8, today, "本日共来电"},
        {ui_->bsSkinDBEdit9, today, "来电未接"},   {ui_->bsSkinDBEdit10, today, "共拨打电话"},
        {ui_->bsSkinDBEdit11, today, "本日录音"},
    };
    for (const Binding& b : bindings) {
        b.edit->setReadOnly(true);
        b.edit->SetDataField(QString::fromUtf8(b.field));
        b.edit->SetDataSource(b.source);
    }
    const std::pair<DBNavigator*, db::DataSource*> navigators[] = {
        {ui_->bsSkinDBNavigator2, callers}, {ui_->bsSkinDBNavigator3, today}};
    for (const auto& [navigator, source] : navigators) {
        navigator->SetVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
        navigator->SetDataSource(source);
        connect(navigator, &DBNavigator::ActionFailed, this,
                [this](const QString& message) { core_.GetDialogs().ShowException(message); });
    }
}

void TForm1::FormCreate() {
    RunHandler(core_.GetDialogs(), [this] {
        // 1. One copy at a time. This copy's own timers stop before the message, so none of
        // them meets a database that this copy never opened.
        if (!instance_.TryAcquire()) {
            Timer3->stop();
            Timer5->stop();
            core_.GetDialogs().ShowMessage(kSecondCopyMessage);
            endedAtSingleInstance_ = true;
            close();
            QCoreApplication::quit();
            return;
        }
        core_.ReadSettings();      // 2. settings mirror
        core_.ConnectDatabase();   // 3. DataDir and the connection
        core_.OpenCallLog();       // 4. call-log writer
        core_.OpenCallerEvents();  // 5. caller events, on the latest one
        core_.CheckDayRow();       // 6. today's counter row
        core_.StartBox();          // 7. recording box
        // 8. The search dates belong to the search pages, which set them when they exist.
        Timer1->start();  // 9. line polling
        // 10. Captions, set here only: a later change shows at the next start.
        setWindowTitle(core_.settings.prgtitle);
        ui_->bsSkinButtonLabel33->setText(core_.settings.prgtitle);
        ui_->bsSkinLinkLabel1->SetAddress(core_.settings.website);
        // 11. The storage check runs here once its page exists.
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
    bsTrayIcon1.Hide();
    emit Closed();
}

void TForm1::FormClose(QCloseEvent* event) {
    // The quit guard: with quitpass on, only a matching 确认 in the guard's own dialog lets
    // the program end; 取消 or closing that dialog by its frame cancels the close.
    event->accept();
    if (!IsOn(core_.settings.quitpass))
        return;
    core_.LoginPassed = 0;
    if (loginDialog_)
        loginDialog_->exec();
    if (core_.LoginPassed == 0)
        event->ignore();
}

void TForm1::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    RunHandler(core_.GetDialogs(), [this] { core_.CloseBox(); });
}

void TForm1::Timer1Timer() {
    timer1Gate_.Run(core_.GetDialogs(), [this] { core_.Timer1Timer(); });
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
            loginDialog_->exec();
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
    QTabWidget* pages = ui_->bsSkinPageControl1;
    if (access.editRecordings)
        recordingsPage->SetEditingAllowed(true);
    for (const auto& [sheet, open] : {std::pair{ui_->bsSkinTabSheet3, access.phoneBookPage},
                                      std::pair{ui_->bsSkinTabSheet4, access.settingsPage},
                                      std::pair{ui_->bsSkinTabSheet2, access.recordingsPage}}) {
        if (open)
            pages->setTabEnabled(pages->indexOf(sheet), true);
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
    for (QWidget* sheet : {ui_->bsSkinTabSheet2, ui_->bsSkinTabSheet3, ui_->bsSkinTabSheet4})
        pages->setTabEnabled(pages->indexOf(sheet), false);
    settingsPage->SetUsersVisible(false);
    LogOutState(core_.CurrentUser, core_.UserRight);
    ui_->bsSkinStatusPanel1->setText(LoggedOutText() + core_.CurrentUser);
    ui_->bsSkinSpeedButton4->setEnabled(false);
    ui_->bsSkinSpeedButton2->setEnabled(true);
}

void TForm1::bsSkinSpeedButton4Click() {
    RunHandler(core_.GetDialogs(), [this] { LogOut(); });
}

}  // namespace vodrel
