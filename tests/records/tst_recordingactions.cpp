// Protecting and deleting listed recordings: the questions, the protected rows, the files,
// the count and total, and a question open while continuous play moves the current row.

#include <QtTest>
#include <functional>

#include "doubles/scripteddialogs.h"
#include "doubles/templatedb.h"
#include "platform/dialogs.h"
#include "recordingsfixture.h"
#include "records/recordingactions.h"

using namespace vodrel;
using namespace vodrel::testing;

namespace {

// Scripted answers; `whileOpen` runs while a question is on screen (a timer tick of the
// player moving the listing, say).
class AnsweringDialogs : public ScriptedDialogs {
public:
    int MessageDlg(const QString& text, MsgType type, int buttons, int help) override {
        if (whileOpen && (buttons & mbCancel)) {
            whileOpen();
        }
        return ScriptedDialogs::MessageDlg(text, type, buttons, help);
    }
    std::function<void()> whileOpen;
};

const QString kFlag = QStringLiteral("保护标志");

struct Listed {
    RecordingsFixture f;
    PlainTotals totals;
    AnsweringDialogs dialogs;
    RecordingActions actions{f.db.QU2, dialogs, totals};

    // Rows 0..n-1 at one minute after another, listed in that order; flags and lengths given.
    bool Make(const QList<QPair<QString, int>>& rows, bool withFiles = true) {
        if (!f.ok) {
            return false;
        }
        for (int i = 0; i < rows.size(); ++i) {
            Call c;
            c.time = QStringLiteral("24-05-17 10:%1: 0").arg(i, 2, 10, QLatin1Char(' '));
            c.length = rows[i].second;
            c.flag = rows[i].first;
            c.file = withFiles ? f.WaveFile(QStringLiteral("call%1.wav").arg(i)) : QString();
            if (!f.Add(c)) {
                return false;
            }
        }
        f.ListAll(totals);
        return true;
    }
    QString File(int i) const { return f.files.Folder() + QStringLiteral("/call%1.wav").arg(i); }
    QString FlagOf(int i) {
        return Scalar(f.db.AC1, QStringLiteral("SELECT 保护标志 FROM TELEPHONE WHERE 时间 = ?"),
                      {QStringLiteral("24-05-17 10:%1: 0").arg(i, 2, 10, QLatin1Char(' '))})
            .toString();
    }
    bool Exists(int i) {
        return f.Rows(
                   QStringLiteral("时间 = '24-05-17 10:%1: 0'").arg(i, 2, 10, QLatin1Char(' '))) ==
               1;
    }
};

}  // namespace

class RecordingActionsTest : public QObject {
    Q_OBJECT

private slots:
    void emptyListDoesNothing();
    void nothingListedYetDoesNothing();
    void protectAndUnprotect();
    void cancelLeavesTheRowAsItWas();
    void anotherTextCountsAsUnprotected();
    void protectedRowIsRefused();
    void missedCallRowIsDeleted();
    void deleteAfterTheLastButtonDeletesNothing();
    void deleteLowersCountAndTotal();
    void countThatIsNoNumberStopsBeforeTheRow();
    void deleteRefusedAtTheCommitKeepsTheRowWithItsFile();
    void clearDeletesOnlyUnprotectedRows();
    void clearWithEveryRowProtectedDeletesNothing();
    void clearOverSeveralCommitGroupsAndBlocks();
    void clearStoppedByARefusedRowKeepsItsFile();
    void clearWithACountThatIsNoNumberKeepsEveryFile();
    void deleteWrapsAtTheEndsOfTheRange();
    void clearEndsAtARefusedCommit();
    void questionWhileTheRowMoves_data();
    void questionWhileTheRowMoves();
    void rowMovedOntoAProtectedOneIsNeverDeleted();
};

void RecordingActionsTest::emptyListDoesNothing() {
    Listed l;
    QVERIFY(l.Make({}));
    l.actions.ToggleProtection();
    l.actions.DeleteCurrent();
    l.actions.DeleteListed();
    QVERIFY(l.dialogs.shown.empty());
    QCOMPARE(l.totals.count, QStringLiteral("0"));
}

