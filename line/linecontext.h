#pragma once
// What the line engine works with, handed in by whoever owns it (the application core, or a
// test with fakes).

#include <QString>

#include "core/database.h"
#include "core/eventlist.h"
#include "core/settings.h"
#include "core/timetext.h"
#include "line/linestate.h"
#include "platform/boxdriver.h"
#include "platform/clock.h"

namespace vodrel {

// The caller pop-up, as the caller-number handling sees it.
class CallerPopup {
public:
    virtual ~CallerPopup() = default;
    // Shows the pop-up modeless and brings it to the front, also when already visible.
    virtual void ShowPopup() = 0;
};

struct LineContext {
    BoxDriver& driver;
    LineTables& lines;
    Database& db;
    const SettingsMirror& settings;
    EventList& events;
    TimeTexts& times;
    const ProcessClock& clock;
    const QString& DataDir;
    CallerPopup* popup = nullptr;  // none: nothing is shown
};

}  // namespace vodrel
