#include "line/rowwriter.h"

#include <QFile>
#include <QTextStream>
#include <exception>

namespace vodrel {

namespace {

// Runs `body`, which posts through `table`, catching every error. The table's post-error
// handler runs as always; the database's reason goes to `reason` and the error itself to
// `error`. A failed body leaves nothing pending in the table.
bool Guarded(db::DataSet& table, const std::function<void()>& body, QString& reason,
             std::exception_ptr* error = nullptr) {
    const auto handler = table.OnPostError;
    table.OnPostError = [&reason, &handler](db::DataSet& failed, const EDatabaseError& e) {
        reason = e.Message();
        if (handler)
            handler(failed, e);
    };
    bool done = false;
    try {
        body();
        done = true;
    } catch (const std::exception& e) {
        if (reason.isEmpty()) {
            const auto* known = dynamic_cast<const Exception*>(&e);
            reason = known ? known->Message() : QString::fromUtf8(e.what());
        }
        if (error)
            *error = std::current_exception();
    }
    table.OnPostError = handler;
    if (!done)
        table.Cancel();
    return done;
}

}  // namespace

RowWriter::RowWriter(LineContext ctx, DayCounters& counters) : ctx_(ctx), counters_(counters) {}

void RowWriter::Report(const EngineRow& row, const QString& state, const QString& reason) {
    ctx_.events.AddEventLine(QStringLiteral("线") + QString::number(row.line + 1) +
                             QStringLiteral(":") + row.what + state + QStringLiteral("!号码:") +
                             row.number + QStringLiteral(" 原因:") + reason);
}

RowWriter::Attempt RowWriter::Store(Waiting& waiting, QString& reason) {
    EngineRow& row = waiting.row;
    if (!waiting.rowIn) {
        const bool in = Guarded(
            *row.table,
            [&row] {
                row.table->Edit();
                row.table->Append();
                for (const auto& [column, value] : row.values)
                    row.table->SetValue(column, value);
                row.table->Post();
            },
            reason);
        if (!in)
            return db::Connection::IsLockedReason(reason) ? Attempt::Locked : Attempt::Refused;
        waiting.rowIn = true;
        if (row.whenStored)
            row.whenStored();
    }
    if (row.counters.isEmpty())
        return Attempt::Stored;
    QString counterReason;
    std::exception_ptr error;
    if (Guarded(
            ctx_.db.ADOTable7, [this, &row] { counters_.Raise(row.counters); }, counterReason,
            &error))
        return Attempt::Stored;
    if (db::Connection::IsLockedReason(counterReason)) {
        // The row is in; its counters wait their turn.
        reason = counterReason;
        return Attempt::Locked;
    }
    // The row is stored and stays; its counters are dropped.
    if (row.counterErrorsPass && error) {
        waiting_.pop_front();
        std::rethrow_exception(error);
    }
    return Attempt::Stored;
}

void RowWriter::Flush(int waitMs) {
    if (lockedThisTick_ || waiting_.empty())
        return;
    db::BusyTimeoutScope wait(ctx_.db.AC1, waitMs);
    while (!waiting_.empty()) {
        QString reason;
        switch (Store(waiting_.front(), reason)) {
            case Attempt::Stored:
                waiting_.pop_front();
                break;
            case Attempt::Locked:
                lockedReason_ = reason;
                // Every later row waits behind this one: the order of the rows stays.
                lockedThisTick_ = true;
                return;
            case Attempt::Refused: {
                const EngineRow row = std::move(waiting_.front().row);
                refusedId_ = waiting_.front().id;
                waiting_.pop_front();
                Report(row, QStringLiteral("未能保存"), reason);
                break;
            }
        }
    }
}

void RowWriter::StartTick() {
    lockedThisTick_ = false;
    Flush(kTickBusyWaitMs);
}

RowOutcome RowWriter::Write(EngineRow row) {
    const quint64 id = ++nextId_;
    waiting_.push_back(Waiting{std::move(row), id, false});
    Flush(kTickBusyWaitMs);
    if (refusedId_ == id)
        return RowOutcome::Refused;
    if (waiting_.empty() || waiting_.back().id != id)
        return RowOutcome::Stored;
    Report(waiting_.back().row, QStringLiteral("等待保存"), lockedReason_);
    return RowOutcome::Waiting;
}

int RowWriter::FinishAtExit(const QString& leftFile, int waitMs) {
    // A counter that cannot be raised at exit is not worth more than the rows behind it.
    for (bool done = false; !done;) {
        lockedThisTick_ = false;
        try {
            Flush(waitMs);
            done = true;
        } catch (const std::exception&) {
        }
    }
    if (waiting_.empty())
        return 0;
    QFile file(leftFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return 0;
    QTextStream out(&file);
    int written = 0;
    for (const Waiting& waiting : waiting_) {
        const EngineRow& row = waiting.row;
        QStringList fields{row.table->TableName()};
        if (waiting.rowIn) {
            fields << QStringLiteral("counters=") + row.counters.join(QLatin1Char(','));
        } else {
            for (const auto& [column, value] : row.values)
                fields << column + QLatin1Char('=') + value.toString();
        }
        out << fields.join(QLatin1Char('\t')) << '\n';
        ++written;
    }
    out.flush();
    waiting_.clear();
    return written;
}

}  // namespace vodrel