void RecordingActionsTest::nothingListedYetDoesNothing() {
    Listed l;
    QVERIFY(l.f.ok);
    QVERIFY(l.f.Add({"24-05-17 10: 0: 0", 5}));
    l.actions.ToggleProtection();
    l.actions.DeleteCurrent();
    l.actions.DeleteListed();
    QVERIFY(l.dialogs.shown.empty());
    QCOMPARE(l.f.Rows(), 1);
}

void RecordingActionsTest::protectAndUnprotect() {
    Listed l;
    QVERIFY(l.Make({{"", 5}, {"", 6}}));
    l.f.db.QU2.Next();
    l.actions.ToggleProtection();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"长期保留该记录？"});
    QCOMPARE(l.dialogs.shown.back().buttons, mbOK | mbCancel);
    QCOMPARE(l.dialogs.shown.back().type, MsgType::Information);
    QCOMPARE(l.FlagOf(1), QStringLiteral("保护"));
    QCOMPARE(l.f.db.QU2.AsString(kFlag), QStringLiteral("保护"));
    QCOMPARE(l.FlagOf(0), QString());
    l.actions.ToggleProtection();
    QCOMPARE(l.dialogs.shown.back().text, QStringLiteral("取消该记录的保护？"));
    QCOMPARE(l.FlagOf(1), QString());
    QCOMPARE(l.f.db.QU2.AsString(kFlag), QString());
    // The cleared flag is the empty text, as new rows hold it, so that the storage maintenance's
    // condition selects the row again: a stored NULL would keep it out for good.
    QCOMPARE(l.f.Rows(QStringLiteral("保护标志<>'保护'")), 2);
}

void RecordingActionsTest::cancelLeavesTheRowAsItWas() {
    Listed l;
    QVERIFY(l.Make({{"", 5}, {"保护", 6}}));
    l.dialogs.answers = {mrCancel, mrCancel};
    l.actions.ToggleProtection();
    l.f.db.QU2.Next();
    l.actions.ToggleProtection();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg),
             QStringList({"长期保留该记录？", "取消该记录的保护？"}));
    QCOMPARE(l.FlagOf(0), QString());
    QCOMPARE(l.FlagOf(1), QStringLiteral("保护"));
    QCOMPARE(l.f.db.QU2.State(), db::DataSetState::Browse);
}

void RecordingActionsTest::anotherTextCountsAsUnprotected() {
    Listed l;
    QVERIFY(l.Make({{"保护 ", 5}, {"是", 6}, {"保护", 7}}));
    l.actions.ToggleProtection();
    QCOMPARE(l.dialogs.shown.back().text, QStringLiteral("长期保留该记录？"));
    QCOMPARE(l.FlagOf(0), QStringLiteral("保护"));
    l.f.db.QU2.Next();  // "是"
    l.actions.DeleteCurrent();
    QVERIFY(!l.Exists(1));
    QVERIFY(!QFile::exists(l.File(1)));
}

void RecordingActionsTest::protectedRowIsRefused() {
    Listed l;
    QVERIFY(l.Make({{"保护", 45}}));
    l.actions.DeleteCurrent();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"该记录被保护！"});
    QCOMPARE(l.dialogs.shown.back().buttons, int(mbOK));
    QVERIFY(l.Exists(0));
    QVERIFY(QFile::exists(l.File(0)));
    QCOMPARE(l.totals.count, QStringLiteral("1"));
}

void RecordingActionsTest::missedCallRowIsDeleted() {
    Listed l;
    QVERIFY(l.Make({{"", 0}, {"", 0}}, false));
    l.actions.DeleteCurrent();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所选择的记录？"});
    QVERIFY(!l.Exists(0));
    QCOMPARE(l.totals.count, QStringLiteral("1"));
    QCOMPARE(l.totals.total, QStringLiteral("0"));
    // The row that followed is current.
    QCOMPARE(l.f.db.QU2.AsString(QStringLiteral("时间")), QStringLiteral("24-05-17 10: 1: 0"));
}

void RecordingActionsTest::deleteAfterTheLastButtonDeletesNothing() {
    Listed l;
    QVERIFY(l.Make({{"", 5}, {"", 6}, {"", 7}}));
    l.f.db.QU2.Last();
    QVERIFY(l.f.db.QU2.Eof());
    l.actions.DeleteCurrent();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所选择的记录？"});
    QCOMPARE(l.f.Rows(), 3);
    QVERIFY(QFile::exists(l.File(2)));
    QCOMPARE(l.totals.count, QStringLiteral("3"));
    // Reached by moving onto it instead, the last row is deleted; the new last row is current.
    l.f.db.QU2.First();
    l.f.db.QU2.MoveTo(2);
    l.actions.DeleteCurrent();
    QVERIFY(!l.Exists(2));
    QVERIFY(!QFile::exists(l.File(2)));
    QCOMPARE(l.f.db.QU2.RecNo(), 1);
}

