#include "core/maintenance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/schema.h"

namespace vodrel {

namespace {

const QString& kFileName = schema::telephone::kFile;
const QString kProtected = QStringLiteral("保护");

// Both statements take their 100 rows off the 时间 index and stop there, so a run costs the
// rows it finds, not the size of the call log. "IS NOT" also takes the rows whose 保护标志
// holds nothing at all (NULL), which "<>" would leave out.
const QString kNewestFirst = QStringLiteral("SELECT * FROM TELEPHONE ORDER BY 时间 DESC LIMIT %1")
                                 .arg(Maintenance::kRowsPerRule);
const QString kOldestUnprotectedFirst =
    QStringLiteral("SELECT * FROM TELEPHONE WHERE 保护标志 IS NOT ? ORDER BY 时间 LIMIT %1")
        .arg(Maintenance::kRowsPerRule);

// The rows a rule removes go in one transaction, and their recordings are removed only after
// it is committed (and, for a backup, after the backup folder's flush: each copy's bytes went
// to the disk before it took its name, the flush brings the names there too): the names and
// the rows take one flush per rule instead of one per row, and a crash or a refused commit
// never leaves a row whose recording is gone. Leaving early (an error) keeps what was done, as a
// run without the transaction would.
class RowRemoval {
public:
    RowRemoval(db::Connection& connection, QString backupFolder = {})
        : connection_(connection), backupFolder_(std::move(backupFolder)) {
        open_ = connection_.BeginTransaction();
    }
    ~RowRemoval() { Finish(); }
    RowRemoval(const RowRemoval&) = delete;
    RowRemoval& operator=(const RowRemoval&) = delete;

    void RemoveLater(const QString& recording) { recordings_ << recording; }

    void Finish() {
        bool done =
            backupFolder_.isEmpty() || recordings_.isEmpty() || FlushFilesystem(backupFolder_);
        if (open_) {
            done = done && connection_.Commit();
            if (!done) {
                connection_.Rollback();
            }
            open_ = false;
        }
        if (done) {
            for (const QString& recording : std::as_const(recordings_)) {
                QFile::remove(recording);
            }
        }
        recordings_.clear();
    }

private:
    db::Connection& connection_;
    QString backupFolder_;
    QStringList recordings_;
    bool open_ = false;
};

}  // namespace

int ThresholdMegabytes(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return 0;
    }
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    return int(std::clamp(std::trunc(value), kLowest, kHighest));
}

QString FreeSpaceText(std::int64_t megabytes) {
    return QStringLiteral("录音空间：") + QString::number(megabytes) + QStringLiteral("兆");
}

namespace {

// The name the backup copy of `recording` takes in `dir` with the given number: the
// recording's own name for 0, else "_<number>" before ".wav".
QString NumberedBackupPath(const QDir& dir, const QString& recording, int number) {
    const qsizetype slash =
        std::max(recording.lastIndexOf(QLatin1Char('/')), recording.lastIndexOf(QLatin1Char('\\')));
    const QString name = recording.mid(slash + 1);
    if (number == 0) {
        return dir.filePath(name);
    }
    const QString extension = QStringLiteral(".wav");
    const bool wave = name.endsWith(extension, Qt::CaseInsensitive);
    const QString stem = wave ? name.chopped(extension.size()) : name;
    const QString suffix = wave ? name.right(extension.size()) : QString();
    return dir.filePath(QStringLiteral("%1_%2%3").arg(stem, QString::number(number), suffix));
}

bool Taken(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

bool SameBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly)) {
        return false;
    }
    constexpr qint64 kChunk = 64 * 1024;
    while (!first.atEnd()) {
        const QByteArray block = first.read(kChunk);
        if (block.isEmpty() || block != second.read(kChunk)) {
            return false;
        }
    }
    return second.atEnd();
}

}  // namespace

BackupTarget FindBackupTarget(const QString& folder, const QString& recording) {
    const QDir dir(folder);
    for (int number = 0;; ++number) {
        const QString path = NumberedBackupPath(dir, recording, number);
        if (!Taken(path)) {
            return {path, false};
        }
        if (QFileInfo(path).isFile() && SameBytes(path, recording)) {
            return {path, true};
        }
    }
}

namespace {

const QString kTemporaryStart = QStringLiteral(".vodrel-copy-");
const QString kTemporaryEnd = QStringLiteral(".part");

}  // namespace

QString BackupTemporaryName(const QString& copyName) {
    return kTemporaryStart + copyName + kTemporaryEnd;
}

bool IsBackupTemporaryName(const QString& fileName) {
    return fileName.size() > kTemporaryStart.size() + kTemporaryEnd.size() &&
           fileName.startsWith(kTemporaryStart) && fileName.endsWith(kTemporaryEnd);
}

