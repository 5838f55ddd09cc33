/*
 * Maps listing rows to physical slots of keys_ around the gap, and keeps fetched rows in blocks
 * starting at multiples of blockSize_, in a list ordered by last use and cut to maxBlocks_; Remove
 * shifts the blocks instead of dropping them.
 */
#include "platform/rowcache.h"

#include <algorithm>

namespace vodrel::db {

RowCache::RowCache(int blockSize, int maxBlocks)
    : blockSize_(std::max(1, blockSize)), maxBlocks_(std::max(1, maxBlocks)) {}

int RowCache::Find(qint64 key) const {
    const auto before = keys_.begin() + std::ptrdiff_t(gapStart_);
    const auto found = std::find(keys_.begin(), before, key);
    if (found != before) {
        return int(found - keys_.begin());
    }
    const auto after = std::find(keys_.begin() + std::ptrdiff_t(gapEnd_), keys_.end(), key);
    // A key past the gap sits GapSize slots beyond its row.
    return after == keys_.end() ? -1 : int(after - keys_.begin() - std::ptrdiff_t(GapSize()));
}

void RowCache::Remove(int row) {
    const size_t at = size_t(row);
    // Move the gap to the row, then widen it over the row's key.
    if (at < gapStart_) {
        // Example: with the gap at [3,5), removing row 1 moves keys 1..2 to slots 3..4; the gap
        // becomes [1,3), then [1,4).
        std::move_backward(keys_.begin() + std::ptrdiff_t(at),
                           keys_.begin() + std::ptrdiff_t(gapStart_),
                           keys_.begin() + std::ptrdiff_t(gapEnd_));
    } else if (at > gapStart_) {
        std::move(keys_.begin() + std::ptrdiff_t(gapEnd_),
                  keys_.begin() + std::ptrdiff_t(at + GapSize()),
                  keys_.begin() + std::ptrdiff_t(gapStart_));
    }
    // gapEnd_ is set first because GapSize reads the old gapStart_.
    gapEnd_ = at + GapSize() + 1;
    gapStart_ = at;

    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->Holds(row)) {
            it->rows.erase(it->rows.begin() + (row - it->first));
        } else if (it->first > row) {
            --it->first;
        }
        it = it->rows.empty() ? blocks_.erase(it) : std::next(it);
    }
}

void RowCache::Clear() {
    keys_.clear();
    gapStart_ = gapEnd_ = 0;
    blocks_.clear();
}

const Row& RowCache::RowAt(int row, const Fetch& fetch) {
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->Holds(row)) {
            // splice keeps `it` valid, so it->first still gives the block's start.
            blocks_.splice(blocks_.begin(), blocks_, it);
            return blocks_.front().rows[size_t(row - it->first)];
        }
    }
    // Row 2345 with blocks of 1000 reads rows 2000 to 2999, fewer at the listing's end.
    const int first = row / blockSize_ * blockSize_;
    const int last = std::min(Count(), first + blockSize_);
    blockKeys_.resize(size_t(last - first));
    for (int r = first; r < last; ++r) {
        blockKeys_[size_t(r - first)] = Key(r);
    }
    Block block;
    block.first = first;
    block.rows.resize(blockKeys_.size());
    // A fetch that raises leaves the blocks unchanged.
    fetch(blockKeys_, block.rows);
    blocks_.push_front(std::move(block));
    // Drops the least recently used blocks from the back.
    while (int(blocks_.size()) > maxBlocks_) {
        blocks_.pop_back();
    }
    return blocks_.front().rows[size_t(row - first)];
}

void RowCache::DropBlockOf(int row) {
    // After removals shift blocks, more than one block may hold the row; all of them go.
    blocks_.remove_if([row](const Block& b) { return b.Holds(row); });
}

int RowCache::CachedRows() const {
    int count = 0;
    for (const Block& block : blocks_) {
        count += int(block.rows.size());
    }
    return count;
}

}  // namespace vodrel::db
