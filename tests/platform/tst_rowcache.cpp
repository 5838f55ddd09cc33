// The block row cache: which keys each read asks for, which blocks it keeps, and how a
// removed or rewritten row makes its block be read again. Rows here are made from their keys,
// so every value shows which key it was read for.

#include <QTest>

#include "platform/rowcache.h"

using vodrel::db::Row;
using vodrel::db::RowCache;

namespace {

// A cache of blocks of 4 rows, at most 2 blocks, over keys 10, 20, 30, ...
struct Rig {
    explicit Rig(int rows) : cache(4, 2) {
        for (int i = 0; i < rows; ++i) {
            cache.AppendKey(qint64(i + 1) * 10);
        }
    }
    // The value of `row`, reading through the cache.
    qint64 At(int row) { return cache.RowAt(row, fetch).value(0).toLongLong(); }
    RowCache cache;
    QList<QList<qint64>> reads;  // the keys of every fetch, in order
    RowCache::Fetch fetch = [this](std::span<const qint64> keys, std::vector<Row>& rows) {
        reads.append(QList<qint64>(keys.begin(), keys.end()));
        for (size_t i = 0; i < keys.size(); ++i) {
            rows[i] = Row{QVariant(keys[i])};
        }
    };
};

}  // namespace

class TestRowCache : public QObject {
    Q_OBJECT

private slots:
    void readsOneBlockPerRowsBlock() {
        Rig rig(10);
        QCOMPARE(rig.At(5), 60);
        QCOMPARE(rig.reads, (QList<QList<qint64>>{{50, 60, 70, 80}}));
        QCOMPARE(rig.At(4), 50);
        QCOMPARE(rig.At(7), 80);
        QCOMPARE(rig.reads.size(), 1);  // the same block
        // The last block holds only the rows there are.
        QCOMPARE(rig.At(9), 100);
        QCOMPARE(rig.reads.last(), (QList<qint64>{90, 100}));
        QCOMPARE(rig.cache.CachedRows(), 6);
    }

    void keepsOnlyTheMostRecentlyUsedBlocks() {
        Rig rig(12);
        rig.At(0);  // block 0
        rig.At(4);  // block 1
        rig.At(1);  // block 0 again: now the most recent
        rig.At(8);  // block 2 pushes out block 1, the least recent
        QCOMPARE(rig.reads.size(), 3);
        QCOMPARE(rig.cache.CachedRows(), 8);
        rig.At(2);
        QCOMPARE(rig.reads.size(), 3);  // block 0 was kept
        rig.At(5);
        QCOMPARE(rig.reads.size(), 4);  // block 1 was not
        QCOMPARE(rig.reads.last(), (QList<qint64>{50, 60, 70, 80}));
    }

    void removingARowShiftsTheHeldBlocksWithoutReadingThem() {
        Rig rig(12);
        rig.At(0);
        rig.At(8);
        rig.cache.Remove(9);  // key 100 goes; 110 and 120 move up
        QCOMPARE(rig.cache.Count(), 11);
        QCOMPARE(rig.cache.Key(9), 110);
        QCOMPARE(rig.cache.Find(100), -1);
        QCOMPARE(rig.cache.Find(120), 10);
        QCOMPARE(rig.At(0), 10);
        QCOMPARE(rig.At(9), 110);
        QCOMPARE(rig.At(10), 120);
        QCOMPARE(rig.reads.size(), 2);  // both blocks were kept, the second one shorter
        // A row before a held block moves the block up one row.
        rig.cache.Remove(2);  // key 30
        QCOMPARE(rig.At(7), 90);
        QCOMPARE(rig.At(8), 110);
        QCOMPARE(rig.At(2), 40);
        QCOMPARE(rig.reads.size(), 2);
        QCOMPARE(rig.cache.CachedRows(), 3 + 3);
    }

    void aBlockEmptiedByRemovalsIsReadAfresh() {
        Rig rig(10);
        rig.At(0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rig.At(0), qint64(i + 1) * 10);
            rig.cache.Remove(0);
        }
        QCOMPARE(rig.reads.size(), 1);
        QCOMPARE(rig.cache.CachedRows(), 0);
        QCOMPARE(rig.At(0), 50);
        QCOMPARE(rig.reads.last(), (QList<qint64>{50, 60, 70, 80}));
    }

    // Removals in every order keep keys, Find and the rows' values as a plain list of the keys
    // would have them: the gap of the key buffer moves both ways.
    void removalsAnywhereKeepTheKeysInOrder_data() {
        QTest::addColumn<QList<int>>("removals");
        QTest::newRow("from the front") << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("stepping over kept rows") << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("backwards") << QList<int>{20, 15, 10, 5, 0};
        QTest::newRow("to and fro") << QList<int>{10, 2, 17, 3, 9, 0, 14};
        QTest::newRow("the last row") << QList<int>{23, 22, 0, 20};
    }
    void removalsAnywhereKeepTheKeysInOrder() {
        QFETCH(QList<int>, removals);
        Rig rig(24);
        QList<qint64> model;
        for (int i = 0; i < 24; ++i) {
            model << qint64(i + 1) * 10;
        }
        rig.At(0);
        rig.At(9);
        qint64 appended = 1000;
        for (int row : removals) {
            rig.cache.Remove(row);
            model.removeAt(row);
            rig.cache.AppendKey(++appended);  // appending past the gap
            model << appended;
            QCOMPARE(rig.cache.Count(), int(model.size()));
            for (int r = 0; r < model.size(); ++r) {
                QCOMPARE(rig.cache.Key(r), model[r]);
                QCOMPARE(rig.cache.Find(model[r]), r);
                QCOMPARE(rig.At(r), model[r]);
            }
        }
    }

    void aRewrittenRowsBlockIsReadAgain() {
        Rig rig(8);
        rig.At(1);
        rig.At(5);
        rig.cache.DropBlockOf(6);
        rig.At(1);
        QCOMPARE(rig.reads.size(), 2);
        rig.At(4);
        QCOMPARE(rig.reads.size(), 3);
        QCOMPARE(rig.reads.last(), (QList<qint64>{50, 60, 70, 80}));
    }

    void appendedKeysJoinTheLastBlockWhenItIsRead() {
        Rig rig(5);
        rig.At(4);
        QCOMPARE(rig.reads.last(), (QList<qint64>{50}));
        rig.cache.AppendKey(55);
        rig.cache.DropBlockOf(5);  // as a post of the new row does
        QCOMPARE(rig.At(5), 55);
        QCOMPARE(rig.reads.last(), (QList<qint64>{50, 55}));
    }

    void clearForgetsKeysAndBlocks() {
        Rig rig(6);
        rig.At(0);
        rig.cache.Clear();
        QCOMPARE(rig.cache.Count(), 0);
        QCOMPARE(rig.cache.CachedRows(), 0);
        rig.cache.AppendKey(7);
        QCOMPARE(rig.At(0), 7);
    }

    void aFailedReadKeepsNoBlock() {
        Rig rig(4);
        const RowCache::Fetch failing = [](std::span<const qint64>, std::vector<Row>&) {
            throw std::runtime_error("disk I/O error");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.cache.RowAt(0, failing));
        QCOMPARE(rig.cache.CachedRows(), 0);
        QCOMPARE(rig.At(0), 10);  // read afresh, not an empty block left behind
    }
};

QTEST_GUILESS_MAIN(TestRowCache)
#include "tst_rowcache.moc"
