#include "records/recordingactions.h"

#include <QFile>
#include <QStringList>

#include "core/schema.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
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

// Rows of "清空列出记录" deleted in one transaction: one disk flush for all of them.
constexpr int kRowsPerCommit = 500;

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

// The rows "清空列出记录" deletes, committed in groups. A row's file is deleted only once the
// row's deletion is committed, so a crash (or a failed commit) can leave a file without its
// row but never a row whose file is gone. Leaving the scope, an error included, commits what
// was deleted so far: the rows deleted before an error stay deleted.
class DeletionGroup {
public:
    DeletionGroup(db::DataSet& set, ListingTotals& totals) : set_(set), totals_(totals) { Begin(); }
    ~DeletionGroup() { Commit(); }
    DeletionGroup(const DeletionGroup&) = delete;
    DeletionGroup& operator=(const DeletionGroup&) = delete;

    // Count, total and row, as "删除记录" lowers them; the file once the row is committed.
    void RemoveCurrent() {
        const QString file = set_.AsString(kFile);
        totals_.SetCountText(Lowered(totals_.CountText(), 1));
        totals_.SetTotalText(Lowered(totals_.TotalText(), set_.AsInteger(kLength)));
        set_.Delete();
        files_ << file;
        if (!open_ || files_.size() >= kRowsPerCommit) {
            // A group the database refused ends the action: the listing read again may
            // hold rows that came after it was shown, and those are not the user's to lose.
            if (!Commit())
                Abort();
            Begin();
        }
    }

private:
    void Begin() {
        connection_ = set_.DatabaseConnection();
        open_ = connection_ != nullptr && connection_->BeginTransaction();
        countText_ = totals_.CountText();
        totalText_ = totals_.TotalText();
    }

    bool Commit() {
        // Without a transaction each row was committed by its own deletion.
        const bool committed = !open_ || connection_->Commit();
        open_ = false;
        if (committed) {
            for (const QString& file : files_) {
                RemoveFile(file);
            }
        } else {
            // The rows of this group are still there: the listing and the two edits show them
            // again, and their files stay.
            connection_->Rollback();
            Quietly([this] {
                totals_.SetCountText(countText_);
                totals_.SetTotalText(totalText_);
                set_.Refresh();
            });
        }
        files_.clear();
        return committed;
    }

    db::DataSet& set_;
    ListingTotals& totals_;
    db::Connection* connection_ = nullptr;
    bool open_ = false;
    QStringList files_;
    QString countText_;
    QString totalText_;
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

void RecordingActions::RemoveCurrent() {
    RemoveFile(set_.AsString(kFile));
    totals_.SetCountText(Lowered(totals_.CountText(), 1));
    totals_.SetTotalText(Lowered(totals_.TotalText(), set_.AsInteger(kLength)));
    set_.Delete();
}

void RecordingActions::DeleteCurrent() {
    Quietly([this] {
        const RowMark mark = Mark();
        if (mark.time.isEmpty()) {
            return;
        }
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
        RemoveCurrent();
    });
}

void RecordingActions::DeleteListed() {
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
        set_.First();
        // Each pass removes or steps over exactly one row, so n passes visit every row once.
        const int passes = set_.RecordCount();
        DeletionGroup group(set_, totals_);
        for (int pass = 0; pass < passes; ++pass) {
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
