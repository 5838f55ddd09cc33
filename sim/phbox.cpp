// The driver library's exported operations, all handed to the one simulator. No exception
// may cross into the calling program: one that escapes answers as a device error.

#include "platform/phbox.h"

#include "sim/simulator.h"

namespace {

// Calls Instance() inside the try, so an exception thrown while reaching the simulator is caught
// as well as one from the operation. Any exception becomes -1, and a normal result is returned
// just as the simulator gave it.
template <typename F>
int32_t Guarded(F&& operation) {
    try {
        return operation(vodrel::sim::Instance());
    } catch (...) {
        return -1;
    }
}

}  // namespace

using vodrel::sim::Simulator;

int32_t PhboxOpen(void) {
    return Guarded([](Simulator& s) { return s.Open(); });
}
int32_t PhboxClose(void) {
    return Guarded([](Simulator& s) { return s.Close(); });
}
int32_t PhboxGetLineCount(void) {
    return Guarded([](Simulator& s) { return s.GetLineCount(); });
}
// Each wrapper captures its arguments by value with [=] and only forwards them. Pointers such as
// buffer and path are passed on as they are, and what they must point to is left to the simulator.
int32_t PhboxIsOffHook(int32_t line) {
    return Guarded([=](Simulator& s) { return s.IsOffHook(line); });
}
int32_t PhboxReadDtmf(int32_t line, char* buffer) {
    return Guarded([=](Simulator& s) { return s.ReadDtmf(line, buffer); });
}
int32_t PhboxReadCallerId(int32_t line, char* buffer) {
    return Guarded([=](Simulator& s) { return s.ReadCallerId(line, buffer); });
}
int32_t PhboxStartRecord(int32_t line, const char* path, int32_t maxLength) {
    return Guarded([=](Simulator& s) { return s.StartRecord(line, path, maxLength); });
}
int32_t PhboxStopRecord(int32_t line) {
    return Guarded([=](Simulator& s) { return s.StopRecord(line); });
}
int32_t PhboxRecordStatus(int32_t line) {
    return Guarded([=](Simulator& s) { return s.RecordStatus(line); });
}
int32_t PhboxIsLineCut(int32_t line) {
    return Guarded([=](Simulator& s) { return s.IsLineCut(line); });
}
int32_t PhboxIsRinging(int32_t line) {
    return Guarded([=](Simulator& s) { return s.IsRinging(line); });
}
int32_t PhboxSetDeviceType(int32_t mode) {
    return Guarded([=](Simulator& s) { return s.SetDeviceType(mode); });
}
