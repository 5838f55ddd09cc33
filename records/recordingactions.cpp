#include "records/recordingactions.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopedValueRollback>
#include <QStringList>

#include "core/schema.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/sqlstatement.h"
#include "platform/textparse.h"
#include "records/recordingsearch.h"

namespace vodrel {

namespace {

const QString& kTime = schema::telephone::kTime;
const QString& kFlag = schema::telephone::kProtection;
const QString& kFile = schema::telephone::kFile;
const QString& kLength = schema::telephone::kLength;
const QString kProtectedFlag = QStringLiteral("保护");

// Errors end an action silently; the steps done before stay done.
template <typename Body>
void Quietly(Body body) {
    try {
        body();
    } catch (...) {
    }
}

// Rows of "清空列出记录" deleted in one transaction: one disk flush for all of them. Timers get
// their turn between two groups, so a group must stay well below the line polling's 600 ms
// even on a slow disk.
constexpr int kRowsPerCommit = 2000;

// A count or total text lowered by `by`, wrapping around at the ends of the 32-bit range as the
// original's integers did (a typed "-2147483648" must not overflow).
QString Lowered(const QString& text, int by) {
    const quint32 value = static_cast<quint32>(StrToInt(text)) - static_cast<quint32>(by);
    return QString::number(static_cast<qint32>(value));
}

void RemoveFile(const QString& file) {
    Quietly([&file] {
        if (!file.isEmpty()) {
            QFile::remove(file);
        }
    });
}

// Rows deleted in groups, each group in one transaction. A row's file is deleted only once the
// row's deletion is committed, so a crash (or a failed commit, or a row the database refuses)
// can leave a file without its row but never a row whose file is gone. Leaving the scope, an
// error included, commits what was deleted so far: the rows deleted before an error stay
// deleted. The grid hears of a group's rows when the group is committed, all at once.
class DeletionGroup {
public:
    // With `giveWay`, timers and the screen get their turn after each committed group (but no
    // user input, so nothing else starts on the listing meanwhile).
    DeletionGroup(db::DataSet& set, ListingTotals& totals, bool giveWay = false)
        : set_(set), totals_(totals), giveWay_(giveWay) {
        Begin();
    }
    ~DeletionGroup() { Commit(); }
    DeletionGroup(const DeletionGroup&) = delete;
    DeletionGroup& operator=(const DeletionGroup&) = delete;

    // Count, total and row, as "删除记录" lowers them; the file once the row is committed. The
    // two edits show the group's count and total when it is committed (or ended by an error).
    void RemoveCurrent() {
        const QString file = set_.AsString(kFile);
        count_ = Lowered(count_, 1);
        total_ = Lowered(total_, set_.AsInteger(kLength));
        set_.Delete();
        files_ << file;
        if (!open_ || files_.size() >= kRowsPerCommit) {
            // A group the database refused ends the action: the listing read again may
            // hold rows that came after it was shown, and those are not the user's to lose.
            if (!Commit())
                Abort();
            GiveWay();
            Begin();
        }
    }

    // Commits the group; raises the database's refusal, after which its rows and files stay.
    void Finish() {
        if (!Commit())
            throw EDatabaseError(refusal_);
    }

private:
    void Begin() {
        connection_ = set_.DatabaseConnection();
        open_ = connection_ != nullptr && connection_->BeginTransaction();
        count_ = totals_.CountText();
        total_ = totals_.TotalText();
        set_.HoldRemovals();
        holding_ = true;
    }

    bool Commit() {
        // Without a transaction each row was committed by its own deletion.
        const bool committed = !open_ || connection_->Commit();
        open_ = false;
        if (committed) {
            totals_.SetCountText(count_);
            totals_.SetTotalText(total_);
            Release();
            for (const QString& file : files_) {
                RemoveFile(file);
            }
        } else {
            // The rows of this group are still there: the listing shows them again, the two
            // edits still show them, and their files stay.
            refusal_ = db::DriverText(connection_->Handle());
            connection_->Rollback();
            Quietly([this] { set_.Refresh(); });
            Release();
        }
        files_.clear();
        return committed;
    }

    void Release() {
        if (holding_) {
            holding_ = false;
            set_.ReleaseRemovals();
        }
    }

    // A timer may move the listing's current row meanwhile (continuous play): the deletion
    // goes on from the row it stood on.
    void GiveWay() {
        if (!giveWay_)
            return;
        const int row = set_.RecNo();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (set_.Active() && row >= 0 && row < set_.RecordCount() && set_.RecNo() != row)
            set_.MoveTo(row);
    }

