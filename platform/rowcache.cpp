#include "platform/rowcache.h"

#include <algorithm>

namespace vodrel::db {

RowCache::RowCache(int blockSize, int maxBlocks)
    : blockSize_(std::max(1, blockSize)), maxBlocks_(std::max(1, maxBlocks)) {}

int RowCache::Find(qint64 key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? -1 : int(it - keys_.begin());
}

void RowCache::Remove(int row) {
    keys_.erase(keys_.begin() + row);
    const int first = row / blockSize_;
    blocks_.remove_if([first](const Block& b) { return b.number >= first; });
}

void RowCache::Clear() {
    keys_.clear();
    blocks_.clear();
}

const Row& RowCache::RowAt(int row, const Fetch& fetch) {
    const int number = row / blockSize_;
    const int first = number * blockSize_;
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->number == number) {
            blocks_.splice(blocks_.begin(), blocks_, it);
            return blocks_.front().rows[size_t(row - first)];
        }
    }
    const int last = std::min(Count(), first + blockSize_);
    Block block;
    block.number = number;
    block.rows.resize(size_t(last - first));
    fetch(std::span<const qint64>(keys_.data() + first, size_t(last - first)), block.rows);
    blocks_.push_front(std::move(block));
    while (int(blocks_.size()) > maxBlocks_) {
        blocks_.pop_back();
    }
    return blocks_.front().rows[size_t(row - first)];
}

void RowCache::DropBlockOf(int row) {
    const int number = row / blockSize_;
    blocks_.remove_if([number](const Block& b) { return b.number == number; });
}

int RowCache::CachedRows() const {
    int count = 0;
    for (const Block& block : blocks_) {
        count += int(block.rows.size());
    }
    return count;
}

}  // namespace vodrel::db
