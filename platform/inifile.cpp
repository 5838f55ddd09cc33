#include "platform/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/errors.h"
#include "platform/textcodec.h"

namespace vodrel {

namespace {

// The blanks the profile functions trim: the C locale's white space, not the wide blanks of
// Chinese text.
bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f';
}

QString TrimBlanks(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file as the profile functions see it.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed, quotes still on
};

ParsedLine Parse(const QString& raw) {
    ParsedLine p;
    const QString line = TrimBlanks(raw);
    if (line.isEmpty() || line.startsWith(u';'))
        return p;
    // A "[" without its "]" makes no section header; the line is read as a key line.
    const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
    if (close > 0) {
        p.kind = ParsedLine::Section;
        p.name = TrimBlanks(line.mid(1, close - 1));
        return p;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return p;
    p.kind = ParsedLine::Key;
    p.name = TrimBlanks(line.left(eq));
    p.value = TrimBlanks(line.mid(eq + 1));
    return p;
}

// A value wholly enclosed in a matching pair of quotes loses them, as the profile functions
// return it.
QString Unquote(const QString& v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// The file's bytes split at line feeds; each line keeps no terminator (a CR before the LF is
// stripped). GBK trail bytes never take the values of CR or LF, so splitting bytes is safe.
QList<QByteArray> SplitLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();  // the terminator of the last line
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

[[noreturn]] void RefuseWrite(const QString& path) {
    throw EIniFileException(QStringLiteral("Unable to write to ") + path);
}

}  // namespace

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return def;
    const QList<QByteArray> lines = SplitLines(file.readAll());
    bool inSection = false;
    for (const QByteArray& raw : lines) {
        const ParsedLine p = Parse(FromGbk(raw));
        if (p.kind == ParsedLine::Section) {
            // Only the first section of the name is searched.
            if (inSection)
                return def;
            inSection = SameName(p.name, section);
        } else if (inSection && p.kind == ParsedLine::Key && SameName(p.name, key)) {
            return Unquote(p.value).left(kMaxValueLength);
        }
    }
    return def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QByteArray old;
    const QFileInfo info(path_);
    if (info.exists()) {
        QFile file(path_);
        if (info.isDir() || !file.open(QIODevice::ReadOnly))
            RefuseWrite(path_);
        old = file.readAll();
    }

    // A line break in a value would end the key's line and start new lines of the file
    // (another key, another section); only the text up to the break is stored, which is also
    // all that a read of the key would give back.
    QString stored = value;
    const qsizetype br = stored.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (br >= 0)
        stored.truncate(br);

    const QByteArray eol = (old.contains("\r\n") || !old.contains('\n')) ? "\r\n" : "\n";
    QList<QByteArray> lines = SplitLines(old);

    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype lastInSection = -1;  // last non-blank line of the section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine p = Parse(FromGbk(lines.at(i)));
        if (p.kind == ParsedLine::Section) {
            if (sectionLine >= 0)
                break;
            if (SameName(p.name, section)) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        if (!TrimBlanks(FromGbk(lines.at(i))).isEmpty())
            lastInSection = i;
        if (p.kind == ParsedLine::Key && SameName(p.name, key)) {
            keyLine = i;
            break;
        }
    }

    if (keyLine >= 0) {
        // The key keeps its place and the spelling it has in the file.
        const QString existing = Parse(FromGbk(lines.at(keyLine))).name;
        lines[keyLine] = ToGbk(existing + u'=' + stored);
    } else if (sectionLine >= 0) {
        lines.insert(lastInSection + 1, ToGbk(key + u'=' + stored));
    } else {
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(ToGbk(u'[' + section + u']'));
        lines.append(ToGbk(key + u'=' + stored));
    }

    QByteArray text;
    for (const QByteArray& l : lines) {
        text += l;
        text += eol;
    }

    // Written beside the file and renamed over it, so a crash never leaves half a file.
    QSaveFile out(path_);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        RefuseWrite(path_);
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        RefuseWrite(path_);
    }
    if (!out.commit())
        RefuseWrite(path_);
}

}  // namespace vodrel
