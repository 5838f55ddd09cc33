/*
 * Turns a waiting row into one tab-separated line and back, checks a recording named for deletion
 * before it may go, and keeps the file of such lines. Escaped and Unescaped keep every field free
 * of tabs and line ends; ParseUnsavedRow refuses a line at the first thing it cannot read.
 * UnsavedRowsFile keeps the path ReadBack was given and the lines it could not pass on; WriteAnew
 * puts those lines first each time the file is replaced, while Append adds rows at its end.
 */
#include "line/unsavedrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include "core/eventlist.h"
#include "core/schema.h"
#include "line/daycounters.h"
#include "line/linestate.h"

namespace vodrel {

namespace {

const QString kLineField = QStringLiteral("@line");
const QString kWhatField = QStringLiteral("@what");
const QString kNumberField = QStringLiteral("@number");
const QString kCountersField = QStringLiteral("@counters");
const QString kRemoveField = QStringLiteral("@remove");

// Only the backslash, tab and line ends are escaped; '=' is not, so a value may hold '=' and a
// field is cut at its first one when read. A tab between a and b is written as a, backslash, t, b.
QString Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The inverse of Escaped: a backslash at the very end, or before any letter but a backslash, t, n
// or r, makes the whole field unreadable.
std::optional<QString> Unescaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
            case u'\\':
                out += u'\\';
                break;
            case u't':
                out += u'\t';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

QString Field(const QString& name, const QString& value) {
    return Escaped(name) + u'=' + Escaped(value);
}

// At most the first 200 characters of a line, for the event list.
QString Quoted(const QByteArray& line) {
    constexpr int kChars = 200;
    // A UTF-8 character takes at most 4 bytes, so 800 bytes hold the first 200 characters however
    // wide, and a long line is never decoded whole.
    return QString::fromUtf8(line.left(4 * kChars)).left(kChars);
}

bool IsCounter(const QString& name) {
    return name == kCounterIncoming || name == kCounterMissed || name == kCounterOutgoing ||
           name == kCounterRecorded;
}

}  // namespace

QString FormatUnsavedRow(const UnsavedRow& row) {
    QStringList fields{Escaped(row.table)};
    for (const auto& [column, value] : row.values)
        fields << Field(column, value);
    // The line is written counted from 1, as ParseUnsavedRow reads it back; an empty counter list
    // gives an empty @counters field.
    fields << Field(kLineField, QString::number(row.line + 1)) << Field(kWhatField, row.what)
           << Field(kNumberField, row.number) << Field(kCountersField, row.counters.join(u','));
    if (!row.removeWhenStored.isEmpty())
        fields << Field(kRemoveField, row.removeWhenStored);
    return fields.join(u'\t');
}

std::optional<UnsavedRow> ParseUnsavedRow(const QString& text) {
    // The first field is the table; a line with no tab still yields it, then fails for want of the
    // row's own fields.
    const QList<QStringView> fields = QStringView(text).split(u'\t');
    UnsavedRow row;
    const std::optional<QString> table = Unescaped(fields.first());
    if (!table || table->isEmpty())
        return std::nullopt;
    row.table = *table;
    QSet<QString> seen;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qsizetype equals = fields[i].indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        const std::optional<QString> name = Unescaped(fields[i].left(equals));
        const std::optional<QString> value = Unescaped(fields[i].mid(equals + 1));
        // A name given twice refuses the line, so no column is set twice and no own field is
        // overridden further along.
        if (!name || !value || seen.contains(*name))
            return std::nullopt;
        seen.insert(*name);
        if (*name == kLineField) {
            bool ok = false;
            const int number = value->toInt(&ok);
            if (!ok || number < 1 || number > LineTables::kLines)
                return std::nullopt;
            row.line = number - 1;
        } else if (*name == kWhatField) {
            row.what = *value;
        } else if (*name == kNumberField) {
            row.number = *value;
        } else if (*name == kCountersField) {
            // Splitting empty text would give one empty name, which IsCounter refuses; an empty
            // field therefore means no counters.
            if (!value->isEmpty())
                row.counters = value->split(u',');
            for (const QString& counter : std::as_const(row.counters))
                if (!IsCounter(counter))
                    return std::nullopt;
        } else if (*name == kRemoveField) {
            row.removeWhenStored = *value;
        } else if (name->startsWith(u'@')) {
            return std::nullopt;
        } else {
            row.values.append({*name, *value});
        }
    }
    const bool complete = seen.contains(kLineField) && seen.contains(kWhatField) &&
                          seen.contains(kNumberField) && seen.contains(kCountersField);
    if (!complete || row.values.isEmpty())
        return std::nullopt;
    return row;
}

