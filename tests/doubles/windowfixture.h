#pragma once
// What the tests of the windows bound to the main window's data sources share: a database with
// one contact and one caller event, typed Chinese text, labels and the reading order.

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "app/eventpage.h"
#include "app/helppage.h"
#include "app/setup.h"
#include "core/eventlist.h"
#include "doubles/drawncontrast.h"
#include "doubles/guifixture.h"
#include "doubles/recordingurlopener.h"
#include "doubles/scripteddialogs.h"
#include "line/popcid.h"
#include "platform/gui/dbcontrols.h"
#include "platform/gui/linklabel.h"
#include "records/trlephone.h"

using namespace vodrel;
using testing::kAllButtons;

namespace windowfixture {

// A database with one contact and one caller event.
struct Fixture : testing::DatabaseFixture {
    Fixture() {
        if (!ok)
            return;
        db.ADOTable5.SetTableName(QStringLiteral("guest"));
        db.ADOTable5.Open();
        AddRow(db.ADOTable5, {{QStringLiteral("姓名"), QStringLiteral("张三")},
                              {QStringLiteral("电话"), QStringLiteral("02155501,13900001111")},
                              {QStringLiteral("单位"), QStringLiteral("某公司")},
                              {QStringLiteral("备注"), QStringLiteral("老客户")}});
        db.ADOTable6.SetTableName(QStringLiteral("todaycid"));
        db.ADOTable6.Open();
        AddRow(db.ADOTable6, {{QStringLiteral("最新来电"), QStringLiteral("13900001111")},
                              {QStringLiteral("线路"), 0},
                              {QStringLiteral("时间"), QStringLiteral("24-05-06 9: 5: 7")}});
    }

    // A contact with every field filled, so that every field of a window shows text; its
    // number is kFullContactPhone.
    static inline const QString kFullContactPhone = QStringLiteral("075588886666");
    void AddFullContact() {
        AddRow(db.ADOTable5, {{QStringLiteral("姓名"), QStringLiteral("李四")},
                              {QStringLiteral("电话"), kFullContactPhone},
                              {QStringLiteral("单位"), QStringLiteral("海风贸易")},
                              {QStringLiteral("职务"), QStringLiteral("经理")},
                              {QStringLiteral("地址"), QStringLiteral("深南大道 1 号")},
                              {QStringLiteral("邮编"), QStringLiteral("518000")},
                              {QStringLiteral("邮件"), QStringLiteral("li@example.com")},
                              {QStringLiteral("网址"), QStringLiteral("www.example.com")},
                              {QStringLiteral("建档时间"), QStringLiteral("2024-05-06")},
                              {QStringLiteral("备注"), QStringLiteral("常客")}});
    }

    // The pop-up's contact lookup, as the caller-number handling runs it.
    void LookUp(const QString& number) {
        db.ADODataSet3.Close();
        db.ADODataSet3.SetCommandText(QStringLiteral("SELECT * FROM guest WHERE 电话 LIKE ?"),
                                      {QStringLiteral("%") + number + QStringLiteral("%")});
        db.ADODataSet3.Open();
        if (db.ADODataSet3.RecordCount() == 0)
            db.ADODataSet3.Append();
    }
};

// Chinese text arrives as an input method's commit, as from a user's input method.
void TypeCommitted(QWidget* w, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

// The label whose buddy is `w`.
QLabel* LabelOf(QWidget* window, QWidget* w) {
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() == w)
            return l;
    return nullptr;
}

// Object names of the given widgets, sorted as a reader meets them: by row, then from left.
QStringList ReadingOrder(QWidget* window, const QStringList& names) {
    QList<QWidget*> ws;
    for (const QString& n : names) {
        QWidget* w = window->findChild<QWidget*>(n);
        if (w == nullptr)
            return {QStringLiteral("missing ") + n};
        ws << w;
    }
    std::stable_sort(ws.begin(), ws.end(), [window](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(window, QPoint(0, 0));
        const QPoint pb = b->mapTo(window, QPoint(0, 0));
        // Widgets of one row share their middle line.
        const int ma = pa.y() + a->height() / 2;
        const int mb = pb.y() + b->height() / 2;
        if (std::abs(ma - mb) > 3)
            return ma < mb;
        return pa.x() < pb.x();
    });
    QStringList out;
    for (QWidget* w : ws)
        out << w->objectName();
    return out;
}

}  // namespace windowfixture

using namespace windowfixture;
