// "清空列出记录" over a long listing in the running main window: the line polling goes on while
// it runs, so a call answered meanwhile is stored as answered, with its recording.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/appcore.h"
#include "app/login.h"
#include "app/mainform.h"
#include "core/maintenance.h"
#include "doubles/dbfixture.h"
#include "doubles/runningwindow.h"
#include "line/linestate.h"
#include "platform/gui/dbcontrols.h"
#include "platform/singleinstance.h"
#include "records/recordingspage.h"

using namespace vodrel;

namespace {

struct Rig : test::RunningWindow {
    Rig() {
        box.SetLineCount(1);
        box.createFiles = true;
        Start();
    }
};

}  // namespace

class ClearWhileCallingTest : public QObject {
    Q_OBJECT

private slots:
    void callAnsweredDuringTheClearIsStoredAsAnswered();
};

void ClearWhileCallingTest::callAnsweredDuringTheClearIsStoredAsAnswered() {
    Rig rig;
    db::Connection& ac1 = rig.core->db.AC1;
    const int rows = 20000;
    QVERIFY(testing::Exec(ac1, QStringLiteral("BEGIN")));
    for (int i = 0; i < rows; ++i) {
        const QString file = rig.dir.path() + QStringLiteral("/old%1.wav").arg(i);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(testing::Exec(
            ac1,
            QStringLiteral("INSERT INTO TELEPHONE (时间, 录音长度, 来电号码, 拨出号码, 姓名, 线路, "
                           "方向, 文件名, 备注, 保护标志) VALUES (?, 10, ?, '', '', 1, '来电接听', "
                           "?, '', '')"),
            {QStringLiteral("26-12-14 %1:%2:%3")
                 .arg(i / 3600, 2)
                 .arg(i / 60 % 60, 2)
                 .arg(i % 60, 2),
             QStringLiteral("77%1").arg(i), file}));
    }
    QVERIFY(testing::Exec(ac1, QStringLiteral("COMMIT")));
    // A manager is logged in and on the recordings page.
    rig.core->UserRight = kManageRight;
    rig.form->ApplyUserRight();
    rig.Find<QTabWidget>("bsSkinPageControl1")
        ->setCurrentWidget(rig.Find<QWidget>("bsSkinTabSheet2"));
    rig.Click("bsSkinSpeedButton1");
    QCOMPARE(rig.form->recordingsPage->Grid()->model()->rowCount(), rows);

    // The box's side of the call, a tick at a time: it rings with a number and is picked up
    // 1.5 s later; the talk then lasts 15 s until the tick that sees the hang-up. Polling runs
    // as often as the program lets it.
    rig.form->Timer1->setInterval(0);
    // The storage maintenance runs between groups as well, deleting the oldest recordings
    // itself, until the call is stored.
    rig.core->settings.autodel = QStringLiteral("1");
    rig.core->settings.delstart = QStringLiteral("200000");
    rig.form->Timer2->setInterval(0);
    rig.box.PendCallerId(0, "13800138000");
    rig.box.Set(test::Op::IsRinging, 0, 1);
    rig.box.Set(test::Op::RecordStatus, 0, 1);
    bool talked = false;
    int listedAtHangUp = -1;
    QList<int> countsShown;
    QObject::connect(rig.form->Timer1, &QTimer::timeout, rig.form.get(), [&] {
        const int32_t state = rig.core->lines.LineState[0];
        if (state == LineRinging) {
            rig.box.Set(test::Op::IsRinging, 0, 0);
            rig.box.Set(test::Op::IsOffHook, 0, 1);
        } else if (state == LineRecording && !talked) {
            talked = true;
            rig.box.Set(test::Op::IsOffHook, 0, 0);
            rig.process.Advance(15000 - 1500);
        } else if (state == LineIdle && talked && listedAtHangUp < 0) {
            listedAtHangUp = rig.core->db.QU2.RecordCount();
            rig.form->Timer2->stop();
        }
        countsShown << rig.Find<QLineEdit>("bsSkinEdit4")->text().toInt();
        rig.process.Advance(1500);
    });

    rig.Click("bsSkinSpeedButton7");
    QCOMPARE(rig.dialogs.Texts(ShownDialog::MessageDlg), QStringList{"确认删除所列出的所有记录？"});
    // The call ended, and was stored, while rows were still waiting to be deleted.
    QVERIFY2(listedAtHangUp > 0, qPrintable(QString::number(listedAtHangUp)));
    // The count edit went down group by group while the polling ran.
    QVERIFY(countsShown.size() > 2);
    QVERIFY(countsShown.first() < rows && countsShown.first() > 0);
    QVERIFY(std::is_sorted(countsShown.rbegin(), countsShown.rend()));
    QCOMPARE(rig.Find<QLineEdit>("bsSkinEdit4")->text(), QStringLiteral("0"));
    // (The total is not checked here: a row the maintenance took away before the clear read it
    // reads as gone, without its length.)

    const QVariantList call = testing::Run(
        ac1, QStringLiteral("SELECT 方向 || '|' || 录音长度 || '|' || 来电号码 || '|' || 文件名 "
                            "FROM TELEPHONE"));
    QCOMPARE(call.size(), 1);
    const QStringList fields = call.first().toString().split(QLatin1Char('|'));
    QCOMPARE(fields.mid(0, 3), (QStringList{"来电接听", "15", "13800138000"}));
    QVERIFY(QFile::exists(fields[3]));
    QCOMPARE(QDir(rig.dir.path()).entryList({"old*.wav"}, QDir::Files).size(), 0);
    QVERIFY(rig.core->events.Lines().contains(kDeleteLine));
    QVERIFY(rig.dialogs.Texts(ShownDialog::Exception).isEmpty());
}

QTEST_MAIN(ClearWhileCallingTest)
#include "tst_clearwhilecalling.moc"