std::optional<UnsavedRow> ParseUnsavedRow(const QByteArray& line) {
    // Stateless, so nothing carries from one line to the next; bytes that are not valid UTF-8
    // refuse the line instead of reading as replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(line);
    return utf8.hasError() ? std::nullopt : ParseUnsavedRow(decoded);
}

bool IsOwnRecording(const UnsavedRow& row, const QString& dataDir) {
    namespace calls = schema::telephone;
    const QString& path = row.removeWhenStored;
    QString file;
    QString length;
    for (const auto& [column, value] : row.values) {
        if (column == calls::kFile)
            file = value;
        else if (column == calls::kLength)
            length = value;
    }
    const QFileInfo info(path);
    // The path must be exactly the row's 文件名, the length column must read exactly "0" and the row
    // must be the call log's; a path that does not exist yet passes, a link or folder does not.
    if (row.table.compare(schema::kTelephone, Qt::CaseInsensitive) != 0 || file != path ||
        length != u'0' || !info.isAbsolute() || info.isSymLink() ||
        (info.exists() && !info.isFile()))
        return false;
    // Canonical paths resolve links and '..'; for a folder that does not exist the path is empty,
    // the loop does not run and the answer is false.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    for (int month = 1; month <= 12 && !folder.isEmpty(); ++month) {
        const QString monthFolder = QDir(dataDir).filePath(QStringLiteral("wav%1").arg(month));
        if (QFileInfo(monthFolder).canonicalFilePath() == folder)
            return true;
    }
    return false;
}

UnsavedRowsFile::UnsavedRowsFile(EventList& events) : events_(events) {}

bool UnsavedRowsFile::ReadBack(
    const QString& path,
    const std::function<bool(QByteArray line, int number, const UnsavedRow&)>& take) {
    QFile file(path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        events_.AddEventLine(QFileInfo(path).fileName() + QStringLiteral("无法读取!原因:") +
                             file.errorString());
        return false;
    }
    path_ = path;
    // Line by line: what is held is the rows' lines, not the file once more.
    for (int number = 1; file.isOpen() && !file.atEnd(); ++number) {
        QByteArray line = file.readLine();
        const bool ended = line.endsWith('\n');
        if (ended)
            line.chop(1);
        // Empty lines are skipped but still counted, so the numbers named in the event list are
        // the file's own line numbers.
        if (line.isEmpty())
            continue;
        if (!ended) {
            // Cut by a crash while it was appended: whatever it reads as, it is not the row.
            Keep(line, number, QStringLiteral("行不完整,留在文件中:") + Quoted(line));
            continue;
        }
        const std::optional<UnsavedRow> row = ParseUnsavedRow(line);
        if (!row || !take(line, number, *row))
            Keep(line, number, QStringLiteral("行无法读取,留在文件中:") + Quoted(line));
    }
    return true;
}

bool UnsavedRowsFile::Append(const QString& path, const QByteArray& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QByteArray text = lines;
    const qint64 size = file.size();
    char last = '\n';
    // The last byte shows whether an earlier append was cut short; an empty file counts as ended.
    if (size > 0 && (!file.seek(size - 1) || !file.getChar(&last)))
        return false;
    if (last != '\n')
        text.prepend('\n');  // the unfinished line stays a line of its own
    return file.write(text) == text.size();
}

bool UnsavedRowsFile::WriteAnew(const QString& path, const QByteArray& rows) const {
    QByteArray text;
    for (const QByteArray& line : kept_)
        text += line + '\n';
    text += rows;
    // With nothing to keep the file is removed; a file already gone counts as success.
    if (text.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    QSaveFile file(path);
    // QSaveFile writes a temporary file and puts it in place only on commit, so a crash leaves the
    // old file or the new one.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void UnsavedRowsFile::KeepRefused(const QByteArray& line, int number, const QString& reason) {
    // The file is all that is left of the row: it stays there, as it was.
    Keep(line, number, QStringLiteral("行未能保存,留在文件中!原因:") + reason);
}

void UnsavedRowsFile::SayNotItsRecording(int number, const QString& path) {
    Name(number, QStringLiteral("行要删除的文件不是该记录的录音,不删除:") + path.left(200));
}

void UnsavedRowsFile::Keep(const QByteArray& line, int number, const QString& why) {
    kept_ << line;
    Name(number, why);
}

void UnsavedRowsFile::Name(int number, const QString& text) {
    // A line is named by the file's name alone, without its folder, and its number there.
    events_.AddEventLine(QFileInfo(path_).fileName() + QStringLiteral("第") +
                         QString::number(number) + text);
}

}  // namespace vodrel
