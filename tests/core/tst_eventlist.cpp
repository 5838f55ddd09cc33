/*
 * Tests EventList: lines are appended at the bottom and announced through LineAdded with their
 * row, a 401st line clears the list so it starts again with one line, and a list view's single
 * selection stays on its row while lines are appended below. The third test attaches a QListView
 * to list.Model() before adding lines, so the view sees every insertion.
 */
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "core/eventlist.h"

using namespace vodrel;

class TestEventList : public QObject {
    Q_OBJECT
private slots:
    void appendsAtTheBottom();
    // At most 400 lines are kept: the 401st does not push out the oldest but empties the list, so
    // the new line becomes row 0.
    void keeps400thLineAndClearsOn401st();
    void selectionIsKept();
};

void TestEventList::appendsAtTheBottom() {
    EventList list;
    QSignalSpy added(&list, &EventList::LineAdded);
    QCOMPARE(list.Count(), 0);
    list.AddEventLine(QStringLiteral("1线来电:13800138000"));
    list.AddEventLine(QStringLiteral("second"));
    QCOMPARE(list.Lines(), (QStringList{QStringLiteral("1线来电:13800138000"), "second"}));
    QCOMPARE(list.Line(1), QStringLiteral("second"));
    QCOMPARE(list.Model()->rowCount(), 2);
    QCOMPARE(added.size(), 2);
    QCOMPARE(added.at(1).at(0).toInt(), 1);
}

void TestEventList::keeps400thLineAndClearsOn401st() {
    EventList list;
    for (int i = 1; i <= 400; ++i)
        list.AddEventLine(QString::number(i));
    QCOMPARE(list.Count(), 400);
    QCOMPARE(list.Line(0), QStringLiteral("1"));
    QCOMPARE(list.Line(399), QStringLiteral("400"));

    // The spy is made after the first 400 lines, so it counts only the addition that clears the
    // list.
    QSignalSpy added(&list, &EventList::LineAdded);
    list.AddEventLine(QStringLiteral("401"));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Lines(), QStringList{"401"});
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), 0);

    list.AddEventLine(QStringLiteral("402"));
    QCOMPARE(list.Lines(), (QStringList{"401", "402"}));
}

void TestEventList::selectionIsKept() {
    EventList list;
    QListView view;  // LBMsg: one selected line
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setModel(list.Model());
    for (int i = 0; i < 5; ++i)
        list.AddEventLine(QString::number(i));
    view.setCurrentIndex(list.Model()->index(2));
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));

    // Appending below the selected row must not move the selection or the current index, so row 2
    // still shows "2".
    list.AddEventLine(QStringLiteral("new"));
    list.AddEventLine(QStringLiteral("newer"));
    QCOMPARE(view.currentIndex().row(), 2);
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("2"));
}

QTEST_MAIN(TestEventList)
#include "tst_eventlist.moc"
