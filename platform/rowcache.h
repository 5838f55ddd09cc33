#pragma once
// The rows of a keyset result: the ordered keys of every row, and the rows' values read in
// blocks of consecutive rows as they are needed. Only the most recently used blocks are
// kept, so a listing of a million rows stays light however far a grid scrolls.
//
// Removing a row costs the same however long the listing is: the keys sit in a gap buffer
// (removals near the previous one move only the keys between the two), and each cached block
// holds a range of rows that shrinks or shifts with a removal instead of being read again.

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

    int Count() const { return int(keys_.size() - GapSize()); }
    qint64 Key(int row) const {
        return keys_[size_t(row) + (size_t(row) < gapStart_ ? 0 : GapSize())];
    }
    // The row holding `key`, or -1.
    int Find(qint64 key) const;
    void AppendKey(qint64 key) { keys_.push_back(key); }
    // Takes the row out; the rows after it move up one, in the blocks that hold them too.
    void Remove(int row);
    // Every key and block goes; the keys' memory is kept for the next listing.
    void Clear();

    // The values of `row`, from a block holding it; `fetch` reads the row's block when no
    // block holds it.
    const Row& RowAt(int row, const Fetch& fetch);
    // The blocks holding `row` are read again at its next use (the row was written).
    void DropBlockOf(int row);

    int CachedRows() const;

private:
    // Rows first .. first + rows.size() - 1 of the listing.
    struct Block {
        int first = 0;
        std::vector<Row> rows;
        bool Holds(int row) const { return row >= first && row < first + int(rows.size()); }
    };
    size_t GapSize() const { return gapEnd_ - gapStart_; }

    int blockSize_;
    int maxBlocks_;
    // The keys in row order, except for the unused slots [gapStart_, gapEnd_): the gap stands
    // where the last row was removed, so removing the rows of a listing one after another
    // moves almost nothing.
    std::vector<qint64> keys_;
    size_t gapStart_ = 0;
    size_t gapEnd_ = 0;
    std::vector<qint64> blockKeys_;  // one block's keys in a run, for a fetch
    std::list<Block> blocks_;        // most recently used first
};

}  // namespace vodrel::db
