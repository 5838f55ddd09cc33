#pragma once
// The text form of a row that waits to be stored: what `unsaved-rows.txt` holds, one line per
// row, so that a row another program's lock kept out of the database outlives the program.
//
// A line is fields separated by tabs: the table, then `column=value` for each column in the
// order it is set, then the row's own fields `@line=` (the line number, from 1), `@what=` (what
// the event lines call the row), `@number=` (the number they name), `@counters=` (the day
// counters the row raises, separated by commas) and, for a call whose recording is outside the
// length window, `@remove=` (the recording deleted once the row is stored). A backslash, tab,
// line feed or carriage return inside any field is written as `\\`, `\t`, `\n` or `\r`, so no
// value can split a row or make another one.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace vodrel {

struct UnsavedRow {
    QString table;
    QList<std::pair<QString, QString>> values;  // columns in the order they are set
    int line = 0;                               // index from 0
    QString what;
    QString number;
    QStringList counters;
    QString removeWhenStored;  // empty: none

    bool operator==(const UnsavedRow&) const = default;
};

// One line of the file, without its line end.
QString FormatUnsavedRow(const UnsavedRow& row);

// The row a line holds; nothing when the line cannot be read: a field without "=", an unknown
// or repeated name, an escape other than the four above, no column, a line number outside the
// box's lines, a counter that does not exist, or a missing own field.
std::optional<UnsavedRow> ParseUnsavedRow(const QString& text);

}  // namespace vodrel