void RecordingActionsTest::deleteLowersCountAndTotal() {
    Listed l;
    QVERIFY(l.Make({{"", 10}, {"", 45}}));
    l.totals.count = QStringLiteral("12");
    l.totals.total = QStringLiteral("300");
    l.f.db.QU2.Next();
    l.actions.DeleteCurrent();
    QCOMPARE(l.totals.count, QStringLiteral("11"));
    QCOMPARE(l.totals.total, QStringLiteral("255"));
    QVERIFY(!l.Exists(1));
    QVERIFY(!QFile::exists(l.File(1)));
    QVERIFY(QFile::exists(l.File(0)));
}

// Texts at the ends of the whole-number range wrap around instead of overflowing.
void RecordingActionsTest::deleteWrapsAtTheEndsOfTheRange() {
    Listed l;
    QVERIFY(l.Make({{"", 10}}));
    l.totals.count = QStringLiteral("-2147483648");
    l.totals.total = QStringLiteral("-2147483641");
    l.actions.DeleteCurrent();
    QCOMPARE(l.totals.count, QStringLiteral("2147483647"));
    QCOMPARE(l.totals.total, QStringLiteral("2147483645"));
    QVERIFY(!l.Exists(0));
}

void RecordingActionsTest::countThatIsNoNumberStopsBeforeTheRow() {
    Listed l;
    QVERIFY(l.Make({{"", 10}}));
    l.totals.count = QStringLiteral("twelve");
    l.actions.DeleteCurrent();
    // The count cannot be lowered: the row, its file and the total stay, and the error is shown.
    QVERIFY(QFile::exists(l.File(0)));
    QVERIFY(l.Exists(0));
    QCOMPARE(l.totals.total, QStringLiteral("10"));
    QCOMPARE(l.dialogs.shown.size(), size_t(2));
    QCOMPARE(l.dialogs.shown.back().kind, ShownDialog::Exception);
}

// A deletion the database refuses only when it is committed leaves the row with its file, and
// the error is shown.
void RecordingActionsTest::deleteRefusedAtTheCommitKeepsTheRowWithItsFile() {
    Listed l;
    QVERIFY(l.Make({{"", 10}, {"", 20}}));
    // Another table holds on to the first call until the commit.
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("CREATE TABLE pin (call INTEGER REFERENCES "
                                            "TELEPHONE(id) DEFERRABLE INITIALLY DEFERRED)")));
    QVERIFY(Exec(l.f.db.AC1,
                 QStringLiteral("INSERT INTO pin SELECT id FROM TELEPHONE ORDER BY 时间 LIMIT 1")));
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("PRAGMA foreign_keys = ON")));
    l.actions.DeleteCurrent();
    QVERIFY(l.Exists(0));
    QVERIFY(QFile::exists(l.File(0)));
    QCOMPARE(l.dialogs.Texts(ShownDialog::Exception).size(), 1);
    QVERIFY2(l.dialogs.Texts(ShownDialog::Exception).first().contains(QStringLiteral("FOREIGN")),
             qPrintable(l.dialogs.Texts(ShownDialog::Exception).first()));
    // The listing shows the row again, and the next delete of it goes through once it is free.
    QCOMPARE(l.f.db.QU2.RecordCount(), 2);
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("DELETE FROM pin")));
    l.f.db.QU2.First();
    l.actions.DeleteCurrent();
    QVERIFY(!l.Exists(0));
    QVERIFY(!QFile::exists(l.File(0)));
}

