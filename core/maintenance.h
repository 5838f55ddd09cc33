#pragma once
// Storage maintenance: once at start-up and every ten minutes, measures the free space of the
// disk that holds the recordings, and when it has fallen to the thresholds of the settings,
// moves recordings into the backup folder (newest first) and removes their call rows, or
// deletes unprotected recordings with their rows (oldest first), at most 100 rows each, or
// tells the user to delete old files. What it did goes into the event list.

#include <QString>
#include <cstdint>

#include "core/eventlist.h"
#include "core/settings.h"
#include "platform/dataset.h"
#include "platform/diskspace.h"
#include "platform/filecopier.h"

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

class Maintenance {
public:
    static constexpr int kRowsPerRule = 100;

    // `dataDir` is the folder of the database and the recordings: the disk measured.
    Maintenance(const SettingsMirror& settings, const QString& dataDir, db::Connection& connection,
                db::DataSet& qu, EventList& events, const DiskSpace& disk,
                const FileCopier& copier);

    // One run. Returns the free megabytes to show, 0 when the disk did not answer. A database
    // error ends the run silently; what was done before it stays done.
    std::int64_t Run();

private:
    void BackUpNewest();
    // Removes what runs killed while copying left in the backup folder: the regular files of
    // this account with a temporary name, nothing else.
    void RemoveCutCopies() const;
    void DeleteOldestUnprotected();
    // Copies `recording` into the backup folder; true only when the copy is there whole.
    bool CopyToBackup(const QString& recording) const;

    const SettingsMirror& settings_;
    const QString& dataDir_;
    db::Connection& connection_;
    db::DataSet& qu_;
    EventList& events_;
    const DiskSpace& disk_;
    const FileCopier& copier_;
};

}  // namespace vodrel
