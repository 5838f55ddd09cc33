#pragma once
// Where a dataset's cursor stands, and where each move takes it: the current row and the
// two end flags, for a set of `count` stored rows.

namespace vodrel::db {

struct Position {
    int row = -1;  // -1: no row (an empty set)
    bool bof = true;
    bool eof = true;

    bool operator==(const Position&) const = default;

    // `row` clamped into the rows there are, away from both ends (no row on an empty set).
    static Position On(int row, int count);
    // The first or the last row, standing at that end (both ends on an empty set); opening a
    // set stands on its first row.
    static Position First(int count);
    static Position Last(int count);
    // One row on; past the last row only the end flag changes.
    Position Next(int count) const;
    // One row back; before the first row only the start flag changes.
    Position Prior() const;
    // Row `row`: the flag of the end it was clamped to is set.
    Position MoveTo(int row, int count) const;
};

}  // namespace vodrel::db