QString BackupFailedLine(int count, const QString& folder) {
    if (folder.isEmpty()) {
        return QStringLiteral("自动数据备份：未设定备份目录，%1个录音文件未能备份").arg(count);
    }
    return QStringLiteral("自动数据备份：%1个录音文件未能备份到%2")
        .arg(QString::number(count), folder);
}

Maintenance::Maintenance(const SettingsMirror& settings, const QString& dataDir,
                         db::Connection& connection, db::DataSet& qu, EventList& events,
                         const DiskSpace& disk, const FileCopier& copier)
    : settings_(settings),
      dataDir_(dataDir),
      connection_(connection),
      qu_(qu),
      events_(events),
      disk_(disk),
      copier_(copier) {}

std::int64_t Maintenance::Run() {
    const std::optional<std::uint64_t> bytes = disk_.FreeBytes(dataDir_);
    if (!bytes) {
        // A figure that could not be measured triggers nothing: 0 MB would read as a full disk.
        events_.AddSelectedLine(kDriveNotReadyLine);
        return 0;
    }
    const auto free = std::int64_t(*bytes / 1024 / 1024);
    try {
        // Both rules compare against the one figure measured before the backup.
        if (ThresholdMegabytes(settings_.savestart) >= free && IsOn(settings_.autosave)) {
            BackUpNewest();
        }
        if (ThresholdMegabytes(settings_.delstart) >= free) {
            if (IsOn(settings_.autodel)) {
                DeleteOldestUnprotected();
            } else {
                events_.AddSelectedLine(kDiskLowLine);
            }
        }
    } catch (const std::exception&) {
        // Any other error ends the run silently; the next run starts afresh.
    }
    return free;
}

void Maintenance::BackUpNewest() {
    qu_.Close();
    qu_.SetCommandText(kNewestFirst);
    qu_.Open();
    if (!settings_.savedisk.isEmpty()) {
        RemoveCutCopies();
    }
    RowRemoval removal(connection_, settings_.savedisk);
    // Rows whose recording could not be copied stay, in front of the current row.
    int kept = 0;
    while (kept < qu_.RecordCount()) {
        qu_.MoveTo(kept);
        const QString recording = qu_.AsString(kFileName);
        // A missed call has no recording, and a recording deleted for its length leaves its
        // path behind: nothing to copy, the row goes.
        if (recording.isEmpty() || !QFileInfo::exists(recording)) {
            qu_.Delete();
            continue;
        }
        if (!CopyToBackup(recording)) {
            ++kept;
            continue;
        }
        qu_.Delete();
        removal.RemoveLater(recording);
    }
    removal.Finish();
    events_.AddSelectedLine(kBackupLine);
    if (kept > 0) {
        events_.AddSelectedLine(BackupFailedLine(kept, settings_.savedisk));
    }
}

bool Maintenance::CopyToBackup(const QString& recording) const {
    // No folder set: the copy would land in the root of the filesystem.
    if (settings_.savedisk.isEmpty()) {
        return false;
    }
    // A run stopped between copying and removing the row left its copy behind: it counts,
    // and the recording is not copied a second time.
    const auto [target, madeBefore] = FindBackupTarget(settings_.savedisk, recording);
    if (madeBefore) {
        return true;
    }
    const QFileInfo copy(target);
    // A recording of such a name would give a copy that the next backup removes as cut.
    if (IsBackupTemporaryName(copy.fileName())) {
        return false;
    }
    const QString temporary = copy.dir().filePath(BackupTemporaryName(copy.fileName()));
    if (!copier_.Copy(recording, temporary)) {
        return false;
    }
    // Only a copy with the recording's bytes takes the name; a file that took the name
    // meanwhile stays as it is. The new name reaches the disk with the flush before the rows
    // go (RowRemoval).
    if (SameBytes(temporary, recording) && RenameWithoutReplacing(temporary, target)) {
        return true;
    }
    QFile::remove(temporary);
    return false;
}

void Maintenance::RemoveCutCopies() const {
    const QDir folder(settings_.savedisk);
    const QFileInfoList found =
        folder.entryInfoList({BackupTemporaryName(QStringLiteral("*"))},
                             QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    for (const QFileInfo& file : found) {
        if (IsBackupTemporaryName(file.fileName()) && file.ownerId() == ::geteuid()) {
            QFile::remove(file.filePath());
        }
    }
}

void Maintenance::DeleteOldestUnprotected() {
    qu_.Close();
    qu_.SetCommandText(kOldestUnprotectedFirst, {kProtected});
    qu_.Open();
    RowRemoval removal(connection_);
    // After a delete the following row is current, so the first row is always the next one.
    while (!qu_.IsEmpty()) {
        const QString recording = qu_.AsString(kFileName);
        if (!recording.isEmpty()) {
            removal.RemoveLater(recording);
        }
        qu_.Delete();
    }
    removal.Finish();
    events_.AddSelectedLine(kDeleteLine);
}

}  // namespace vodrel
