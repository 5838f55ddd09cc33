#pragma once
// The main window running on a fresh program folder with its database, over the desktop
// fakes: what the tests that drive the whole window through its own controls share.

#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/appcore.h"
#include "app/mainform.h"
#include "doubles/desktopfakes.h"
#include "platform/singleinstance.h"

namespace vodrel::test {

struct RunningWindow : DesktopFakes {
    ~RunningWindow() {
        if (form)
            form->Timer1->stop();
    }

    // Builds the system and its main window with `player` (none: playback does nothing), runs
    // the create handler and shows the window.
    void Start(MediaPlayer* player = nullptr) {
        MakeProgramFolder(true);
        StartOn(programDir, AppPlatform{local, process, pauser, dialogs, box}, player);
    }

    // The same on a program folder and a platform of the test's own (the box simulator and the
    // system clocks, say).
    void StartOn(const QString& folder, AppPlatform platform, MediaPlayer* player = nullptr) {
        Build(folder, platform, player);
        Create();
    }
    // The two halves of StartOn: the system and its window, then the create handler with the
    // window shown, so a test can watch the window's timers from the start.
    void Build(const QString& folder, AppPlatform platform, MediaPlayer* player = nullptr) {
        core = std::make_unique<AppCore>(folder, platform);
        instance = std::make_unique<SingleInstance>(LockPath());
        form = std::make_unique<TForm1>(*core, *instance,
                                        ShellPlatform{tray, urls, disk, copier, nullptr, player});
    }
    void Create() {
        form->FormCreate();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    template <typename T>
    T* Find(const char* name) {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (w == nullptr)
            qFatal("no component %s", name);
        return w;
    }
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    void Show(const char* sheet) {
        Find<QTabWidget>("bsSkinPageControl1")->setCurrentWidget(Find<QWidget>(sheet));
    }

    std::unique_ptr<AppCore> core;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TForm1> form;
};

}  // namespace vodrel::test