    db::DataSet& set_;
    ListingTotals& totals_;
    const bool giveWay_;
    db::Connection* connection_ = nullptr;
    bool open_ = false;
    bool holding_ = false;
    QStringList files_;
    QString count_;
    QString total_;
    QString refusal_;
};

}  // namespace

bool IsProtected(const QString& flag) {
    return flag == kProtectedFlag;
}

RecordingActions::RecordingActions(db::DataSet& set, Dialogs& dialogs, ListingTotals& totals)
    : set_(set), dialogs_(dialogs), totals_(totals) {}

RecordingActions::RowMark RecordingActions::Mark() const {
    RowMark mark;
    mark.row = set_.RecNo();
    mark.eof = set_.Eof();
    mark.time = set_.AsString(kTime);
    mark.file = set_.AsString(kFile);
    return mark;
}

bool RecordingActions::Return(const RowMark& mark) {
    if (!set_.Active() || mark.row < 0 || mark.row >= set_.RecordCount()) {
        return false;
    }
    if (set_.RecNo() != mark.row) {
        set_.MoveTo(mark.row);
    }
    // The listing is the same one while its row still holds what was read before.
    return set_.AsString(kTime) == mark.time && set_.AsString(kFile) == mark.file;
}

bool RecordingActions::Ask(const QString& question) {
    return dialogs_.MessageDlg(question, MsgType::Information, mbOK | mbCancel) != mrCancel;
}

void RecordingActions::ToggleProtection() {
    if (busy_) {
        return;
    }
    Quietly([this] {
        const RowMark mark = Mark();
        if (mark.time.isEmpty()) {
            return;
        }
        const bool isProtected = IsProtected(set_.AsString(kFlag));
        if (!Ask(isProtected ? QStringLiteral("取消该记录的保护？")
                             : QStringLiteral("长期保留该记录？"))) {
            return;
        }
        const int playing = set_.RecNo();
        if (!Return(mark)) {
            return;
        }
        set_.Edit();
        set_.SetValue(kFlag, isProtected ? QString() : kProtectedFlag);
        set_.Post();
        // The row continuous play moved to stays the one it plays from.
        if (playing != mark.row && playing >= 0 && playing < set_.RecordCount()) {
            set_.MoveTo(playing);
        }
    });
}

void RecordingActions::DeleteCurrent() {
    if (busy_) {
        return;
    }
    // Nothing listed yet, or an empty listing: nothing happens and nothing is shown.
    RowMark mark;
    Quietly([this, &mark] { mark = Mark(); });
    if (mark.time.isEmpty()) {
        return;
    }
    // From here an error is shown; the row and its file then stay together.
    RunHandler(dialogs_, [this, &mark] {
        if (IsProtected(set_.AsString(kFlag))) {
            dialogs_.MessageDlg(QStringLiteral("该记录被保护！"), MsgType::Information, mbOK);
            return;
        }
        if (!Ask(QStringLiteral("确认删除所选择的记录？"))) {
            return;
        }
        // Past the last row (the navigator's last button) nothing is deleted.
        if (mark.eof || !Return(mark)) {
            return;
        }
        // Protected while the question was open: still never deleted.
        if (IsProtected(set_.AsString(kFlag))) {
            return;
        }
        DeletionGroup row(set_, totals_);
        row.RemoveCurrent();
        row.Finish();
    });
}

void RecordingActions::DeleteListed() {
    if (busy_) {
        return;
    }
    Quietly([this] {
        if (set_.AsString(kTime).isEmpty()) {
            return;
        }
        if (!Ask(QStringLiteral("确认删除所列出的所有记录？"))) {
            return;
        }
        if (set_.RecordCount() <= 0) {
            return;
        }
        const QScopedValueRollback running(busy_, true);
        const QScopedValueRollback stopping(stopping_, false);
        set_.First();
        // Each pass removes or steps over exactly one row, so n passes visit every row once.
        const int passes = set_.RecordCount();
        DeletionGroup group(set_, totals_, true);
        for (int pass = 0; pass < passes && !stopping_; ++pass) {
            if (set_.Eof()) {
                continue;
            }
            if (IsProtected(set_.AsString(kFlag))) {
                set_.Next();
            } else {
                group.RemoveCurrent();
            }
        }
    });
}

}  // namespace vodrel
