/*
 * Each move returns a new Position worked out from the old one and the row count. An empty set
 * gives the default: no row, with both ends set.
 */
#include "platform/datasetcursor.h"

#include <algorithm>

namespace vodrel::db {

Position Position::On(int row, int count) {
    return count == 0 ? Position{} : Position{std::clamp(row, 0, count - 1), false, false};
}

Position Position::First(int count) {
    return count == 0 ? Position{} : Position{0, true, false};
}

Position Position::Last(int count) {
    return count == 0 ? Position{} : Position{count - 1, false, true};
}

Position Position::Next(int count) const {
    if (eof) {
        return *this;
    }
    if (row + 1 < count) {
        return {row + 1, false, eof};
    }
    return {row, bof, true};
}

Position Position::Prior() const {
    if (bof) {
        return *this;
    }
    if (row > 0) {
        return {row - 1, bof, false};
    }
    return {row, true, eof};
}

Position Position::MoveTo(int target, int count) const {
    if (count == 0) {
        return *this;
    }
    // An out-of-range target is clamped and flags the end it hit: with 5 rows, 7 gives row 4 with
    // eof, and -2 gives row 0 with bof.
    return {std::clamp(target, 0, count - 1), target < 0, target >= count};
}

}  // namespace vodrel::db
