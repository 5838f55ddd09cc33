#pragma once
// The rows of a keyset result: the ordered keys of every row, and the rows' values read in
// blocks of consecutive rows as they are needed. Only the most recently used blocks are
// kept, so a listing of a million rows stays light however far a grid scrolls.

#include <QVariant>
#include <QVector>
#include <functional>
#include <list>
#include <span>
#include <vector>

namespace vodrel::db {

using Row = QVector<QVariant>;

class RowCache {
public:
    // Fills `rows[i]` with the values of the row whose key is `keys[i]`; `rows` comes sized
    // to `keys`. Raises what reading raises; a key that names no row leaves its row empty.
    using Fetch = std::function<void(std::span<const qint64> keys, std::vector<Row>& rows)>;

    static constexpr int kBlockSize = 1000;
    // Enough for a grid page and the rows around the current one.
    static constexpr int kMaxBlocks = 8;

    explicit RowCache(int blockSize = kBlockSize, int maxBlocks = kMaxBlocks);

    int Count() const { return int(keys_.size()); }
    qint64 Key(int row) const { return keys_[size_t(row)]; }
    // The row holding `key`, or -1.
    int Find(qint64 key) const;
    void AppendKey(qint64 key) { keys_.push_back(key); }
    // Takes the row out; the rows after it move up one, so their blocks are read again.
    void Remove(int row);
    // Every key and block goes; the keys' memory is kept for the next listing.
    void Clear();

    // The values of `row`, from its block, which `fetch` reads when it is not held.
    const Row& RowAt(int row, const Fetch& fetch);
    // The block holding `row` is read again at its next use (the row was written).
    void DropBlockOf(int row);

    int CachedRows() const;

private:
    struct Block {
        int number = 0;
        std::vector<Row> rows;
    };
    int blockSize_;
    int maxBlocks_;
    std::vector<qint64> keys_;
    std::list<Block> blocks_;  // most recently used first
};

}  // namespace vodrel::db