void RecordingActionsTest::clearDeletesOnlyUnprotectedRows() {
    Listed l;
    QVERIFY(l.Make({{"", 1}, {"保护", 2}, {"", 4}, {"保护", 8}, {"", 16}}));
    l.f.db.QU2.MoveTo(3);
    l.actions.DeleteListed();
    QCOMPARE(l.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所列出的所有记录？"});
    for (int i : {0, 2, 4}) {
        QVERIFY(!l.Exists(i));
        QVERIFY(!QFile::exists(l.File(i)));
    }
    for (int i : {1, 3}) {
        QVERIFY(l.Exists(i));
        QVERIFY(QFile::exists(l.File(i)));
    }
    QCOMPARE(l.totals.count, QStringLiteral("2"));
    QCOMPARE(l.totals.total, QStringLiteral("10"));
    QCOMPARE(l.f.db.QU2.RecordCount(), 2);
}

void RecordingActionsTest::clearWithEveryRowProtectedDeletesNothing() {
    Listed l;
    QVERIFY(l.Make({{"保护", 1}, {"保护", 2}, {"保护", 3}}));
    l.actions.DeleteListed();
    QCOMPARE(l.dialogs.shown.size(), size_t(1));
    QCOMPARE(l.f.Rows(), 3);
    QCOMPARE(l.totals.count, QStringLiteral("3"));
    QCOMPARE(l.f.db.QU2.RecNo(), 2);
    // Cancel deletes nothing either.
    Listed c;
    QVERIFY(c.Make({{"", 1}}));
    c.dialogs.answers = {mrCancel};
    c.actions.DeleteListed();
    QCOMPARE(c.f.Rows(), 1);
}

void RecordingActionsTest::questionWhileTheRowMoves_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("protect") << "protect";
    QTest::newRow("delete") << "delete";
}

void RecordingActionsTest::questionWhileTheRowMoves() {
    QFETCH(QString, action);
    Listed l;
    QVERIFY(l.Make({{"", 5}, {"", 6}, {"", 7}, {"", 8}}));
    l.f.db.QU2.MoveTo(1);
    // Continuous play goes on to the next rows while the question is open.
    l.dialogs.whileOpen = [&l] {
        l.f.db.QU2.Next();
        l.f.db.QU2.Next();
    };
    if (action == QLatin1String("protect")) {
        l.actions.ToggleProtection();
        QCOMPARE(l.FlagOf(1), QStringLiteral("保护"));
        QCOMPARE(l.FlagOf(3), QString());
        // The player's row stays current.
        QCOMPARE(l.f.db.QU2.RecNo(), 3);
    } else {
        l.actions.DeleteCurrent();
        QVERIFY(!l.Exists(1));
        QVERIFY(!QFile::exists(l.File(1)));
        QVERIFY(l.Exists(3));
        QVERIFY(QFile::exists(l.File(3)));
        QCOMPARE(l.totals.total, QStringLiteral("20"));
    }
}

void RecordingActionsTest::rowMovedOntoAProtectedOneIsNeverDeleted() {
    Listed l;
    QVERIFY(l.Make({{"", 5}, {"保护", 6}}));
    // The player reaches the protected row and the list's end while "删除记录" asks.
    l.dialogs.whileOpen = [&l] {
        l.f.db.QU2.Next();
        l.f.db.QU2.Next();
    };
    l.actions.DeleteCurrent();
    QVERIFY(!l.Exists(0));
    QVERIFY(l.Exists(1));
    QVERIFY(QFile::exists(l.File(1)));
    QCOMPARE(l.FlagOf(1), QStringLiteral("保护"));
}

// More rows than one commit group and one block of the row cache, every seventh protected:
// exactly the unprotected rows go, with their files, and the listing keeps the others in order.
void RecordingActionsTest::clearOverSeveralCommitGroupsAndBlocks() {
    Listed l;
    QVERIFY(l.f.ok);
    const int count = 4300;  // three commit groups, five blocks
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("BEGIN")));
    int protectedTotal = 0;
    for (int i = 0; i < count; ++i) {
        Call c(QStringLiteral("24-05-17 %1:%2: 0")
                   .arg(i / 60, 2, 10, QLatin1Char(' '))
                   .arg(i % 60, 2, 10, QLatin1Char(' ')),
               i % 10);
        c.file = l.f.WaveFile(QStringLiteral("call%1.wav").arg(i));
        if (i % 7 == 0) {
            c.flag = QStringLiteral("保护");
            protectedTotal += i % 10;
        }
        QVERIFY(l.f.Add(c));
    }
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("COMMIT")));
    l.f.ListAll(l.totals);
    QCOMPARE(l.totals.count, QString::number(count));

    l.actions.DeleteListed();
    const int kept = (count + 6) / 7;
    QCOMPARE(l.f.Rows(), kept);
    QCOMPARE(l.f.Rows(QStringLiteral("保护标志 = '保护'")), kept);
    QCOMPARE(l.totals.count, QString::number(kept));
    QCOMPARE(l.totals.total, QString::number(protectedTotal));
    QCOMPARE(l.f.db.QU2.RecordCount(), kept);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(QFile::exists(l.File(i)), i % 7 == 0);
    }
    for (int row = 0; row < kept; ++row) {
        QCOMPARE(l.f.db.QU2.ValueAt(row, 1).toInt(), (row * 7) % 10);
    }
}

