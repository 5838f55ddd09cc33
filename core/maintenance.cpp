#include "core/maintenance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/schema.h"
#include "platform/connection.h"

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

// The rows a rule (or a slice of the backup) removes go in one transaction, and their
// recordings are removed only after it is committed (and, for a backup, after the backup
// folder's flush: each copy's bytes went to the disk before it took its name, the folder's
// flush brings the names there too): the names and the rows take one flush per slice instead
// of one per row, and a crash or a refused commit never leaves a row whose recording is gone.
// Leaving early (an error) keeps what was done, as a run without the transaction would.
class RowRemoval {
public:
    RowRemoval(db::Connection& connection, QString backupFolder = {})
        : connection_(connection), backupFolder_(std::move(backupFolder)) {
        open_ = connection_.BeginTransaction();
    }
    ~RowRemoval() { Finish(); }
    RowRemoval(const RowRemoval&) = delete;
    RowRemoval& operator=(const RowRemoval&) = delete;

    bool Open() const { return open_; }
    void RemoveLater(const QString& recording) { recordings_ << recording; }

    void Finish() {
        bool done = backupFolder_.isEmpty() || recordings_.isEmpty() || FlushFolder(backupFolder_);
        if (open_) {
            done = done && connection_.Commit();
            if (!done) {
                connection_.Rollback();
            }
            open_ = false;
        }
        if (done) {
            for (const QString& recording : std::as_const(recordings_)) {
                RemoveFile(recording);
            }
        }
        recordings_.clear();
    }

private:
    // unlink itself rather than QFile::remove: the same call, made from this program's own
    // code, where a test process that wraps it sees it.
    static void RemoveFile(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

    db::Connection& connection_;
    QString backupFolder_;
    QStringList recordings_;
    bool open_ = false;
};

// Whether the last statement of `connection` failed for another connection's lock.
bool LockedOut(const db::Connection& connection) {
    return db::Connection::IsLockedReason(connection.LastErrorText());
}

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

// What a run keeps from its start to its end: the settings and the free-space figure it
// started with, and the rows its backup chose.
struct Maintenance::Run {
    std::int64_t free = 0;
    bool deletionMet = false;  // the deletion rule's threshold, met by `free`
    bool autodel = false;
    QString folder;     // savedisk
    QStringList files;  // 文件名 of the chosen rows, newest first
    int next = 0;       // the chosen row the next slice takes
    int kept = 0;       // rows whose recording could not be copied, still in QU before the next
    bool cutCopiesGone = false;
    std::int32_t longestFileMs = 0;    // the longest one file took so far
    std::int32_t longestFinishMs = 0;  // the longest flush and commit of a slice so far
};

Maintenance::Maintenance(const SettingsMirror& settings, const QString& dataDir,
                         db::Connection& connection, db::DataSet& qu, EventList& events,
                         const DiskSpace& disk, const FileCopier& copier, const ProcessClock& clock,
                         QObject* parent)
    : QObject(parent),
      settings_(settings),
      dataDir_(dataDir),
      connection_(connection),
      qu_(qu),
      events_(events),
      disk_(disk),
      copier_(copier),
      clock_(clock),
      sliceTimer_(new QTimer(this)) {
    sliceTimer_->setSingleShot(true);
    connect(sliceTimer_, &QTimer::timeout, this, &Maintenance::Slice);
}

Maintenance::~Maintenance() = default;

bool Maintenance::Running() const {
    return run_ != nullptr;
}

std::int64_t Maintenance::Start() {
    if (run_) {
        return run_->free;
    }
    const std::optional<std::uint64_t> bytes = disk_.FreeBytes(dataDir_);
    if (!bytes) {
        // A figure that could not be measured triggers nothing: 0 MB would read as a full disk.
        events_.AddSelectedLine(kDriveNotReadyLine);
        emit Finished();
        return 0;
    }
    run_ = std::make_unique<Run>();
    Run& run = *run_;
    run.free = std::int64_t(*bytes / 1024 / 1024);
    // Both rules compare against the one figure measured before the backup.
    run.deletionMet = ThresholdMegabytes(settings_.delstart) >= run.free;
    run.autodel = IsOn(settings_.autodel);
    const std::int64_t free = run.free;
    try {
        if (ThresholdMegabytes(settings_.savestart) >= run.free && IsOn(settings_.autosave)) {
            run.folder = settings_.savedisk;
            qu_.Close();
            qu_.SetCommandText(kNewestFirst);
            qu_.Open();
            for (int row = 0; row < qu_.RecordCount(); ++row) {
                qu_.MoveTo(row);
                run.files << qu_.AsString(kFileName);
            }
            sliceTimer_->start(0);
            return free;
        }
        Finish();
    } catch (const std::exception&) {
        // Any other error ends the run silently; the next run starts afresh.
        run_.reset();
        emit Finished();
    }
    return free;
}

void Maintenance::Stop() {
    sliceTimer_->stop();
    run_.reset();
}

void Maintenance::Slice() {
    if (!run_) {
        return;
    }
    try {
        Run& run = *run_;
        if (!run.cutCopiesGone) {
            // A slice of its own: an old backup folder holds many files to look through.
            if (!run.folder.isEmpty()) {
                RemoveCutCopies();
            }
            run.cutCopiesGone = true;
            sliceTimer_->start(0);
            return;
        }
        if (!CopySlice()) {
            sliceTimer_->start(kLockedSlicePauseMs);
            return;
        }
        if (run.next < run.files.size()) {
            sliceTimer_->start(0);
            return;
        }
        FinishBackup();
        Finish();
    } catch (const std::exception&) {
        run_.reset();
        emit Finished();
    }
}

bool Maintenance::CopySlice() {
    Run& run = *run_;
    const std::uint32_t began = clock_.Milliseconds();
    const db::BusyTimeoutScope wait(connection_, kSliceBusyWaitMs);
    RowRemoval removal(connection_, run.folder);
    if (!removal.Open()) {
        if (LockedOut(connection_)) {
            return false;
        }
        throw EDatabaseError(connection_.LastErrorText());
    }
    for (bool first = true; run.next < run.files.size(); first = false) {
        const std::int32_t spent = ClockDiff(clock_.Milliseconds(), began);
        if (!first && spent + run.longestFileMs + run.longestFinishMs > kSliceBudgetMs) {
            break;
        }
        const std::uint32_t fileBegan = clock_.Milliseconds();
        const QString recording = run.files.at(run.next++);
        // The row is the first of the chosen ones still in QU after those kept.
        qu_.MoveTo(run.kept);
        // A missed call has no recording, and a recording deleted for its length (or with its
        // row on the recordings page) leaves its path behind: nothing to copy, the row goes.
        if (recording.isEmpty() || !QFileInfo::exists(recording)) {
            qu_.Delete();
        } else if (CopyToBackup(recording)) {
            qu_.Delete();
            removal.RemoveLater(recording);
        } else {
            ++run.kept;  // stays, in front of the next row
        }
        run.longestFileMs =
            std::max(run.longestFileMs, ClockDiff(clock_.Milliseconds(), fileBegan));
    }
    const std::uint32_t finishBegan = clock_.Milliseconds();
    removal.Finish();
    run.longestFinishMs =
        std::max(run.longestFinishMs, ClockDiff(clock_.Milliseconds(), finishBegan));
    return true;
}

void Maintenance::FinishBackup() {
    events_.AddSelectedLine(kBackupLine);
    if (run_->kept > 0) {
        events_.AddSelectedLine(BackupFailedLine(run_->kept, run_->folder));
    }
}

void Maintenance::Finish() {
    // The deletion rule of the run, after its backup.
    if (run_->deletionMet) {
        if (run_->autodel) {
            DeleteOldestUnprotected();
        } else {
            events_.AddSelectedLine(kDiskLowLine);
        }
    }
    run_.reset();
    emit Finished();
}

bool Maintenance::CopyToBackup(const QString& recording) const {
    const QString& folder = run_->folder;
    // No folder set: the copy would land in the root of the filesystem.
    if (folder.isEmpty()) {
        return false;
    }
    // A run stopped between copying and removing the row left its copy behind: it counts,
    // and the recording is not copied a second time.
    const auto [target, madeBefore] = FindBackupTarget(folder, recording);
    if (madeBefore) {
        return true;
    }
    const QFileInfo copy(target);
    // A recording of such a name would give a copy that the next backup removes as cut.
    if (IsBackupTemporaryName(copy.fileName())) {
        return false;
    }
    const QString temporary = copy.dir().filePath(BackupTemporaryName(copy.fileName()));
    // The copier has the bytes on the disk before it returns, so the name never comes first.
    if (!copier_.Copy(recording, temporary)) {
        return false;
    }
    // Only a copy with the recording's bytes takes the name; a file that took the name
    // meanwhile stays as it is. The new name reaches the disk with the folder's flush before
    // the rows go (RowRemoval).
    if (SameBytes(temporary, recording) && RenameWithoutReplacing(temporary, target)) {
        return true;
    }
    QFile::remove(temporary);
    return false;
}

void Maintenance::RemoveCutCopies() const {
    const QDir folder(run_->folder);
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
