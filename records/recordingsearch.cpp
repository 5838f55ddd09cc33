#include "records/recordingsearch.h"

#include <QRegularExpression>
#include <cmath>

#include "core/schema.h"
#include "core/timetext.h"
#include "platform/dataset.h"
#include "platform/datasetfields.h"
#include "records/searchtext.h"

namespace vodrel {

namespace {

const QString kTotalsHead = QStringLiteral("SELECT sum(录音长度) as totalsc FROM TELEPHONE WHERE ");
const QString kRowsHead = QStringLiteral("SELECT * FROM TELEPHONE WHERE ");
const QString kProtected = QStringLiteral("保护标志='保护'");
const QString kAnd = QStringLiteral(" AND ");

// Newest first. Where the date criterion narrows the rows, or nothing filters them, walking
// the time index gives the order at no cost. Where a filter must look at every row and the
// time index cannot narrow it, walking the index would visit every row in index order (with a
// table lookup each); "+时间" makes the database scan the table and sort what it found.
QString OrderFor(const RecordingCriteria& c) {
    const bool filtersOutsideIndex = c.byNumber || c.byName || c.byLength;
    if (c.byDate || !filtersOutsideIndex) {
        return QStringLiteral(" order by 时间 DESC ");
    }
    return QStringLiteral(" order by +时间 DESC ");
}

}  // namespace

std::optional<QVariant> ParseLengthText(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^ *([+-]?)([0-9]+(?:\.[0-9]*)?|\.[0-9]+) *$)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString digits = match.captured(2);
    const QString signedText = match.captured(1) + digits;
    if (!digits.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong whole = signedText.toLongLong(&ok);
        if (ok) {
            return QVariant(whole);
        }
    }
    bool ok = false;
    const double value = signedText.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return QVariant(value);
}

std::optional<SearchStatement> BuildSearchStatement(const RecordingCriteria& c) {
    // The length text is checked before anything else happens.
    std::optional<QVariant> length;
    if (c.byLength) {
        length = ParseLengthText(c.length);
        if (!length) {
            return std::nullopt;
        }
    }
    SearchStatement s;
    const auto joiner = [&s]() {
        if (!s.condition.isEmpty()) {
            s.condition += kAnd;
        }
    };
    if (c.byNumber) {
        const QString pattern = ContainsPattern(SearchText(c.number));
        s.condition += QStringLiteral("(来电号码 LIKE ? OR 拨出号码 LIKE ?)");
        s.params << pattern << pattern;
    }
    if (c.byName) {
        joiner();
        s.condition += QStringLiteral(" 姓名 LIKE ?");
        s.params << ContainsPattern(SearchText(c.name));
    }
    if (c.byDate) {
        joiner();
        s.condition += QStringLiteral("时间>=? AND 时间<=?");
        s.params << DayLowerBound(c.from) << DayUpperBound(c.to);
    }
    if (c.byLength) {
        joiner();
        s.condition += QStringLiteral(" 录音长度> ?");
        s.params << *length;
    }
    if (s.condition.isEmpty()) {
        s.condition = QStringLiteral(" 1=1 ");
        s.totalWithKeys = false;
    }
    s.orderBy = OrderFor(c);
    return s;
}

QString TotalSecondsText(double seconds) {
    if (seconds == std::trunc(seconds) && std::fabs(seconds) < 1e15) {
        return QString::number(qlonglong(seconds));
    }
    return QString::number(seconds, 'g', 15);
}

RecordingSearch::RecordingSearch(db::DataSet& set, db::DataSource& source)
    : set_(set), source_(source) {}

void RecordingSearch::Search(const SearchStatement& statement, ListingTotals& totals) {
    // Re-listing never posts: closing drops a change typed into the grid.
    source_.SetEnabled(false);
    set_.Close();
    ListRows(statement.condition, statement.params, statement.orderBy, statement.totalWithKeys,
             totals);
}

void RecordingSearch::ListProtected(ListingTotals& totals) {
    set_.Close();
    ListRows(kProtected, {}, QString(), true, totals);
}

void RecordingSearch::ListRows(const QString& where, const QVariantList& params,
                               const QString& orderBy, bool totalWithKeys, ListingTotals& totals) {
    // The total comes out of the same pass that reads the rows' keys where that saves a pass;
    // values the pass cannot add up as the database would (fractions, texts, an overflow)
    // need the totals statement too. Nothing is written until both are known, so a refused
    // statement leaves the source and both texts as they were.
    set_.SetCommandText(kRowsHead + where + orderBy, params);
    if (totalWithKeys) {
        set_.SetSummedColumn(schema::telephone::kLength);
    }
    set_.Open();
    double total = 0;
    if (const std::optional<QVariant> sum = set_.ColumnSum()) {
        total = db::ToFloat(*sum);
    } else {
        try {
            total = TotalFromDatabase(where, params);
        } catch (...) {
            set_.Close();
            throw;
        }
    }
    source_.SetEnabled(true);
    totals.SetTotalText(TotalSecondsText(total));
    totals.SetCountText(QString::number(set_.RecordCount()));
}

double RecordingSearch::TotalFromDatabase(const QString& where, const QVariantList& params) {
    db::DataSet sum(set_.Name(), set_.DatabaseConnection());
    sum.SetCommandText(kTotalsHead + where, params);
    sum.Open();
    return sum.AsFloat(QStringLiteral("totalsc"));
}

}  // namespace vodrel
