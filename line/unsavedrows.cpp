#include "line/unsavedrows.h"

#include <QSet>

#include "line/daycounters.h"
#include "line/linestate.h"

namespace vodrel {

namespace {

const QString kLineField = QStringLiteral("@line");
const QString kWhatField = QStringLiteral("@what");
const QString kNumberField = QStringLiteral("@number");
const QString kCountersField = QStringLiteral("@counters");
const QString kRemoveField = QStringLiteral("@remove");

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

bool IsCounter(const QString& name) {
    return name == kCounterIncoming || name == kCounterMissed || name == kCounterOutgoing ||
           name == kCounterRecorded;
}

}  // namespace

QString FormatUnsavedRow(const UnsavedRow& row) {
    QStringList fields{Escaped(row.table)};
    for (const auto& [column, value] : row.values)
        fields << Field(column, value);
    fields << Field(kLineField, QString::number(row.line + 1)) << Field(kWhatField, row.what)
           << Field(kNumberField, row.number) << Field(kCountersField, row.counters.join(u','));
    if (!row.removeWhenStored.isEmpty())
        fields << Field(kRemoveField, row.removeWhenStored);
    return fields.join(u'\t');
}

std::optional<UnsavedRow> ParseUnsavedRow(const QString& text) {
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

}  // namespace vodrel
