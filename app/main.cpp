// The program's entry: picks the real clocks, dialogs, driver and desktop services, creates
// the four windows in their order and runs the message loop.

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>
#include <memory>

#include "app/appcore.h"
#include "app/folderpicker.h"
#include "app/mainform.h"
#include "app/setup.h"
#include "line/popcid.h"
#include "platform/audio/qtsoundoutput.h"
#include "platform/clock.h"
#include "platform/diskspace.h"
#include "platform/endsignals.h"
#include "platform/errors.h"
#include "platform/filecopier.h"
#include "platform/gui/linklabel.h"
#include "platform/gui/phoneicon.h"
#include "platform/gui/qtdialogs.h"
#include "platform/gui/trayicon.h"
#include "platform/mediaplayer.h"
#include "platform/privatefiles.h"
#include "platform/singleinstance.h"
#include "records/phonebookpage.h"
#include "records/trlephone.h"

using namespace vodrel;

int main(int argc, char* argv[]) {
    // Before anything is created: the database, the settings, the recordings the box library
    // writes in this process and the backup copies are the owner's only.
    KeepNewFilesPrivate();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("电话录音盒"));
    // The interface is Chinese, so Qt's own texts (message box buttons, edit menus) are too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(TelephoneIcon());
    // The program ends when the main window closes, not when the last visible window does:
    // with the main window in the notification area, closing the caller pop-up must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM, SIGHUP and SIGINT (a shutdown, a log-out, `kill`) close the program in order
    // from here on. Each ends every event loop that runs, a modal window's included: a box
    // then answers as its cancel does, and the start-up goes on to its end without waiting in
    // one. The main window, once there is one, closes as "退出" does, and its destroy handler
    // saves what is waiting and closes the box.
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::Asked, &app, [] { QCoreApplication::exit(0); });

    QtDialogs dialogs;
    try {
        const QString programDir = QCoreApplication::applicationDirPath();
        SystemLocalClock localClock;
        SystemProcessClock processClock;
        SystemPauser pauser;
        std::unique_ptr<BoxDriver> driver = LoadBoxDriver(programDir);
        AppCore core(programDir, AppPlatform{localClock, processClock, pauser, dialogs, *driver});
        SingleInstance instance;
        QtTrayIcon tray;
        DesktopUrlOpener urls;
        // Recordings play through the desktop's sound server; the player outlives the windows.
        QtSoundOutput soundOutput;
        MediaPlayer player(soundOutput);
        SystemDiskSpace disk;
        SystemFileCopier copier;
        QtFolderPicker folders;

        // The windows live until the end of the program; the main window is destroyed last,
        // and its destroy handler closes the box.
        TForm1 form1(core, instance, ShellPlatform{tray, urls, disk, copier, &folders, &player});
        // Message boxes, the login dialog and the record window block the main window only,
        // so the caller pop-up of a call that rings meanwhile stays usable; the pop-up itself
        // belongs to no window.
        dialogs.SetOwner(&form1);
        QObject::connect(&endSignals, &EndSignals::Asked, &form1, &TForm1::CloseAtSignal);
        form1.FormCreate();
        if (form1.EndedAtSingleInstance())
            return 0;
        TFormSetup formSetup(&form1);
        TForm2 form2;
        TForm7 form7(&form1);
        form2.Bind(core.db, dialogs);
        form7.Bind(core.db, dialogs);
        form1.phoneBookPage->SetRecordWindow(&form7);
        core.SetCallerPopup(&form2);
        form1.SetLoginDialog(&formSetup);

        // Queued: the close finishes before the loop ends.
        QObject::connect(
            &form1, &TForm1::Closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        // A signal that came during the start-up has closed the window already.
        if (!endSignals.WasAsked()) {
            form1.ShowAtStart();
            QApplication::exec();
        }
        core.SetCallerPopup(nullptr);
    } catch (const EAbort&) {
        // the silent abort shows nothing
    } catch (const Exception& e) {
        dialogs.ShowException(e.Message());
    } catch (const std::exception& e) {
        dialogs.ShowException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
