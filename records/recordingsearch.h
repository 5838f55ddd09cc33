#pragma once
// Listing call recordings on the recordings page: the search statement built from the
// criteria, the protected listing, and the count and total that go with each listing. No
// widgets: the page hands in its criteria and the two result texts.

#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

namespace vodrel {

namespace db {
class DataSet;
class DataSource;
}  // namespace db

// The count and total texts a listing writes and the delete actions lower. The page keeps
// them in two editable edits; each write shows at once, so steps done before an error stay
// visible.
class ListingTotals {
public:
    virtual ~ListingTotals() = default;
    virtual QString CountText() const = 0;
    virtual void SetCountText(const QString& text) = 0;
    virtual QString TotalText() const = 0;
    virtual void SetTotalText(const QString& text) = 0;
};

// What the criteria controls hold.
struct RecordingCriteria {
    bool byNumber = false;
    QString number;
    bool byName = false;
    QString name;
    bool byDate = true;
    QDate from;
    QDate to;
    bool byLength = true;
    QString length = QStringLiteral("3");
};

// A WHERE condition with its positional parameters, and the ordering that goes with it.
struct SearchStatement {
    QString condition;
    QVariantList params;
    QString orderBy;
    // The total is added up while the rows' keys are read. Not when nothing filters: the keys
    // then come from the time index alone, and one sequential scan for the total costs less
    // than looking up every row's length from the index.
    bool totalWithKeys = true;
};

// The length threshold as a number to bind: optional blanks around an optional sign and a
// decimal number (digits with an optional fraction, "3", "3.5", "3.", ".5"). Whole numbers come
// back as integers, others as doubles; anything else, the empty text included, gives nothing.
std::optional<QVariant> ParseLengthText(const QString& text);

// The condition of a search: number, name, date, length in that order, joined by " AND ",
// " 1=1 " when no box is checked; typed texts and date bounds are bound parameters. Nothing
// when the length box is checked and its text is not a number.
std::optional<SearchStatement> BuildSearchStatement(const RecordingCriteria& criteria);

// A total in seconds as the total edit shows it: the shortest general form, no thousands
// separator, a whole number without a decimal part.
QString TotalSecondsText(double seconds);

// Runs listings on the page's dataset (QU2) and its data source (DataSource6).
class RecordingSearch {
public:
    RecordingSearch(db::DataSet& set, db::DataSource& source);

    // The search: source off, set closed, then the rows newest first with their total (source
    // on, total written, count written). A statement the database refuses raises its error
    // and leaves the source off and both texts as they were.
    void Search(const SearchStatement& statement, ListingTotals& totals);
    // "显示保护记录": the protected rows in the database's own order, with their count and total.
    // The source is never switched off here.
    void ListProtected(ListingTotals& totals);

private:
    void ListRows(const QString& where, const QVariantList& params, const QString& orderBy,
                  bool totalWithKeys, ListingTotals& totals);
    double TotalFromDatabase(const QString& where, const QVariantList& params);

    db::DataSet& set_;
    db::DataSource& source_;
};

}  // namespace vodrel
