#pragma once
// Everything the outside world gives a whole running program in a test: a program folder,
// the clocks and pauses, the dialogs, the box, the disk and file copies, the notification area
// and the link opener. A test's rig derives from it and adds the windows it builds on top.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "doubles/fakediskspace.h"
#include "doubles/faketrayicon.h"
#include "doubles/manualclocks.h"
#include "doubles/recordingurlopener.h"
#include "doubles/scriptedbox.h"
#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "platform/filecopier.h"

namespace vodrel::test {

struct DesktopFakes {
    explicit DesktopFakes(bool trayAvailable = true) : tray(trayAvailable) {}

    // Makes the program folder, with a copy of the template database when `withDatabase`.
    void MakeProgramFolder(bool withDatabase) {
        QVERIFY(dir.isValid());
        programDir = dir.path() + "/program";
        QVERIFY(QDir().mkpath(programDir));
        if (withDatabase) {
            QString error;
            QVERIFY2(CopyTemplateDatabase(programDir, &error), qPrintable(error));
        }
    }
    QString LockPath() const { return dir.path() + "/RunOnlyOneInstance.lock"; }

    QTemporaryDir dir;
    QString programDir;
    ManualLocalClock local{QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3))};
    ManualProcessClock process;
    RecordingPauser pauser;
    ScriptedDialogs dialogs;
    ScriptedBox box;
    FakeDiskSpace disk;
    SystemFileCopier copier;  // real copies, into the test's own folders
    FakeTrayIcon tray;
    RecordingUrlOpener urls;
};

}  // namespace vodrel::test
