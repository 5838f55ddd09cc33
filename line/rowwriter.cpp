#include "line/rowwriter.h"

#include <QFile>
#include <algorithm>
#include <exception>
#include <functional>

#include "core/schema.h"
#include "line/postreason.h"
#include "platform/sqlstatement.h"

namespace vodrel {

namespace {

// Runs `body`, which posts through `table`, catching every error. The table's post-error
// handler runs as always; the database's reason goes to `reason` and the error itself to
// `error`. A failed body leaves nothing pending in the table.
bool Guarded(db::DataSet& table, const std::function<void()>& body, QString& reason,
             std::exception_ptr* error = nullptr) {
    bool done = false;
    {
        const PostReason refused(table);
        try {
            body();
            done = true;
        } catch (const std::exception& e) {
            reason = refused.Text();
            if (reason.isEmpty()) {
                const auto* known = dynamic_cast<const Exception*>(&e);
                reason = known ? known->Message() : QString::fromUtf8(e.what());
            }
            if (error)
                *error = std::current_exception();
        }
    }
    if (!done)
        table.Cancel();
    return done;
}

// The day of a stored moment: the DayText that begins its StampText.
QString DayOf(const QString& stamp) {
    return stamp.section(u' ', 0, 0);
}

}  // namespace

RowWriter::RowWriter(LineContext ctx, DayCounters& counters)
    : ctx_(ctx), counters_(counters), file_(ctx.events) {}

void RowWriter::Report(const EngineRow& row, const QString& state, const QString& reason) {
    ctx_.events.AddEventLine(QStringLiteral("线") + QString::number(row.line + 1) +
                             QStringLiteral(":") + row.what + state + QStringLiteral("!号码:") +
                             row.number + QStringLiteral(" 原因:") + reason);
}

bool RowWriter::BudgetSpent() const {
    return tickSpentMs_ + ClockDiff(ctx_.clock.Milliseconds(), flushStart_) >= kTickWriteBudgetMs;
}

bool RowWriter::Posted(EngineRow& row, QString& reason) {
    return Guarded(
        *row.table,
        [&row] {
            // Append alone: an Edit before it would make the current row pending (reading its
            // block of rows) only for Append to drop it again, unchanged. A row changed in the
            // dataset is posted by the Append.
            row.table->Append();
            for (const auto& [column, value] : row.values)
                row.table->SetValue(column, value);
            row.table->Post();
        },
        reason);
}

void RowWriter::RaiseCounters(const std::deque<Waiting>& batch, QString& reason,
                              std::exception_ptr& error) {
    // One post per day row for the whole batch.
    QList<std::pair<QString, QStringList>> days;
    for (const Waiting& waiting : batch) {
        const EngineRow& row = waiting.row;
        if (row.counters.isEmpty() || waiting.storedAlready)
            continue;
        auto day = std::find_if(days.begin(), days.end(),
                                [&row](const auto& d) { return d.first == row.counterDay; });
        if (day == days.end())
            days.append({row.counterDay, row.counters});
        else
            day->second += row.counters;
    }
    for (const auto& [day, counters] : days) {
        const bool raised = Guarded(
            ctx_.db.ADOTable7,
            [this, &day, &counters] {
                if (day.isEmpty())
                    counters_.Raise(counters);
                else
                    counters_.RaiseOn(day, counters);
            },
            reason, &error);
        // A failed statement may have ended the transaction: nothing more goes into it.
        if (!raised)
            return;
    }
}

void RowWriter::Undo(std::deque<Waiting>& batch) {
    // The datasets took the batch's rows for stored; they read their tables again.
    QList<db::DataSet*> tables;
    for (const Waiting& waiting : batch) {
        if (!tables.contains(waiting.row.table))
            tables << waiting.row.table;
        if (!waiting.row.counters.isEmpty() && !tables.contains(&ctx_.db.ADOTable7))
            tables << &ctx_.db.ADOTable7;
    }
    for (db::DataSet* table : tables) {
        try {
            table->Refresh();
        } catch (const std::exception&) {
            // A dataset in the middle of an edit keeps what it shows until it is read again.
        }
    }
    while (!batch.empty()) {
        waiting_.push_front(std::move(batch.back()));
        batch.pop_back();
    }
}

void RowWriter::Drop(Waiting waiting, const QString& reason) {
    refusedId_ = waiting.id;
    fileStale_ = fileStale_ || waiting.inFile;
    if (waiting.taken) {
        file_.KeepRefused(waiting.fileLine, waiting.fileLineNumber, reason);
        OneTakenGone(false);
        return;
    }
    Report(waiting.row, QStringLiteral("未能保存"), reason);
}

void RowWriter::HoldBack(const QString& reason) {
    lockedThisTick_ = true;
    lockedReason_ = reason;
    SayWaiting();
}

void RowWriter::SayWaiting() {
    for (Waiting& waiting : waiting_) {
        if (!waiting.said) {
            waiting.said = true;
            Report(waiting.row, QStringLiteral("等待保存"), lockedReason_);
        }
    }
}

void RowWriter::OneTakenGone(bool stored) {
    --takenLeft_;
    if (stored)
        ++takenStored_;
    if (takenLeft_ > 0)
        return;
    ctx_.events.AddEventLine(QStringLiteral("上次退出时未保存的记录已补存:") +
                             QString::number(takenStored_) + QStringLiteral("条"));
    storedRows_.Forget();
}

bool RowWriter::Restore(Waiting& waiting) {
    if (!waiting.taken || waiting.row.table != nullptr)
        return true;
    const std::optional<UnsavedRow> row = ParseUnsavedRow(waiting.fileLine);
    db::DataSet* table = row ? TableNamed(row->table) : nullptr;
    if (table == nullptr)
        return false;
    EngineRow& restored = waiting.row;
    restored.line = row->line;
    restored.what = row->what;
    restored.number = row->number;
    restored.table = table;
    for (const auto& [column, value] : row->values) {
        restored.values.append({column, value});
        if (column == schema::telephone::kTime)
            restored.counterDay = DayOf(value);
    }
    restored.counters = row->counters;
    if (waiting.removable)
        restored.removeWhenStored = row->removeWhenStored;

    bool recordingKept = false;
    waiting.storedAlready =
        storedRows_.Holds(ctx_.db.AC1, table->TableName(), restored.values, &recordingKept);
    if (recordingKept && !restored.removeWhenStored.isEmpty()) {
        // The stored row keeps that recording: it is no short one to delete.
        file_.SayNotItsRecording(waiting.fileLineNumber, restored.removeWhenStored);
        restored.removeWhenStored.clear();
    }
    return true;
}

RowWriter::Batch RowWriter::WriteBatch(bool budgeted) {
    db::Connection& connection = ctx_.db.AC1;
    if (!connection.BeginTransaction()) {
        HoldBack(connection.LastErrorText());
        return Batch::Locked;
    }
    std::deque<Waiting> batch;
    QString lockReason;
    while (!waiting_.empty()) {
        if (!batch.empty() && (batch.back().id <= singlyThrough_ || (budgeted && BudgetSpent()) ||
                               (!budgeted && batch.size() >= size_t(kUnbudgetedBatchRows))))
            break;
        if (!Restore(waiting_.front())) {
            Waiting unreadable = std::move(waiting_.front());
            waiting_.pop_front();
            Drop(std::move(unreadable), QStringLiteral("无法读取"));
            continue;
        }
        QString reason;
        if (waiting_.front().storedAlready) {
            // Stored by a former run that ended before its file was written anew.
        } else if (!Posted(waiting_.front().row, reason)) {
            if (db::Connection::IsLockedReason(reason)) {
                lockReason = reason;
            } else {
                Waiting refused = std::move(waiting_.front());
                waiting_.pop_front();
                Drop(std::move(refused), reason);
            }
            // A failed statement may have ended the transaction: the batch ends here.
            break;
        }
        batch.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    QString counterReason;
    std::exception_ptr counterError;
    RaiseCounters(batch, counterReason, counterError);

    if (!connection.Commit()) {
        const QString reason = connection.LastErrorText();
        connection.Rollback();
        const size_t rows = batch.size();
        const quint64 last = rows > 0 ? batch.back().id : 0;
        Undo(batch);
        if (!lockReason.isEmpty() || db::Connection::IsLockedReason(reason)) {
            HoldBack(lockReason.isEmpty() ? reason : lockReason);
            return Batch::Locked;
        }
        if (rows == 1) {
            // The database refuses this very row (a full disk shows only at the commit).
            Waiting refused = std::move(waiting_.front());
            waiting_.pop_front();
            Drop(std::move(refused), reason);
        } else {
            // Which row the database refuses is found by trying them one by one.
            singlyThrough_ = last;
        }
        return Batch::Written;
    }

    for (const Waiting& stored : batch) {
        if (!stored.row.removeWhenStored.isEmpty())
            QFile::remove(stored.row.removeWhenStored);
        fileStale_ = fileStale_ || stored.inFile;
        if (stored.taken)
            OneTakenGone(true);
    }
    if (!lockReason.isEmpty())
        HoldBack(lockReason);
    // The rows are stored and stay; their counters are dropped.
    if (counterError && std::any_of(batch.begin(), batch.end(),
                                    [](const Waiting& w) { return w.row.counterErrorsPass; }))
        std::rethrow_exception(counterError);
    return lockReason.isEmpty() ? Batch::Written : Batch::Locked;
}

void RowWriter::Flush(int waitMs, bool budgeted) {
    if (lockedThisTick_ || waiting_.empty())
        return;
    flushStart_ = ctx_.clock.Milliseconds();
    if (budgeted && BudgetSpent())
        return;
    // The flush's time counts against the tick's budget, also when an error ends it.
    struct Spent {
        RowWriter& writer;
        ~Spent() {
            writer.tickSpentMs_ +=
                std::max(0, ClockDiff(writer.ctx_.clock.Milliseconds(), writer.flushStart_));
        }
    } spent{*this};
    // The file is written anew once the flush ends, however it ends: a row stored twice if a
    // crash comes first is recognised when the file is read back.
    struct Sync {
        RowWriter& writer;
        ~Sync() { writer.SyncFile(); }
    } sync{*this};
    db::BusyTimeoutScope wait(ctx_.db.AC1, waitMs);
    while (!waiting_.empty() && !(budgeted && BudgetSpent())) {
        if (WriteBatch(budgeted) == Batch::Locked)
            return;
    }
}

void RowWriter::StartTick() {
    lockedThisTick_ = false;
    tickSpentMs_ = 0;
    Flush(kTickBusyWaitMs, true);
}

RowOutcome RowWriter::Write(EngineRow row) {
    const quint64 id = ++nextId_;
    waiting_.emplace_back();
    waiting_.back().row = std::move(row);
    waiting_.back().id = id;
    // A row not stored at once may be stored on another day: its counters go on the row of its
    // own day.
    const auto countOnItsDay = [this, id] {
        if (waiting_.empty() || waiting_.back().id != id)
            return;
        EngineRow& waiting = waiting_.back().row;
        waiting.counterDay = DayOf(RowValue(waiting.values, schema::telephone::kTime));
    };
    try {
        Flush(kTickBusyWaitMs, true);
    } catch (...) {
        countOnItsDay();
        KeepWaitingInFile();
        throw;
    }
    if (refusedId_ == id)
        return RowOutcome::Refused;
    if (waiting_.empty() || waiting_.back().id != id)
        return RowOutcome::Stored;
    countOnItsDay();
    if (lockedThisTick_)
        SayWaiting();
    KeepWaitingInFile();
    return RowOutcome::Waiting;
}

UnsavedRow ToUnsavedRow(const EngineRow& row) {
    UnsavedRow unsaved;
    unsaved.table = row.table->TableName();
    for (const auto& [column, value] : row.values)
        unsaved.values.append({column, value.toString()});
    unsaved.line = row.line;
    unsaved.what = row.what;
    unsaved.number = row.number;
    unsaved.counters = row.counters;
    unsaved.removeWhenStored = row.removeWhenStored;
    return unsaved;
}

QByteArray RowWriter::FileLine(const Waiting& waiting) {
    // A taken row goes back as it was read.
    return (waiting.taken ? waiting.fileLine
                          : FormatUnsavedRow(ToUnsavedRow(waiting.row)).toUtf8()) +
           '\n';
}

void RowWriter::KeepWaitingInFile() {
    if (file_.Path().isEmpty())
        return;
    QByteArray lines;
    for (const Waiting& waiting : waiting_) {
        if (!waiting.inFile)
            lines += FileLine(waiting);
    }
    if (lines.isEmpty())
        return;
    if (!UnsavedRowsFile::Append(file_.Path(), lines))
        return;  // the rows still wait in memory; the exit writes the file anew
    for (Waiting& waiting : waiting_)
        waiting.inFile = true;
}

bool RowWriter::WriteFile(const QString& path, bool all) {
    QByteArray rows;
    for (const Waiting& waiting : waiting_) {
        if (all || waiting.inFile)
            rows += FileLine(waiting);
    }
    return file_.WriteAnew(path, rows);
}

void RowWriter::SyncFile() {
    if (!fileStale_ || file_.Path().isEmpty())
        return;
    fileStale_ = false;
    WriteFile(file_.Path(), false);
}

db::DataSet* RowWriter::TableNamed(const QString& name) {
    for (db::DataSet* table : {&ctx_.db.ADOTable1, &ctx_.db.ADOTable6}) {
        if (table->TableName().compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return nullptr;
}

int RowWriter::TakeUnsavedRows(const QString& path) {
    std::deque<Waiting> taken;
    const auto take = [this, &taken](QByteArray line, int number, const UnsavedRow& row) {
        db::DataSet* table = TableNamed(row.table);
        if (table == nullptr)
            return false;
        Waiting waiting;
        waiting.id = ++nextId_;
        waiting.said = true;  // the count of what came back tells of them
        waiting.inFile = true;
        waiting.taken = true;
        waiting.fileLine = std::move(line);
        waiting.fileLineNumber = number;
        if (!row.removeWhenStored.isEmpty() && !IsOwnRecording(row, ctx_.DataDir)) {
            waiting.removable = false;
            file_.SayNotItsRecording(number, row.removeWhenStored);
        }
        for (const auto& [column, value] : row.values) {
            if (column == schema::telephone::kTime)
                storedRows_.LookFor(table->TableName(), value);
        }
        taken.push_back(std::move(waiting));
        return true;
    };
    // A file that cannot be read is left alone: the rows that wait from now on stay in memory
    // until the exit.
    if (!file_.ReadBack(path, take))
        return 0;
    const int count = static_cast<int>(taken.size());
    takenLeft_ += count;
    while (!taken.empty()) {
        waiting_.push_front(std::move(taken.back()));
        taken.pop_back();
    }
    // At once when nothing holds the database.
    lockedThisTick_ = false;
    Flush(kTickBusyWaitMs, false);
    return count;
}

int RowWriter::FinishAtExit(const QString& leftFile, int waitMs) {
    // A counter that cannot be raised at exit is not worth more than the rows behind it.
    for (bool done = false; !done;) {
        lockedThisTick_ = false;
        try {
            Flush(waitMs, false);
            done = true;
        } catch (const std::exception&) {
        }
    }
    if (waiting_.empty())
        return 0;
    const int rows = WaitingCount();
    bool written = false;
    if (leftFile == file_.Path()) {
        written = WriteFile(leftFile, true);
    } else {
        QByteArray text;
        for (const Waiting& waiting : waiting_)
            text += FileLine(waiting);
        written = UnsavedRowsFile::Append(leftFile, text);
    }
    waiting_.clear();
    return written ? rows : 0;
}

}  // namespace vodrel
