#pragma once
// A caller number read from the box: the phone-book lookup, the caller-event row, the caller
// pop-up and the caller's lines in the event list.

#include <QString>

#include "line/linecontext.h"
#include "line/rowwriter.h"

namespace vodrel {

// Whether the number came on an idle line (which then rings) or on a line already ringing.
enum class CallerForm { Idle, Ringing };

// Lists in `set` the contacts whose 电话 holds `number` literally (an empty number matches
// none), in the phone book's order.
void LookUpContacts(db::DataSet& set, const QString& number);

class CallerId {
public:
    CallerId(LineContext ctx, RowWriter& writer);

    // Looks `text` up, literally, as a part of the contacts' 电话 (an empty text matches none)
    // in QU1 for the row and the event lines and in ADODataSet3 for the pop-up, which gets a
    // new empty contact when none matches; then writes the caller-event row, sets the line's
    // CallerName and CallerNumber and writes the caller's event lines. The idle form also makes the
    // line ring. Errors of the lookups propagate; the caller-event row goes through the row
    // writer, which reports a row it cannot store.
    void HandleCallerNumber(int i, const QString& text, CallerForm form);

    // Appends the caller-event row of line i to todaycid through ADOTable6 (by way of the row
    // writer) and shows the pop-up when cidalarm is on.
    void SaveCallerEvent(int i, const QString& number);

private:
    LineContext ctx_;
    RowWriter& writer_;
};

}  // namespace vodrel
