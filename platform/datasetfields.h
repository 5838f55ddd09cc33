#pragma once
// The columns of a dataset's result, and the conversions of a column's value that reading
// and writing it need.

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace vodrel::db {

class FieldList {
public:
    // `whole[i]` tells whether column i holds whole numbers; with `hideKey` the hidden key
    // column `id` is left out.
    void Set(const QStringList& names, const QVector<bool>& whole, bool hideKey);
    void Clear();

    const QStringList& Names() const { return names_; }
    int Size() const { return int(names_.size()); }
    bool Has(const QString& field) const { return index_.contains(field.toLower()); }
    // The column of `field` (any case); raises EDatabaseError "<owner>: Field '<field>' not
    // found" for a name the result does not hold.
    int Column(const QString& owner, const QString& field) const;

    // What a whole-number column stores for `value`: a text typed into a grid or an edit is
    // taken as a number, the empty text clears the column (null, never the text ''), and any
    // other text is refused, as a classic integer field refuses it. Left as a text, it would
    // sort above every number ("录音长度> 3" would list it) and could not be read back as an
    // integer.
    QVariant ForColumn(int column, const QVariant& value) const;

private:
    QStringList names_;
    QHash<QString, int> index_;  // lower-cased name -> column
    QVector<bool> wholeNumber_;
};

// A column's value read as an integer: null and the empty text read as 0; a text goes through
// the text-to-integer rule; anything else raises EConvertError.
int ToInteger(const QVariant& value);
// A column's value read as a floating value: null and the empty text read as 0.
double ToFloat(const QVariant& value);

}  // namespace vodrel::db