// A group whose commit the database refuses ends the action: its rows and files stay, and a
// call stored after the listing was shown is never deleted by it.
void RecordingActionsTest::clearEndsAtARefusedCommit() {
    Listed l;
    QVERIFY(l.f.ok);
    const int count = 600;
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("BEGIN")));
    for (int i = 0; i < count; ++i) {
        Call c(QStringLiteral("24-05-17 %1:%2: 0")
                   .arg(i / 60, 2, 10, QLatin1Char(' '))
                   .arg(i % 60, 2, 10, QLatin1Char(' ')),
               1);
        c.file = l.f.WaveFile(QStringLiteral("call%1.wav").arg(i));
        QVERIFY(l.f.Add(c));
    }
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("COMMIT")));
    // Another table holds on to one of the first group's calls until the commit.
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("CREATE TABLE pin (call INTEGER REFERENCES "
                                            "TELEPHONE(id) DEFERRABLE INITIALLY DEFERRED)")));
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("INSERT INTO pin SELECT id FROM TELEPHONE "
                                            "ORDER BY 时间 LIMIT 1 OFFSET 10")));
    QVERIFY(Exec(l.f.db.AC1, QStringLiteral("PRAGMA foreign_keys = ON")));
    l.f.ListAll(l.totals);
    QCOMPARE(l.totals.count, QString::number(count));
    Call later(QStringLiteral("24-05-17 23:59: 0"), 1);
    later.file = l.f.WaveFile(QStringLiteral("later.wav"));
    QVERIFY(l.f.Add(later));

    l.actions.DeleteListed();
    QCOMPARE(l.f.Rows(), count + 1);
    QVERIFY(QFile::exists(later.file));
    for (int i = 0; i < count; ++i)
        QVERIFY(QFile::exists(l.File(i)));
    QCOMPARE(l.totals.count, QString::number(count));
}

// A row the database refuses to delete ends the loop: the rows before it stay deleted without
// their files, and the refused row keeps its file, so that no row is left whose file is gone.
void RecordingActionsTest::clearStoppedByARefusedRowKeepsItsFile() {
    Listed l;
    QVERIFY(l.Make({{"", 1}, {"", 2}, {"", 4}, {"", 8}, {"", 16}}));
    QVERIFY(Exec(l.f.db.AC1,
                 test::RefuseTriggerSql(QStringLiteral("TELEPHONE"), QStringLiteral("DELETE"),
                                        QStringLiteral("no"), QStringLiteral("OLD.录音长度 = 4"))));
    l.actions.DeleteListed();
    for (int i : {0, 1}) {
        QVERIFY(!l.Exists(i));
        QVERIFY(!QFile::exists(l.File(i)));
    }
    for (int i : {2, 3, 4}) {
        QVERIFY(l.Exists(i));
        QVERIFY(QFile::exists(l.File(i)));
    }
    // Count and total come before the row: the refused row's are lowered too.
    QCOMPARE(l.totals.count, QStringLiteral("2"));
    QCOMPARE(l.totals.total, QStringLiteral("24"));
    QCOMPARE(l.f.db.QU2.RecordCount(), 3);
    QCOMPARE(l.f.db.QU2.AsInteger(QStringLiteral("录音长度")), 4);
}

void RecordingActionsTest::clearWithACountThatIsNoNumberKeepsEveryFile() {
    Listed l;
    QVERIFY(l.Make({{"", 1}, {"", 2}}));
    l.totals.count = QStringLiteral("twelve");
    l.actions.DeleteListed();
    QCOMPARE(l.f.Rows(), 2);
    QVERIFY(QFile::exists(l.File(0)));
    QVERIFY(QFile::exists(l.File(1)));
    QCOMPARE(l.totals.total, QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(RecordingActionsTest)
#include "tst_recordingactions.moc"
