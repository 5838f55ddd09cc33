#pragma once
// Brings the recording box up once per run, before line polling starts.

#include "line/linestate.h"
#include "platform/boxdriver.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace vodrel {

inline const QString kNoBoxText = QStringLiteral("没有检测到USB录音设备!");

// Opens the driver, chooses the device mode (1, then 2 when no box answers), tells the user
// when none answers, takes LineCount, drops what every line has pending and clears lines 0-15.
// The start-up goes on in every outcome.
void RunBoxStartup(BoxDriver& driver, LineTables& lines, Pauser& pauser, Dialogs& dialogs);

}  // namespace vodrel
