#pragma once
// The running system without its windows: the settings mirror, the database, the event
// list, the per-line state and the line engine, and the start-up steps of the main window
// that need no widget. The main window owns one and calls these steps in their order.

#include <QString>
#include <memory>

#include "core/database.h"
#include "core/eventlist.h"
#include "core/settings.h"
#include "core/timetext.h"
#include "line/linecontext.h"
#include "line/linestate.h"
#include "platform/boxdriver.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace vodrel {

class LineEngine;
class DayCounters;
class RowWriter;

// What the outside world decides, chosen in one place (the program's entry) or by a test.
struct AppPlatform {
    LocalClock& localClock;
    ProcessClock& processClock;
    Pauser& pauser;
    Dialogs& dialogs;
    BoxDriver& driver;
};

class AppCore {
public:
    AppCore(QString programDir, AppPlatform platform);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The create handler's start-up steps that need no window (its steps 2 to 7), in their
    // order. An error ends it at the failing step, leaving the system in the state reached.
    void StartUp();

    // The steps of StartUp, in its order. Each raises on failure and the caller skips the rest.
    void ReadSettings();      // 2: settings mirror and CrmDatabaseDir
    void ConnectDatabase();   // 3: DataDir and AC1
    void OpenCallLog();       // 4: ADOTable1 on "telephone"
    void OpenCallerEvents();  // 5: ADOTable6 on its last row
    void TakeUnsavedRows();   // the rows the last run left in UnsavedRowsPath(), before the
                              // day row so that a day they bring comes before today's
    void CheckDayRow();       // 6: today's counter row (waits for no lock: see DayCounters)
    void StartBox();          // 7: the box start-up sequence

    // Timer handlers' bodies.
    void Timer1Timer();  // line polling, every 600 ms
    void Timer5Timer();  // day roll-over, every 5000 ms; a journal mode a lock held off
    // The destroy handler's job: ends every call that is being recorded as a hang-up would
    // (its row stored, or waiting with the others), closes the box, then gives the call rows
    // still waiting for another program's lock one last, longer try; what still waits then is
    // in UnsavedRowsPath() as text, one line per row, and comes back at the next start. A
    // database error of the calls' rows is raised after all that.
    void CloseBox();
    QString UnsavedRowsPath() const;

    void SetCallerPopup(CallerPopup* popup);

    const QString& ProgramDir() const { return programDir_; }
    Dialogs& GetDialogs() { return platform_.dialogs; }
    AppPlatform& Platform() { return platform_; }

    QString IniFileName;
    QString DataDir;
    QString CrmDatabaseDir;
    SettingsMirror settings;
    QString CurrentUser;
    QString UserRight;
    int LoginPassed = 0;

    Database db;
    TimeTexts times;
    EventList events;
    LineTables lines;

private:
    LineContext Context();
    LineEngine& Engine();  // made at its first use, and afresh after SetCallerPopup

    QString programDir_;
    AppPlatform platform_;
    CallerPopup* popup_ = nullptr;
    std::unique_ptr<DayCounters> counters_;
    std::unique_ptr<RowWriter> writer_;  // from the start; kept when the engine is made afresh
    std::unique_ptr<LineEngine> engine_;
    bool dayRowWaitShown_ = false;  // the event list says that today's row waits for a lock
};

}  // namespace vodrel
