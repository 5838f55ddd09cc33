// A caller number: the phone-book lookup, the caller-event row, the pop-up and the caller's
// ten event lines.

#include <QtTest>

#include "linefixture.h"
#include "platform/textcodec.h"
#include "platform/textparse.h"

using namespace vodrel;
using namespace vodrel::test;

namespace {

const QString kStamp = QStringLiteral("07-03-21  9: 5: 3");
const QString kHyphens = QString(60, QLatin1Char('-'));

}  // namespace

class TestCallerId : public QObject {
    Q_OBJECT

private slots:
    void tenEventLinesAndTheCallerEventRow_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<QString>("first");
        QTest::newRow("idle form, first line")
            << 0 << true << QStringLiteral("线1:收到来电号码:13800001111  张 三");
        QTest::newRow("ringing form, line index 11")
            << 11 << false << QStringLiteral("线12:收到来电号码:13800001111张 三");
    }

    void tenEventLinesAndTheCallerEventRow() {
        QFETCH(int, line);
        QFETCH(bool, idle);
        QFETCH(QString, first);
        MAKE_RIG(rig);
        // The number is looked up as read, blank included; the event line shows it trimmed.
        // Stored texts go to lines 2 to 8 as they are, blanks included.
        QCOMPARE(rig.fx.Exec("INSERT INTO guest (电话, 姓名, 单位, 职务, 地址, 邮编, 邮件, 网址, "
                             "建档时间, 备注) VALUES ('010-5551234, 13800001111', ' 张 三 ', "
                             "'某公司 ', '经理', '北京市', '100000', 'a@b.cn', 'www.b.cn', "
                             "'07-01-02', '老客户')"),
                 QString());
        rig.lines.LineState[line] = idle ? LineIdle : LineRinging;
        rig.lines.RingTime[line] = 5;
        rig.clock.Set(777);
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(line, QStringLiteral(" 13800001111"),
                                   idle ? CallerForm::Idle : CallerForm::Ringing);

        QCOMPARE(rig.events.Lines(),
                 (QStringList{first, "单位:某公司 ", "地址:北京市", "邮编:100000",
                              "全部电话:010-5551234, 13800001111", "备注:老客户", "邮件:a@b.cn",
                              "建档时间:07-01-02", "来电时间:" + kStamp, kHyphens}));
        const QList<QSqlRecord> rows = rig.fx.Rows("todaycid");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("最新来电").toString(), QStringLiteral(" 13800001111"));
        QCOMPARE(rows[0].value("姓名").toString(), QStringLiteral(" 张 三 "));
        QCOMPARE(rows[0].value("单位").toString(), QStringLiteral("某公司 "));
        QCOMPARE(rows[0].value("备注").toString(), QStringLiteral("老客户"));
        QCOMPARE(rows[0].value("线路").toInt(), line);
        QCOMPARE(rows[0].value("时间").toString(), kStamp);
        QCOMPARE(rig.lines.CallerNumber[line], QStringLiteral(" 13800001111"));
        QCOMPARE(rig.lines.CallerName[line], QStringLiteral(" 张 三 "));
        // Only the idle form makes the line ring.
        QCOMPARE(rig.lines.LineState[line], int32_t(LineRinging));
        QCOMPARE(rig.lines.RingTime[line], idle ? 777 : 5);
        // The caller event is the current row of ADOTable6; the pop-up shows the contact.
        QCOMPARE(rig.fx.db.ADOTable6.AsString("最新来电"), QStringLiteral(" 13800001111"));
        QCOMPARE(rig.fx.db.ADODataSet3.State(), db::DataSetState::Browse);
        QCOMPARE(rig.fx.db.ADODataSet3.AsString("姓名"), QStringLiteral(" 张 三 "));
    }

    void noContactMatches() {
        MAKE_RIG(rig);
        rig.fx.AddContact("999", "九");
        rig.lines.CallerName[0] = "旧名字";
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, "555", CallerForm::Idle);

        QCOMPARE(rig.events.Lines(),
                 (QStringList{"线1:收到来电号码:555  ", "单位:", "地址:", "邮编:", "全部电话:",
                              "备注:", "邮件:", "建档时间:", "来电时间:" + kStamp, kHyphens}));
        const QSqlRecord row = rig.fx.Rows("todaycid").last();
        for (const char* c : {"姓名", "单位", "备注"}) {
            QCOMPARE(row.value(c).toString(), QString());
            QVERIFY2(!row.value(c).isNull(), c);
        }
        QVERIFY(rig.lines.CallerName[0].isEmpty());
        // The pop-up gets a new, empty contact ready for input.
        QCOMPARE(rig.fx.db.ADODataSet3.State(), db::DataSetState::Insert);
        QCOMPARE(rig.fx.db.ADODataSet3.AsString("电话"), QString());
        QCOMPARE(rig.fx.Rows("guest").size(), 1);
    }

    // The first matching contact in the query's order supplies everything; a number that is
    // only a part of a contact's 电话 matches it.
    void severalContactsMatch() {
        MAKE_RIG(rig);
        rig.fx.AddContact("021-1234", "其他");
        rig.fx.AddContact("010-8888,13900001234", "第一", "甲");
        rig.fx.AddContact("13900001234", "第二", "乙");
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, "1234", CallerForm::Ringing);

        QCOMPARE(rig.events.Lines().first(), QStringLiteral("线1:收到来电号码:1234其他"));
        QCOMPARE(rig.fx.db.QU1.RecordCount(), 3);
        QCOMPARE(rig.fx.db.ADODataSet3.AsString("姓名"), QStringLiteral("其他"));

        callers.HandleCallerNumber(0, "0001234", CallerForm::Ringing);
        QCOMPARE(rig.fx.db.QU1.RecordCount(), 2);
        QCOMPARE(rig.lines.CallerName[0], QStringLiteral("第一"));
        QCOMPARE(rig.fx.Rows("todaycid").last().value("单位").toString(), QStringLiteral("甲"));
    }

    // The number is bound and matched literally, so a quote or a LIKE sign in it cannot break
    // or widen the statement beyond a plain containment match; an empty number matches none.
    void numbersWithQuotesAndPercentSigns_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("quote inside") << "12'34"
                                      << "引号";
        QTest::newRow("quoted condition") << "' OR '1'='1"
                                          << "";
        QTest::newRow("statement end") << "1'); DROP TABLE guest; --"
                                       << "";
        QTest::newRow("percent sign only in itself") << "%"
                                                     << "百分";
        QTest::newRow("percent sign is no wildcard") << "9%"
                                                     << "";
        QTest::newRow("underscore is no wildcard") << "2_3"
                                                   << "";
        QTest::newRow("underscore in itself") << "7_8"
                                              << "下划线";
        QTest::newRow("empty number matches none") << ""
                                                   << "";
        QTest::newRow("part of a number") << "99"
                                          << "九";
    }

    void numbersWithQuotesAndPercentSigns() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        MAKE_RIG(rig);
        rig.fx.AddContact("12'34", "引号");
        rig.fx.AddContact("999", "九");
        rig.fx.AddContact("55%66", "百分");
        rig.fx.AddContact("7_8", "下划线");
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, number, CallerForm::Idle);

        QCOMPARE(rig.lines.CallerName[0], name);
        QCOMPARE(rig.fx.Rows("todaycid").last().value("最新来电").toString(), number);
        QCOMPARE(rig.fx.Rows("guest").size(), 4);
    }

    void cidalarm_data() {
        QTest::addColumn<QString>("cidalarm");
        QTest::addColumn<int>("shows");
        QTest::newRow("on") << "1" << 2;
        QTest::newRow("off") << "0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("not exactly 1") << " 1" << 0;
    }

    void cidalarm() {
        QFETCH(QString, cidalarm);
        QFETCH(int, shows);
        MAKE_RIG(rig);
        rig.settings.cidalarm = cidalarm;
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, "123", CallerForm::Idle);
        callers.HandleCallerNumber(0, "123", CallerForm::Ringing);

        QCOMPARE(rig.popup.shows, shows);
        QCOMPARE(rig.fx.Rows("todaycid").size(), 2);
        QCOMPARE(rig.events.Count(), 20);
    }

    // A name longer than the line's 29 bytes is cut without splitting a character; the
    // event line and the caller-event row keep it whole.
    void longNameIsCutForTheLine() {
        MAKE_RIG(rig);
        const QString name = QString(20, QChar(0x5F20));  // 20 characters, 40 GBK bytes
        rig.fx.AddContact("123", name);
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, "123", CallerForm::Ringing);

        QCOMPARE(rig.lines.CallerName[0], QString(14, QChar(0x5F20)));
        QCOMPARE(ToGbk(rig.lines.CallerName[0]).size(), 28);
        QCOMPARE(rig.events.Lines().first(), "线1:收到来电号码:123" + name);
        QCOMPARE(rig.fx.Rows("todaycid").last().value("姓名").toString(), name);
    }

    // A change typed into the latest caller's fields is posted before the new event's row;
    // an unsaved change in the pop-up's contact is dropped by the new lookup.
    void pendingEditsMeetANewCaller() {
        MAKE_RIG(rig);
        rig.fx.AddContact("123", "甲");
        CallerId callers(rig.Context(), *rig.writer);
        callers.HandleCallerNumber(0, "123", CallerForm::Idle);
        rig.fx.db.ADOTable6.Edit();
        rig.fx.db.ADOTable6.SetValue("单位", "改过的");
        rig.fx.db.ADODataSet3.Edit();
        rig.fx.db.ADODataSet3.SetValue("姓名", "没保存");

        callers.HandleCallerNumber(1, "123", CallerForm::Idle);

        const QList<QSqlRecord> rows = rig.fx.Rows("todaycid");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("单位").toString(), QStringLiteral("改过的"));
        QCOMPARE(rows[1].value("线路").toInt(), 1);
        QCOMPARE(rig.fx.Rows("guest").first().value("姓名").toString(), QStringLiteral("甲"));
        QCOMPARE(rig.fx.db.ADODataSet3.AsString("姓名"), QStringLiteral("甲"));
    }

    // A refused caller-event row is named in the event list; the call goes on with its
    // number, and the next caller event starts from an empty row.
    void refusedCallerEventRow() {
        MAKE_RIG(rig);
        QCOMPARE(rig.fx.Refuse("todaycid", "INSERT"), QString());
        CallerId callers(rig.Context(), *rig.writer);

        callers.HandleCallerNumber(0, "123", CallerForm::Idle);

        QVERIFY(rig.fx.Rows("todaycid").isEmpty());
        QCOMPARE(rig.lines.LineState[0], int32_t(LineRinging));
        QCOMPARE(rig.lines.CallerNumber[0], QStringLiteral("123"));
        const QStringList events = rig.events.Lines();
        QCOMPARE(events.value(0), QStringLiteral("线1:来电记录未能保存!号码:123 原因:refused"));
        QCOMPARE(events.value(1), QStringLiteral("线1:收到来电号码:123  "));
        QCOMPARE(events.size(), 11);
        QCOMPARE(rig.popup.shows, 1);
        QCOMPARE(rig.fx.db.ADOTable6.State(), db::DataSetState::Browse);

        QCOMPARE(rig.fx.Allow("todaycid", "INSERT"), QString());
        callers.HandleCallerNumber(1, "456", CallerForm::Idle);
        const QList<QSqlRecord> rows = rig.fx.Rows("todaycid");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("最新来电").toString(), QStringLiteral("456"));
        QCOMPARE(rows[0].value("线路").toInt(), 1);
    }

    void trimText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and controls") << QString(
                                                    " \t\x01"
                                                    "12 3\r\n")
                                             << "12 3";
        QTest::newRow("nothing left") << QString(" \x1f ") << "";
        QTest::newRow("ideographic space stays")
            << QString::fromUtf8("\u30001\u3000") << QString::fromUtf8("\u30001\u3000");
    }

    void trimText() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimText(text), trimmed);
    }
};

QTEST_GUILESS_MAIN(TestCallerId)
#include "tst_callerid.moc"
