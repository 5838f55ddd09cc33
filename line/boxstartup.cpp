#include "line/boxstartup.h"

namespace vodrel {

namespace {

constexpr int kPauseMs = 1000;
constexpr int kProbeLine = 0;
constexpr int32_t kNoBoxAnswer = -1;
constexpr int kLinesReset = 16;

// Three ring probes on line 0 in a row; only the third result decides whether a box answers.
bool BoxAnswers(BoxDriver& driver) {
    driver.IsRinging(kProbeLine);
    driver.IsRinging(kProbeLine);
    return driver.IsRinging(kProbeLine) != kNoBoxAnswer;
}

}  // namespace

void RunBoxStartup(BoxDriver& driver, LineTables& lines, Pauser& pauser, Dialogs& dialogs) {
    driver.Open();
    pauser.Pause(kPauseMs);
    driver.SetDeviceType(1);
    if (driver.GetLineCount() == 0) {
        driver.SetDeviceType(1);
        pauser.Pause(kPauseMs);
        if (!BoxAnswers(driver)) {
            driver.SetDeviceType(2);
            pauser.Pause(kPauseMs);
            if (!BoxAnswers(driver))
                dialogs.ShowMessage(kNoBoxText);
        }
    }

    lines.LineCount = driver.GetLineCount();

    // Numbers and digits the box collected before the program ran must not turn into caller
    // events or dialled digits at the first polls. Every reported line is drained, also those
    // beyond the 64 the engine polls: the buffer is local, the tables are not touched.
    char buffer[16];
    for (int32_t i = 0; i < lines.LineCount; ++i) {
        driver.ReadCallerId(i, buffer);
        driver.ReadDtmf(i, buffer);
    }

    for (int i = 0; i < kLinesReset; ++i) {
        lines.LineState[i] = LineIdle;
        lines.RecordStart[i] = 0;
        lines.RingTime[i] = 0;
    }
}

}  // namespace vodrel
