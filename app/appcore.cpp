#include "app/appcore.h"

#include "core/schema.h"
#include "line/boxstartup.h"
#include "line/daycounters.h"
#include "line/lineengine.h"
#include "line/rowwriter.h"

#include <QFileInfo>
#include <exception>

namespace vodrel {

AppCore::AppCore(QString programDir, AppPlatform platform)
    : times(platform.localClock),
      programDir_(WithTrailingSeparator(programDir)),
      platform_(platform),
      counters_(std::make_unique<DayCounters>(db.ADOTable7, times)) {
    DataDir = programDir_;
    writer_ = std::make_unique<RowWriter>(Context(), *counters_);
}

AppCore::~AppCore() = default;

void AppCore::StartUp() {
    ReadSettings();
    ConnectDatabase();
    OpenCallLog();
    OpenCallerEvents();
    TakeUnsavedRows();
    CheckDayRow();
    StartBox();
}

void AppCore::ReadSettings() {
    DataDir = programDir_;
    IniFileName = SettingsPath(programDir_);
    StartupSettings read = ReadStartupSettings(IniFileName);
    settings = read.mirror;
    CrmDatabaseDir = read.CrmDatabaseDir;
}

void AppCore::ConnectDatabase() {
    DataDir = DecideDataDir(programDir_, CrmDatabaseDir);
    db.Connect(DataDir);
}

void AppCore::OpenCallLog() {
    db.ADOTable1.Close();
    db.ADOTable1.SetTableName(schema::kTelephoneLower);
    db.ADOTable1.Open();
}

void AppCore::OpenCallerEvents() {
    db.ADOTable6.Open();
    db.ADOTable6.Last();
}

void AppCore::TakeUnsavedRows() {
    writer_->TakeUnsavedRows(UnsavedRowsPath());
}

void AppCore::CheckDayRow() {
    // Neither the start-up nor the roll-over tick waits for another program's lock longer
    // than a polling tick does: the new row stays due and goes in at a later check, or first
    // when counters rise.
    const db::BusyTimeoutScope brief(db.AC1, RowWriter::kTickBusyWaitMs);
    if (counters_->CheckDayRow()) {
        dayRowWaitShown_ = false;
        return;
    }
    if (!dayRowWaitShown_) {
        events.AddEventLine(QStringLiteral("本日计数等待保存!日期:") + counters_->DueDay() +
                            QStringLiteral(" 原因:") + counters_->LockReason());
        dayRowWaitShown_ = true;
    }
}

void AppCore::StartBox() {
    RunBoxStartup(platform_.driver, lines, platform_.pauser, platform_.dialogs);
}

LineContext AppCore::Context() {
    return LineContext{platform_.driver,       lines,   db,    settings, events, times,
                       platform_.processClock, DataDir, popup_};
}

void AppCore::Timer5Timer() {
    CheckDayRow();
    const db::BusyTimeoutScope brief(db.AC1, RowWriter::kTickBusyWaitMs);
    db.AC1.SwitchToWal();
}

void AppCore::SetCallerPopup(CallerPopup* popup) {
    popup_ = popup;
    engine_.reset();  // the engine keeps its context; the next tick makes it afresh
}

LineEngine& AppCore::Engine() {
    if (!engine_)
        engine_ = std::make_unique<LineEngine>(Context(), *writer_);
    return *engine_;
}

void AppCore::Timer1Timer() {
    Engine().Timer1Timer();
}

void AppCore::CloseBox() {
    // Calls going on end first, while the box still records them: their recordings stop and
    // their rows go to the writer like any other. The box closes whatever that met.
    std::exception_ptr error;
    try {
        Engine().EndCallsAtClose();
    } catch (...) {
        error = std::current_exception();
    }
    platform_.driver.Close();
    if (writer_->WaitingCount() > 0)
        writer_->FinishAtExit(UnsavedRowsPath());
    if (error)
        std::rethrow_exception(error);
}

QString AppCore::UnsavedRowsPath() const {
    return QFileInfo(DatabasePath(DataDir)).absolutePath() + QStringLiteral("/unsaved-rows.txt");
}

}  // namespace vodrel
