#pragma once
// Storage maintenance: once at start-up and every ten minutes, measures the free space of the
// disk that holds the recordings, and when it has fallen to the thresholds of the settings,
// moves recordings into the backup folder (newest first) and removes their call rows, or
// deletes unprotected recordings with their rows (oldest first), at most 100 rows each, or
// tells the user to delete old files. What it did goes into the event list. The backup copies
// in slices between the timers' ticks, so line polling goes on while it moves its recordings.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "core/eventlist.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/diskspace.h"
#include "platform/filecopier.h"

class QTimer;

namespace vodrel {

inline const QString kDriveNotReadyLine = QStringLiteral("磁盘驱动器没有准备好！");
inline const QString kBackupLine = QStringLiteral("自动数据备份...");
inline const QString kDeleteLine = QStringLiteral("删除旧文件...");
inline const QString kDiskLowLine = QStringLiteral("磁盘空间底于设定值，请删除旧文件！");

// A threshold text as whole megabytes: read as a decimal number with its fraction dropped
// toward zero ("100.9" is 100), kept within the 32-bit range; a text that is not a number,
// the empty one included, is 0.
int ThresholdMegabytes(const QString& text);

// The status panel's text for a free-space figure: "录音空间：" + megabytes + "兆".
QString FreeSpaceText(std::int64_t megabytes);

// The backup copy of `recording` in `folder`: under the recording's own file name or, when a
// file of that name is there already, with "_1", "_2", ... before ".wav". Stepping through
// those names, a file with the recording's bytes is its copy made before (left by a run that
// was stopped after copying but before removing the row); else the first free name is where
// the copy goes.
struct BackupTarget {
    QString path;
    bool madeBefore = false;
};
BackupTarget FindBackupTarget(const QString& folder, const QString& recording);

// A copy is written under a temporary name in the backup folder and takes its own name only
// once it is whole, so a run killed while copying leaves a cut copy under a name nobody
// restores from; the next backup removes it. The temporary name of the copy named
// `copyName`: hidden, and with a beginning and an end that no recording's name has.
QString BackupTemporaryName(const QString& copyName);
// Whether `fileName` is such a temporary name.
bool IsBackupTemporaryName(const QString& fileName);

// The event line of a backup that could not copy `count` recordings into `folder`.
QString BackupFailedLine(int count, const QString& folder);

class Maintenance : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowsPerRule = 100;
    // The longest a slice of the backup spends, by the process clock: a slice starts another
    // copy only while that copy, as long as the longest one so far, and the slice's flush and
    // commit still fit in it. One copy is made in every slice, however long it takes.
    static constexpr int kSliceBudgetMs = 100;
    // The longest a slice waits for another program's write lock; a slice that does not get it
    // copies nothing and comes again kLockedSlicePauseMs later.
    static constexpr int kSliceBusyWaitMs = 20;
    static constexpr int kLockedSlicePauseMs = 500;

    // `dataDir` is the folder of the database and the recordings: the disk measured. `clock`
    // measures the slices of the backup.
    Maintenance(const SettingsMirror& settings, const QString& dataDir, db::Connection& connection,
                db::DataSet& qu, EventList& events, const DiskSpace& disk, const FileCopier& copier,
                const ProcessClock& clock, QObject* parent = nullptr);
    ~Maintenance() override;

    // Starts one run and returns the free megabytes to show, 0 when the disk did not answer.
    // The rows a backup takes are chosen here; the backup then goes on in slices from the event
    // loop, so timers (line polling) run between two of them, and the deletion rule follows it.
    // A run without a backup is over when this returns. A run that is still going is not
    // started again (the figure it measured is returned). A database error ends the run
    // silently; what was done before it stays done.
    std::int64_t Start();
    bool Running() const;
    // Ends a running backup where it is, between two slices, so between two files: every copy
    // made is whole under its name and its row is gone, the other rows and recordings stay for
    // a later run. Neither its event lines nor the deletion rule follow.
    void Stop();

signals:
    // The run is over (also a run that had nothing to do); not after Stop().
    void Finished();

private:
    struct Run;
    void Slice();
    // One slice's copies and row removals; false when another program's lock kept it out.
    bool CopySlice();
    // The backup's event lines, once its last slice is done.
    void FinishBackup();
    void DeleteOldestUnprotected();
    // The end of a run: its deletion rule, then Finished.
    void Finish();
    // Removes what runs killed while copying left in the backup folder: the regular files of
    // this account with a temporary name, nothing else.
    void RemoveCutCopies() const;
    // Copies `recording` into the backup folder; true only when the copy is there whole.
    bool CopyToBackup(const QString& recording) const;

    const SettingsMirror& settings_;
    const QString& dataDir_;
    db::Connection& connection_;
    db::DataSet& qu_;
    EventList& events_;
    const DiskSpace& disk_;
    const FileCopier& copier_;
    const ProcessClock& clock_;
    QTimer* sliceTimer_;
    std::unique_ptr<Run> run_;  // the run going on, none between runs
};

}  // namespace vodrel
