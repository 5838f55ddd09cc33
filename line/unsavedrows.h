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
//
// UnsavedRowsFile is the file itself: rows appended as they start to wait, the file written
// anew as they are stored, and read back, line by line, at the next start. Lines that are no
// rows to store (unreadable, cut by a crash, refused by the database) stay in it byte for byte,
// each named once in the event list.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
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
// The same for a line of the file as its bytes, which are UTF-8.
std::optional<UnsavedRow> ParseUnsavedRow(const QByteArray& line);

// Whether the recording `row` (a call row) names for deletion is the row's own: its 文件名, of
// a call stored with length 0 (outside the length window), in one of the month folders of
// `dataDir` (links and ".." resolved), and itself no link or folder.
bool IsOwnRecording(const UnsavedRow& row, const QString& dataDir);

class EventList;

class UnsavedRowsFile {
public:
    explicit UnsavedRowsFile(EventList& events);

    // Reads the file at `path` and keeps rows in it from then on. Each complete line that
    // reads as a row goes to `take` with its number (from 1); one `take` refuses, every
    // unreadable line and a last line without its end (cut while it was appended) stay in the
    // file and are named. False, with an event line, when the file is there but cannot be
    // read: it is left alone and no rows are kept in a file.
    bool ReadBack(const QString& path,
                  const std::function<bool(QByteArray line, int number, const UnsavedRow&)>& take);

    // The file rows are kept in; empty: none, they wait in memory only.
    const QString& Path() const { return path_; }

    // Appends `lines` (each with its end) to `path`, ending a last line left unfinished first.
    static bool Append(const QString& path, const QByteArray& lines);
    // Writes `path` anew: the kept lines, then `rows`; removes it when that is nothing.
    // Replaced whole or not at all: a crash leaves the old file or the new one.
    bool WriteAnew(const QString& path, const QByteArray& rows) const;

    // A line read back as line `number` that the database refused: it stays in the file.
    void KeepRefused(const QByteArray& line, int number, const QString& reason);
    // Says that line `number` names for deletion a file that is not its row's recording.
    void SayNotItsRecording(int number, const QString& path);

private:
    void Keep(const QByteArray& line, int number, const QString& why);
    void Name(int number, const QString& text);

    EventList& events_;
    QString path_;
    QList<QByteArray> kept_;  // lines that are no rows to store
};

}  // namespace vodrel
