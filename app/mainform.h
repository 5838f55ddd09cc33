#pragma once

// The main window: toolbar, the page control with its five pages, status bar, skins,
// notification-area icon and clock, and the create handler that brings the system up. Each page
// is a widget class of its own, handed what it needs; the running system is the AppCore the
// window is given.

#include <functional>

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QTime>
#include <memory>

#include "platform/gui/skin.h"

class QDialog;
class QMenu;
class QTimer;

namespace Ui {
class TForm1;
}

namespace vodrel {

class AppCore;
class Dialogs;
class Calculator;
class DiskSpace;
class FileCopier;
class Maintenance;
class EventPage;
class HelpPage;
class FolderPicker;
class MediaPlayer;
class PhoneBookPage;
class RecordingsPage;
class SettingsPage;
class SingleInstance;
class TFormSetup;
class TrayIcon;
class UrlOpener;

// What the shell needs of the desktop, chosen by the program's entry or by a test.
struct ShellPlatform {
    TrayIcon& tray;
    UrlOpener& urls;
    DiskSpace& disk;                  // free space of the recordings' disk
    const FileCopier& copier;         // writes the backup copies
    FolderPicker* folders = nullptr;  // the settings page's backup-folder picker
    MediaPlayer* player = nullptr;    // plays the recordings; none: playback does nothing
};

// A locale's long time format without its time-zone part ("h:mm:ss AP t" -> "h:mm:ss AP").
QString TimeFormatWithoutZone(const QString& format);
// The status bar's clock text: " 时间：" and the time in the locale's own format, seconds
// included.
QString ClockText(const QTime& time, const QLocale& locale);

// The caption for a window title. The window system shows the application's name in place of
// an empty title, so an empty title is set as one blank: the caption shows nothing.
QString ShownCaption(const QString& title);

// Runs a timer handler's body. Qt fires no timer again while its own handler waits in a modal
// box, so the error box opens without waiting: the handler returns and the timers go on
// ticking while the box is open. One box at a time: an error of a run that comes while the box
// is still open is not shown again, so a lasting fault shows one box, not one per tick.
class TimerErrorGate {
public:
    void Run(Dialogs& dialogs, const std::function<void()>& body);
    bool Open() const { return *open_; }

private:
    // Shared with the open box, which may outlive the gate.
    std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(AppCore& core, SingleInstance& instance, ShellPlatform shell, QWidget* parent = nullptr);
    // Runs the destroy handler.
    ~TForm1() override;

    // The start-up, in its fifteen steps. An error ends it at the failing step and shows the
    // error box; the window stays usable in the state reached.
    void FormCreate();
    // True when the create handler found another running copy and ended there.
    bool EndedAtSingleInstance() const { return endedAtSingleInstance_; }
    // Shows the window as the create handler left it: normal, or minimised (into the
    // notification area where the desktop has one).
    void ShowAtStart();
    // The login dialog, created after this window.
    void SetLoginDialog(QDialog* dialog) { loginDialog_ = dialog; }
    // The login dialog bound to this window's login state: a matching 确认 applies the right.
    void SetLoginDialog(TFormSetup* dialog);

    // The login state on the widgets: what UserRight opens, and the logged-out state.
    void ApplyUserRight();
    void LogOut();

    // The program is asked to end by a signal (a shutdown, a log-out, `kill`): closes as
    // "退出" does once allowed. The quit guard does not stand in the way (whoever can send the
    // signal can also kill the program); modal windows open over this one are closed as their
    // cancel does, also the guard's own dialog, and a running "清空列出记录" stops after the row
    // it is at, as does a running backup after the file it is at.
    void CloseAtSignal();

    // Handlers.
    void FormClose(QCloseEvent* event);
    void FormDestroy();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer5Timer();
    void N1Click();
    void N2Click();
    void ExOS1Click();
    void Lagoon1Click();
    void Circuit1Click();
    void bsSkinSpeedButton2Click();
    void bsSkinSpeedButton4Click();
    void bsSkinSpeedButton13Click();
    void bsSkinSpeedButton17Click();
    void bsTrayIcon1Click();

    // Components that are not widgets of the form.
    QTimer* Timer1 = nullptr;  // line polling, 600 ms, started by the create handler
    QTimer* Timer2 = nullptr;  // storage maintenance, 600000 ms
    QTimer* Timer3 = nullptr;  // clock, 1000 ms
    QTimer* Timer5 = nullptr;  // day roll-over, 5000 ms
    QMenu* bsSkinPopupMenu1 = nullptr;
    Calculator* bsSkinCalculator1 = nullptr;
    SkinStore bsSkinData1;
    TrayIcon& bsTrayIcon1;

    // What Timer2 runs; a backup it starts goes on in slices between the other timers' ticks.
    Maintenance* maintenance = nullptr;

    // The five pages, each set into its tab sheet.
    EventPage* eventPage = nullptr;            // in bsSkinTabSheet1
    RecordingsPage* recordingsPage = nullptr;  // in bsSkinTabSheet2
    PhoneBookPage* phoneBookPage = nullptr;    // in bsSkinTabSheet3
    SettingsPage* settingsPage = nullptr;      // in bsSkinTabSheet4
    HelpPage* helpPage = nullptr;              // in bsSkinTabSheet5

signals:
    // The close went through: the program ends, also while another window (the caller
    // pop-up) is still open.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ChooseSkin(const QString& number);
    // Opens or closes the page of tab sheet `sheet`: its tab, and whether what the page holds
    // reaches its controls.
    void SetPageOpen(QWidget* sheet, bool open);
    // The page control's current page changed to `index`: a closed page is refused, the
    // settings page loads.
    void PageChanged(int index);
    // Hides a minimised window into the notification area, where there is one.
    void MinimiseToTray();

    AppCore& core_;
    SingleInstance& instance_;
    ShellPlatform shell_;
    std::unique_ptr<Ui::TForm1> ui_;
    QDialog* loginDialog_ = nullptr;
    QPointer<QWidget> shownPage_;  // the last page shown that the right opens
    TimerErrorGate timer1Gate_;
    TimerErrorGate timer5Gate_;
    bool endedAtSingleInstance_ = false;
    bool endAsked_ = false;  // a signal asked the program to end
    bool destroyed_ = false;
};

}  // namespace vodrel
