/*
 * FieldList holds a result's column names, an index from name to column that ignores case, and
 * whole-number flags, all rebuilt by each Set. Column finds a field by name, ForColumn converts a
 * value before it is written, and ToInteger and ToFloat convert values read back.
 */
#include "platform/datasetfields.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "platform/textparse.h"

namespace vodrel::db {

void FieldList::Set(const QStringList& names, const QVector<bool>& whole, bool hideKey) {
    Clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString& n = names[i];
        // Skipping the key renumbers the rest, and `whole` is read by the original position i.
        // Names {id, title, len} with whole {true, false, true} give title→0, len→1 and flags
        // {false, true}.
        if (hideKey && n.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
            continue;
        }
        // A repeated name keeps both entries in names_, but the later one replaces the earlier in
        // the index, so lookups reach the later column.
        index_.insert(n.toLower(), int(names_.size()));
        names_ << n;
        wholeNumber_ << whole.value(i, false);
    }
}

void FieldList::Clear() {
    names_.clear();
    index_.clear();
    wholeNumber_.clear();
}

int FieldList::Column(const QString& owner, const QString& field) const {
    const auto it = index_.constFind(field.toLower());
    if (it == index_.constEnd()) {
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(owner, field));
    }
    return *it;
}

QVariant FieldList::ForColumn(int column, const QVariant& value) const {
    // `column` must be a valid column. A value that is not text passes unchanged, even into a
    // whole-number column.
    if (!wholeNumber_[column] || value.typeId() != QMetaType::QString) {
        return value;
    }
    const QString text = value.toString();
    if (text.isEmpty()) {
        return QVariant();
    }
    int number = 0;
    if (!TryStrToInt(text, number)) {
        throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                 .arg(text, names_[column]));
    }
    return QVariant(number);
}

int ToInteger(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    const auto notInteger = [&value]() {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    };
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::LongLong: {
            const qlonglong n = value.toLongLong();
            // Whole numbers outside int raise rather than wrap; 3000000000, for instance, raises.
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
                notInteger();
            }
            return int(n);
        }
        case QMetaType::Float:
        case QMetaType::Double: {
            // std::round sends halves away from zero (2.5 → 3, -2.5 → -3). The negated range test
            // also refuses NaN, since both comparisons are false for it.
            const double r = std::round(value.toDouble());
            if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) {
                notInteger();
            }
            return int(r);
        }
        default: {
            const QString text = value.toString();
            if (text.isEmpty()) {
                return 0;
            }
            return StrToInt(text);
        }
    }
}

double ToFloat(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return 0.0;
    }
    // Types other than text try their own numeric conversion first. When that fails they fall back
    // to their text, which is trimmed and parsed below.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) {
            return number;
        }
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    }
    return number;
}

}  // namespace vodrel::db
